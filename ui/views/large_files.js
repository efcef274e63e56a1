// Large Files (folder scans).
import { getCommonDirs, tableEntry } from '../services/common.js';
import { applyFdaWarn, pathIsProtected } from '../services/disk_access.js';
import { $, actLikeButton, elem, wait } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke, pickFolder } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { progressCompact, runScan } from '../services/progress.js';
import { toast } from '../services/toast.js';
import { WHY, whyHtml, wireWhyToggles } from '../services/wording.js';

const CAT_ICONS = { junk: '🧽', large: '📦', old: '🗓️', caches: '🗂️', logs: '📋' };
// The categories in the page's own words (the hero's), by key: the back end's labels are in
// another language. A key the page does not know shows the back end's label.
const CAT_LABELS = {
  junk: 'Junk (cache, temp, logs)',
  large: 'Large files (100 MB+)',
  old: 'Old files (1y+ unused)',
};
let largePresetsStarted = false;

// The parts of a folder scan section, found by class.
function scanPart(section, cls) {
  return section.querySelector(`.${cls}`);
}

export function setupScanViews() {
  for (const section of document.querySelectorAll('.scan-view')) {
    const trigger = scanPart(section, 'scan-trigger');
    if (trigger) trigger.addEventListener('click', () => scanSection(section));
    const rescan = scanPart(section, 'rescan');
    if (rescan) {
      rescan.addEventListener('click', () => {
        scanPart(section, 'results').classList.add('hidden');
        scanPart(section, 'hero').classList.remove('hidden');
      });
    }
    const clean = scanPart(section, 'clean-btn');
    if (clean) clean.addEventListener('click', () => cleanScan(section));
    const all = scanPart(section, 'res-select-all');
    if (all) {
      all.addEventListener('change', () => {
        for (const c of scanPart(section, 'cat-list').querySelectorAll('.chk-file'))
          c.checked = all.checked;
        updateScanClean(section);
      });
    }
  }
}

function scanButton(section) {
  const btn = scanPart(section, 'scan-trigger');
  return { btn, label: btn.querySelector('.action-label') };
}

// The scan button as it is between scans.
function idleButton(section) {
  const { btn, label } = scanButton(section);
  btn.classList.remove('scanning');
  label.textContent = 'Scan';
}

async function scanSection(section) {
  const cmd = section.dataset.cmd;
  const args = {};
  if (section.dataset.folder === '1') {
    const folder = await pickFolder('Choose a folder to scan');
    if (!folder) return;
    args.path = folder;
  }
  section.scanArgs = args;
  const { btn, label } = scanButton(section);
  btn.classList.add('scanning');
  label.textContent = 'Scanning';
  const scan = await runScan({
    call: () => invoke(cmd, args),
    key: cmd,
    render: (prog) => {
      label.textContent = progressCompact(prog, cmd);
    },
    undo: () => idleButton(section),
  });
  if (!scan) return;
  label.textContent = 'Done';
  await wait(350);
  idleButton(section);
  scanPart(section, 'hero').classList.add('hidden');
  renderScanInto(section, scan.answer || {});
}

async function scanLargeIn(section, path) {
  section.scanArgs = { path };
  scanPart(section, 'results').classList.add('hidden');
  scanPart(section, 'hero').classList.remove('hidden');
  const { btn, label } = scanButton(section);
  btn.classList.add('scanning');
  label.textContent = 'Scanning';
  const scan = await runScan({
    call: () => invoke('scan_folder', { path }),
    key: 'scan_folder',
    render: (prog) => {
      label.textContent = progressCompact(prog, 'scan_folder');
    },
    undo: () => idleButton(section),
  });
  if (!scan) return;
  idleButton(section);
  scanPart(section, 'hero').classList.add('hidden');
  renderScanInto(section, scan.answer || {});
  if (pathIsProtected(path)) await applyFdaWarn(scanPart(section, 'results'), 'this list');
}

function renderScanInto(section, result) {
  scanPart(section, 'res-path').textContent = String(result.root || '');
  const cats = (Array.isArray(result.categories) ? result.categories : []).filter(Boolean);
  // kept so the figures can follow the files moved from here
  section.scanResult = { ...result, categories: cats };
  scanPart(section, 'res-reclaim').textContent = formatBytes(scanReclaimable(cats));
  const typeBar = scanPart(section, 'type-bar');
  if (typeBar) renderTypeBar(typeBar, result.by_type);

  const list = scanPart(section, 'cat-list');
  list.replaceChildren();
  const shown = cats.filter((c) => Number(c.count) > 0);
  if (shown.length === 0) {
    list.append(elem('p', 'muted center-note', 'Nothing to clean here. 🎉'));
  } else {
    const why = elem('div', 'scan-why');
    // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
    why.innerHTML = whyHtml(WHY.large);
    wireWhyToggles(why);
    list.append(why);
  }
  for (const c of shown) list.append(scanCategoryBlock(c));
  for (const chk of list.querySelectorAll('.chk-file')) {
    chk.addEventListener('click', (e) => e.stopPropagation());
    chk.addEventListener('change', () => updateScanClean(section));
  }
  scanPart(section, 'res-select-all').checked = false;
  updateScanClean(section);
  scanPart(section, 'results').classList.remove('hidden');
}

// The categories' bytes with each listed file counted once: a file that is both large and old
// appears in two categories.
function scanReclaimable(cats) {
  const seen = new Set();
  let total = 0;
  for (const c of cats) {
    total += Number(c.size) || 0;
    for (const f of Array.isArray(c.files) ? c.files : []) {
      if (!f || typeof f.path !== 'string') continue;
      if (seen.has(f.path)) total -= Number(f.size) || 0;
      else seen.add(f.path);
    }
  }
  return Math.max(0, total);
}

// Ticked file rows, one per path (a file listed in two categories has two rows).
function uniqueTicked(ticked) {
  const byPath = new Map();
  for (const c of ticked) if (!byPath.has(c.dataset.path)) byPath.set(c.dataset.path, c);
  return [...byPath.values()];
}

function renderTypeBar(bar, byType) {
  bar.replaceChildren();
  const types = (Array.isArray(byType) ? byType : []).filter((t) => t && Number(t.size) > 0);
  if (types.length === 0) return;
  const chips = elem('div', 'type-chips');
  for (const t of types.slice(0, 8)) {
    const chip = elem('span', 'type-chip');
    chip.append(
      elem('b', '', `.${t.ext || '—'}`),
      ` ${formatBytes(t.size)} · ${formatNumber(t.count)}`,
    );
    chips.append(chip);
  }
  bar.append(elem('div', 'muted small type-cap', 'By file type'), chips);
}

function scanCategoryMeta(c) {
  const shown = (Array.isArray(c.files) ? c.files : []).filter(Boolean).length;
  return `${formatNumber(c.count)} items · showing the ${formatNumber(shown)} largest`;
}

function scanCategoryBlock(c) {
  const files = (Array.isArray(c.files) ? c.files : []).filter(Boolean);
  const block = elem('div', 'cat');
  block.dataset.key = c.key || '';
  block.scanCategory = c;
  const head = elem('div', 'cat-head');
  // a button for the keyboard too: it opens the block and so reaches its files
  actLikeButton(head);
  head.setAttribute('aria-expanded', 'false');
  const title = elem('div', 'cat-title');
  title.append(
    elem('b', '', tableEntry(CAT_LABELS, c.key) ?? c.label ?? ''),
    elem('div', 'cat-meta', scanCategoryMeta(c)),
  );
  head.append(
    elem('span', 'cat-icon', tableEntry(CAT_ICONS, c.key) || '📁'),
    title,
    elem('span', 'cat-size', formatBytes(c.size)),
    elem('span', 'cat-chevron', '›'),
  );
  head.addEventListener('click', () => {
    head.setAttribute('aria-expanded', String(block.classList.toggle('open')));
  });
  const rows = elem('div', 'cat-files');
  for (const f of files) {
    const row = elem('label', 'file-row');
    const chk = elem('input', 'chk-file');
    chk.type = 'checkbox';
    chk.dataset.path = f.path;
    chk.dataset.size = String(Number(f.size) || 0);
    const name = elem('span', 'fname', f.name);
    name.title = f.path;
    row.append(chk, name, elem('span', 'fsize', formatBytes(f.size)));
    rows.append(row);
  }
  block.append(head, rows);
  return block;
}

function tickedScanFiles(section) {
  return [...scanPart(section, 'cat-list').querySelectorAll('.chk-file:checked')];
}

function updateScanClean(section) {
  const ticked = uniqueTicked(tickedScanFiles(section));
  const size = ticked.reduce((acc, c) => acc + (Number(c.dataset.size) || 0), 0);
  const btn = scanPart(section, 'clean-btn');
  btn.disabled = ticked.length === 0;
  btn.textContent =
    ticked.length > 0
      ? `Clean ${formatNumber(ticked.length)} item(s) · ${formatBytes(size)}`
      : 'Clean selected';
}

async function cleanScan(section) {
  const ticked = tickedScanFiles(section);
  if (ticked.length === 0) return;
  if (!confirmAction(`Move ${formatNumber(uniqueTicked(ticked).length)} item(s) to the Trash?`))
    return;
  const btn = scanPart(section, 'clean-btn');
  btn.disabled = true;
  btn.textContent = 'Moving to Trash…';
  let moved;
  try {
    moved = await invoke('move_to_trash', { paths: ticked.map((c) => c.dataset.path) });
  } catch (err) {
    toast(errorText(err), 'error');
    updateScanClean(section);
    return;
  }
  toast(
    `${formatNumber(moved)} item(s) moved to Trash. Empty the Trash to reclaim the space.`,
    'success',
  );
  const paths = new Set(ticked.map((c) => c.dataset.path));
  // When the back end skipped some files we cannot tell which: the folder is read again.
  if (Number(moved) !== paths.size && section.scanArgs) {
    rescanSection(section);
    return;
  }
  for (const c of ticked) {
    const row = c.closest('.file-row');
    if (row) row.remove();
  }
  dropScannedFiles(section, paths);
  updateScanClean(section);
}

// Takes moved files out of the section's figures: each category's count, size and "showing"
// line, the cleanable total and the file-type chips; a category left empty goes.
function dropScannedFiles(section, paths) {
  const result = section.scanResult;
  if (!result) return;
  const byExt = new Map(
    (Array.isArray(result.by_type) ? result.by_type : []).filter(Boolean).map((t) => [t.ext, t]),
  );
  const counted = new Set();
  for (const c of result.categories) {
    const files = (Array.isArray(c.files) ? c.files : []).filter(Boolean);
    const gone = files.filter((f) => paths.has(f.path));
    if (gone.length === 0) continue;
    c.files = files.filter((f) => !paths.has(f.path));
    c.count = Math.max(0, (Number(c.count) || 0) - gone.length);
    c.size = Math.max(
      0,
      (Number(c.size) || 0) - gone.reduce((acc, f) => acc + (Number(f.size) || 0), 0),
    );
    for (const f of gone) {
      if (counted.has(f.path)) continue;
      counted.add(f.path);
      const t = byExt.get(extensionKey(f.name));
      if (t) {
        t.size = Math.max(0, (Number(t.size) || 0) - (Number(f.size) || 0));
        t.count = Math.max(0, (Number(t.count) || 0) - 1);
      }
    }
    const block = [...scanPart(section, 'cat-list').querySelectorAll('.cat')].find(
      (b) => b.scanCategory === c,
    );
    if (!block) continue;
    if (c.count === 0) block.remove();
    else {
      block.querySelector('.cat-meta').textContent = scanCategoryMeta(c);
      block.querySelector('.cat-size').textContent = formatBytes(c.size);
    }
  }
  scanPart(section, 'res-reclaim').textContent = formatBytes(scanReclaimable(result.categories));
  const typeBar = scanPart(section, 'type-bar');
  if (typeBar) renderTypeBar(typeBar, result.by_type);
  if (result.categories.every((c) => !(Number(c.count) > 0))) renderScanInto(section, result);
}

// The back end's file-type key of a name: what follows its last "." lower-cased, or the key
// of a name without one (no ".", or only a leading one).
const NO_EXTENSION_KEY = '(sem extensão)';
function extensionKey(name) {
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  return dot <= 0 ? NO_EXTENSION_KEY : text.slice(dot + 1).toLowerCase();
}

async function rescanSection(section) {
  if (section.id === 'view-large' && section.scanArgs && section.scanArgs.path !== undefined) {
    await scanLargeIn(section, section.scanArgs.path);
    return;
  }
  let result;
  try {
    result = await invoke(section.dataset.cmd, section.scanArgs || {});
  } catch (err) {
    toast(errorText(err), 'error');
    updateScanClean(section);
    return;
  }
  renderScanInto(section, result || {});
}

export async function populateLargePresets() {
  const bar = $('large-presets');
  if (!bar || bar.childElementCount > 0 || largePresetsStarted) return;
  largePresetsStarted = true;
  const dirs = await getCommonDirs();
  const section = $('view-large');
  bar.append(elem('span', 'preset-lbl', 'Quick scan:'));
  for (const d of dirs) {
    const chip = elem('button', 'chip', d.name);
    chip.type = 'button';
    chip.dataset.path = d.path;
    chip.addEventListener('click', () => scanLargeIn(section, chip.dataset.path));
    bar.append(chip);
  }
}
