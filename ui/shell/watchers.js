// Background watchers: the page's error report and the quarantine watch.
import { ignoreFailure, invoke } from '../services/host.js';
import { toast } from '../services/toast.js';

const QUAR_SEEN_KEY = 'tolvaris.quarSeen';

export function reportPageErrors() {
  window.addEventListener('error', (e) => {
    const message = `${e.message} @ ${e.filename}:${e.lineno}`;
    invoke('log_error', { context: 'window.error', message }).catch(ignoreFailure);
  });
  window.addEventListener('unhandledrejection', (e) => {
    const r = e.reason;
    const message = r && r.stack ? String(r.stack) : String(r);
    invoke('log_error', { context: 'promise', message }).catch(ignoreFailure);
  });
}

function readSeen() {
  try {
    const seen = JSON.parse(localStorage.getItem(QUAR_SEEN_KEY));
    return Array.isArray(seen) ? seen : [];
  } catch (_) {
    return [];
  }
}

export async function pollQuarantine(alert) {
  let items;
  try {
    items = await invoke('quarantine_scan');
  } catch (_) {
    return;
  }
  const risky = (Array.isArray(items) ? items : []).filter((i) => i && i.risky === true);
  const paths = risky.map((i) => i.path);
  if (alert) {
    const seen = new Set(readSeen());
    const fresh = risky.filter((i) => !seen.has(i.path));
    if (fresh.length > 0) {
      const more = fresh.length > 1 ? ` (+${fresh.length - 1} more)` : '';
      toast(
        `⚠️ Quarantined ${fresh[0].kind} downloaded: “${fresh[0].name}”${more} — review before opening.`,
        'error',
      );
    }
  }
  localStorage.setItem(QUAR_SEEN_KEY, JSON.stringify(paths));
}

export function startQuarantineWatch() {
  pollQuarantine(false).finally(() => {
    setTimeout(() => pollQuarantine(true), 3000);
    setInterval(() => pollQuarantine(true), 45000);
  });
}
