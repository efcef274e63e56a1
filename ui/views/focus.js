// Focus: the heavy background apps, to close for a game or focused work.
import { $, elem, setText, wait } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { barWidth, cleanPids, memPercent, procIcon } from '../services/processes.js';
import { toast } from '../services/toast.js';
import { DEVICE_NAME } from '../services/wording.js';

let focusState = null;

// One reading of the heavy background apps; the answer, or null when it failed.
export async function runFocusScan() {
  $('focus-hero').classList.add('hidden');
  $('focus-results').classList.add('hidden');
  $('focus-loading').classList.remove('hidden');
  let answer;
  try {
    answer = await invoke('focus_state');
  } catch (err) {
    $('focus-loading').classList.add('hidden');
    $('focus-hero').classList.remove('hidden');
    toast(`Could not read running apps: ${errorText(err)}`, 'error');
    return null;
  }
  focusState =
    answer && typeof answer === 'object' ? answer : { cpu: 0, mem_used: 0, mem_total: 0, apps: [] };
  $('focus-loading').classList.add('hidden');
  renderFocus(focusState);
  return focusState;
}

function renderFocus(s) {
  const cpu = Math.round(Number(s.cpu) || 0);
  setText('focus-cpu', `${cpu}%`);
  barWidth('focus-cpu-fill', cpu);
  setText('focus-mem', `${formatBytes(s.mem_used)} of ${formatBytes(s.mem_total)}`);
  barWidth('focus-mem-fill', memPercent(s.mem_used, s.mem_total));
  const list = $('focus-list');
  const apps = Array.isArray(s.apps) ? s.apps : [];
  if (apps.length === 0) {
    list.replaceChildren(
      elem(
        'p',
        'muted center-note',
        `No heavy background apps — your ${DEVICE_NAME} is already lean. 🎉`,
      ),
    );
    $('focus-quit').disabled = true;
    setText('focus-total', '0');
    $('focus-results').classList.remove('hidden');
    return;
  }
  const rows = apps.map((a, idx) => {
    const row = elem('label', 'clean-cat');
    row.dataset.idx = String(idx);
    const box = elem('input', 'chk-focus');
    box.type = 'checkbox';
    box.dataset.mem = String(Number(a && a.mem) || 0);
    box.addEventListener('change', () => updateFocusTotal());
    const main = elem('div', 'clean-main');
    const count = Array.isArray(a && a.pids) ? a.pids.length : 0;
    main.append(
      elem('b', '', a && a.name),
      elem(
        'div',
        'muted small',
        `${formatNumber(count)} process(es) · ${Math.round(Number(a && a.cpu) || 0)}% CPU`,
      ),
    );
    row.append(
      box,
      procIcon(a, 'clean-ic'),
      main,
      elem('span', 'clean-size', formatBytes(a && a.mem)),
    );
    return row;
  });
  list.replaceChildren(...rows);
  updateFocusTotal();
  $('focus-results').classList.remove('hidden');
}

function updateFocusTotal() {
  const ticked = [...$('focus-list').querySelectorAll('.chk-focus')].filter((b) => b.checked);
  const bytes = ticked.reduce((sum, b) => sum + (Number(b.dataset.mem) || 0), 0);
  const btn = $('focus-quit');
  if (ticked.length > 0) {
    setText('focus-total', `${formatNumber(ticked.length)} · ${formatBytes(bytes)}`);
    btn.textContent = `Close ${formatNumber(ticked.length)} · free ~${formatBytes(bytes)}`;
  } else {
    setText('focus-total', '0');
    btn.textContent = 'Close selected';
  }
  btn.disabled = ticked.length === 0;
}

export async function closeFocusApps() {
  const idxs = [...$('focus-list').querySelectorAll('.clean-cat')]
    .filter((row) => row.querySelector('.chk-focus').checked)
    .map((row) => Number(row.dataset.idx));
  if (idxs.length === 0 || !focusState) return;
  const apps = Array.isArray(focusState.apps) ? focusState.apps : [];
  const picked = idxs.map((i) => apps[i]).filter((a) => a);
  const names = picked.map((a) => a.name).join(', ');
  const pids = picked.flatMap((a) => cleanPids(a.pids));
  if (
    !confirmAction(
      `Close ${formatNumber(picked.length)} app(s) to free memory?\n\n${names}\n\n` +
        'Tolvaris asks them to quit gracefully — if an app has unsaved work it will prompt you to save. Nothing is force-killed.',
    )
  ) {
    return;
  }
  const before = Number(focusState.mem_used) || 0;
  $('focus-quit').disabled = true;
  try {
    const n = await invoke('focus_quit', { pids });
    await wait(1500); // time for the programs to close
    toast(`Asked ${formatNumber(n)} app(s) to close.`, 'success');
  } catch (err) {
    toast(`Could not close apps: ${errorText(err)}`, 'error');
  }
  const after = await runFocusScan();
  const now = after ? Number(after.mem_used) || 0 : 0;
  const freed = now > 0 ? Math.max(0, before - now) : 0;
  if (freed > 0) toast(`Freed ${formatBytes(freed)}.`, 'success');
}
