// Trash: its content, recent removals and their undo.
import { hasFullDisk } from '../services/disk_access.js';
import { $, elem } from '../services/dom.js';
import { formatBytes, formatNumber, tildePath, timeAgo } from '../services/format.js';
import { errorText, ignoreFailure, invoke } from '../services/host.js';
import { redraw } from '../services/state.js';
import { toast } from '../services/toast.js';
import { DEVICE_NAME } from '../services/wording.js';

function trashNote(text) {
  return elem('p', 'muted small center-note', text);
}

export async function loadTrash() {
  const size = $('trash-size');
  const count = $('trash-count');
  const btn = $('trash-empty');
  size.textContent = '—';
  count.textContent = 'Loading…';
  btn.disabled = true;

  let info;
  try {
    info = await invoke('trash_info');
  } catch (err) {
    count.textContent = errorText(err);
    renderUndo();
    return;
  }
  if (!info || !info.available) {
    count.textContent = "System Trash isn't available on this platform yet.";
    btn.disabled = true;
    renderUndo();
    return;
  }
  const n = Number(info.count) || 0;
  const bytes = Number(info.size) || 0;
  if (n > 0) {
    size.textContent = bytes > 0 ? formatBytes(bytes) : '…';
    count.textContent = `${formatNumber(n)} item(s) in Trash`;
    btn.disabled = false;
    btn.textContent = bytes > 0 ? `Empty Trash · reclaim ${formatBytes(bytes)}` : 'Empty Trash';
    renderTrashItems(n);
    renderUndo();
    if (bytes === 0) {
      invoke('trash_size')
        .then((later) => {
          if (Number(later) > 0) {
            size.textContent = formatBytes(later);
            btn.textContent = `Empty Trash · reclaim ${formatBytes(later)}`;
          } else {
            size.textContent = '—';
          }
        })
        .catch(() => {
          size.textContent = '—';
        });
    }
    return;
  }
  if (await hasFullDisk()) {
    count.textContent = 'Trash is empty';
    btn.disabled = true;
    btn.textContent = 'Empty Trash';
    // an earlier load's preview note would speak of items that are gone
    const box = $('trash-items');
    if (box) box.replaceChildren(trashNote('The Trash is empty. 🎉'));
  }
  renderUndo();
}

redraw.trash = loadTrash;

export async function renderUndo() {
  const block = $('undo-block');
  const list = $('undo-list');
  if (!block || !list) return;
  let rows;
  try {
    rows = await invoke('recent_removals');
  } catch (_) {
    rows = null;
  }
  if (!Array.isArray(rows) || rows.length === 0) {
    block.classList.add('hidden');
    return;
  }
  block.classList.remove('hidden');
  list.replaceChildren();
  const recoverable = rows.filter((r) => r && r.recoverable === true);
  if (recoverable.length > 0) {
    const actions = elem('div', 'undo-actions');
    const all = elem(
      'button',
      'btn-primary sm',
      `↩︎ Put back all (${formatNumber(recoverable.length)})`,
    );
    all.id = 'undo-all';
    all.addEventListener('click', () => restoreItems(recoverable.map((r) => r.trashed)));
    actions.append(elem('span', 'spacer'), all);
    list.append(actions);
  }
  for (const r of rows) {
    if (!r) continue;
    const row = elem('div', 'prot-row');
    const main = elem('div', 'prot-row-main');
    const where = elem('div', 'muted small', `${tildePath(r.original)} · ${timeAgo(r.ts)}`);
    where.title = r.original || '';
    main.append(elem('b', '', r.name), where);
    row.append(
      elem('span', 'prot-ic-sm', '↩︎'),
      main,
      elem('span', 'prot-row-size', formatBytes(r.size)),
    );
    if (r.recoverable === true) {
      const put = elem('button', 'btn-ghost sm undo-restore', '↩︎ Put back');
      put.dataset.trashed = r.trashed;
      put.addEventListener('click', () => restoreItems([r.trashed]));
      row.append(put);
    } else {
      const blocked = elem('span', 'muted small undo-blocked', "Can't restore");
      blocked.title = r.reason || '';
      row.append(blocked);
    }
    list.append(row);
  }
}

async function restoreItems(trashed) {
  if (!Array.isArray(trashed) || trashed.length === 0) return;
  let answer;
  try {
    answer = await invoke('restore_removals', { trashed });
  } catch (err) {
    toast(errorText(err), 'error');
    return;
  }
  const restored = Number(Array.isArray(answer) && answer[0]) || 0;
  const failed = Number(Array.isArray(answer) && answer[1]) || 0;
  if (restored !== 0) toast(`Put back ${formatNumber(restored)} item(s).`, 'success');
  if (failed !== 0) toast(`${formatNumber(failed)} item(s) couldn't be restored.`, 'error');
  loadTrash();
}

async function renderTrashItems(knownCount) {
  const box = $('trash-items');
  if (!box) return;
  box.replaceChildren(trashNote("Listing what's in the Trash…"));
  let items;
  try {
    items = await invoke('trash_items');
  } catch (err) {
    box.replaceChildren(trashNote(errorText(err)));
    return;
  }
  if (!Array.isArray(items) || items.length === 0) {
    if (knownCount > 0) {
      // fixed markup of the page itself
      box.innerHTML =
        '<p class="muted small center-note">A per-item preview needs <b>Full Disk Access</b>, but <b>Empty Trash</b> above works without it.</p>';
    } else {
      box.replaceChildren(trashNote('The Trash is empty. 🎉'));
    }
    return;
  }
  const locations = new Set(items.map((i) => i && i.location));
  const head = elem('div', 'results-head');
  const headTx = elem('div');
  const n = formatNumber(items.length);
  headTx.append(
    elem('h3', '', 'Biggest items in Trash'),
    elem(
      'p',
      'muted small',
      locations.size > 1
        ? `${n} item(s) across this ${DEVICE_NAME} and external volumes · reveal before emptying`
        : `${n} item(s) · reveal before emptying`,
    ),
  );
  head.append(headTx);
  box.replaceChildren(head);
  for (const item of items) {
    if (!item) continue;
    const row = elem('div', 'prot-row');
    const main = elem('div', 'prot-row-main');
    main.append(elem('b', '', item.name), elem('div', 'muted small', item.location));
    const reveal = elem('button', 'btn-ghost sm trash-reveal', 'Reveal');
    reveal.dataset.path = item.path;
    reveal.addEventListener('click', () =>
      invoke('reveal_path', { path: item.path }).catch(ignoreFailure),
    );
    row.append(
      elem('span', 'prot-ic-sm', '🗑️'),
      main,
      elem('span', 'prot-row-size', formatBytes(item.size)),
      reveal,
    );
    box.append(row);
  }
}
