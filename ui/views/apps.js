// Applications: the list, its filters, leftovers and uninstalls.
import { recordFreed, tableEntry } from '../services/common.js';
import { $, elem, latestCalls, setText, whileBusy } from '../services/dom.js';
import { formatBytes, formatNumber, plural } from '../services/format.js';
import { errorText, invoke, reportFailure } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { progressText, runScan } from '../services/progress.js';
import { toast } from '../services/toast.js';
import { isMac, WHY, whyHtml, wireWhyToggles } from '../services/wording.js';

let allApps = [];
let appsFilter = 'all';

export function wireAppsFilters() {
  const filters = $('apps-filters');
  if (filters) {
    for (const chip of filters.querySelectorAll('.chip')) {
      chip.addEventListener('click', () => {
        for (const c of filters.querySelectorAll('.chip')) c.classList.toggle('active', c === chip);
        appsFilter = chip.dataset.filter;
        applyAppsFilter();
      });
    }
  }
}
// Only the latest leftovers search draws its answer.
const orphanSearches = latestCalls();

const APP_AGE_FILTERS = { d30: 30, d60: 60, d90: 90, unused: 180 };
const AGE_TEXT = { d30: '30+ days', d60: '60+ days', d90: '90+ days', unused: '6+ months' };
const APP_PICK_DAYS = 90;
const APP_PICK_BYTES = 500 * 1024 * 1024;
const APP_DAY_MS = 86400000;

// After an uninstaller was started, the list is read again when the user comes back to it (the
// view shown again, the window focused again), until the program is gone from it; an
// uninstaller the user cancelled leaves its program listed, so each is looked for three times.
const REREADS_PER_UNINSTALL = 3;
const uninstalling = new Map(); // appKey -> readings left
const appKey = (app) => `${app.name ?? ''}\u0000${app.bundle_id ?? ''}`;
const rereads = latestCalls();
const relistedHandlers = [];
let rereading = false;

window.addEventListener('focus', () => rereadAfterUninstall());

// Also told to the Smart Scan, whose applications card counts the same list.
export function whenAppsRelisted(handler) {
  relistedHandlers.push(handler);
}

// Called each time the view is shown.
export function appsViewShown() {
  rereadAfterUninstall();
}

async function rereadAfterUninstall() {
  if (uninstalling.size === 0 || rereading) return;
  rereading = true;
  const isLatest = rereads.start();
  let apps;
  try {
    apps = await invoke('list_apps');
  } catch (_) {
    return; // the next return to the view tries again
  } finally {
    rereading = false;
  }
  if (!isLatest()) return;
  const listed = new Set((Array.isArray(apps) ? apps : []).filter(Boolean).map(appKey));
  for (const [key, left] of uninstalling) {
    if (!listed.has(key) || left <= 1) uninstalling.delete(key);
    else uninstalling.set(key, left - 1);
  }
  relisted(apps);
}

function relisted(apps) {
  renderApps(apps);
  for (const handler of relistedHandlers) handler(allApps);
}

export async function listApps() {
  rereads.drop();
  const results = $('apps-results');
  const label = $('apps-progress');
  const scan = await runScan({
    call: () => invoke('list_apps'),
    key: 'apps',
    render: (prog) => {
      label.textContent = progressText('Listing apps', prog, 'apps', 'apps');
    },
    screens: { hero: $('apps-hero'), loading: $('apps-loading'), results },
  });
  if (!scan) return;
  results.classList.remove('hidden');
  uninstalling.clear();
  relisted(scan.answer);
}

// Also the Smart Scan review's way in: it shows the results itself.
export function renderApps(apps) {
  allApps = Array.isArray(apps) ? apps.filter((a) => a && typeof a === 'object') : [];
  applyAppsFilter();
}

// Whole days since the date's local midnight, or null when the date is unknown.
function daysSinceUsed(lastUsed) {
  const text = String(lastUsed ?? '').trim();
  if (text === '' || /unknown|never/i.test(text)) return null;
  const parts = text.split('-');
  if (parts.length < 3) return null;
  const nums = parts.map((p) => (p.trim() === '' ? NaN : Number(p)));
  if (nums.some((n) => !Number.isFinite(n))) return null;
  const then = new Date(nums[0], nums[1] - 1, nums[2]).getTime();
  if (!Number.isFinite(then)) return null;
  return Math.max(0, Math.floor((Date.now() - then) / APP_DAY_MS));
}

function notUsedLabel(lastUsed) {
  const days = daysSinceUsed(lastUsed) ?? 0;
  if (days < 45) return `Not used for ${days} days`;
  const months = Math.floor(days / 30);
  if (months < 24) return `Not used for ${months} ${plural(months, 'month', 'months')}`;
  const years = Math.floor(days / 365);
  return `Not used for ${years} ${plural(years, 'year', 'years')}`;
}

function appsNote(text) {
  return elem('p', 'muted center-note', text);
}

function applyAppsFilter() {
  const list = $('apps-list');
  const orphans = $('apps-orphans');
  if (appsFilter === 'leftovers') {
    list.classList.add('hidden');
    orphans.classList.remove('hidden');
    loadOrphans();
    return;
  }
  orphans.classList.add('hidden');
  list.classList.remove('hidden');

  const aged = allApps.map((app) => ({ app, days: daysSinceUsed(app.last_used) }));
  let kept;
  const minDays = tableEntry(APP_AGE_FILTERS, appsFilter);
  if (minDays !== undefined) {
    kept = aged.filter((a) => a.days !== null && a.days >= minDays).sort((a, b) => b.days - a.days);
    const total = kept.reduce((acc, a) => acc + (Number(a.app.size) || 0), 0);
    const reclaim = total > 0 ? ` · ${formatBytes(total)} reclaimable` : '';
    setText(
      'apps-count',
      `${formatNumber(kept.length)} apps not used in ${AGE_TEXT[appsFilter]}${reclaim}`,
    );
  } else {
    // today and unknown rank alike, then the biggest first
    const rank = (a) => (a.days === null || a.days === 0 ? -1 : a.days);
    kept = aged.sort(
      (a, b) => rank(b) - rank(a) || (Number(b.app.size) || 0) - (Number(a.app.size) || 0),
    );
    setText('apps-count', `${formatNumber(kept.length)} apps · stalest first`);
  }

  if (kept.length === 0) {
    list.replaceChildren(
      appsNote(
        minDays !== undefined
          ? `No apps unused for ${AGE_TEXT[appsFilter]} — nice. 🎉`
          : 'No apps found.',
      ),
    );
    return;
  }
  const rows = [];
  for (const { app, days } of kept)
    rows.push(appRow(app, days), elem('div', 'app-leftovers hidden'));
  list.replaceChildren(...rows);
}

function appRow(app, days) {
  const row = elem('div', 'app-row');
  let icon;
  // only inline pictures: the page loads nothing from elsewhere
  if (typeof app.icon === 'string' && app.icon.startsWith('data:image/')) {
    icon = elem('img', 'app-icon-img');
    icon.alt = '';
    icon.src = app.icon;
  } else {
    icon = elem('span', 'app-ic', '📦');
  }
  const main = elem('div', 'app-main');
  const name = elem('div', 'app-name', app.name ?? '');
  if (days !== null && days >= 30) {
    name.append(' ', elem('span', 'risk-pill med app-age', notUsedLabel(app.last_used)));
  }
  if (days !== null && days >= APP_PICK_DAYS && (Number(app.size) || 0) >= APP_PICK_BYTES) {
    row.classList.add('app-row-pick');
    name.append(' ', elem('span', 'risk-pill low app-pick', '🎯 top pick — big & unused'));
  }
  const used = String(app.last_used ?? '');
  const usage = used === '' || /unknown/i.test(used) ? 'usage unknown' : `last used ${used}`;
  const where = app.bundle_id || app.path || '';
  main.append(name, elem('div', 'app-bid', `${where} · ${usage}`));
  const uninstall = elem('button', 'btn-ghost app-uninstall', 'Uninstall');
  uninstall.addEventListener('click', () => uninstallWindowsApp(app, uninstall));
  row.append(icon, main, elem('span', 'app-size', formatBytes(app.size)), uninstall);
  return row;
}

// Starts the uninstaller registered under the row's own key (not one found by its name); the
// row stays until the list is read again.
async function uninstallWindowsApp(app, btn) {
  const key = String(app.key ?? '');
  if (key === '') {
    toast('This app has no registry uninstaller entry.', 'error');
    return;
  }
  if (
    !confirmAction(
      `Uninstall “${app.name ?? ''}”?\n\n` +
        "This launches Windows' uninstaller for the app — follow its prompts to finish. It may ask for administrator permission.",
    )
  )
    return;
  await whileBusy(btn, () =>
    invoke('uninstall_windows_app', { key }).then((text) => {
      uninstalling.set(appKey(app), REREADS_PER_UNINSTALL);
      toast(text, 'success');
    }, reportFailure()),
  );
}

function orphansNote(text) {
  return elem('p', 'muted center-note', text);
}

async function loadOrphans() {
  const panel = $('apps-orphans');
  const isLatest = orphanSearches.start();
  const note = orphansNote('Looking for leftover files from removed apps…');
  note.id = 'orphans-progress';
  panel.replaceChildren(note);
  setText('apps-count', 'Looking for leftovers…');

  const scan = await runScan({
    call: () => invoke('find_orphans'),
    key: 'orphans',
    render: (prog) => {
      const el = $('orphans-progress');
      if (el) el.textContent = progressText('Looking for leftovers', prog, 'orphans', 'checked');
    },
    failed: (text) => {
      panel.replaceChildren(orphansNote(text));
      setText('apps-count', 'Leftovers could not be read');
    },
    isLatest,
  });
  if (!scan) return;
  const items = scan.answer;
  const found = Array.isArray(items) ? items.filter((i) => i && typeof i === 'object') : [];
  const total = found.reduce((acc, i) => acc + (Number(i.size) || 0), 0);
  setText(
    'apps-count',
    found.length > 0
      ? `${formatNumber(found.length)} leftover item(s) · ${formatBytes(total)}`
      : 'No leftovers found',
  );
  if (found.length === 0) {
    // the search looks in macOS places only: on Windows an empty answer found nothing out
    panel.replaceChildren(
      orphansNote(
        isMac() ? '✓ No orphaned app files found.' : 'This check is not made on Windows.',
      ),
    );
    if (!isMac()) setText('apps-count', 'Leftovers are not checked on Windows');
    return;
  }
  renderOrphans(panel, found);
}

function renderOrphans(panel, found) {
  const total = found.reduce((acc, i) => acc + (Number(i.size) || 0), 0);
  const lead = elem(
    'p',
    'muted orphans-lead',
    `${formatNumber(found.length)} leftover item(s) from apps you no longer have · ${formatBytes(total)}. Review before removing.`,
  );
  const why = elem('div', 'scan-why');
  // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
  why.innerHTML = whyHtml(WHY.orphans);
  wireWhyToggles(why);
  const files = elem('div', 'orphan-files');
  for (const item of found) {
    const row = elem('label', 'file-row');
    const chk = elem('input', 'chk-orphan');
    chk.type = 'checkbox';
    chk.dataset.path = String(item.path ?? '');
    chk.dataset.size = String(Number(item.size) || 0);
    chk.addEventListener('change', () => updateOrphanButtons());
    const name = elem('span', 'fname', item.name ?? '');
    name.title = String(item.path ?? '');
    row.append(chk, name, elem('span', 'fsize', formatBytes(item.size)));
    files.append(row);
  }
  const actions = elem('div', 'results-actions');
  const allLabel = elem('label', 'chk');
  const all = elem('input');
  all.type = 'checkbox';
  all.id = 'orphan-all';
  all.addEventListener('change', () => {
    for (const c of files.querySelectorAll('.chk-orphan')) c.checked = all.checked;
    updateOrphanButtons();
  });
  allLabel.append(all, ' Select all');
  const trash = elem('button', 'btn-ghost', 'Move to Trash');
  trash.id = 'orphan-trash';
  trash.disabled = true;
  trash.addEventListener('click', () => trashOrphans());
  const clean = elem('button', 'btn-primary', 'Free up space');
  clean.id = 'orphan-clean';
  clean.disabled = true;
  clean.addEventListener('click', () => cleanOrphans());
  actions.append(allLabel, elem('span', 'spacer'), trash, clean);
  panel.replaceChildren(lead, why, files, actions);
}

function tickedOrphans() {
  return [...$('apps-orphans').querySelectorAll('.chk-orphan:checked')];
}

function updateOrphanButtons() {
  const ticked = tickedOrphans();
  const size = ticked.reduce((acc, c) => acc + (Number(c.dataset.size) || 0), 0);
  const clean = $('orphan-clean');
  const trash = $('orphan-trash');
  if (!clean || !trash) return;
  clean.disabled = ticked.length === 0;
  trash.disabled = ticked.length === 0;
  clean.textContent = ticked.length > 0 ? `Free up ${formatBytes(size)}` : 'Free up space';
}

function setOrphanButtonsBusy() {
  for (const id of ['orphan-clean', 'orphan-trash']) {
    const b = $(id);
    if (b) b.disabled = true;
  }
}

async function cleanOrphans() {
  const paths = tickedOrphans().map((c) => c.dataset.path);
  if (paths.length === 0) return;
  if (
    !confirmAction(
      `Permanently remove ${formatNumber(paths.length)} leftover item(s) from apps you no longer have?\n\n` +
        "This frees the space now (doesn't go to the Trash).",
    )
  )
    return;
  setOrphanButtonsBusy();
  let answer;
  try {
    answer = await invoke('delete_paths', { paths });
  } catch (err) {
    toast(errorText(err), 'error');
    updateOrphanButtons();
    return;
  }
  const removed = Number(Array.isArray(answer) && answer[0]) || 0;
  const freed = Number(Array.isArray(answer) && answer[1]) || 0;
  recordFreed(freed);
  toast(`Freed ${formatBytes(freed)} — removed ${formatNumber(removed)} leftover(s).`, 'success');
  loadOrphans();
}

async function trashOrphans() {
  const paths = tickedOrphans().map((c) => c.dataset.path);
  if (paths.length === 0) return;
  if (
    !confirmAction(
      `Move ${formatNumber(paths.length)} leftover item(s) to the Trash? (Empty the Trash to reclaim the space.)`,
    )
  )
    return;
  setOrphanButtonsBusy();
  let moved;
  try {
    moved = await invoke('move_to_trash', { paths });
  } catch (err) {
    toast(errorText(err), 'error');
    updateOrphanButtons();
    return;
  }
  toast(`${formatNumber(moved)} item(s) moved to Trash.`, 'success');
  loadOrphans();
}
