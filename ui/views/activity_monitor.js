// Activity Monitor: the machine's load and every program, read again while the view is open.
import { $, elem, setText } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { barWidth, cleanPids, memPercent, procIcon } from '../services/processes.js';
import { toast } from '../services/toast.js';

const MONITOR_INTERVAL_MS = 2500;
let monitorTimer = null;
let monitorPaused = false;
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
    // Windows' own processes and other sessions' are listed, never offered to end
    if (p.can_quit === true) {
      const quit = elem('button', 'btn-ghost sm mon-kill', 'Quit');
      quit.addEventListener('click', () => forceQuitProc(p, quit));
      row.append(quit);
    }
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
