// Dashboard (Smart Care): the status bar, the donut, the cards and the health score.
import { totalFreed } from '../services/common.js';
import { $, clamp, elem, latestCalls, setText } from '../services/dom.js';
import { formatBytes } from '../services/format.js';
import {
  DISK_CHANGED_EVENT,
  ignoreFailure,
  invoke,
  STARTUP_CHANGED_EVENT,
} from '../services/host.js';
import { activateView } from '../services/navigate.js';
import { redraw } from '../services/state.js';

const DONUT_CIRCUMFERENCE = 2 * Math.PI * 50;
let lastDiskPct = 0;
let dashboardSignalsLoaded = false;

// A share of a whole, in percent with one decimal, for inline widths and offsets.
function percentCss(value) {
  return `${(Number.isFinite(value) ? value : 0).toFixed(1)}%`;
}

const HEALTH_STATUSES = ['good', 'warn', 'bad'];

export async function loadDisk() {
  try {
    const disk = await invoke('disk_usage');
    const p = Number(disk && disk.percent) || 0;
    lastDiskPct = p;
    const arc = $('donut-arc');
    if (arc) arc.style.strokeDashoffset = String(DONUT_CIRCUMFERENCE * (1 - p / 100));
    setText('donut-pct', `${p}%`);
    setText('card-space', `${formatBytes(disk.free)} free of ${formatBytes(disk.total)}`);
    renderDiskBar({ disk_total: disk.total, free: disk.free, total: 0 });
    updateStatusBar();
  } catch (_) {
    setText('card-space', 'Disk info unavailable');
  }
  loadDashboardSignals();
  renderFreedTrend();
}

function updateStatusBar() {
  const title = $('status-title');
  const sub = $('status-sub');
  if (!title || !sub) return;
  const icon = $('status-ic');
  if (lastDiskPct >= 85) {
    title.textContent = 'Your disk is running low';
    sub.textContent = `${100 - lastDiskPct}% free — open Cleanup or Large Files to reclaim space fast.`;
    if (icon) icon.dataset.state = 'warn';
    return;
  }
  if (icon) icon.dataset.state = '';
  title.textContent = 'Ready when you are';
  const freed = totalFreed();
  sub.textContent =
    freed > 0
      ? `🏆 You've freed ${formatBytes(freed)} with Tolvaris so far.`
      : 'Run a Smart Scan to find what you can safely clean.';
}

redraw.statusBar = updateStatusBar;

// The status bar's disk bar from a summary's disk_total, free and total (reclaimable) bytes.
function renderDiskBar(summary) {
  const bar = $('status-diskbar');
  const diskTotal = Number(summary && summary.disk_total) || 0;
  if (!bar || diskTotal <= 0) return;
  const free = Number(summary.free) || 0;
  const used = Math.max(0, diskTotal - free);
  const reclaim = Math.max(0, Math.min(Number(summary.total) || 0, used));
  const other = Math.max(0, used - reclaim);
  $('sdb-used').style.width = percentCss((other / diskTotal) * 100);
  $('sdb-reclaim').style.width = percentCss((reclaim / diskTotal) * 100);
  const legend = $('sdb-legend');
  legend.replaceChildren();
  const entry = (kind, text) => {
    const item = elem('span', 'sdb-leg');
    item.append(elem('i', `sdb-dot ${kind}`), elem('span', '', text));
    legend.append(item);
  };
  entry('used', `${formatBytes(used)} used`);
  if (reclaim > 0) entry('reclaim', `${formatBytes(reclaim)} reclaimable`);
  entry('free', `${formatBytes(free)} free`);
}

// Once per page life: the junk and performance cards, the reclaim banner and the health score.
function loadDashboardSignals() {
  if (dashboardSignalsLoaded) return;
  dashboardSignalsLoaded = true;
  invoke('scan_cleanup')
    .then((scan) => renderJunkCard(safeJunkBytes(scan)))
    .catch(ignoreFailure);
  invoke('memory_status')
    .then((mem) => {
      const value = $('card-perf');
      value.textContent = (mem && mem.pressure) || '—';
      value.className = mem && mem.ok === true ? 'sc-val good' : 'sc-val';
      setText(
        'card-perf-sub',
        mem && mem.ok === true
          ? 'Memory pressure normal'
          : `${formatBytes(mem && mem.swap_used)} swapped — review`,
      );
    })
    .catch(ignoreFailure);
  loadReclaimBanner();
  loadHealthScore();
}

// What Cleanup's default action (the safe categories, ticked when drawn) would free; the
// categories never ticked for the user do not count.
function safeJunkBytes(scan) {
  const cats = scan && Array.isArray(scan.categories) ? scan.categories : [];
  return cats.reduce((acc, c) => acc + (c && c.safe === true ? Number(c.size) || 0 : 0), 0);
}

function renderJunkCard(bytes) {
  setText('card-junk', bytes > 0 ? formatBytes(bytes) : 'Clean');
  setText('card-junk-sub', bytes > 0 ? 'reclaimable now' : 'No junk found');
}

// After a removal the banner and the junk card are read again, so they say what is true now.
const reclaimBannerCalls = latestCalls();
document.addEventListener(DISK_CHANGED_EVENT, () => {
  loadReclaimBanner({ junkCard: true });
});

// A dashboard strip keeps its place while its answer is awaited (so nothing below it jumps);
// it shows, or gives its place up, once the answer is in.
function settleStrip(id, shown) {
  const strip = $(id);
  strip.classList.remove('is-pending');
  strip.classList.toggle('hidden', !shown);
}

// The health score counts what launches at login: a startup switch reads it again.
const healthCalls = latestCalls();
document.addEventListener(STARTUP_CHANGED_EVENT, () => {
  if (dashboardSignalsLoaded) loadHealthScore();
});

async function loadHealthScore() {
  const isLatest = healthCalls.start();
  let health;
  try {
    health = await invoke('health_score');
  } catch (_) {
    if (isLatest()) settleStrip('health-strip', false); // the orb keeps "—"
    return;
  }
  if (!isLatest()) return;
  if (!health) {
    settleStrip('health-strip', false);
    return;
  }
  const factors = Array.isArray(health && health.factors) ? health.factors : [];
  let worst = 'good';
  if (factors.some((f) => f && f.status === 'bad')) worst = 'bad';
  else if (factors.some((f) => f && f.status === 'warn')) worst = 'warn';
  const num = $('health-num');
  num.textContent = String(health.score);
  num.className = `health-num ${worst}`;
  setText('health-grade', health.grade);

  const box = $('health-factors');
  box.replaceChildren();
  for (const f of factors) {
    if (!f) continue;
    const chip = elem('button', 'hf-chip');
    chip.type = 'button';
    chip.dataset.go = f.go || '';
    const dot = elem('span', 'hf-dot');
    if (HEALTH_STATUSES.includes(f.status)) dot.classList.add(f.status);
    const detail = elem('span', 'hf-detail', f.detail || '');
    // the detail may be cut to fit the strip; the tooltip holds all of it
    detail.title = f.detail || '';
    chip.title = f.detail ? `${f.label || ''}: ${f.detail}` : f.label || '';
    chip.append(dot, elem('span', 'hf-lbl', f.label || ''), detail);
    chip.addEventListener('click', () => {
      if (chip.dataset.go) activateView(chip.dataset.go);
    });
    box.append(chip);
  }
  settleStrip('health-strip', true);
}

async function loadReclaimBanner({ junkCard = false } = {}) {
  const isLatest = reclaimBannerCalls.start();
  let s;
  try {
    s = await invoke('reclaimable_summary');
  } catch (_) {
    if (isLatest()) settleStrip('reclaim-banner', false);
    return;
  }
  if (!isLatest()) return;
  if (s && junkCard) renderJunkCard(Number(s.junk) || 0);
  if (!s) {
    settleStrip('reclaim-banner', false);
    return;
  }
  renderDiskBar(s);
  const junk = Number(s.junk) || 0;
  const trash = Number(s.trash) || 0;
  const snapshots = Number(s.snapshots) || 0;
  const total = Number(s.total) || 0;
  const chips = [];
  if (junk > 0) chips.push(['Regenerable junk', junk, 'cleanup']);
  if (trash > 0) chips.push(['In the Trash', trash, 'trash']);

  if (total <= 0 && snapshots === 0) {
    settleStrip('reclaim-banner', false);
    return;
  }
  settleStrip('reclaim-banner', true);
  setText('rb-num', total > 0 ? formatBytes(total) : 'space');
  const box = $('rb-breakdown');
  box.replaceChildren();
  for (const [label, bytes, view] of chips) {
    const chip = elem('button', 'rb-chip');
    chip.type = 'button';
    chip.dataset.go = view;
    chip.append(
      elem('span', 'rb-chip-lbl', label),
      elem('span', 'rb-chip-val', formatBytes(bytes)),
    );
    chip.addEventListener('click', () => activateView(view));
    box.append(chip);
  }

  const diskTotal = Number(s.disk_total) || 0;
  if (diskTotal > 0) {
    const free = Number(s.free) || 0;
    const usedPct = clamp(((diskTotal - free) / diskTotal) * 100, 0, 100);
    const reclaimPct = clamp((total / diskTotal) * 100, 0, usedPct);
    $('rb-bar-fill').style.width = percentCss(usedPct);
    const slice = $('rb-bar-reclaim');
    slice.style.width = percentCss(reclaimPct);
    slice.style.left = percentCss(usedPct - reclaimPct);
    let label = `${formatBytes(free)} free of ${formatBytes(diskTotal)}`;
    if (total > 0) label += ` · ${formatBytes(total)} reclaimable`;
    setText('rb-disk-lbl', label);
  } else {
    setText('rb-disk-lbl', '');
  }
}

async function renderFreedTrend() {
  let events;
  try {
    events = await invoke('cleanup_history');
  } catch (_) {
    return;
  }
  if (!Array.isArray(events) || events.length === 0) return;
  const sum = events.reduce((acc, e) => acc + (Number(e && e.bytes) || 0), 0);
  const label = $('freed-trend-lbl');
  if (!label) return;
  label.textContent = `${formatBytes(sum)} freed`;
  label.classList.remove('hidden');
}
