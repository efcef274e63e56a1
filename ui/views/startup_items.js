// Startup: the programs and tasks that start with Windows, each switched on or off.
import { tableEntry } from '../services/common.js';
import { $, elem, holdDisabled, setText, whileBusy } from '../services/dom.js';
import { formatNumber } from '../services/format.js';
import { errorText, invoke, revertFailure } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';

const STARTUP_KIND_LABEL = {
  agent: 'Launch agent',
  login: 'Login item',
  startup: 'Startup app',
  task: 'Scheduled task',
};

function startupNote(text) {
  return elem('p', 'muted center-note', text);
}

// The entries drawn last; a switch changes its entry's `enabled`, and the count line follows.
let startupShown = [];

function renderStartupCount() {
  const on = startupShown.filter((e) => e.enabled === true).length;
  setText(
    'startup-count',
    `${formatNumber(startupShown.length)} startup item(s) · ${formatNumber(on)} enabled`,
  );
}

export async function loadStartup() {
  const count = $('startup-count');
  const list = $('startup-list');
  const rescan = $('startup-rescan');
  count.textContent = 'Reading startup items…';
  list.replaceChildren(startupNote('Scanning what launches at startup…'));
  const releaseRescan = holdDisabled(rescan);
  let entries;
  try {
    entries = await invoke('startup_entries');
  } catch (err) {
    releaseRescan();
    count.textContent = errorText(err);
    list.replaceChildren();
    return;
  }
  releaseRescan();
  const items = Array.isArray(entries) ? entries.filter((e) => e && typeof e === 'object') : [];
  if (items.length === 0) {
    count.textContent = 'No startup items found.';
    list.replaceChildren(startupNote('Nothing launches at startup.'));
    return;
  }
  startupShown = items;
  renderStartupCount();
  const rows = items.map((item) => {
    const row = elem('div', 'upd-row');
    const main = elem('div', 'upd-main');
    const kind = String(item.kind ?? '');
    const label = tableEntry(STARTUP_KIND_LABEL, kind) ?? kind;
    main.append(
      elem('b', '', item.name),
      elem('div', 'muted small', item.detail ? `${label} · ${item.detail}` : label),
    );
    const sw = elem('label', 'switch');
    const toggle = elem('input', 'startup-toggle');
    toggle.type = 'checkbox';
    toggle.checked = item.enabled === true;
    toggle.addEventListener('change', () => toggleStartup(item, toggle));
    sw.append(toggle, elem('span', 'switch-ui'));
    row.append(main, sw);
    return row;
  });
  list.replaceChildren(...rows);
}

async function toggleStartup(item, toggle) {
  const enable = toggle.checked;
  const name = String(item.name ?? '');
  if (
    !enable &&
    !confirmAction(`Turn off "${name}" at startup?\n\nReversible — you can turn it back on here.`)
  ) {
    toggle.checked = true;
    return;
  }
  await whileBusy(toggle, async () => {
    try {
      await invoke('set_startup_enabled', {
        kind: String(item.kind ?? ''),
        id: String(item.id ?? ''),
        enable,
      });
      item.enabled = enable;
      if (startupShown.includes(item)) renderStartupCount();
      toast(`"${name}" ${enable ? 'will' : "won't"} launch at startup.`, 'success');
    } catch (err) {
      revertFailure(toggle, !enable)(err);
    }
  });
}
