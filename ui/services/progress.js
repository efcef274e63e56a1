// Scan progress: one poll and one stage ticker for the whole page.
import { formatNumber } from './format.js';
import { ignoreFailure, invoke } from './host.js';

let progressTimer = null;
let _lastProg = { done: 0, total: 0, elapsed_ms: 0 };
let stageTimer = null;
const PROG_PREFIX = 'prog.';

export async function beginScan() {
  await invoke('begin_scan').catch(ignoreFailure);
}

export function startProgress(render) {
  stopProgress();
  const timer = setInterval(() => {
    invoke('scan_progress')
      .then((prog) => {
        // an answer that arrives after its poll was stopped or taken over is dropped, so a
        // label never changes once its scan has moved on
        if (!prog || progressTimer !== timer) return;
        _lastProg = prog;
        render(prog);
      })
      .catch(ignoreFailure);
  }, 250);
  progressTimer = timer;
}

export function stopProgress() {
  if (progressTimer !== null) {
    clearInterval(progressTimer);
    progressTimer = null;
  }
}

export function cacheProgress(key) {
  if (key && _lastProg.done > 0) localStorage.setItem(PROG_PREFIX + key, String(_lastProg.done));
}

export async function cancelScan() {
  await invoke('cancel_scan').catch(ignoreFailure);
}

export function formatDuration(ms) {
  const s = Math.floor(ms / 1000 + 0.5);
  if (s < 60) return `${s}s`;
  return `${Math.floor(s / 60)}m ${s % 60}s`;
}

// The total to measure against: the back end's, else the last run's stored count.
function effectiveTotal(prog, key) {
  const own = Number(prog && prog.total) || 0;
  if (own > 0) return { total: own, cap: 100 };
  if (key) {
    const stored = Number(localStorage.getItem(PROG_PREFIX + key));
    if (Number.isFinite(stored) && stored > 0) return { total: stored, cap: 99 };
  }
  return { total: 0, cap: 100 };
}

function percentOf(done, total, cap) {
  return Math.min(cap, Math.floor((done / total) * 100));
}

export function progressCompact(prog, key) {
  const done = Number(prog && prog.done) || 0;
  const { total, cap } = effectiveTotal(prog, key);
  if (total > 0 && done > 0) return `${percentOf(done, total, cap)}%`;
  if (done >= 1000) return `${Math.round(done / 1000)}k`;
  return done > 0 ? String(done) : '…';
}

export function progressText(label, prog, key, noun) {
  const done = Number(prog && prog.done) || 0;
  const elapsed = Number(prog && prog.elapsed_ms) || 0;
  const { total, cap } = effectiveTotal(prog, key);
  let pct = '';
  let tail = '';
  if (total > 0 && done > 0) {
    pct = ` ${percentOf(done, total, cap)}%`;
    const remain = Math.max(0, total - done);
    if (remain > 0 && elapsed > 400) {
      const eta = (elapsed / done) * remain;
      if (eta > 1200) tail = ` · ~${formatDuration(eta)} left`;
    }
  } else if (elapsed > 2500) {
    tail = ` · ${formatDuration(elapsed)}`;
  }
  return `${label}${pct} · ${formatNumber(done)} ${noun || 'scanned'}${tail}`;
}

export function startStageProgress(badgeSel, titleEl, label) {
  stopStageProgress();
  const total = document.querySelectorAll(badgeSel).length;
  const tick = () => {
    let done = 0;
    for (const b of document.querySelectorAll(badgeSel)) {
      if (!b.classList.contains('scanning')) done += 1;
    }
    const pct = total > 0 ? Math.floor((done / total) * 100) : 0;
    if (titleEl) titleEl.textContent = `${label} ${done}/${total} · ${pct}%`;
  };
  tick();
  stageTimer = setInterval(tick, 250);
}

export function stopStageProgress() {
  if (stageTimer !== null) {
    clearInterval(stageTimer);
    stageTimer = null;
  }
}
