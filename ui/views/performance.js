// Performance: the speed report and the quick speed-ups.
import { $, elem, setText, whileBusy } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke, reportFailure } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { cpuPercent } from '../services/processes.js';
import { startStageProgress, stopStageProgress } from '../services/progress.js';
import { toast } from '../services/toast.js';
import { DEVICE_NAME, isMac } from '../services/wording.js';

const PERF_MODULES = [
  { id: 'memory', icon: '🧠', title: 'Memory', sub: 'RAM usage, pressure & swap' },
  { id: 'cpu', icon: '🔥', title: 'CPU usage', sub: 'Apps using the most processor now' },
  { id: 'login', icon: '🚀', title: 'Login Items', sub: 'What launches at startup' },
  { id: 'disk', icon: '💾', title: 'Disk space', sub: 'Free space on your startup disk' },
  { id: 'uptime', icon: '⏱️', title: 'Uptime', sub: 'Time since your last restart' },
  { id: 'speedup', icon: '🧰', title: 'Quick speed-ups', sub: 'Safe one-click maintenance' },
];

// The quick speed-ups of this platform; `id` is the argument of run_tool.
const PERF_TOOLS = [
  { id: 'flush_dns', label: 'Flush DNS cache', desc: 'Fixes stale network lookups' },
  { id: 'restart_explorer', label: 'Restart Explorer', desc: 'Fixes a frozen taskbar or desktop' },
  {
    id: 'clear_thumbnails',
    label: 'Rebuild thumbnails',
    desc: 'Fixes broken file preview thumbnails',
  },
  { id: 'purge_clipboard', label: 'Clear clipboard', desc: "Drops whatever's held in memory" },
];

const SWAP_NOTE_BYTES = 512 * 1024 * 1024;

// Scores out of 100 share one scale with the Protection report.
function perfLevel(score) {
  if (score >= 85) return 'good';
  if (score >= 60) return 'warn';
  return 'bad';
}

// Built once per page life, so the last run's cards survive leaving the view.
export function renderPerfShell() {
  const box = $('perf-modules');
  if (!box || box.children.length > 0) return;
  for (const m of PERF_MODULES) {
    const card = elem('div', 'prot-card');
    card.id = `perf-${m.id}`;
    const head = elem('div', 'prot-card-head');
    const tx = elem('div', 'prot-card-tx');
    tx.append(elem('b', '', m.title), elem('div', 'muted small', m.sub));
    const badge = elem('span', 'prot-badge', '—');
    badge.id = `perf-${m.id}-badge`;
    head.append(elem('span', 'prot-ic', m.icon), tx, badge);
    const body = elem('div', 'prot-card-body');
    body.id = `perf-${m.id}-body`;
    body.append(elem('p', 'muted small prot-idle', 'Run a scan to check this.'));
    card.append(head, body);
    box.append(card);
  }
}

function setPerfBadge(id, text, kind) {
  const badge = $(`perf-${id}-badge`);
  if (!badge) return;
  badge.className = kind ? `prot-badge ${kind}` : 'prot-badge';
  badge.textContent = String(text);
}

function perfBody(id, ...children) {
  const body = $(`perf-${id}-body`);
  if (body) body.replaceChildren(...children);
  return body;
}

function perfErr(id, e) {
  setPerfBadge(id, 'error', 'bad');
  perfBody(id, elem('p', 'muted small prot-idle', errorText(e)));
}

// A report row: a bold title, a muted line under it and the parts at its right.
function perfRow(title, line, ...right) {
  const row = elem('div', 'prot-row');
  const main = elem('div', 'prot-row-main');
  main.append(elem('b', '', title));
  if (line !== undefined) main.append(elem('div', 'muted small', line));
  row.append(main, ...right);
  return row;
}

function perfProcRows(list) {
  return list
    .slice(0, 5)
    .map((p) =>
      perfRow(p && p.name, `PID ${p && p.pid}`, elem('span', 'prot-row-size', p && p.value)),
    );
}

export async function runPerformance() {
  // one run at a time: the Run button stays off until it ends
  await whileBusy(
    $('perf-run'),
    async () => {
      renderPerfShell();
      $('perf-summary').classList.remove('hidden');
      for (const m of PERF_MODULES) {
        setPerfBadge(m.id, '…', 'scanning');
        perfBody(m.id, elem('p', 'muted small prot-idle', 'Checking…'));
      }
      const ring = $('perf-score');
      setText('perf-score-num', '…');
      ring.dataset.level = '';
      setText('perf-score-title', `Checking your ${DEVICE_NAME}…`);
      setText('perf-score-sub', 'Reading live performance metrics locally.');
      startStageProgress('[id^="perf-"][id$="-badge"]', $('perf-score-title'), 'Checking');

      let penalty = 0;
      let top = { cpu: [], mem: [] };
      // Windows gives no per-app lists (top_processes answers two empty ones): the CPU card shows
      // the processor load as the Monitor reads it.
      if (isMac()) {
        try {
          const answer = await invoke('top_processes');
          top = {
            cpu: Array.isArray(answer && answer.cpu) ? answer.cpu : [],
            mem: Array.isArray(answer && answer.mem) ? answer.mem : [],
          };
        } catch (_) {
          // no lists: the memory card shows no users and the CPU card reads "Idle"
        }
      }

      try {
        const mem = await invoke('memory_status');
        if (mem && mem.pressure === 'High') penalty += 25;
        else if (mem && mem.pressure === 'Elevated') penalty += 10;
        renderPerfMemory(mem, top.mem);
      } catch (e) {
        perfErr('memory', e);
      }

      try {
        if (isMac()) renderPerfProc('cpu', top.cpu);
        else renderPerfLoad(cpuPercent(await invoke('system_monitor')));
      } catch (e) {
        perfErr('cpu', e);
      }

      try {
        if (isMac()) {
          const items = await invoke('list_startup_items');
          const list = Array.isArray(items) ? items : [];
          penalty += Math.max(0, list.length - 8) * 2;
          renderPerfLogin(list);
        } else {
          // the Startup view's and the health score's entries: the ones switched on launch
          const entries = await invoke('startup_entries');
          const on = (Array.isArray(entries) ? entries : []).filter(
            (e) => e && typeof e === 'object' && e.enabled === true,
          );
          penalty += Math.max(0, on.length - 8) * 2;
          renderPerfStartup(on);
        }
      } catch (e) {
        perfErr('login', e);
      }

      try {
        const d = await invoke('disk_usage');
        const free = 100 - (Number(d && d.percent) || 0);
        if (free < 10) penalty += 20;
        else if (free < 20) penalty += 8;
        renderPerfDisk(d);
      } catch (e) {
        perfErr('disk', e);
      }

      try {
        if (isMac()) {
          const u = await invoke('uptime_info');
          const days = Number(u && u.days) || 0;
          if (days >= 14) penalty += 15;
          else if (days >= 7) penalty += 6;
          renderPerfUptime(u);
        } else renderPerfNotMeasured('uptime', 'Uptime is not measured on Windows.');
      } catch (e) {
        perfErr('uptime', e);
      }

      try {
        renderPerfSpeedup();
      } catch (e) {
        perfErr('speedup', e);
      }
      stopStageProgress();

      const score = Math.max(0, 100 - penalty);
      setText('perf-score-num', score);
      ring.dataset.level = perfLevel(score);
      const well = score >= 85;
      setText(
        'perf-score-title',
        well ? `Your ${DEVICE_NAME} is running well` : 'A few things can speed it up',
      );
      setText(
        'perf-score-sub',
        well
          ? 'No major performance bottlenecks right now.'
          : 'Review the cards below — nothing was changed automatically.',
      );
      const card = $('card-perf');
      if (card) card.textContent = `${score}/100`;
    },
    { busy: 'Scanning…', after: 'Re-scan' },
  );
}

function renderPerfMemory(mem, topMem) {
  const pressure = String((mem && mem.pressure) || '');
  let kind = 'bad';
  if (pressure === 'Normal') kind = 'good';
  else if (pressure === 'Elevated') kind = 'warn';
  setPerfBadge('memory', pressure, kind);
  const chip = elem(
    'span',
    mem && mem.ok === true ? 'prot-status ok' : 'prot-status warn',
    pressure,
  );
  const parts = [
    perfRow(
      `${formatBytes(mem && mem.used)} used`,
      `of ${formatBytes(mem && mem.total)} · ${formatBytes(mem && mem.swap_used)} swapped to disk`,
      chip,
    ),
  ];
  if ((Number(mem && mem.swap_used) || 0) > SWAP_NOTE_BYTES) {
    parts.push(
      elem(
        'p',
        'muted small prot-idle',
        '⚠️ Heavy swapping slows things down — quitting big apps or restarting frees memory.',
      ),
    );
  }
  const users = Array.isArray(topMem) ? topMem : [];
  if (users.length > 0) {
    parts.push(
      elem('div', 'muted small prot-idle', 'Biggest memory users'),
      ...perfProcRows(users),
    );
  }
  perfBody('memory', ...parts);
}

// The leading decimal number of a figure such as "92.5%".
function leadingNumber(text) {
  const m = /^\s*(\d+(?:\.\d+)?)/.exec(String(text ?? ''));
  return m ? Number(m[1]) : 0;
}

function renderPerfProc(id, list) {
  const rows = Array.isArray(list) ? list : [];
  if (rows.length === 0) {
    setPerfBadge(id, 'Idle', 'neutral');
    perfBody(id, elem('div', 'prot-clean', 'Nothing is working hard right now.'));
    return;
  }
  const first = rows[0] && rows[0].value;
  setPerfBadge(id, first, leadingNumber(first) > 80 ? 'warn' : 'neutral');
  perfBody(id, ...perfProcRows(rows));
}

// Windows: the processor load in whole percent.
function renderPerfLoad(load) {
  setPerfBadge('cpu', `${load}%`, load > 80 ? 'warn' : 'neutral');
  perfBody(
    'cpu',
    perfRow(`${load}% processor load`, 'Per-app processor use is not measured on Windows.'),
  );
}

// A card whose figure this platform does not give: said so, not shown as a measurement.
function renderPerfNotMeasured(id, text) {
  setPerfBadge(id, 'Not measured', 'neutral');
  perfBody(id, elem('p', 'muted small prot-idle', text));
}

const STARTUP_KIND_LABEL = { startup: 'Startup app', task: 'Scheduled task' };

// Windows: the startup entries that are switched on; Disable switches one off as the Startup
// view does (reversible there).
function renderPerfStartup(entries) {
  if (entries.length === 0) {
    setPerfBadge('login', 'None', 'neutral');
    perfBody('login', elem('div', 'prot-clean', '✓ Nothing launches automatically at login.'));
    return;
  }
  setPerfBadge('login', formatNumber(entries.length), entries.length > 8 ? 'warn' : 'neutral');
  const rows = entries.map((entry) => {
    const kind = String(entry.kind ?? '');
    const label = Object.prototype.hasOwnProperty.call(STARTUP_KIND_LABEL, kind)
      ? STARTUP_KIND_LABEL[kind]
      : kind;
    const btn = elem('button', 'btn-ghost perf-disable', 'Disable');
    const row = perfRow(entry.name, label, btn);
    row.querySelector('.prot-row-main .muted').title = String(entry.detail ?? '');
    row.prepend(elem('span', 'prot-ic-sm', kind === 'task' ? '⚙️' : '🚀'));
    btn.addEventListener('click', () => switchOffStartup(entry, row));
    return row;
  });
  perfBody('login', ...rows);
}

async function switchOffStartup(entry, row) {
  const name = String(entry.name ?? '');
  if (
    !confirmAction(
      `Turn off “${name}” at startup?\n\nReversible — you can turn it back on in Startup.`,
    )
  )
    return;
  const btn = row.querySelector('.perf-disable');
  btn.disabled = true;
  btn.textContent = 'Disabling…';
  try {
    await invoke('set_startup_enabled', {
      kind: String(entry.kind ?? ''),
      id: String(entry.id ?? ''),
      enable: false,
    });
    toast(`“${name}” disabled.`, 'success');
    row.remove();
  } catch (err) {
    toast(errorText(err), 'error');
    btn.disabled = false;
    btn.textContent = 'Disable';
  }
}

function renderPerfLogin(items) {
  const list = Array.isArray(items) ? items : [];
  if (list.length === 0) {
    setPerfBadge('login', 'None', 'neutral');
    perfBody('login', elem('div', 'prot-clean', '✓ Nothing launches automatically at login.'));
    return;
  }
  setPerfBadge('login', formatNumber(list.length), list.length > 8 ? 'warn' : 'neutral');
  const rows = list.map((item) => {
    const login = item && item.kind === 'login';
    const btn = elem('button', 'btn-ghost perf-disable', 'Disable');
    const row = perfRow(item && item.name, login ? 'Login item' : 'Background agent', btn);
    row.querySelector('.prot-row-main .muted').title = String((item && item.path) || '');
    row.prepend(elem('span', 'prot-ic-sm', login ? '🚀' : '⚙️'));
    btn.addEventListener('click', () => disableStartup(item, row));
    return row;
  });
  perfBody('login', ...rows);
}

function renderPerfDisk(d) {
  const percent = Number(d && d.percent) || 0;
  const free = 100 - percent;
  let kind = 'good';
  if (free < 10) kind = 'bad';
  else if (free < 20) kind = 'warn';
  setPerfBadge('disk', `${free}% free`, kind);
  const chip = elem('span', free < 20 ? 'prot-status warn' : 'prot-status ok', `${percent}% full`);
  const parts = [
    perfRow(
      `${formatBytes(d && d.free)} free`,
      `${formatBytes(d && d.used)} used of ${formatBytes(d && d.total)}`,
      chip,
    ),
  ];
  if (free < 20) {
    parts.push(
      elem(
        'p',
        'muted small prot-idle',
        `Low free space can slow your ${DEVICE_NAME} down. Use Cleanup, Large Files and Duplicates to recover room.`,
      ),
    );
  }
  perfBody('disk', ...parts);
}

function renderPerfUptime(u) {
  const days = Number(u && u.days) || 0;
  const hours = Number(u && u.hours) || 0;
  const label = days > 0 ? `${days}d ${hours}h` : `${hours}h`;
  const ok = !!(u && u.ok === true);
  setPerfBadge('uptime', label, ok ? 'good' : 'warn');
  const parts = [
    perfRow(
      `Up for ${label}`,
      ok
        ? 'A recent restart keeps things snappy.'
        : "It's been a while — a restart clears memory and caches.",
    ),
  ];
  if (!ok)
    parts.push(
      elem(
        'p',
        'muted small prot-idle',
        `Tip: restarting weekly keeps your ${DEVICE_NAME} responsive.`,
      ),
    );
  perfBody('uptime', ...parts);
}

function renderPerfSpeedup() {
  setPerfBadge('speedup', formatNumber(PERF_TOOLS.length), 'neutral');
  const rows = PERF_TOOLS.map((tool) => {
    const btn = elem('button', 'btn-ghost perf-tool', 'Run');
    btn.dataset.tool = tool.id;
    btn.addEventListener('click', () => runPerfTool(tool.id, btn));
    return perfRow(tool.label, tool.desc, btn);
  });
  perfBody('speedup', ...rows);
}

async function runPerfTool(id, btn) {
  await whileBusy(
    btn,
    () => invoke('run_tool', { id }).then((text) => toast(text, 'success'), reportFailure()),
    { busy: 'Running…', after: 'Run' },
  );
}

async function disableStartup(item, row) {
  const name = String((item && item.name) || '');
  const verb =
    item && item.kind === 'login' ? 'Remove from login items' : 'Disable and move to Trash';
  if (!confirmAction(`${verb}: “${name}”?`)) return;
  const btn = row.querySelector('.perf-disable');
  btn.disabled = true;
  btn.textContent = 'Disabling…';
  try {
    await invoke('disable_startup_item', {
      kind: String(item.kind ?? ''),
      name,
      path: String(item.path ?? ''),
    });
    toast(`“${name}” disabled.`, 'success');
    row.remove();
  } catch (err) {
    toast(errorText(err), 'error');
    btn.disabled = false;
    btn.textContent = 'Disable';
  }
}
