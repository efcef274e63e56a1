// Settings: the page's preferences, the system switches and the protected folders.
import { $, elem, latestCalls, setText, whileBusy, wire } from '../services/dom.js';
import { tildePath } from '../services/format.js';
import { errorText, invoke, pickFolder, reportFailure, revertFailure } from '../services/host.js';
import { prefs, PREFS_KEY, savePrefs } from '../services/prefs.js';
import { toast } from '../services/toast.js';
import { isMac } from '../services/wording.js';

// The page's own preferences, each shown by one switch.
const PREF_SWITCHES = [
  ['set-confirm', 'confirm'],
  ['set-notify', 'notify'],
  ['set-accent', 'accent'],
];

// Switches that ask the back end to change the system, read back at every opening.
const SYSTEM_SWITCHES = [
  ['set-weekly', 'weekly_check_status'],
  ['set-autoclean', 'weekly_cleanup_status'],
  ['set-autotrash', 'auto_empty_trash_status'],
];

// Nothing schedules the weekly tasks on Windows: switching them on could only answer "Available
// on macOS only.", so they stay off and say so.
const MAC_ONLY_SWITCHES = new Set(['set-weekly', 'set-autoclean']);

function offeredHere(id) {
  return isMac() || !MAC_ONLY_SWITCHES.has(id);
}

function markNotAvailable(id) {
  const input = $(id);
  if (!input) return;
  input.checked = false;
  input.disabled = true;
  const row = input.closest('.setting-row');
  const line = row && row.querySelector('.setting-tx .muted');
  if (line) line.textContent = 'Available on macOS only.';
}

const exclusionReads = latestCalls();

export async function loadSettings() {
  for (const [id, key] of PREF_SWITCHES) {
    const input = $(id);
    if (input) input.checked = Boolean(prefs[key]);
  }
  renderExclusions();
  for (const [id, command] of SYSTEM_SWITCHES) {
    if (!offeredHere(id)) {
      markNotAvailable(id);
      continue;
    }
    try {
      const on = await invoke(command);
      const input = $(id);
      if (input) input.checked = on === true;
    } catch (_) {
      // the switch keeps what it showed
    }
  }
  let about = 'Tolvaris · 100% on-device';
  try {
    const info = await invoke('app_info');
    about = `Tolvaris v${info.version} · ${info.os} · 100% on-device`;
  } catch (_) {
    // the plain line stands
  }
  setText('set-about', about);
}

export function setupSettings() {
  const bindPref = (id, key, after) => {
    const input = $(id);
    if (!input) return;
    input.addEventListener('change', () => {
      prefs[key] = input.checked;
      savePrefs();
      if (after) after(input.checked);
    });
  };
  bindPref('set-confirm', 'confirm');
  bindPref('set-notify', 'notify', (on) => {
    if (on) toast('Notifications on.', 'success');
  });
  bindPref('set-accent', 'accent', (on) => {
    const item = document.querySelector('.nav-item.active');
    if (item) $('app').dataset.theme = on ? item.dataset.theme : 'care';
  });

  bindSystemSwitch('set-weekly', async (on) => {
    await invoke(on ? 'enable_weekly_check' : 'disable_weekly_check');
    return on ? 'Weekly security check scheduled.' : 'Weekly check removed.';
  });
  bindSystemSwitch('set-autoclean', async (on) => {
    await invoke(on ? 'enable_weekly_cleanup' : 'disable_weekly_cleanup');
    return on ? 'Weekly auto-cleanup scheduled.' : 'Weekly auto-cleanup removed.';
  });
  bindSystemSwitch('set-autotrash', (on) => invoke('set_auto_empty_trash', { enable: on }));

  wire('set-reset', () => resetPrefs());
  wire('excl-add', () => addExclusion());
}

// A switch whose change is the back end's: off while asked, put back when refused.
function bindSystemSwitch(id, change) {
  const input = $(id);
  if (!input) return;
  if (!offeredHere(id)) {
    markNotAvailable(id);
    return;
  }
  input.addEventListener('change', () => {
    const on = input.checked;
    whileBusy(input, () =>
      change(on).then((text) => toast(text, 'success'), revertFailure(input, !on)),
    );
  });
}

// Always asked, whatever the confirmation preference; the frame keeps its theme until the next
// view switch, and other stored keys stay.
function resetPrefs() {
  if (!window.confirm('Reset all Tolvaris preferences to defaults?')) return;
  localStorage.removeItem(PREFS_KEY);
  prefs.confirm = true;
  prefs.notify = true;
  prefs.accent = true;
  savePrefs();
  loadSettings();
  toast('Preferences reset.', 'success');
}

async function addExclusion() {
  await whileBusy($('excl-add'), async () => {
    const folder = await pickFolder('Choose a folder Tolvaris should never touch');
    if (!folder) return;
    await invoke('add_exclusion', { path: folder });
    toast('Folder protected — Tolvaris will always skip it.', 'success');
    renderExclusions();
  }).catch(reportFailure());
}

// The name shown for a protected folder: its last part after "/", else the whole path.
function exclusionName(path) {
  const p = String(path);
  return p.slice(p.lastIndexOf('/') + 1) || p;
}

async function renderExclusions() {
  const box = $('excl-list');
  if (!box) return;
  // Reads may overlap (an opening and a change); only the latest one draws.
  const isLatest = exclusionReads.start();
  let list;
  try {
    list = await invoke('get_exclusions');
  } catch (_) {
    list = [];
  }
  if (!isLatest()) return;
  const paths = Array.isArray(list) ? list.filter((p) => typeof p === 'string') : [];
  if (paths.length === 0) {
    box.replaceChildren(
      elem(
        'p',
        'muted small',
        'No protected folders yet. Everything is fair game (but always reversible or safe).',
      ),
    );
    return;
  }
  box.replaceChildren(...paths.map((path) => exclusionRow(path)));
}

function exclusionRow(path) {
  const row = elem('div', 'setting-row');
  const tx = elem('div', 'setting-tx');
  const line = elem('div', 'muted small', tildePath(path));
  line.title = path;
  tx.append(elem('b', '', `🛡\uFE0F ${exclusionName(path)}`), line);
  const remove = elem('button', 'btn-ghost sm excl-remove', 'Remove');
  remove.addEventListener('click', async () => {
    remove.disabled = true;
    try {
      await invoke('remove_exclusion', { path });
    } catch (err) {
      remove.disabled = false;
      toast(errorText(err), 'error');
      return;
    }
    renderExclusions();
  });
  row.append(tx, remove);
  return row;
}
