// PC Care: Windows maintenance (update cache, component store) and the registry's leftovers.
import { $, elem, setText, whileBusy, wire } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke, reportFailure } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';

let regOrphans = [];

export async function initWinMaint() {
  let windows = false;
  try {
    windows = (await invoke('is_windows')) === true;
  } catch (_) {
    windows = false;
  }
  if (!windows) return;
  $('nav-winmaint').classList.remove('hidden');
  setText('health-cap', 'PC Health');
  wire('wm-update-clean', async (e) => {
    if (
      !confirmAction(
        'Clear the Windows Update download cache?\n\n' +
          "Windows re-downloads anything it still needs. You'll be asked for admin permission.",
      )
    )
      return;
    await runWinTool(e.currentTarget, 'clean_win_updates');
    loadWinMaintStatus();
  });
  wire('wm-component-clean', (e) => {
    if (
      !confirmAction(
        'Run component store cleanup (DISM)?\n\n' +
          'This can take several minutes and needs admin permission. It removes superseded Windows update files.',
      )
    )
      return;
    runWinTool(e.currentTarget, 'win_component_cleanup');
  });
  wire('wm-reg-scan', () => scanRegistry());
  wire('wm-reg-selall', () => toggleSelectAllReg());
  wire('wm-reg-clean', () => cleanRegistry());
}

export async function loadWinMaintStatus() {
  let s;
  try {
    s = await invoke('win_maint_status');
  } catch (_) {
    return;
  }
  if (!s || s.supported !== true) return;
  const bytes = Number(s.update_cache) || 0;
  setText('wm-update-size', bytes > 0 ? formatBytes(bytes) : 'Empty');
  $('wm-update-clean').disabled = bytes === 0;
}

async function runWinTool(btn, cmd) {
  await whileBusy(btn, () => invoke(cmd).then((text) => toast(text, 'success'), reportFailure()), {
    busy: 'Working…',
  });
}

async function scanRegistry() {
  const btn = $('wm-reg-scan');
  btn.disabled = true;
  btn.textContent = 'Scanning…';
  let list;
  try {
    list = await invoke('scan_registry_orphans');
  } catch (err) {
    toast(errorText(err), 'error');
    btn.disabled = false;
    btn.textContent = 'Scan';
    return;
  }
  regOrphans = Array.isArray(list) ? list.filter((o) => o && typeof o === 'object') : [];
  btn.disabled = false;
  btn.textContent = 'Rescan';
  renderRegistry();
}

// "HKEY_LOCAL_MACHINE\SOFTWARE\…" shown as "…\SOFTWARE\…".
function shortRegistryKey(key) {
  return String(key).replace(/^HKEY_[A-Z_]+\\/, '…\\');
}

function renderRegistry() {
  $('wm-reg-results').classList.remove('hidden');
  const list = $('wm-reg-list');
  const selall = $('wm-reg-selall');
  if (regOrphans.length === 0) {
    list.replaceChildren();
    $('wm-reg-empty').classList.remove('hidden');
    setText('wm-reg-total', '0');
    $('wm-reg-clean').disabled = true;
    selall.disabled = true;
    return;
  }
  $('wm-reg-empty').classList.add('hidden');
  selall.disabled = false;
  selall.textContent = 'Select all';
  const rows = regOrphans.map((o, idx) => {
    const row = elem('label', 'clean-cat');
    row.dataset.idx = String(idx);
    const box = elem('input', 'chk-reg');
    box.type = 'checkbox';
    box.addEventListener('change', () => updateRegTotal());
    const main = elem('div', 'clean-main');
    const key = elem('div', 'muted small', shortRegistryKey(o.key ?? ''));
    key.title = String(o.key ?? '');
    main.append(
      elem('b', '', o.name || '(unnamed)'),
      elem('div', 'muted small', o.publisher || 'Unknown publisher'),
      key,
    );
    row.append(box, elem('span', 'clean-ic', '🧩'), main);
    return row;
  });
  list.replaceChildren(...rows);
  updateRegTotal();
}

function updateRegTotal() {
  const n = [...$('wm-reg-list').querySelectorAll('.chk-reg')].filter((b) => b.checked).length;
  setText('wm-reg-total', formatNumber(n));
  $('wm-reg-clean').disabled = n === 0;
}

function toggleSelectAllReg() {
  const boxes = [...$('wm-reg-list').querySelectorAll('.chk-reg')];
  const all = boxes.length > 0 && boxes.every((b) => b.checked);
  for (const b of boxes) b.checked = !all;
  $('wm-reg-selall').textContent = all ? 'Select all' : 'Select none';
  updateRegTotal();
}

async function cleanRegistry() {
  const idxs = [...$('wm-reg-list').querySelectorAll('.clean-cat')]
    .filter((row) => row.querySelector('.chk-reg').checked)
    .map((row) => Number(row.dataset.idx));
  if (idxs.length === 0) return;
  const keys = idxs
    .map((i) => regOrphans[i] && regOrphans[i].key)
    .filter((k) => typeof k === 'string' && k !== '');
  const what = keys.length === 1 ? 'entry' : 'entries';
  if (
    !confirmAction(
      `Back up and remove ${formatNumber(keys.length)} orphaned registry ${what}?\n\n` +
        "Every key is exported to your Desktop (Tolvaris-Registry-Backup) before removal. You'll be asked for admin permission. " +
        "This is for tidiness only — it won't speed up your PC.",
    )
  )
    return;
  $('wm-reg-clean').disabled = true;
  try {
    toast(await invoke('clean_registry_orphans', { keys }), 'success');
  } catch (err) {
    toast(errorText(err), 'error');
  }
  await scanRegistry();
}
