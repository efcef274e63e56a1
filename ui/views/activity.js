// Activity Monitor and Focus.
import { $, clamp, elem, setText, wait } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';
import { DEVICE_NAME } from '../services/wording.js';

const MONITOR_INTERVAL_MS = 2500;
let monitorTimer = null;
let monitorPaused = false;
let focusState = null;

// Process ids as the back end takes them: unsigned 32-bit integers, nothing else.
function cleanPids(pids) {
  return (Array.isArray(pids) ? pids : []).filter(
    (p) => Number.isInteger(p) && p >= 0 && p <= 4294967295,
  );
}

function memPercent(used, total) {
  const t = Number(total) || 0;
  return t > 0 ? Math.round(((Number(used) || 0) / t) * 100) : 0;
}

function barWidth(id, percent) {
  const el = $(id);
  if (el) el.style.width = `${clamp(percent, 0, 100)}%`;
}

// An entry's picture when the back end has one (an inline image), else the generic tile.
function procIcon(entry, genericClass) {
  if (entry && typeof entry.icon === 'string' && entry.icon.startsWith('data:image/')) {
    const img = elem('img', 'mon-appicon');
    img.alt = '';
    img.src = entry.icon;
    return img;
  }
  return elem('span', genericClass, '⚙️');
}

export function startMonitor() {
  refreshMonitor();
  const pause = $('mon-pause');
  if (pause && pause.dataset.wired !== '1') {
    pause.dataset.wired = '1';
    pause.addEventListener('click', () => {
      monitorPaused = !monitorPaused;
      applyMonitorMode();
      if (!monitorPaused) refreshMonitor();
    });
  }
  applyMonitorMode();
}

function applyMonitorMode() {
  if (monitorTimer !== null) {
    clearInterval(monitorTimer);
    monitorTimer = null;
  }
  const pause = $('mon-pause');
  if (monitorPaused) {
    if (pause) pause.textContent = '▶ Resume live';
    return;
  }
  if (pause) pause.textContent = '⏸ Pause';
  monitorTimer = setInterval(refreshMonitor, MONITOR_INTERVAL_MS);
}

export function stopMonitor() {
  if (monitorTimer !== null) {
    clearInterval(monitorTimer);
    monitorTimer = null;
  }
}

async function refreshMonitor() {
  let m;
  try {
    m = await invoke('system_monitor');
  } catch (_) {
    return; // the last figures stay; the next tick tries again
  }
  if (!m) return;
  const cpu = Math.round(Number(m.cpu) || 0);
  setText('mon-cpu', `${cpu}%`);
  barWidth('mon-cpu-fill', cpu);
  const pct = memPercent(m.mem_used, m.mem_total);
  setText('mon-mem', `${pct}%`);
  barWidth('mon-mem-fill', pct);
  setText('mon-mem-sub', `${formatBytes(m.mem_used)} of ${formatBytes(m.mem_total)}`);
  const procs = Array.isArray(m.procs) ? m.procs : [];
  setText('mon-count', `All processes · ${formatNumber(procs.length)}`);

  const rows = [];
  for (const p of procs) {
    if (!p) continue;
    const pids = Array.isArray(p.pids) ? p.pids : [];
    const row = elem('div', 'mon-row');
    const proc = elem('div', 'mon-proc');
    proc.append(
      elem('b', '', p.name),
      elem(
        'div',
        'muted small',
        pids.length > 1 ? `${formatNumber(pids.length)} processes` : `PID ${pids[0] ?? ''}`,
      ),
    );
    row.append(procIcon(p, 'mon-appicon mon-appicon-generic'), proc);
    const cpuLoad = Number(p.cpu) || 0;
    if (cpuLoad > 0) row.append(elem('span', 'mon-metric', `${cpuLoad.toFixed(1)}% CPU`));
    row.append(elem('span', 'mon-metric', formatBytes(p.mem)));
    const quit = elem('button', 'btn-ghost sm mon-kill', 'Quit');
    quit.addEventListener('click', () => forceQuitProc(p, quit));
    row.append(quit);
    rows.push(row);
  }
  const list = $('mon-list');
  if (list) list.replaceChildren(...rows);
}

async function forceQuitProc(p, btn) {
  const name = String((p && p.name) || '');
  if (!confirmAction(`Force quit "${name}"?\n\nUnsaved work in that app will be lost.`)) return;
  if (btn) btn.disabled = true;
  try {
    await invoke('force_quit', { pids: cleanPids(p && p.pids) });
  } catch (_) {
    if (btn) btn.disabled = false;
    toast(`Couldn't quit "${name}" — it may be a protected system process.`, 'error');
    return;
  }
  toast(`Force quit "${name}".`, 'success');
  refreshMonitor();
}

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
