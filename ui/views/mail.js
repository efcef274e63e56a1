// Mail attachments: the mail program's cached copies of attachments, biggest first.
import { $, elem } from '../services/dom.js';
import { formatBytes, formatNumber, tildePath } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import {
  listRow,
  listViewEmpty,
  listViewScan,
  mainBlock,
  pickedItems,
  removeThen,
  showListTotal,
  sizeOf,
  tickedRows,
} from '../services/list_views.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';

let mailScan = null;
// "/Users/name" becomes "~" and 36-character id folders "…"; Windows paths are shown whole.
function shortMailPath(p) {
  const path = String(p || '');
  if (path.includes('\\')) return path;
  return tildePath(path).replace(/\/[0-9A-F-]{36}(?=\/)/g, '/…');
}

export async function runMailScan() {
  const scan = await listViewScan('mail', 'mail_attachments', 'Could not read Mail attachments');
  if (!scan) return;
  const answer = scan.answer;
  mailScan = answer && typeof answer === 'object' ? answer : { total: 0, count: 0, files: [] };
  renderMail();
}

function renderMail() {
  const list = $('mail-list');
  const files = mailScan && Array.isArray(mailScan.files) ? mailScan.files : [];
  const selall = $('mail-selall');
  if (files.length === 0) {
    listViewEmpty('mail', 'mail-clear', 'Move to Trash');
    selall.disabled = true;
    selall.textContent = 'Select all';
    $('mail-results').classList.remove('hidden');
    return;
  }
  $('mail-empty').classList.add('hidden');
  selall.disabled = false;
  selall.textContent = 'Select all';
  const rows = [];
  const count = Number(mailScan.count) || 0;
  if (count > files.length) {
    rows.push(
      elem(
        'p',
        'muted small',
        `Showing the ${formatNumber(files.length)} biggest of ${formatNumber(count)} attachments · ${formatBytes(mailScan.total)} total.`,
      ),
    );
  }
  files.forEach((f, idx) => {
    const where = elem('div', 'muted small', shortMailPath(f && f.path));
    where.title = String((f && f.path) || '');
    rows.push(
      listRow(idx, 'chk-mail', f && f.size, '📎', mainBlock(f && f.name, where), updateMailTotal),
    );
  });
  list.replaceChildren(...rows);
  updateMailTotal();
  $('mail-results').classList.remove('hidden');
}

function updateMailTotal() {
  const sel = tickedRows('mail-list', 'chk-mail');
  showListTotal(
    'mail-total',
    'mail-clear',
    sel,
    `Move ${formatNumber(sel.n)} · ${formatBytes(sel.bytes)} to Trash`,
    'Move to Trash',
  );
}

export function toggleSelectAllMail() {
  const boxes = [...$('mail-list').querySelectorAll('.chk-mail')];
  const all = boxes.every((b) => b.checked);
  for (const b of boxes) b.checked = !all;
  $('mail-selall').textContent = all ? 'Select all' : 'Select none';
  updateMailTotal();
}

export async function clearMail() {
  const files = mailScan && Array.isArray(mailScan.files) ? mailScan.files : [];
  const picked = pickedItems(files, tickedRows('mail-list', 'chk-mail').idxs);
  if (picked.length === 0) return;
  if (
    !confirmAction(
      `Move ${formatNumber(picked.length)} Mail attachment(s) — ${formatBytes(sizeOf(picked))} — to the Trash?\n\n` +
        'Quit Mail first. Only the local cached copies are removed; IMAP accounts re-download them on demand. Everything stays recoverable in the Trash.',
    )
  ) {
    return;
  }
  await removeThen(
    'mail-clear',
    async () => {
      try {
        const moved = await invoke('move_to_trash', { paths: picked.map((f) => f.path) });
        toast(`Moved ${formatNumber(moved)} attachment(s) to the Trash.`, 'success');
      } catch (err) {
        toast(`Could not move attachments: ${errorText(err)}`, 'error');
      }
    },
    runMailScan,
  );
}
