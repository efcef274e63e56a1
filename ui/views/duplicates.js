// Duplicates and look-alike images.
import { getCommonDirs } from '../services/common.js';
import { hasFullDisk } from '../services/disk_access.js';
import { $, elem, latestCalls, setText } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, ignoreFailure, invoke, pickFolder } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import {
  beginScan,
  cacheProgress,
  progressText,
  startProgress,
  stopProgress,
} from '../services/progress.js';
import { toast } from '../services/toast.js';
import { WHY, whyHtml, wireWhyToggles } from '../services/wording.js';

const SIM_KEY = 'tolvaris.simThreshold';
let similarThreshold = storedSimilarThreshold();
let similarFolder = null;
let dupeGroups = [];
let dupePresetsStarted = false;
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
  const hero = $('dupes-hero');
  const loading = $('dupes-loading');
  hero.classList.add('hidden');
  $('dupes-results').classList.add('hidden');
  loading.classList.remove('hidden');
  await beginScan();
  const progress = $('dupes-progress');
  startProgress((prog) => {
    progress.textContent = progressText(label, prog, key, noun);
  });
  let answer;
  try {
    answer = await call();
  } catch (err) {
    stopProgress();
    loading.classList.add('hidden');
    hero.classList.remove('hidden');
    toast(errorText(err), 'error');
    return;
  }
  cacheProgress(key);
  stopProgress();
  loading.classList.add('hidden');
  draw(answer);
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

export function renderDupes(groups, pathText, opts = {}) {
  const list = (Array.isArray(groups) ? groups : []).filter(Boolean);
  const title = $('dupes-title');
  if (title) title.textContent = opts.title || 'Duplicates found';
  setText('dupes-path', pathText || '');
  setText('dupes-wasted', formatBytes(list.reduce((acc, g) => acc + (Number(g.wasted) || 0), 0)));
  const box = $('dupes-list');
  box.replaceChildren();
  if (opts.similar) box.append(similarSenseBlock());
  if (list.length === 0) {
    box.append(elem('p', 'muted center-note', opts.emptyMsg || 'No duplicate files found. 🎉'));
  } else {
    const why = elem('div', 'dupes-why');
    // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
    why.innerHTML = whyHtml(opts.why || WHY.dupes);
    wireWhyToggles(why);
    box.append(why);
  }
  dupeGroups = list;
  list.forEach((g, gi) => box.append(dupGroupBlock(g, gi, opts)));
  updateDupesButton();
  $('dupes-results').classList.remove('hidden');
  if (opts.thumbs) loadDupThumbs();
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

function dupGroupBlock(g, gi, opts) {
  const files = (Array.isArray(g.files) ? g.files : []).filter(Boolean);
  const block = elem('div', 'dup-group');
  const head = elem('div', 'dup-group-head');
  head.append(
    elem('span', 'dg-size', formatBytes(g.size)),
    elem(
      'span',
      'dg-meta',
      `· ${files.length} ${opts.similar ? 'look-alikes' : 'copies'} · wastes ${formatBytes(g.wasted)}`,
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
  files.forEach((f, i) => {
    const row = elem('label', opts.thumbs ? 'file-row file-row-thumb' : 'file-row');
    const chk = elem('input', 'chk-dup');
    chk.type = 'checkbox';
    chk.dataset.path = f.path;
    chk.dataset.size = String(Number(f.size) || 0);
    chk.addEventListener('change', updateDupesButton);
    row.append(chk);
    if (opts.thumbs) {
      const slot = elem('span', 'dup-thumb');
      slot.dataset.thumb = f.path;
      slot.dataset.cmp = String(gi);
      row.append(slot);
    }
    const name = elem('span', 'fname', f.name);
    name.title = f.path;
    row.append(name, elem('span', 'fsize', i === 0 ? 'keep (suggested)' : 'copy'));
    block.append(row);
  });
  return block;
}

// An image answer of the back end: only its own data URIs become a picture.
function imageFrom(uri) {
  if (typeof uri !== 'string' || !uri.startsWith('data:image/')) return null;
  const img = document.createElement('img');
  img.alt = '';
  img.src = uri;
  return img;
}

// One thumbnail at a time, each slot taken once.
async function loadDupThumbs() {
  for (const slot of [...document.querySelectorAll('[data-thumb]')]) {
    const path = slot.dataset.thumb;
    if (path === undefined) continue; // another pass took it
    delete slot.dataset.thumb;
    if (slot.dataset.cmp !== undefined) {
      const gi = Number(slot.dataset.cmp);
      slot.classList.add('dup-thumb-click');
      slot.addEventListener('click', (e) => {
        e.preventDefault(); // the row's label must not toggle its checkbox
        openCompare(gi);
      });
    }
    let img = null;
    try {
      img = imageFrom(await invoke('image_thumb', { path, max: 160 }));
    } catch (_) {
      img = null;
    }
    if (img) slot.replaceChildren(img);
    else slot.classList.add('dup-thumb-fail');
  }
}

function openCompare(groupIndex) {
  const g = dupeGroups[groupIndex];
  const overlay = $('cmp-overlay');
  const grid = $('cmp-grid');
  if (!g || !overlay || !grid) return;
  const isLatest = compareOpenings.start();
  const files = (Array.isArray(g.files) ? g.files : []).filter(Boolean);
  setText(
    'cmp-meta',
    `${files.length} look-alikes · ${formatBytes(g.wasted)} reclaimable if you keep one`,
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
    keep.addEventListener('click', () => keepCompared(files, k));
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

function keepCompared(files, k) {
  const boxes = [...document.querySelectorAll('.chk-dup')];
  files.forEach((f, i) => {
    const box = boxes.find((b) => b.dataset.path === f.path);
    if (box) box.checked = i !== k;
  });
  updateDupesButton();
  closeCompare();
  toast(`Keeping ${files[k].name} — the rest are selected to remove.`, 'success');
}

export function closeCompare() {
  $('cmp-overlay').classList.add('hidden');
}

function tickedDupes() {
  return [...document.querySelectorAll('.chk-dup:checked')];
}

function updateDupesButton() {
  const ticked = tickedDupes();
  const size = ticked.reduce((acc, c) => acc + (Number(c.dataset.size) || 0), 0);
  const btn = $('dupes-clean');
  btn.disabled = ticked.length === 0;
  btn.textContent =
    ticked.length > 0
      ? `Move ${formatNumber(ticked.length)} copy(ies) · ${formatBytes(size)}`
      : 'Move to Trash';
}

export function autoSelectDupes() {
  for (const group of $('dupes-list').querySelectorAll('.dup-group')) {
    group.querySelectorAll('.chk-dup').forEach((box, i) => {
      box.checked = i > 0;
    });
  }
  updateDupesButton();
}

export async function cleanDupes() {
  const ticked = tickedDupes();
  if (ticked.length === 0) return;
  if (!confirmAction(`Move ${formatNumber(ticked.length)} copy(ies) to the Trash?`)) return;
  const btn = $('dupes-clean');
  btn.disabled = true;
  btn.textContent = 'Moving to Trash…';
  let moved;
  try {
    moved = await invoke('move_to_trash', { paths: ticked.map((c) => c.dataset.path) });
  } catch (err) {
    toast(errorText(err), 'error');
    updateDupesButton();
    return;
  }
  toast(
    `${formatNumber(moved)} copy(ies) moved to Trash. Empty the Trash to reclaim the space.`,
    'success',
  );
  for (const c of ticked) {
    const row = c.closest('.file-row');
    if (row) row.remove();
  }
  updateDupesButton();
}

export function rescanDupes() {
  $('dupes-results').classList.add('hidden');
  $('dupes-hero').classList.remove('hidden');
}
