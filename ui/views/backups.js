// Device backups: the phones' backups kept on this computer.
import { elem, wire } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import {
  listAtStart,
  listRow,
  listViewScan,
  mainBlock,
  pickedItems,
  removeThen,
  renderListRows,
  showListTotal,
  sizeOf,
  tickedRows,
} from '../services/list_views.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';

let backupList = [];
export async function initBackups() {
  const list = await listAtStart('list_ios_backups', 'nav-backups');
  if (!list) return;
  backupList = list;
  wire('bk-scan', () => runBackupScan());
  wire('bk-rescan', () => runBackupScan());
  wire('bk-clear', () => clearBackups());
}

// A backup's date in the user's locale; an unreadable one as it came.
function bkDate(lastBackup) {
  if (!lastBackup) return 'date unknown';
  const t = Date.parse(lastBackup);
  if (!Number.isFinite(t)) return String(lastBackup);
  return new Date(t).toLocaleDateString(undefined, {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
  });
}

async function runBackupScan() {
  const scan = await listViewScan('bk', 'list_ios_backups', 'Could not read backups');
  if (!scan) return;
  backupList = Array.isArray(scan.answer) ? scan.answer : [];
  renderBackups();
}

function renderBackups() {
  renderListRows(
    'bk',
    backupList,
    'bk-clear',
    'Move to Trash',
    (b, idx) => {
      const line = elem(
        'div',
        'muted small',
        `Last backup ${bkDate(b && b.last_backup)}${b && b.encrypted ? ' · 🔒 encrypted' : ''}`,
      );
      return listRow(
        idx,
        'chk-bk',
        b && b.size,
        '📱',
        mainBlock(b && b.device, line),
        updateBackupTotal,
      );
    },
    updateBackupTotal,
  );
}

function updateBackupTotal() {
  const sel = tickedRows('bk-list', 'chk-bk');
  showListTotal(
    'bk-total',
    'bk-clear',
    sel,
    `Move ${formatNumber(sel.n)} · ${formatBytes(sel.bytes)} to Trash`,
    'Move to Trash',
  );
}

async function clearBackups() {
  const picked = pickedItems(backupList, tickedRows('bk-list', 'chk-bk').idxs);
  if (picked.length === 0) return;
  const names = picked.map((b) => `${b.device} (${bkDate(b.last_backup)})`).join(', ');
  if (
    !confirmAction(
      `Move ${formatNumber(picked.length)} iOS backup(s) — ${formatBytes(sizeOf(picked))} — to the Trash?\n\n${names}\n\n` +
        "Make sure you're keeping a recent backup of each device. This doesn't affect the iPhone/iPad itself, and stays recoverable in the Trash until you empty it.",
    )
  ) {
    return;
  }
  await removeThen(
    'bk-clear',
    async () => {
      try {
        const moved = await invoke('move_to_trash', { paths: picked.map((b) => b.path) });
        toast(`Moved ${formatNumber(moved)} backup(s) to the Trash.`, 'success');
      } catch (err) {
        toast(`Could not move backups: ${errorText(err)}`, 'error');
      }
    },
    runBackupScan,
  );
}
