// The page without a mouse: the overlays take the focus, keep Tab inside, close on Escape and
// give the focus back; a Settings switch and Large Files' category heads show where the focus is
// and work by keyboard.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startSession, skipReason, eventually, sparse } = require('./harness');

const skip = skipReason();

const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    return a ? a.id || a.className : '';
  });
const shown = (page, id) => page.$eval(`#${id}`, (o) => !o.classList.contains('hidden'));
const behindIsInert = (page) => page.$eval('#window-root', (r) => r.inert);

// Presses Tab (or Shift+Tab) and answers what has the focus after each press.
async function tabs(page, n, key = 'Tab') {
  const seen = [];
  for (let i = 0; i < n; i += 1) {
    await page.keyboard.press(key);
    seen.push(await focused(page));
  }
  return seen;
}

test(
  'the welcome and the disk-access guide: focus inside, Tab kept in, Escape closes',
  { skip },
  async () => {
    const s = await startSession({ name: 'keys-welcome', onboarded: false });
    try {
      const p = s.page;
      await p.waitForSelector('#onboard-overlay:not(.hidden)');
      await eventually(async () => (await focused(p)) === 'onboard-skip');
      assert.equal(await behindIsInert(p), true);
      assert.equal(await p.getAttribute('#onboard-overlay', 'role'), 'dialog');
      // on Windows the welcome has one button: Tab stays on it
      assert.deepEqual(await tabs(p, 2), ['onboard-skip', 'onboard-skip']);
      assert.deepEqual(await tabs(p, 2, 'Shift+Tab'), ['onboard-skip', 'onboard-skip']);

      // the disk-access guide (another platform's) takes the focus over when shown
      await p.keyboard.press('Enter');
      await p.waitForSelector('#onboard-overlay.hidden', { state: 'attached' });
      assert.equal(await p.evaluate(() => localStorage.getItem('tolvaris.onboarded')), '1');
      await p.evaluate(() => document.getElementById('fda-overlay').classList.remove('hidden'));
      await eventually(async () => (await focused(p)) === 'fda-close');
      assert.deepEqual(await tabs(p, 4), ['fda-recheck2', 'fda-restart', 'fda-open2', 'fda-close']);
      await p.keyboard.press('Escape');
      await p.waitForSelector('#fda-overlay.hidden', { state: 'attached' });
      assert.equal(await behindIsInert(p), false);

      // Escape on the welcome is "Skip for now"
      await p.evaluate(() => localStorage.removeItem('tolvaris.onboarded'));
      await p.reload();
      await p.waitForSelector('#onboard-overlay:not(.hidden)');
      await eventually(async () => (await focused(p)) === 'onboard-skip');
      await p.keyboard.press('Escape');
      await p.waitForSelector('#onboard-overlay.hidden', { state: 'attached' });
      assert.equal(await p.evaluate(() => localStorage.getItem('tolvaris.onboarded')), '1');
      assert.equal(await shown(p, 'fda-overlay'), false);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'the scan history and the Compare lightbox give the focus back to what opened them',
  { skip },
  async () => {
    const s = await startSession({ name: 'keys-overlays' });
    try {
      const p = s.page;
      await p.focus('#history-btn');
      await p.keyboard.press('Enter');
      await p.waitForSelector('#history-overlay:not(.hidden)');
      // the focus starts on Close, not on Clear
      await eventually(async () => (await focused(p)) === 'history-close');
      assert.deepEqual(await tabs(p, 2), ['history-clear', 'history-close']);
      await p.keyboard.press('Escape');
      await p.waitForSelector('#history-overlay.hidden', { state: 'attached' });
      assert.equal(await focused(p), 'history-btn');
      // Close by keyboard gives the focus back too
      await p.keyboard.press('Enter');
      await p.waitForSelector('#history-overlay:not(.hidden)');
      await eventually(async () => (await focused(p)) === 'history-close');
      await p.keyboard.press('Enter');
      await p.waitForSelector('#history-overlay.hidden', { state: 'attached' });
      assert.equal(await focused(p), 'history-btn');

      await s.answer('find_similar_images', [
        {
          size: 2048,
          wasted: 1024,
          files: [
            { path: '/p/a.jpg', name: 'a.jpg', size: 2048 },
            { path: '/p/b.jpg', name: 'b.jpg', size: 1024 },
          ],
        },
        {
          size: 900,
          wasted: 400,
          files: [
            { path: '/p/c.jpg', name: 'c.jpg', size: 900 },
            { path: '/p/d.jpg', name: 'd.jpg', size: 500 },
          ],
        },
      ]);
      await s.answer('image_thumb', { error: 'Could not read image' });
      await s.answer('image_dims', { error: 'Could not read image size' });
      await s.open('dupes');
      await p.evaluate(() => tolvarisTest.findSimilarImages('/p'));
      await p.waitForSelector('#dupes-results:not(.hidden)');
      await p.focus('#dupes-list .dg-compare >> nth=1');
      await p.keyboard.press('Enter');
      await p.waitForSelector('#cmp-overlay:not(.hidden)');
      await eventually(async () => (await focused(p)) === 'cmp-close');
      assert.deepEqual(await tabs(p, 3), [
        'btn-primary cmp-keep',
        'btn-primary cmp-keep',
        'cmp-close',
      ]);
      await p.keyboard.press('Escape');
      await p.waitForSelector('#cmp-overlay.hidden', { state: 'attached' });
      assert.equal(
        await p.evaluate(
          () => document.activeElement === document.querySelectorAll('#dupes-list .dg-compare')[1],
        ),
        true,
      );
      // "Keep this one" by keyboard ticks the others and closes
      await p.keyboard.press('Enter');
      await eventually(async () => (await focused(p)) === 'cmp-close');
      await p.keyboard.press('Tab');
      await p.keyboard.press('Enter');
      await s.waitForToast('Keeping c.jpg — the rest are selected to remove.', 'success');
      assert.deepEqual(await p.$$eval('#dupes-list .chk-dup', (els) => els.map((c) => c.checked)), [
        false,
        false,
        false,
        true,
      ]);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

// How the focus mark of an element is drawn: its outline, or its switch track's.
const focusMark = (page, sel) =>
  page.$eval(sel, (el) => {
    const target = el.matches('.switch input') ? el.nextElementSibling : el;
    const st = getComputedStyle(target);
    return {
      visible: el.matches(':focus-visible'),
      outline: `${st.outlineStyle} ${st.outlineWidth}`,
    };
  });

test(
  'a Settings switch and the Large Files heads are reached by Tab and show the focus',
  { skip },
  async () => {
    const s = await startSession({
      name: 'keys-controls',
      prepare: (home) => {
        sparse(path.join(home.home, 'Videos', 'film.mkv'), 150 * 1024 * 1024);
      },
    });
    try {
      const p = s.page;
      await s.open('settings');
      await p.focus('.nav-item[data-view="settings"]');
      let reached = false;
      for (let i = 0; i < 40 && !reached; i += 1) {
        await p.keyboard.press('Tab');
        reached = (await focused(p)) === 'set-confirm';
      }
      assert.ok(reached, 'the first Settings switch is reached by Tab');
      assert.deepEqual(await focusMark(p, '#set-confirm'), { visible: true, outline: 'solid 2px' });
      const before = await p.isChecked('#set-confirm');
      await p.keyboard.press('Space');
      assert.equal(await p.isChecked('#set-confirm'), !before);
      await p.keyboard.press('Space');

      await s.open('large');
      await s.setFolder(path.join(s.home.home, 'Videos'));
      await p.click('#view-large .scan-trigger');
      await p.waitForSelector('#view-large .results:not(.hidden)');
      // from the reassurance toggle, Tab reaches the category's head, Enter opens it and its files
      await p.focus('#view-large .cat-list .why-safe');
      await p.keyboard.press('Tab');
      assert.equal(await focused(p), 'cat-head');
      assert.deepEqual(await focusMark(p, '#view-large .cat-head'), {
        visible: true,
        outline: 'solid 2px',
      });
      assert.equal(await p.getAttribute('#view-large .cat-head', 'aria-expanded'), 'false');
      await p.keyboard.press('Enter');
      assert.equal(await p.$eval('#view-large .cat', (c) => c.classList.contains('open')), true);
      assert.equal(await p.getAttribute('#view-large .cat-head', 'aria-expanded'), 'true');
      await p.keyboard.press('Tab');
      assert.equal(await focused(p), 'chk-file');
      await p.keyboard.press('Space');
      assert.equal(await p.textContent('#view-large .clean-btn'), 'Clean 1 item(s) · 150.0 MB');
      // Space on the head closes it again
      await p.focus('#view-large .cat-head');
      await p.keyboard.press(' ');
      assert.equal(await p.$eval('#view-large .cat', (c) => c.classList.contains('open')), false);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
