// Updates: software and system updates.
import {
  $,
  elem,
  focusPlace,
  holdDisabled,
  latestCalls,
  restoreFocus,
  setText,
} from '../services/dom.js';
import { formatNumber, plural } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';
import { isMac } from '../services/wording.js';

// The last answered list; an updated entry stays in it, marked done, so the rows keep their places.
let softwareUpdates = [];
// An answer of a check overtaken by a newer one is dropped.
const updateChecks = latestCalls();
const systemChecks = latestCalls();
let updatingAll = false;
// The row drawn for each entry, so "Update all" can take away the ones it installed.
const updateRows = new WeakMap();

function updatesNote(text) {
  return elem('p', 'muted center-note', text);
}

const pendingUpdates = () => softwareUpdates.filter((u) => !u.done);
// A row whose package id winget cut short is listed, but nothing can update it from here.
const installable = (u) => u.updatable !== false;

export async function loadSoftwareUpdates() {
  const isLatest = updateChecks.start();
  const list = $('updates-list');
  const rescan = $('updates-rescan');
  setText('updates-count', 'Checking for updates…');
  list.replaceChildren(updatesNote('Asking your package manager…'));
  $('updates-all').disabled = true;
  const releaseRescan = holdDisabled(rescan);
  let answer;
  try {
    answer = await invoke('software_updates');
  } catch (err) {
    if (!isLatest()) return;
    releaseRescan();
    setText('updates-count', errorText(err));
    list.replaceChildren();
    return;
  }
  if (!isLatest()) return;
  releaseRescan();
  softwareUpdates = (Array.isArray(answer) ? answer : [])
    .filter((u) => u && typeof u === 'object')
    .map((u) => ({ ...u, done: false }));
  renderSoftwareUpdates();
  loadSystemUpdates();
}

function renderSoftwareUpdates() {
  const list = $('updates-list');
  const all = $('updates-all');
  const pending = pendingUpdates();
  if (pending.length === 0) {
    setText('updates-count', 'Everything is up to date 🎉');
    list.replaceChildren(updatesNote('No outdated apps found by your package manager.'));
    all.disabled = true;
    return;
  }
  setText(
    'updates-count',
    `${formatNumber(pending.length)} ${plural(pending.length, 'update', 'updates')} available`,
  );
  all.disabled = updatingAll || !pending.some(installable);
  const rows = [];
  for (const entry of pending) {
    const row = elem('div', 'upd-row');
    const main = elem('div', 'upd-main');
    const versions = elem('div', 'muted small');
    versions.append(
      `${entry.current ?? ''} → `,
      elem('b', '', entry.available ?? ''),
      ` · ${entry.manager ?? ''}`,
    );
    main.append(elem('b', '', entry.name ?? ''), versions);
    // the reason its last update failed, until the next check
    if (entry.failure) main.append(elem('div', 'muted small upd-failure', entry.failure));
    if (installable(entry)) {
      const btn = elem('button', 'btn-primary sm upd-btn', 'Update');
      btn.dataset.focusKey = `upd:${entry.manager ?? ''}:${entry.id ?? ''}`;
      const i = softwareUpdates.indexOf(entry);
      btn.addEventListener('click', () => updateOne(i, btn));
      row.append(main, btn);
    } else {
      main.append(
        elem(
          'div',
          'muted small',
          "Its package id is cut short in winget's list — update it with winget itself.",
        ),
      );
      row.append(main);
    }
    updateRows.set(entry, row);
    rows.push(row);
  }
  list.replaceChildren(...rows);
}

function runUpdate(entry) {
  return invoke('update_software', {
    id: String(entry.id ?? ''),
    manager: String(entry.manager ?? ''),
    include_unknown: entry.include_unknown === true,
  });
}

const failureText = (entry, err) => `Couldn't update ${entry.name ?? ''}: ${errorText(err)}`;

// One update; the entry is taken now, so a check that replaces the list meanwhile marks nothing else.
async function updateOne(i, btn) {
  const entry = softwareUpdates[i];
  if (!entry || entry.done) return;
  const list = $('updates-list');
  const place = focusPlace(list);
  btn.disabled = true;
  btn.textContent = 'Updating…';
  try {
    await runUpdate(entry);
  } catch (err) {
    toast(failureText(entry, err), 'error');
    btn.disabled = false;
    btn.textContent = 'Update';
    restoreFocus(list, place, $('updates-rescan'));
    return;
  }
  toast(`Updated ${entry.name ?? ''}.`, 'success');
  entry.done = true;
  const row = btn.closest('.upd-row');
  if (row) row.remove();
  if (pendingUpdates().length === 0) renderSoftwareUpdates();
  // the focus goes on to the next row's Update
  restoreFocus(list, place, $('updates-rescan'));
}

// Every pending entry in turn. Each row says what happens to it while the run goes on, and its
// button waits; the end names every failure with its reason.
export async function updateAllSoftware() {
  const pending = pendingUpdates().filter(installable);
  if (pending.length === 0 || updatingAll) return;
  if (!confirmAction(`Update all ${formatNumber(pending.length)} app(s) now?`)) return;
  const all = $('updates-all');
  const view = $('view-updates');
  const place = focusPlace(view);
  updatingAll = true;
  all.disabled = true;
  all.textContent = 'Updating…';
  const rowButton = (entry) => {
    const row = updateRows.get(entry);
    return row ? row.querySelector('.upd-btn') : null;
  };
  for (const entry of pending) {
    const btn = rowButton(entry);
    if (btn) {
      btn.disabled = true;
      btn.textContent = 'Waiting…';
    }
  }
  let count = 0;
  const failures = [];
  for (const entry of pending) {
    // a row updated on its own meanwhile is not installed twice
    if (entry.done) continue;
    const btn = rowButton(entry);
    if (btn) btn.textContent = 'Updating…';
    try {
      await runUpdate(entry);
    } catch (err) {
      entry.failure = failureText(entry, err);
      failures.push(entry.failure);
      if (btn) btn.textContent = 'Failed';
      continue;
    }
    count += 1;
    entry.done = true;
    entry.failure = '';
    const row = updateRows.get(entry);
    if (row) row.remove();
  }
  updatingAll = false;
  all.textContent = 'Update all';
  const done = `Updated ${formatNumber(count)} app(s).`;
  if (failures.length > 0) toast([done, ...failures].join(' '), 'error');
  else toast(done, 'success');
  renderSoftwareUpdates();
  restoreFocus(view, place, all.disabled ? $('updates-rescan') : all);
}

async function loadSystemUpdates() {
  const isLatest = systemChecks.start();
  const list = $('sysupd-list');
  setText('sysupd-count', 'Checking system & drivers…');
  list.replaceChildren();
  setText('sysupd-open', isMac() ? 'Open Software Update' : 'Open Windows Update');
  let items;
  try {
    items = await invoke('system_updates');
  } catch (_) {
    if (isLatest()) setText('sysupd-count', 'System update check unavailable.');
    return;
  }
  if (!isLatest()) return;
  const found = Array.isArray(items) ? items.filter((i) => i && typeof i === 'object') : [];
  if (found.length === 0) {
    setText('sysupd-count', 'System & drivers are up to date ✓');
    return;
  }
  const n = found.length;
  const d = found.filter((i) => i.kind === 'driver').length;
  const drivers = d > 0 ? ` · ${formatNumber(d)} driver` : '';
  setText('sysupd-count', `${formatNumber(n)} system${drivers} ${plural(n, 'update', 'updates')}`);
  const rows = found.map((item) => {
    const driver = item.kind === 'driver';
    const row = elem('div', 'upd-row');
    const main = elem('div', 'upd-main');
    main.append(
      elem('b', '', item.name ?? ''),
      elem('div', 'muted small', item.detail || (driver ? 'Driver' : 'System')),
    );
    row.append(main, elem('span', 'risk-pill low', driver ? 'driver' : 'system'));
    return row;
  });
  list.replaceChildren(...rows);
}
