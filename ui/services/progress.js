// Scan progress: one poll and one stage ticker for the whole page, and the one way a view runs
// a scan with them.
import { formatNumber } from './format.js';
import { errorText, ignoreFailure, invoke } from './host.js';
import { toast } from './toast.js';

let progressTimer = null;
let _lastProg = { done: 0, total: 0, elapsed_ms: 0 };
let stageTimer = null;
const PROG_PREFIX = 'prog.';

export async function beginScan() {
  await invoke('begin_scan').catch(ignoreFailure);
}

// Starts the page's poll (taking it over from any other); answers the stop of this poll alone, so
// a scan that ends after a later one took over leaves the later one's poll running.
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
  return () => {
    if (progressTimer === timer) stopProgress();
  };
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

// The hero views' states: the loading line in place of the hero and the results while the scan
// runs; a failure shows `shownOnFailure()` again, else the hero.
function heroStates({ hero, loading, results, shownOnFailure }) {
  return {
    begin() {
      hero.classList.add('hidden');
      results.classList.add('hidden');
      loading.classList.remove('hidden');
    },
    end() {
      loading.classList.add('hidden');
    },
    undo() {
      (shownOnFailure ? shownOnFailure() : hero).classList.remove('hidden');
    },
  };
}

// A scan as every view runs one. `screens` ({hero, loading, results, shownOnFailure}) shows the
// loading line while it runs; a view with states of its own shows them before and puts itself
// back in `undo()` on a failure. With `render` the back end's scan state is begun and the poll
// draws each progress answer through it; the poll stops however `call()` ends, as a failed scan
// left polling would keep its 250 ms timer going. A failure's text goes to an error toast (after
// `failText: `), or to `failed(text)` instead. `key` keeps the count for the next run's
// percentage; `isLatest` (from latestCalls) drops a scan that a later one has taken over, unseen.
// Answers {answer}, or null after a failure or a drop.
export async function runScan({
  call,
  key = null,
  render = null,
  screens = null,
  undo = () => {},
  failed = null,
  failText = '',
  isLatest = () => true,
}) {
  const states = screens ? heroStates(screens) : { begin() {}, end() {}, undo };
  states.begin();
  let stop = () => {};
  if (render) {
    await beginScan();
    if (!isLatest()) return null;
    stop = startProgress(render);
  }
  let outcome;
  try {
    outcome = { answer: await call() };
  } catch (err) {
    outcome = { error: errorText(err) };
  }
  stop();
  if (!isLatest()) return null;
  states.end();
  if (outcome.error !== undefined) {
    states.undo();
    const text = failText ? `${failText}: ${outcome.error}` : outcome.error;
    if (failed) failed(text);
    else toast(text, 'error');
    return null;
  }
  cacheProgress(key);
  return outcome;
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
