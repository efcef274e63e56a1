// Duplicates and look-alike images.
import { getCommonDirs } from '../services/common.js';
import { hasFullDisk } from '../services/disk_access.js';
import { $, elem, latestCalls, setText, windowedList } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, ignoreFailure, invoke, pickFolder } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { progressText, runScan } from '../services/progress.js';
import { toast } from '../services/toast.js';
import { WHY, whyHtml, wireWhyToggles } from '../services/wording.js';

const SIM_KEY = 'tolvaris.simThreshold';
let similarThreshold = storedSimilarThreshold();
let similarFolder = null;
let dupeGroups = [];
let dupePresetsStarted = false;
// The drawn result. Its files are numbered across the groups, and what is ticked lives here, not
// in the check boxes: only the groups on screen are drawn (`dupeWindow`), and the totals follow
// each tick. Per group of `dupeGroups`: `live` the numbers of its files still listed, `figures`
// its head's size and waste; `shown` the groups still listed, in order; `thumbs` what the
// thumbnail pass got per file ('asked', an image URI or 'fail').
const dupeState = {
  drawing: 0,
  opts: {},
  files: [],
  live: [],
  figures: [],
  shown: [],
  ticked: new Uint8Array(0),
  count: 0,
  bytes: 0,
  thumbs: new Map(),
  thumbPass: 0,
};
let dupeWindow = null;
let dupeMetrics = null; // heights of a group: {one: with one row, each: per row more, gap: below it}
const dupeSlotFiles = new WeakMap(); // thumbnail slot → its file's number
const compareOpenings = latestCalls(); // answers of an earlier opening of the lightbox are dropped

// The folder that a change of the threshold searches again; the browser tests set it.
export function setSimilarFolder(folder) {
  similarFolder = folder;
}

// The look-alike threshold in use; the browser tests read it.
export function currentSimilarThreshold() {
  return similarThreshold;
}

function storedSimilarThreshold() {
  const n = Number(localStorage.getItem(SIM_KEY));
  return Number.isFinite(n) && n !== 0 ? n : 10;
}

export function similarLabel(t) {
  if (t <= 6) return 'Near-identical';
  if (t <= 12) return 'Balanced';
  return 'Loose';
}

// Hero → loading line → results; a failure goes back to the hero.
async function runDupesScan(label, key, noun, call, draw) {
  const progress = $('dupes-progress');
  const scan = await runScan({
    call,
    key,
    render: (prog) => {
      progress.textContent = progressText(label, prog, key, noun);
    },
    screens: { hero: $('dupes-hero'), loading: $('dupes-loading'), results: $('dupes-results') },
  });
  if (scan) draw(scan.answer);
}

export async function findDupes() {
  const folder = await pickFolder('Choose a folder to scan for duplicates');
  if (!folder) return;
  await runDupeScan(folder);
}

function runDupeScan(path) {
  return runDupesScan(
    'Comparing files',
    'dupes',
    'checked',
    () => invoke('find_duplicates', { path }),
    (groups) => renderDupes(groups, path, {}),
  );
}

async function findDupesPersonal() {
  if (!(await hasFullDisk())) {
    $('fda-overlay').classList.remove('hidden');
    return;
  }
  await runDupesScan(
    'Comparing your personal folders',
    'dupes-personal',
    'checked',
    () => invoke('scan_personal_duplicates'),
    (scan) => renderDupes(scan && scan.groups, scan && scan.root, {}),
  );
}

export async function findSimilarImages(folder, threshold) {
  const path = folder || (await pickFolder('Choose a folder to scan for similar images'));
  if (!path) return;
  similarFolder = path;
  if (threshold !== undefined) similarThreshold = threshold;
  $('dupes-progress').textContent = 'Analyzing images… (perceptual hashing)';
  await runDupesScan(
    'Analyzing images',
    'similar',
    'scanned',
    () => invoke('find_similar_images', { path, threshold: similarThreshold }),
    (groups) =>
      renderDupes(groups, `Similar images in ${path}`, {
        title: 'Similar images found',
        why: WHY.similar,
        emptyMsg: 'No similar images found at this sensitivity. 🎉',
        similar: true,
        thumbs: true,
      }),
  );
}

export async function populateDupePresets() {
  const bar = $('dupes-presets');
  if (!bar || bar.childElementCount > 0 || dupePresetsStarted) return;
  dupePresetsStarted = true;
  const dirs = await getCommonDirs();
  const chip = (cls, text, handler) => {
    const b = elem('button', cls, text);
    b.type = 'button';
    b.addEventListener('click', handler);
    return b;
  };
  bar.append(
    elem('span', 'preset-lbl', 'Quick scan:'),
    chip('chip', 'Personal folders', () => findDupesPersonal()),
  );
  for (const d of dirs) {
    const b = chip('chip', d.name, () => runDupeScan(b.dataset.path));
    b.dataset.path = d.path;
    bar.append(b);
  }
  bar.append(chip('chip chip-accent', '🖼️ Similar images…', () => findSimilarImages()));
}

// Each copy's folder is shown on its row, so the user sees which one is kept: shortened from the
// home folder (the common folders' "Home"), whole while the row is hovered or holds the focus.
let dupHome = null;

// The folder part of a path, whichever separator it uses.
function folderOf(path) {
  const p = String(path ?? '');
  const cut = Math.max(p.lastIndexOf('/'), p.lastIndexOf('\\'));
  // a root ("/", "C:\\") keeps its separator
  return cut <= 0 || p[cut - 1] === ':' ? p.slice(0, cut + 1) : p.slice(0, cut);
}

function shortFolder(dir) {
  const home = dupHome;
  if (!home || !dir.startsWith(home)) return dir;
  const rest = dir.slice(home.length);
  return rest === '' || rest[0] === '/' || rest[0] === '\\' ? `~${rest}` : dir;
}

function learnDupHome() {
  getCommonDirs().then((dirs) => {
    const home = dirs.find((d) => d && d.name === 'Home');
    const path = home ? String(home.path ?? '') : '';
    if (!path || path === dupHome) return;
    dupHome = path.replace(/[\\/]+$/, '') || path;
    for (const el of document.querySelectorAll('#dupes-list .dup-dir'))
      el.textContent = shortFolder(el.dataset.dir);
  });
}

export function renderDupes(groups, pathText, opts = {}) {
  learnDupHome();
  const list = (Array.isArray(groups) ? groups : []).filter(Boolean);
  const title = $('dupes-title');
  if (title) title.textContent = opts.title || 'Duplicates found';
  setText('dupes-path', pathText || '');
  const st = dupeState;
  st.drawing += 1;
  st.opts = opts;
  st.files = [];
  st.live = [];
  st.figures = [];
  st.thumbs = new Map();
  list.forEach((g) => {
    const ids = [];
    for (const f of (Array.isArray(g.files) ? g.files : []).filter(Boolean)) {
      ids.push(st.files.length);
      st.files.push(f);
    }
    st.live.push(ids);
    st.figures.push({ size: Number(g.size) || 0, wasted: Number(g.wasted) || 0 });
  });
  st.shown = list.map((_, gi) => gi);
  st.ticked = new Uint8Array(st.files.length);
  st.count = 0;
  st.bytes = 0;
  dupeGroups = list;
  dupeMetrics = null;

  const box = $('dupes-list');
  box.replaceChildren();
  if (opts.similar) box.append(similarSenseBlock());
  box.append(elem('div', 'dupes-note'));
  const rows = elem('div', 'dup-window');
  box.append(rows);
  if (dupeWindow) dupeWindow.destroy();
  dupeWindow = windowedList(rows, $('main'), {
    draw: (k) => dupGroupBlock(st.shown[k]),
    heightOf: (k) => dupeGroupHeight(st.live[st.shown[k]].length),
    gap: () => dupeMetrics.gap,
    overscan: 300,
    onResize: () => {
      dupeMetrics = null;
    },
  });
  showDupesFigures();
  updateDupesButton();
  $('dupes-results').classList.remove('hidden');
  dupeWindow.reset(st.shown.length);
}

// The wasted total and the note above the groups: the reassurance toggle, or the empty message
// once no group is left.
function showDupesFigures() {
  const st = dupeState;
  setText(
    'dupes-wasted',
    formatBytes(st.shown.reduce((acc, gi) => acc + st.figures[gi].wasted, 0)),
  );
  const note = $('dupes-list').querySelector('.dupes-note');
  if (st.shown.length === 0) {
    note.className = 'dupes-note';
    note.replaceChildren(
      elem('p', 'muted center-note', st.opts.emptyMsg || 'No duplicate files found. 🎉'),
    );
  } else if (!note.classList.contains('dupes-why')) {
    note.className = 'dupes-note dupes-why';
    // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
    note.innerHTML = whyHtml(st.opts.why || WHY.dupes);
    wireWhyToggles(note);
  }
}

function similarSenseBlock() {
  const block = elem('div', 'sim-sense');
  const top = elem('div', 'sim-sense-top');
  const value = elem('span', 'sim-sense-val', similarLabel(similarThreshold));
  value.id = 'sim-sense-val';
  top.append(elem('span', 'sim-sense-lbl', 'Match sensitivity'), value);
  const range = elem('input');
  range.type = 'range';
  range.id = 'sim-sense';
  range.min = '2';
  range.max = '20';
  range.step = '2';
  range.value = String(similarThreshold);
  range.addEventListener('input', () => {
    value.textContent = similarLabel(Number(range.value));
  });
  range.addEventListener('change', () => {
    localStorage.setItem(SIM_KEY, range.value);
    if (similarFolder) findSimilarImages(similarFolder, Number(range.value));
  });
  const ends = elem('div', 'sim-sense-ends');
  ends.append(elem('span', '', 'Near-identical'), elem('span', '', 'Loose'));
  block.append(top, range, ends);
  return block;
}

// A group block: its head and one row per file still listed. `gi` null draws a sample of `n`
// rows for measuring.
function dupGroupBlock(gi, n = 0) {
  const st = dupeState;
  const opts = st.opts;
  const ids = gi === null ? Array.from({ length: n }, () => -1) : st.live[gi];
  const fig = gi === null ? { size: 0, wasted: 0 } : st.figures[gi];
  const block = elem('div', 'dup-group');
  const head = elem('div', 'dup-group-head');
  head.append(
    elem('span', 'dg-size', formatBytes(fig.size)),
    elem(
      'span',
      'dg-meta',
      `· ${ids.length} ${opts.similar ? 'look-alikes' : 'copies'} · wastes ${formatBytes(fig.wasted)}`,
    ),
  );
  if (opts.thumbs) {
    const compare = elem('button', 'btn-ghost dg-compare', '🔍 Compare');
    compare.type = 'button';
    compare.dataset.cmp = String(gi);
    compare.addEventListener('click', () => openCompare(gi));
    head.append(elem('span', 'spacer'), compare);
  }
  block.append(head);
  ids.forEach((id, i) => {
    const f = id < 0 ? { path: '', name: 'sample', size: 0 } : st.files[id];
    const row = elem('label', opts.thumbs ? 'file-row file-row-thumb' : 'file-row');
    const chk = elem('input', 'chk-dup');
    chk.type = 'checkbox';
    chk.dataset.path = f.path;
    chk.dataset.size = String(Number(f.size) || 0);
    chk.checked = id >= 0 && st.ticked[id] === 1;
    chk.addEventListener('change', () => setDupeTick(gi, id, chk.checked));
    row.append(chk);
    if (opts.thumbs) row.append(dupThumbSlot(gi, id, f));
    const name = elem('span', 'fname', f.name);
    name.title = f.path;
    const dir = id < 0 ? '~' : folderOf(f.path);
    const where = elem('span', 'dup-dir', shortFolder(dir));
    where.dataset.dir = dir;
    const file = elem('span', 'dup-file');
    file.append(name, where, elem('span', 'dup-dir-full', dir));
    row.append(file, elem('span', 'fsize', i === 0 ? 'keep (suggested)' : 'copy'));
    block.append(row);
  });
  return block;
}

// Heights of a group of n rows, measured once per drawing and width on two samples.
function dupeGroupHeight(n) {
  if (!dupeMetrics) {
    const box = $('dupes-list').querySelector('.dup-window');
    let gap = 0;
    const measure = (rows) => {
      const el = dupGroupBlock(null, rows);
      el.style.visibility = 'hidden';
      box.append(el);
      gap = parseFloat(getComputedStyle(el).marginBottom) || 0;
      const h = el.getBoundingClientRect().height + gap;
      el.remove();
      return h;
    };
    const one = measure(1);
    dupeMetrics = { one, each: measure(2) - one, gap };
  }
  return dupeMetrics.one + Math.max(0, n - 1) * dupeMetrics.each;
}

// A thumbnail slot. Once the thumbnail pass reached its file it opens the lightbox and shows what
// came; before that it waits for the pass.
function dupThumbSlot(gi, id, f) {
  const st = dupeState;
  const slot = elem('span', 'dup-thumb');
  if (id < 0) return slot;
  slot.dataset.cmp = String(gi);
  dupeSlotFiles.set(slot, id);
  if (!st.thumbs.has(id)) {
    slot.dataset.thumb = f.path;
    queueMicrotask(loadDupThumbs);
    return slot;
  }
  clickableThumb(slot, gi);
  showThumb(slot, st.thumbs.get(id));
  return slot;
}

function clickableThumb(slot, gi) {
  slot.classList.add('dup-thumb-click');
  slot.addEventListener('click', (e) => {
    e.preventDefault(); // the row's label must not toggle its checkbox
    openCompare(gi);
  });
}

function showThumb(slot, got) {
  if (got === 'asked') return;
  const img = got === 'fail' ? null : imageFrom(got);
  if (img) slot.replaceChildren(img);
  else slot.classList.add('dup-thumb-fail');
}

// An image answer of the back end: only its own data URIs become a picture.
function imageFrom(uri) {
  if (typeof uri !== 'string' || !uri.startsWith('data:image/')) return null;
  const img = document.createElement('img');
  img.alt = '';
  img.src = uri;
  return img;
}

// One thumbnail at a time, each file's taken once, in page order of the rows drawn; rows drawn
// later (scrolled to) join the pass. A new drawing ends the pass of the one before.
async function loadDupThumbs() {
  const st = dupeState;
  const mine = st.drawing;
  if (st.thumbPass === mine) return;
  st.thumbPass = mine;
  try {
    for (;;) {
      const slot = $('dupes-list').querySelector('.dup-window [data-thumb]');
      if (!slot || st.drawing !== mine) return;
      const path = slot.dataset.thumb;
      delete slot.dataset.thumb;
      const gi = Number(slot.dataset.cmp);
      const id = dupeSlotFiles.get(slot);
      st.thumbs.set(id, 'asked');
      clickableThumb(slot, gi);
      let uri;
      try {
        uri = await invoke('image_thumb', { path, max: 160 });
      } catch (_) {
        uri = null;
      }
      if (st.drawing !== mine) return;
      const got = imageFrom(uri) ? uri : 'fail';
      st.thumbs.set(id, got);
      const shown = drawnDupeRow(gi, id);
      if (shown) showThumb(shown.querySelector('.dup-thumb'), got);
    }
  } finally {
    if (st.thumbPass === mine) st.thumbPass = 0;
  }
}

// The row of file `id` of group `gi` while it is drawn, else null.
function drawnDupeRow(gi, id) {
  const st = dupeState;
  const k = st.shown.indexOf(gi);
  const el = k < 0 || !dupeWindow ? null : dupeWindow.drawn().get(k);
  if (!el) return null;
  const i = st.live[gi].indexOf(id);
  return i < 0 ? null : el.querySelectorAll('.file-row')[i] || null;
}

function openCompare(groupIndex) {
  const st = dupeState;
  const g = dupeGroups[groupIndex];
  const overlay = $('cmp-overlay');
  const grid = $('cmp-grid');
  if (!g || !overlay || !grid) return;
  const isLatest = compareOpenings.start();
  const ids = [...st.live[groupIndex]];
  const files = ids.map((id) => st.files[id]);
  setText(
    'cmp-meta',
    `${files.length} look-alikes · ${formatBytes(st.figures[groupIndex].wasted)} reclaimable if you keep one`,
  );
  grid.replaceChildren();
  const pixels = files.map(() => 0);
  files.forEach((f, k) => {
    const card = elem('div', 'cmp-card');
    card.dataset.idx = String(k);
    const preview = elem('div', 'cmp-img');
    preview.append(elem('span', 'cmp-spin', 'Loading…'));
    const info = elem('div', 'cmp-info');
    const name = elem('b', 'cmp-name', f.name);
    name.title = f.path;
    const line = elem('div', 'muted small');
    const dim = elem('span', 'cmp-dim', '—');
    line.append(dim, ` · ${formatBytes(f.size)}`);
    if (k === 0) line.append(' · ', elem('span', 'cmp-best', 'largest'));
    info.append(name, line);
    const keep = elem('button', 'btn-primary cmp-keep', 'Keep this one');
    keep.type = 'button';
    keep.dataset.idx = String(k);
    keep.addEventListener('click', () => keepCompared(groupIndex, ids, k));
    card.append(preview, info, keep);
    grid.append(card);

    invoke('image_dims', { path: f.path })
      .then((d) => {
        if (!isLatest() || !Array.isArray(d)) return;
        const w = Number(d[0]) || 0;
        const h = Number(d[1]) || 0;
        pixels[k] = w * h;
        dim.textContent = `${w}×${h}`;
        flagBestResolution(grid, pixels);
      })
      .catch(ignoreFailure);
    invoke('image_thumb', { path: f.path, max: 480 })
      .then((uri) => imageFrom(uri))
      .catch(() => null)
      .then((img) => {
        if (!isLatest()) return;
        preview.replaceChildren(img || elem('span', 'muted small', 'Preview unavailable'));
      });
  });
  overlay.classList.remove('hidden');
}

// The card with the most pixels known so far; the first on ties, none while all are unknown.
function flagBestResolution(grid, dims) {
  let best = -1;
  dims.forEach((px, i) => {
    if (px > 0 && (best < 0 || px > dims[best])) best = i;
  });
  grid
    .querySelectorAll('.cmp-card')
    .forEach((card, i) => card.classList.toggle('cmp-card-best', i === best));
}

function keepCompared(gi, ids, k) {
  const st = dupeState;
  if (st.live[gi] === undefined) return;
  ids.forEach((id, i) => {
    if (st.live[gi].includes(id)) setDupeTick(gi, id, i !== k, false);
  });
  syncDupeTicks();
  updateDupesButton();
  closeCompare();
  toast(`Keeping ${st.files[ids[k]].name} — the rest are selected to remove.`, 'success');
}

export function closeCompare() {
  $('cmp-overlay').classList.add('hidden');
}

// One tick changes the totals by its own file only. `gi` null is a measuring sample.
function setDupeTick(gi, id, on, update = true) {
  const st = dupeState;
  if (gi === null || id < 0) return;
  const want = on ? 1 : 0;
  if (st.ticked[id] === want) return;
  st.ticked[id] = want;
  const size = Number(st.files[id].size) || 0;
  st.count += on ? 1 : -1;
  st.bytes += on ? size : -size;
  if (update) updateDupesButton();
}

// The drawn check boxes show the ticks kept in the state.
function syncDupeTicks() {
  if (!dupeWindow) return;
  const st = dupeState;
  for (const [k, el] of dupeWindow.drawn()) {
    const ids = st.live[st.shown[k]];
    el.querySelectorAll('.chk-dup').forEach((box, i) => {
      box.checked = st.ticked[ids[i]] === 1;
    });
  }
}

// The ticked files of the listed groups, in page order.
function tickedDupes() {
  const st = dupeState;
  const out = [];
  for (const gi of st.shown) for (const id of st.live[gi]) if (st.ticked[id] === 1) out.push(id);
  return out;
}

function updateDupesButton() {
  const st = dupeState;
  const btn = $('dupes-clean');
  btn.disabled = st.count === 0;
  btn.textContent =
    st.count > 0
      ? `Move ${formatNumber(st.count)} copy(ies) · ${formatBytes(st.bytes)}`
      : 'Move to Trash';
}

export function autoSelectDupes() {
  const st = dupeState;
  let count = 0;
  let bytes = 0;
  for (const gi of st.shown) {
    st.live[gi].forEach((id, i) => {
      st.ticked[id] = i > 0 ? 1 : 0;
      if (i > 0) {
        count += 1;
        bytes += Number(st.files[id].size) || 0;
      }
    });
  }
  st.count = count;
  st.bytes = bytes;
  syncDupeTicks();
  updateDupesButton();
}

export async function cleanDupes() {
  const st = dupeState;
  const ticked = tickedDupes();
  if (ticked.length === 0) return;
  if (!confirmAction(`Move ${formatNumber(ticked.length)} copy(ies) to the Trash?`)) return;
  const drawing = st.drawing;
  const btn = $('dupes-clean');
  btn.disabled = true;
  btn.textContent = 'Moving to Trash…';
  let moved;
  try {
    moved = await invoke('move_to_trash', { paths: ticked.map((id) => st.files[id].path) });
  } catch (err) {
    toast(errorText(err), 'error');
    updateDupesButton();
    return;
  }
  toast(
    `${formatNumber(moved)} copy(ies) moved to Trash. Empty the Trash to reclaim the space.`,
    'success',
  );
  if (st.drawing === drawing) dropDupeFiles(new Set(ticked));
  updateDupesButton();
}

// Takes the files out of their groups: a group's head and the wasted total follow what is
// left, and a group left with one file or none goes.
function dropDupeFiles(gone) {
  const st = dupeState;
  const touched = new Set();
  for (const gi of st.shown) {
    const ids = st.live[gi];
    if (!ids.some((id) => gone.has(id))) continue;
    touched.add(gi);
    st.live[gi] = ids.filter((id) => !gone.has(id));
    const sizes = st.live[gi].map((id) => Number(st.files[id].size) || 0);
    const largest = Math.max(0, ...sizes);
    st.figures[gi] = { size: largest, wasted: sizes.reduce((a, b) => a + b, 0) - largest };
  }
  for (const id of gone) {
    if (st.ticked[id] === 1) setDupeTick(0, id, false, false);
  }
  st.shown = st.shown.filter((gi) => !touched.has(gi) || st.live[gi].length > 1);
  showDupesFigures();
  dupeWindow.reset(st.shown.length);
}

export function rescanDupes() {
  $('dupes-results').classList.add('hidden');
  $('dupes-hero').classList.remove('hidden');
}
