// Page helpers every view uses: elements and texts, timers, latest answers and busy buttons.

// A clickable element that is not a button takes the focus and answers Enter and Space as
// a button does.
export function actLikeButton(el) {
  el.tabIndex = 0;
  el.setAttribute('role', 'button');
  el.addEventListener('keydown', (e) => {
    if (e.target !== el || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    el.click();
  });
}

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

// The keyboard's place. A control that is disabled or taken out of the page while it holds the
// focus drops the focus to the page's body; these put it back, so a keyboard user goes on from
// where they were.

// The controls of `box` that take the focus, in page order.
function focusableIn(box) {
  return [...box.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')].filter(
    (c) => !c.disabled && c.tabIndex >= 0,
  );
}

const focusLost = () => document.activeElement === null || document.activeElement === document.body;

// Disables `btn`; the answer enables it again and gives it the focus back when it held the focus
// and nothing else took it meanwhile.
export function holdDisabled(btn) {
  if (!btn) return () => {};
  const focused = document.activeElement === btn;
  btn.disabled = true;
  return () => {
    btn.disabled = false;
    if (focused && btn.isConnected && focusLost()) btn.focus();
  };
}

// Where the focus is in `box`, before a change that redraws or removes part of it; null when the
// focus is elsewhere.
export function focusPlace(box) {
  const el = document.activeElement;
  if (!box || !el || el === document.body || !box.contains(el)) return null;
  return { el, key: el.dataset.focusKey, at: focusableIn(box).indexOf(el) };
}

// After the change: when the focus fell to the page's body, back on the element it was on if that
// is still in the page (on `fallback` while it stays disabled); else on the control that carries
// the same data-focus-key (its row's replacement), else on the control now at its place in `box`,
// else on `fallback`.
export function restoreFocus(box, place, fallback) {
  if (!place || !focusLost()) return;
  if (place.el.isConnected) {
    const target = place.el.disabled ? fallback : place.el;
    if (target) target.focus();
    return;
  }
  const controls = focusableIn(box);
  const same = place.key ? controls.find((c) => c.dataset.focusKey === place.key) : undefined;
  const target = same || controls[Math.min(Math.max(place.at, 0), controls.length - 1)] || fallback;
  if (target) target.focus();
}

// Holds `btn` disabled while `work` runs and gives it back (with the focus it held) when the work
// ends, also when it throws; meanwhile another call for the same button runs nothing.
// `labels.busy` shows while it runs; afterwards the button reads `labels.after`, else its own
// label again. A missing button only runs the work.
const busyButtons = new WeakSet();
export async function whileBusy(btn, work, labels = {}) {
  if (!btn) return work();
  if (busyButtons.has(btn)) return undefined;
  const label = btn.textContent;
  busyButtons.add(btn);
  const release = holdDisabled(btn);
  if (labels.busy !== undefined) btn.textContent = labels.busy;
  try {
    return await work();
  } finally {
    busyButtons.delete(btn);
    if (labels.busy !== undefined || labels.after !== undefined)
      btn.textContent = labels.after ?? label;
    release();
  }
}

// A list of thousands of items drawn as the part on screen. `box` takes the height of the whole
// list (item i is `heightOf(i)` pixels: the item and the gap of `gap()` pixels below it) and
// holds only the items within `overscan` pixels of what `scroller` shows, each made by `draw(i)`
// and placed absolutely. Items stay in list order in the document and the item holding the
// focus stays drawn, so Tab and Shift+Tab walk on through the list. Heights are taken while the
// box is shown; `onResize` runs when its width changed, before they are asked again.
// `reset(count)` starts over with new items; `drawn()` is the map of the items drawn now
// (index → element).
export function windowedList(
  box,
  scroller,
  { draw, heightOf, gap = () => 0, onResize = () => {}, overscan = 600 },
) {
  let count = 0;
  let tops = new Float64Array(1); // tops[i]: where item i starts; tops[count]: the list's height
  let laidOutWidth = 0; // 0: not laid out yet (the box was hidden)
  let space = 0;
  const drawn = new Map();

  const place = (i, el) => {
    el.style.top = `${tops[i]}px`;
    el.style.height = `${Math.max(0, tops[i + 1] - tops[i] - space)}px`;
  };

  function layOut() {
    tops = new Float64Array(count + 1);
    for (let i = 0; i < count; i += 1) tops[i + 1] = tops[i] + heightOf(i);
    space = count > 0 ? gap() : 0;
    box.style.height = `${tops[count]}px`;
    laidOutWidth = box.clientWidth;
    for (const [i, el] of drawn) place(i, el);
  }

  // The first item whose bottom lies below `y`.
  function itemAt(y) {
    let lo = 0;
    let hi = count;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (tops[mid + 1] <= y) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  function refresh() {
    const width = box.clientWidth;
    if (width === 0) return; // hidden: drawn once it shows
    if (width !== laidOutWidth) {
      if (laidOutWidth !== 0) onResize();
      layOut();
    }
    const top =
      scroller.getBoundingClientRect().top + scroller.clientTop - box.getBoundingClientRect().top;
    const first = itemAt(top - overscan);
    const last = Math.min(count - 1, itemAt(top + scroller.clientHeight + overscan));
    const focused = document.activeElement;
    const wanted = [];
    for (const [i, el] of drawn) {
      if (i >= first && i <= last) continue;
      if (el.contains(focused)) wanted.push(i);
      else {
        el.remove();
        drawn.delete(i);
      }
    }
    for (let i = first; i <= last; i += 1) wanted.push(i);
    wanted.sort((a, b) => a - b);
    // new items go in before the next drawn one, so the document keeps the list's order
    let next = null;
    for (let k = wanted.length - 1; k >= 0; k -= 1) {
      const i = wanted[k];
      let el = drawn.get(i);
      if (!el) {
        el = draw(i);
        place(i, el);
        box.insertBefore(el, next);
        drawn.set(i, el);
      }
      next = el;
    }
  }

  function reset(n) {
    for (const el of drawn.values()) el.remove();
    drawn.clear();
    count = n;
    laidOutWidth = 0;
    refresh();
  }

  // Tab into the list from before it lands on its first item and Shift+Tab from after it on its
  // last, as when every item is drawn; the browser alone would stop at the first or last drawn.
  // The focus moves between a Tab's keydown and its keyup; a timer would not do, as a test's
  // clock may hold it.
  let tabbing = null;
  const noteTab = (e) => {
    tabbing = e.key === 'Tab' ? (e.shiftKey ? 'back' : 'forth') : null;
  };
  const endTab = (e) => {
    if (e.key === 'Tab') tabbing = null;
  };
  const focusIn = (e) => {
    const from = e.relatedTarget;
    const entering = tabbing && count > 0 && !(from && box.contains(from));
    const want = tabbing === 'back' ? count - 1 : 0;
    const target = drawn.get(want);
    if (!entering || (target && target.contains(e.target))) {
      refresh();
      return;
    }
    const boxTop =
      box.getBoundingClientRect().top -
      scroller.getBoundingClientRect().top -
      scroller.clientTop +
      scroller.scrollTop;
    const itemHeight = tops[want + 1] - tops[want] - space;
    scroller.scrollTop =
      boxTop + tops[want] - (want === 0 ? 0 : Math.max(0, scroller.clientHeight - itemHeight));
    refresh();
    const el = drawn.get(want);
    const stops = el
      ? [...el.querySelectorAll('input, button, select, textarea, a[href], [tabindex]')].filter(
          (c) => !c.disabled && c.tabIndex >= 0,
        )
      : [];
    const stop = want === 0 ? stops[0] : stops[stops.length - 1];
    if (stop) stop.focus();
  };

  const resized = new ResizeObserver(() => refresh());
  resized.observe(box);
  scroller.addEventListener('scroll', refresh, { passive: true });
  box.addEventListener('focusin', focusIn);
  window.addEventListener('keydown', noteTab, true);
  window.addEventListener('keyup', endTab, true);
  return {
    reset,
    refresh,
    drawn: () => drawn,
    destroy() {
      resized.disconnect();
      scroller.removeEventListener('scroll', refresh);
      box.removeEventListener('focusin', focusIn);
      window.removeEventListener('keydown', noteTab, true);
      window.removeEventListener('keyup', endTab, true);
    },
  };
}

// Wires a click when the element exists; a view's buttons arrive with the view's markup.
export function wire(id, handler) {
  const el = $(id);
  if (el) el.addEventListener('click', handler);
}
