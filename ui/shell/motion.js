// Motion rests while nobody looks.

// Motion rests while nobody looks: the style sheet pauses every animation under `motion-hidden`
// (the page is hidden, e.g. the window is in the tray) and the decorative ones under
// `motion-rest` (no input for a while). One timer at most, and none once resting, so an idle
// page has nothing left to do.
const MOTION_REST_AFTER_MS = 8000;
const MOTION_INPUTS = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'touchstart'];
let lastInputAt = 0;
let motionRestTimer = null;

function armMotionRest(delay) {
  motionRestTimer = setTimeout(() => {
    const left = MOTION_REST_AFTER_MS - (performance.now() - lastInputAt);
    if (left > 0) {
      armMotionRest(left);
      return;
    }
    motionRestTimer = null;
    document.documentElement.classList.add('motion-rest');
  }, delay);
}

function wakeMotion() {
  lastInputAt = performance.now();
  // Pointer moves come by the hundred: touch the class only when it changes.
  const root = document.documentElement.classList;
  if (root.contains('motion-rest')) root.remove('motion-rest');
  if (motionRestTimer === null) armMotionRest(MOTION_REST_AFTER_MS);
}

// Shown again, the page goes on as it was: a rest that began while hidden holds until the next
// input, so the first frame after the window comes back from the tray is a still one.
function applyPageVisibility() {
  document.documentElement.classList.toggle('motion-hidden', document.visibilityState === 'hidden');
}

export function setupMotionRest() {
  for (const type of MOTION_INPUTS) {
    window.addEventListener(type, wakeMotion, { capture: true, passive: true });
  }
  document.addEventListener('visibilitychange', applyPageVisibility);
  applyPageVisibility();
  wakeMotion();
}
