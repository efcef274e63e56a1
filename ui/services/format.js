// Formats: raw numbers on the wire, formatted here only; paths and plurals as shown.

// Formats: raw numbers on the wire, formatted here only.
export function formatBytes(bytes) {
  const n = Number(bytes);
  if (!n || !Number.isFinite(n) || n < 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];
  let value = n;
  let u = 0;
  while (value >= 1024 && u < units.length - 1) {
    value /= 1024;
    u += 1;
  }
  return `${u === 0 ? Math.round(value) : value.toFixed(1)} ${units[u]}`;
}

export function formatNumber(n) {
  const v = Number(n);
  if (!v || !Number.isFinite(v)) return '0';
  return v.toLocaleString('en-US');
}

export function timeAgo(ts) {
  const t = Number(ts);
  if (!t) return '';
  const secs = Math.max(0, Math.floor(Date.now() / 1000 - t));
  if (secs < 60) return 'just now';
  const mins = Math.floor(secs / 60);
  if (mins < 60) return `${mins} min ago`;
  const hours = Math.floor(secs / 3600);
  if (hours < 24) return `${hours} h ago`;
  const days = Math.floor(secs / 86400);
  if (days === 1) return 'yesterday';
  if (days < 30) return `${days} days ago`;
  return new Date(t * 1000).toLocaleDateString('en-US');
}

// Safe for element content and for attribute values between double quotes.
export function escapeHtml(str) {
  return String(str ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

// "/Users/name/…" shown as "~/…".
export function tildePath(p) {
  return String(p || '').replace(/^\/Users\/[^/]+/, '~');
}

export function plural(n, one, many) {
  return n === 1 ? one : many;
}
