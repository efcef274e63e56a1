// The shape that the mail attachments, simulators and device backups views share: hero, loading
// line, results with a ticked-row total, and a sidebar item shown only when there is a list.
import { $, elem, setText } from './dom.js';
import { formatBytes, formatNumber } from './format.js';
import { invoke } from './host.js';
import { runScan } from './progress.js';

const listRemoving = new Set(); // action buttons whose removal is pending

// A list view's scan: the loading line while it runs, then { answer }; null after the error
// toast ("<failText>: <error>") when the call failed.
export function listViewScan(prefix, command, failText) {
  return runScan({
    call: () => invoke(command),
    screens: {
      hero: $(`${prefix}-hero`),
      loading: $(`${prefix}-loading`),
      results: $(`${prefix}-results`),
    },
    failText,
  });
}

// An empty list: its line shown, the total 0 and the action off with its idle label.
export function listViewEmpty(prefix, actionId, idleText) {
  $(`${prefix}-list`).replaceChildren();
  $(`${prefix}-empty`).classList.remove('hidden');
  setText(`${prefix}-total`, '0');
  $(actionId).disabled = true;
  $(actionId).textContent = idleText;
}

// The ticked checkboxes of a list: their rows' indexes and summed data-size.
export function tickedRows(listId, boxClass) {
  const boxes = [...$(listId).querySelectorAll(`.${boxClass}:checked`)];
  const idxs = boxes
    .map((b) => b.closest('.clean-cat'))
    .filter((row) => row)
    .map((row) => Number(row.dataset.idx));
  const bytes = boxes.reduce((sum, b) => sum + (Number(b.dataset.size) || 0), 0);
  return { n: boxes.length, bytes, idxs };
}

// The figure and the action button of a list view from its selection.
export function showListTotal(totalId, btnId, sel, pickedText, idleText) {
  setText(totalId, sel.n > 0 ? `${formatNumber(sel.n)} · ${formatBytes(sel.bytes)}` : '0');
  const btn = $(btnId);
  btn.disabled = sel.n === 0 || listRemoving.has(btnId);
  btn.textContent = sel.n > 0 ? pickedText : idleText;
}

// Runs a removal with its action button held disabled, then the view's fresh scan.
export async function removeThen(btnId, work, rescan) {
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
export function renderListRows(prefix, items, actionId, idleText, rowOf, updateTotal) {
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
export function listRow(idx, boxClass, size, icon, main, onChange) {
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

export function mainBlock(title, line) {
  const main = elem('div', 'clean-main');
  main.append(elem('b', '', title), line);
  return main;
}

export function pickedItems(list, idxs) {
  return idxs.map((i) => (Number.isInteger(i) ? list[i] : undefined)).filter((item) => item);
}

export function sizeOf(items) {
  return items.reduce((sum, item) => sum + (Number(item.size) || 0), 0);
}

// Start-up of a view reachable only when its list is not empty now: shows its sidebar item and
// answers the list; null when the list is empty or cannot be read.
export async function listAtStart(command, navId) {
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
