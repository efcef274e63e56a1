// Storage: the disk's categories.
import { tableEntry } from '../services/common.js';
import { $, elem, setText } from '../services/dom.js';
import { formatBytes } from '../services/format.js';
import { invoke } from '../services/host.js';
import { activateView } from '../services/navigate.js';

const STORAGE_COLORS = [
  '#ff5d6c',
  '#ff9f43',
  '#feca57',
  '#1dd1a1',
  '#54a0ff',
  '#5f6cff',
  '#c56cff',
  '#8a96b4',
  '#4b5570',
];
const STORAGE_ICON = {
  apps: '📦',
  apps86: '📦',
  documents: '📄',
  downloads: '\u2B07\uFE0F',
  photos: '\u{1F5BC}\uFE0F',
  music: '🎵',
  videos: '🎬',
  caches: '🧹',
  trash: '\u{1F5D1}\uFE0F',
  system: '\u2699\uFE0F',
};
const STORAGE_ACTION_LABEL = {
  apps: 'Uninstall',
  cleanup: 'Clean',
  space: 'Explore',
  large: 'Big files',
  dupes: 'Find copies',
  trash: 'Empty',
  tools: 'Reclaim',
};

// A share of the disk as a CSS width with two decimals; nothing of a disk of unknown size.
function storageWidth(bytes, total) {
  const pct = total > 0 ? ((Number(bytes) || 0) / total) * 100 : 0;
  return `${pct.toFixed(2)}%`;
}

export async function loadStorage() {
  const list = $('storage-list');
  if (!list) return;
  const free = $('storage-free');
  const bar = $('storage-bar');
  const legend = $('storage-legend');
  free.textContent = 'Measuring…';
  setText('storage-total', '');
  bar.replaceChildren();
  legend.replaceChildren();
  list.replaceChildren(
    elem('p', 'muted center-note', 'Measuring every category… (large folders take a moment)'),
  );
  let s;
  try {
    s = await invoke('storage_breakdown');
  } catch (_) {
    free.textContent = 'Storage info unavailable';
    list.replaceChildren();
    return;
  }
  renderStorage(s || {});
}

function renderStorage(s) {
  const total = Number(s.total) || 0;
  const freeBytes = Number(s.free) || 0;
  setText('storage-free', `${formatBytes(freeBytes)} free`);
  setText('storage-total', `of ${formatBytes(total)}`);
  const shown = (Array.isArray(s.categories) ? s.categories : []).filter(
    (c) => c && Number(c.size) > 0,
  );

  const bar = $('storage-bar');
  const legend = $('storage-legend');
  const list = $('storage-list');
  bar.replaceChildren();
  legend.replaceChildren();
  list.replaceChildren();
  shown.forEach((c, i) => {
    const color = STORAGE_COLORS[i % STORAGE_COLORS.length];
    const seg = elem('div', 'storage-seg');
    seg.style.width = storageWidth(c.size, total);
    seg.style.background = color;
    seg.title = `${c.label}: ${formatBytes(c.size)}`;
    bar.append(seg);

    const leg = elem('span', 'storage-leg');
    const square = elem('i');
    square.style.background = color;
    leg.append(square, elem('span', '', c.label));
    legend.append(leg);

    const row = elem('div', 'storage-row');
    const dot = elem('span', 'storage-dot');
    dot.style.background = color;
    const main = elem('div', 'storage-main');
    main.append(elem('b', '', c.label), elem('div', 'muted small', c.hint || ''));
    row.append(
      dot,
      elem('span', 'storage-ic', tableEntry(STORAGE_ICON, c.key) || '📁'),
      main,
      elem('span', 'storage-size', formatBytes(c.size)),
    );
    if (c.action) {
      const go = elem(
        'button',
        'btn-primary sm storage-act',
        `${tableEntry(STORAGE_ACTION_LABEL, c.action) || 'Open'} →`,
      );
      go.type = 'button';
      go.dataset.go = c.action;
      go.addEventListener('click', () => activateView(go.dataset.go));
      row.append(go);
    }
    list.append(row);
  });
  const freeSeg = elem('div', 'storage-seg storage-free-seg');
  freeSeg.style.width = storageWidth(freeBytes, total);
  bar.append(freeSeg);
  const freeLeg = elem('span', 'storage-leg storage-leg-free');
  freeLeg.append(elem('i'), elem('span', '', 'Free'));
  legend.append(freeLeg);
}
