// Motion at rest: nothing animates while the page is hidden, under an open overlay or with the
// system's reduced-motion setting; the decorative motion pauses a while after the last input and
// goes on at the next; every keyframe animates transform and opacity only.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, skipReason, eventually } = require('./harness');

const skip = skipReason();

// The page's keyframe animations by state, named by their keyframes (the one-off transitions of
// a changed figure are not motion that could keep running).
function animations(page) {
  return page.evaluate(() => {
    const out = { running: [], paused: [] };
    for (const a of document.getAnimations()) {
      if (!(a instanceof CSSAnimation)) continue;
      if (a.playState === 'running') out.running.push(a.animationName);
      else if (a.playState === 'paused') out.paused.push(a.animationName);
    }
    return out;
  });
}

// Tells the page that it is hidden or shown, as the web view does when the window goes to the
// tray and comes back.
function setVisibility(page, state) {
  return page.evaluate((s) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => s === 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
}

// The dashboard's decorative motion: the processing core and the dock's breathing halo.
const DECOR = [
  'core-float',
  'core-pulse',
  'beam',
  'bit-fly',
  'ring-turn',
  'orb-pulse',
  'spark',
  'halo-breathe',
];

// A page whose timers stand still unless the test runs them, so that a slow machine never lets
// the rest begin in the middle of a test.
async function stillClock(s) {
  await s.page.clock.install();
  await s.load();
  await s.pauseClock();
  await s.page.mouse.move(300, 280);
}

function assertDecorRuns(names) {
  for (const n of DECOR) assert.ok(names.includes(n), `${n} runs (running: ${names.join(', ')})`);
}

test(
  'a hidden page runs no animation, and its motion goes on when it is shown',
  { skip },
  async () => {
    const s = await startSession({ name: 'motion-hidden', motion: true });
    try {
      await stillClock(s);
      await eventually(async () => (await animations(s.page)).running.includes('core-float'));
      assertDecorRuns((await animations(s.page)).running);

      await setVisibility(s.page, 'hidden');
      const hidden = await animations(s.page);
      assert.deepEqual(hidden.running, []);
      assert.ok(hidden.paused.includes('core-float'), 'paused where they were, not removed');

      await setVisibility(s.page, 'visible');
      assertDecorRuns((await animations(s.page)).running);

      // hidden past the rest: shown again it stays still until the next input
      await setVisibility(s.page, 'hidden');
      await s.page.clock.runFor(60000);
      await setVisibility(s.page, 'visible');
      assert.deepEqual(
        (await animations(s.page)).running.filter((n) => DECOR.includes(n)),
        [],
      );
      await s.page.mouse.move(500, 400);
      assertDecorRuns((await animations(s.page)).running);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'with reduced motion nothing animates; without it the dashboard moves again',
  { skip },
  async () => {
    const s = await startSession({ name: 'motion-reduced', motion: true });
    try {
      await stillClock(s);
      await s.page.emulateMedia({ reducedMotion: 'reduce' });
      const count = async () => {
        const a = await animations(s.page);
        return a.running.length + a.paused.length;
      };
      await eventually(async () => (await count()) === 0);
      // views and the toast appear without their entry motion too
      await s.open('cleanup');
      await s.page.click('#title-bell');
      await s.waitForToast("You're all caught up — no new notifications.");
      assert.equal(await count(), 0);

      await s.page.emulateMedia({ reducedMotion: 'no-preference' });
      await s.open('care');
      await eventually(async () => (await animations(s.page)).running.includes('core-float'));
      assertDecorRuns((await animations(s.page)).running);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('under an open overlay the page behind keeps still', { skip }, async () => {
  const s = await startSession({ name: 'motion-overlay', motion: true, onboarded: false });
  try {
    await stillClock(s);
    await s.page.waitForSelector('#onboard-overlay:not(.hidden)');
    // only the view's entrance runs to its end (the page behind is drawn, not left blank)
    const entrance = (await animations(s.page)).running;
    assert.ok(
      entrance.every((name) => ['view-in', 'core-in'].includes(name)),
      String(entrance),
    );
    await eventually(async () => (await animations(s.page)).running.length === 0);
    await s.page.click('#onboard-skip');
    await eventually(async () => (await animations(s.page)).running.includes('core-float'));
    assertDecorRuns((await animations(s.page)).running);

    // the scan history overlay as well
    await s.page.click('#history-btn');
    await s.page.waitForSelector('#history-overlay:not(.hidden)');
    assert.deepEqual((await animations(s.page)).running, []);
    await s.page.click('#history-close');
    await eventually(async () => (await animations(s.page)).running.includes('core-float'));
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'the decorative motion rests 8 s after the last input and goes on at the next',
  { skip },
  async () => {
    const s = await startSession({ name: 'motion-rest', motion: true });
    try {
      await stillClock(s);
      await eventually(async () => (await animations(s.page)).running.includes('core-float'));

      await s.page.clock.runFor(5000);
      assertDecorRuns((await animations(s.page)).running);
      // an input at 5 s moves the rest to 13 s
      await s.page.mouse.move(300, 300);
      await s.page.clock.runFor(5000);
      assertDecorRuns((await animations(s.page)).running);
      await s.page.clock.runFor(3500);
      const resting = await animations(s.page);
      for (const n of DECOR) assert.ok(resting.paused.includes(n), `${n} rests`);
      assert.deepEqual(
        resting.running.filter((n) => DECOR.includes(n)),
        [],
      );

      for (const input of [
        () => s.page.mouse.move(400, 320),
        () => s.page.keyboard.press('Shift'),
      ]) {
        await input();
        assertDecorRuns((await animations(s.page)).running);
        await s.page.clock.runFor(8500);
        assert.deepEqual(
          (await animations(s.page)).running.filter((n) => DECOR.includes(n)),
          [],
        );
      }
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('every keyframe animates transform and opacity only', { skip }, async () => {
  const s = await startSession({ name: 'motion-keyframes', motion: true });
  try {
    const found = await s.page.evaluate(() => {
      const out = {};
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (!(rule instanceof CSSKeyframesRule)) continue;
          const props = new Set();
          for (const frame of rule.cssRules) {
            for (let i = 0; i < frame.style.length; i++) props.add(frame.style[i]);
          }
          out[rule.name] = [...props].sort();
        }
      }
      return out;
    });
    assert.ok(Object.keys(found).length >= 20, `keyframes found: ${Object.keys(found).join(', ')}`);
    const other = Object.entries(found).filter(([, props]) =>
      props.some((p) => p !== 'transform' && p !== 'opacity'),
    );
    assert.deepEqual(other, []);
  } finally {
    await s.close();
  }
});
