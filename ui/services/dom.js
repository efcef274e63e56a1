// Page helpers every view uses: elements and texts, timers, latest answers and busy buttons.

export function $(id) {
  return document.getElementById(id);
}

export function wait(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Settles like `promise` unless `ms` pass first; the late answer is then dropped.
export function withTimeout(promise, ms, label) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${label} took too long and was skipped.`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Page helpers every view uses.

// An element with a class and a text; views draw back-end values through it, never as markup.
export function elem(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = String(text);
  return el;
}

export function setText(id, text) {
  const el = $(id);
  if (el) el.textContent = String(text);
}

export function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// The latest of one kind of call: `start()` begins a call and answers a check that holds while no
// later call has begun and nothing dropped it (`drop()`), so a superseded call's late answer is
// dropped and never drawn over a newer one.
export function latestCalls() {
  let last = 0;
  return {
    start() {
      const mine = ++last;
      return () => mine === last;
    },
    drop() {
      last += 1;
    },
  };
}

// Holds `btn` disabled while `work` runs and gives it back when the work ends, also when it throws;
// meanwhile another call for the same button runs nothing. `labels.busy` shows while it runs;
// afterwards the button reads `labels.after`, else its own label again. A missing button only
// runs the work.
const busyButtons = new WeakSet();
export async function whileBusy(btn, work, labels = {}) {
  if (!btn) return work();
  if (busyButtons.has(btn)) return undefined;
  const label = btn.textContent;
  busyButtons.add(btn);
  btn.disabled = true;
  if (labels.busy !== undefined) btn.textContent = labels.busy;
  try {
    return await work();
  } finally {
    busyButtons.delete(btn);
    btn.disabled = false;
    if (labels.busy !== undefined || labels.after !== undefined)
      btn.textContent = labels.after ?? label;
  }
}

// Wires a click when the element exists; a view's buttons arrive with the view's markup.
export function wire(id, handler) {
  const el = $(id);
  if (el) el.addEventListener('click', handler);
}
