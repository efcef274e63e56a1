// Helpers that more than one view uses: the freed total, table look-ups, the common folders and
// emptying the Trash.
import { $ } from './dom.js';
import { formatBytes } from './format.js';
import { invoke } from './host.js';
import { progressText, runScan } from './progress.js';
import { redraw } from './state.js';
import { toast } from './toast.js';

const FREED_KEY = 'tolvaris.totalFreed';

export function totalFreed() {
  const n = Number(localStorage.getItem(FREED_KEY));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

// Bytes freed for good (never bytes moved to the Trash): the lifetime total, the tray readout and
// the cleanup history. The two commands are not awaited; a rejection reaches the page's report
// of unhandled rejections.
export function recordFreed(bytes) {
  const n = Number(bytes);
  if (!n || !Number.isFinite(n) || n <= 0) return;
  localStorage.setItem(FREED_KEY, String(totalFreed() + n));
  redraw.statusBar();
  refreshTray();
  invoke('record_cleanup', { bytes: Math.round(n) });
}

function refreshTray() {
  invoke('refresh_tray_reclaimable');
}

// A table entry by key; keys come from the back end, so inherited names never match.
export function tableEntry(table, key) {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

// The common folders of the quick-scan chips (Large Files, Duplicates).
let commonDirsCache = null; // a promise of the list, asked once for the page's life

export function getCommonDirs() {
  if (commonDirsCache === null) {
    commonDirsCache = invoke('common_dirs')
      .then((dirs) => (Array.isArray(dirs) ? dirs.filter(Boolean) : []))
      .catch(() => []);
  }
  return commonDirsCache;
}

// Emptying is always confirmed, whatever the confirmation preference; run by the Trash and Tools
// views, and the Trash view is drawn again after.
export async function emptyTrash() {
  if (!window.confirm('Emptying the Trash is permanent. Continue?')) return;
  const btn = $('trash-empty');
  const count = $('trash-count');
  if (btn) btn.disabled = true;
  const scan = await runScan({
    call: () => invoke('empty_trash'),
    render: (prog) => {
      if (count) count.textContent = progressText('Erasing', prog, null, 'items');
    },
  });
  if (scan) toast(`Trash emptied — ${formatBytes(scan.answer)} freed.`, 'success');
  redraw.trash();
}
