// Space Map: a folder's entries, largest first.
import { applyFdaWarn, pathIsProtected } from '../services/disk_access.js';
import { $, actLikeButton, elem, setText } from '../services/dom.js';
import { formatBytes } from '../services/format.js';
import { errorText, ignoreFailure, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { progressText, runScan } from '../services/progress.js';
import { toast } from '../services/toast.js';
import { WHY, whyHtml, wireWhyToggles } from '../services/wording.js';

const SPACE_COLORS = [
  '#19c2ff',
  '#6f7bff',
  '#c45bff',
  '#3df0b0',
  '#ffb347',
  '#ff6b9d',
  '#22e0e0',
  '#a36cff',
];
let spaceCurrent = '';

export async function scanSpace(path) {
  const hero = $('space-hero');
  const results = $('space-results');
  const loading = $('space-loading');
  const target = path || '';
  const label = $('space-progress');
  const scan = await runScan({
    call: () => invoke('folder_sizes', { path: target }),
    key: 'space',
    render: (prog) => {
      label.textContent = progressText('Measuring folders', prog, 'space', 'files');
    },
    // a failed step into a folder keeps the folder shown before
    screens: {
      hero,
      loading,
      results,
      shownOnFailure: () => (spaceCurrent === '' ? hero : results),
    },
  });
  if (!scan) return;
  renderSpace(scan.answer || {});
  if (pathIsProtected(target)) await applyFdaWarn(results, 'these folder sizes');
}

function renderSpace(view) {
  spaceCurrent = String(view.current || '');
  setText('space-path', spaceCurrent);
  setText('space-total', formatBytes(view.total));
  const up = $('space-up');
  up.disabled = !view.parent;
  up.dataset.path = view.parent || '';
  const entries = (Array.isArray(view.entries) ? view.entries : []).filter(Boolean);
  const total = Number(view.total) || 0;

  const bar = $('space-bar');
  bar.replaceChildren();
  const top = entries.length > 0 ? Number(entries[0].size) || 0 : 0;
  entries.slice(0, 12).forEach((e, i) => {
    const size = Number(e.size) || 0;
    if (size <= 0) return;
    const seg = elem('div', 'space-seg');
    // relative to the largest entry: the same proportions as the sizes, in small numbers
    seg.style.flex = `${top > 0 ? size / top : 1} 1 0`;
    seg.style.background = SPACE_COLORS[i % SPACE_COLORS.length];
    seg.title = `${e.name} · ${formatBytes(size)}`;
    bar.append(seg);
  });

  const list = $('space-list');
  list.replaceChildren();
  if (entries.length === 0) {
    list.append(elem('p', 'muted center-note', 'This folder is empty.'));
  } else {
    const why = elem('div', 'space-why');
    // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
    why.innerHTML = whyHtml(WHY.space);
    wireWhyToggles(why);
    list.append(why);
  }
  const max = entries.length > 0 ? top : 1;
  entries.forEach((e, i) => list.append(spaceRow(e, i, total, max)));
  $('space-results').classList.remove('hidden');
}

function spaceRow(e, i, total, max) {
  const color = SPACE_COLORS[i % SPACE_COLORS.length];
  const size = Number(e.size) || 0;
  const isDir = e.is_dir === true;
  const row = elem('div', isDir ? 'space-row is-dir' : 'space-row');
  const dot = elem('span', 'space-dot');
  dot.style.background = color;
  const main = elem('div', 'space-main');
  const name = elem('div', 'space-name');
  name.append(elem('span', 'space-label', `${isDir ? '📂' : '📄'} ${e.name}`));
  name.title = e.path || '';
  name.append(
    elem('span', 'space-share', `${total > 0 ? ((size / total) * 100).toFixed(1) : '0'}%`),
  );
  const track = elem('div', 'space-track');
  const fill = elem('div');
  fill.style.width = `${max > 0 ? Math.max(2, Math.round((size / max) * 100)) : 0}%`;
  fill.style.background = color;
  track.append(fill);
  main.append(name, track);
  if (isDir) {
    actLikeButton(name);
    name.addEventListener('click', () => scanSpace(e.path));
    track.addEventListener('click', () => scanSpace(e.path));
  }
  const actions = elem('div', 'space-actions');
  const reveal = elem('button', 'btn-ghost space-reveal', 'Reveal');
  reveal.type = 'button';
  reveal.addEventListener('click', () =>
    invoke('reveal_path', { path: e.path }).catch(ignoreFailure),
  );
  const trash = elem('button', 'btn-ghost space-trash', 'Trash');
  trash.type = 'button';
  trash.addEventListener('click', () => trashSpaceEntry(e, trash));
  actions.append(reveal, trash);
  row.append(dot, main, elem('span', 'space-size', formatBytes(size)), actions);
  if (isDir) row.append(elem('span', 'space-chevron', '›'));
  return row;
}

async function trashSpaceEntry(e, btn) {
  if (!confirmAction(`Move “${e.name}” (${formatBytes(e.size)}) to the Trash?`)) return;
  btn.disabled = true;
  let moved;
  try {
    moved = Number(await invoke('move_to_trash', { paths: [e.path] })) || 0;
  } catch (err) {
    btn.disabled = false;
    toast(errorText(err), 'error');
    return;
  }
  if (moved === 0) {
    // the back end left it where it is: say why, as the map's measurement found it, rather
    // than claim a move
    btn.disabled = false;
    const why =
      typeof e.kept === 'string' && e.kept !== ''
        ? e.kept
        : 'it changed since the map was measured, or the Recycle Bin refused it';
    toast(`“${e.name}” wasn't moved — ${why}.`, 'error');
    return;
  }
  toast(`“${e.name}” moved to Trash. Empty the Trash to reclaim the space.`, 'success');
  scanSpace(spaceCurrent);
}
