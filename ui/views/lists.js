// Mail attachments, simulators and device backups: three list views of one shape.
import { $, elem, setText, wire } from '../services/dom.js';
import { formatBytes, formatNumber, tildePath } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';

let mailScan = null;
let simList = [];
let backupList = [];
const listRemoving = new Set(); // action buttons whose removal is pending

// The three views share one shape: hero, loading line, results with a ticked-row total.
function listViewStart(prefix) {
  $(`${prefix}-hero`).classList.add('hidden');
  $(`${prefix}-loading`).classList.remove('hidden');
  $(`${prefix}-results`).classList.add('hidden');
}

function listViewFailed(prefix, message) {
  $(`${prefix}-loading`).classList.add('hidden');
  $(`${prefix}-hero`).classList.remove('hidden');
  toast(message, 'error');
}

// A list view's scan: the loading line while it runs, then { answer }; null after the error
// toast ("<failText>: <error>") when the call failed.
async function listViewScan(prefix, command, failText) {
  listViewStart(prefix);
  let answer;
  try {
    answer = await invoke(command);
  } catch (err) {
    listViewFailed(prefix, `${failText}: ${errorText(err)}`);
    return null;
  }
  $(`${prefix}-loading`).classList.add('hidden');
  return { answer };
}

// An empty list: its line shown, the total 0 and the action off with its idle label.
function listViewEmpty(prefix, actionId, idleText) {
  $(`${prefix}-list`).replaceChildren();
  $(`${prefix}-empty`).classList.remove('hidden');
  setText(`${prefix}-total`, '0');
  $(actionId).disabled = true;
  $(actionId).textContent = idleText;
}

// The ticked checkboxes of a list: their rows' indexes and summed data-size.
function tickedRows(listId, boxClass) {
  const boxes = [...$(listId).querySelectorAll(`.${boxClass}:checked`)];
  const idxs = boxes
    .map((b) => b.closest('.clean-cat'))
    .filter((row) => row)
    .map((row) => Number(row.dataset.idx));
  const bytes = boxes.reduce((sum, b) => sum + (Number(b.dataset.size) || 0), 0);
  return { n: boxes.length, bytes, idxs };
}

// The figure and the action button of a list view from its selection.
function showListTotal(totalId, btnId, sel, pickedText, idleText) {
  setText(totalId, sel.n > 0 ? `${formatNumber(sel.n)} · ${formatBytes(sel.bytes)}` : '0');
  const btn = $(btnId);
  btn.disabled = sel.n === 0 || listRemoving.has(btnId);
  btn.textContent = sel.n > 0 ? pickedText : idleText;
}

// Runs a removal with its action button held disabled, then the view's fresh scan.
async function removeThen(btnId, work, rescan) {
  listRemoving.add(btnId);
  $(btnId).disabled = true;
  try {
    await work();
  } finally {
    listRemoving.delete(btnId);
  }
  rescan();
}

// The simulator and backup lists: the results shown, then the empty line or one row per item
// (`rowOf(item, idx)`) and the total of the ticked ones.
function renderListRows(prefix, items, actionId, idleText, rowOf, updateTotal) {
  $(`${prefix}-results`).classList.remove('hidden');
  if (items.length === 0) {
    listViewEmpty(prefix, actionId, idleText);
    return;
  }
  $(`${prefix}-empty`).classList.add('hidden');
  $(`${prefix}-list`).replaceChildren(...items.map(rowOf));
  updateTotal();
}

// One list row: a label carrying the item's index, its unticked checkbox, icon, main and size.
function listRow(idx, boxClass, size, icon, main, onChange) {
  const row = elem('label', 'clean-cat');
  row.dataset.idx = String(idx);
  const chk = elem('input', boxClass);
  chk.type = 'checkbox';
  chk.dataset.size = String(Number(size) || 0);
  chk.addEventListener('change', onChange);
  row.append(
    chk,
    elem('span', 'clean-ic', icon),
    main,
    elem('span', 'clean-size', formatBytes(size)),
  );
  return row;
}

function mainBlock(title, line) {
  const main = elem('div', 'clean-main');
  main.append(elem('b', '', title), line);
  return main;
}

function pickedItems(list, idxs) {
  return idxs.map((i) => (Number.isInteger(i) ? list[i] : undefined)).filter((item) => item);
}

function sizeOf(items) {
  return items.reduce((sum, item) => sum + (Number(item.size) || 0), 0);
}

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

// Start-up of a view reachable only when its list is not empty now: shows its sidebar item and
// answers the list; null when the list is empty or cannot be read.
async function listAtStart(command, navId) {
  let list;
  try {
    list = await invoke(command);
  } catch (_) {
    return null;
  }
  if (!Array.isArray(list) || list.length === 0) return null;
  const item = $(navId);
  if (item) item.classList.remove('hidden');
  return list;
}

export async function initSimulators() {
  const list = await listAtStart('list_simulators', 'nav-simulators');
  if (!list) return;
  simList = list;
  wire('sim-scan', () => runSimScan());
  wire('sim-rescan', () => runSimScan());
  wire('sim-delete', () => deleteSims());
}

// From a last-booted date: "never used", "used today", "used 3d ago", …; unreadable → "".
function simLastUsed(lastBooted) {
  if (!lastBooted) return 'never used';
  const then = Date.parse(lastBooted);
  if (!Number.isFinite(then)) return '';
  const d = Math.floor((Date.now() - then) / 86400000);
  if (d <= 0) return 'used today';
  if (d === 1) return 'used yesterday';
  if (d < 30) return `used ${d}d ago`;
  if (d < 365) return `used ${Math.floor(d / 30)}mo ago`;
  return `used ${Math.floor(d / 365)}y ago`;
}

async function runSimScan() {
  const scan = await listViewScan('sim', 'list_simulators', 'Could not read Simulators');
  if (!scan) return;
  simList = Array.isArray(scan.answer) ? scan.answer : [];
  renderSims();
}

function renderSims() {
  renderListRows(
    'sim',
    simList,
    'sim-delete',
    'Delete selected',
    (sim, idx) => {
      const booted = !!sim && sim.state === 'Booted';
      const line = elem(
        'div',
        'muted small',
        `${(sim && sim.os) || ''} · ${simLastUsed(sim && sim.last_booted)}`,
      );
      if (booted) line.append(' · ', elem('b', '', 'running'));
      if (sim && sim.available === false) line.append(' · unavailable');
      const row = listRow(
        idx,
        'chk-sim',
        sim && sim.size,
        '📱',
        mainBlock(sim && sim.name, line),
        updateSimTotal,
      );
      if (booted) {
        row.classList.add('disabled');
        row.title = 'Quit the Simulator app to delete this one';
        row.querySelector('.chk-sim').disabled = true;
      }
      return row;
    },
    updateSimTotal,
  );
}

function updateSimTotal() {
  const sel = tickedRows('sim-list', 'chk-sim');
  showListTotal(
    'sim-total',
    'sim-delete',
    sel,
    `Delete ${formatNumber(sel.n)} · free ${formatBytes(sel.bytes)}`,
    'Delete selected',
  );
}

async function deleteSims() {
  const picked = pickedItems(simList, tickedRows('sim-list', 'chk-sim').idxs);
  if (picked.length === 0) return;
  const size = sizeOf(picked);
  const names = picked.map((sim) => `${sim.name} (${sim.os})`).join(', ');
  if (
    !confirmAction(
      `Permanently delete ${formatNumber(picked.length)} Simulator(s) — ${formatBytes(size)}?\n\n${names}\n\n` +
        "This can't be undone (Simulators have no Trash). Apps and data on them are removed; the device types stay available and Xcode re-creates fresh copies on demand.",
    )
  ) {
    return;
  }
  await removeThen(
    'sim-delete',
    async () => {
      try {
        const n = await invoke('delete_simulators', {
          udids: picked.map((sim) => String(sim.udid || '')),
        });
        toast(`Deleted ${formatNumber(n)} Simulator(s) — freed ${formatBytes(size)}.`, 'success');
      } catch (err) {
        toast(`Could not delete: ${errorText(err)}`, 'error');
      }
    },
    runSimScan,
  );
}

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
