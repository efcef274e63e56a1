// Small things a user trips on: the health chips' details can be read whole, Storage's sizes
// stand in one column, and the dashboard behind the first-run welcome is drawn.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, skipReason, eventually, SMALL } = require('./harness');
const { windowsEnv } = require('./windows_fakes');

const skip = skipReason();
const GiB = 1024 ** 3;

test('a cut health detail has its whole text as a tooltip', { skip }, async () => {
  const long =
    'Normal · 256.0 MB swapped, and a great deal more that cannot fit on a chip of the strip';
  const s = await startSession({ name: 'small-health', viewport: SMALL, env: windowsEnv() });
  try {
    const p = s.page;
    await s.answer('health_score', {
      score: 70,
      grade: 'Fair',
      factors: [
        {
          label: 'Disk space',
          status: 'warn',
          detail: '93.0 GB free (19% of 477.0 GB)',
          go: 'space',
        },
        { label: 'Memory pressure', status: 'good', detail: long, go: 'monitor' },
      ],
    });
    await p.reload();
    await p.waitForSelector('#health-strip:not(.hidden)');
    const chips = await p.$$eval('#health-factors .hf-chip', (els) =>
      els.map((c) => {
        const d = c.querySelector('.hf-detail');
        return { tip: d.title, chip: c.title, cut: d.scrollWidth > d.clientWidth };
      }),
    );
    assert.deepEqual(
      chips.map((c) => [c.tip, c.chip]),
      [
        ['93.0 GB free (19% of 477.0 GB)', 'Disk space: 93.0 GB free (19% of 477.0 GB)'],
        [long, `Memory pressure: ${long}`],
      ],
    );
    assert.equal(chips[1].cut, true, 'the long detail is cut on the strip');
    assert.deepEqual(await s.layoutFaults(), []);
    s.assertClean();
  } finally {
    await s.close();
  }
});

for (const viewport of [SMALL, undefined]) {
  test(
    `Storage sizes line up in one column (${viewport ? 'small' : 'large'} window)`,
    { skip },
    async () => {
      const s = await startSession({ name: `small-storage-${viewport ? 's' : 'l'}`, viewport });
      try {
        const p = s.page;
        await s.answer('storage_breakdown', {
          total: 500 * GiB,
          free: 100 * GiB,
          used: 400 * GiB,
          categories: [
            {
              key: 'apps',
              label: 'Applications',
              size: 120 * GiB,
              action: 'apps',
              hint: 'Installed programs',
            },
            { key: 'videos', label: 'Videos', size: 80 * GiB, action: 'large', hint: 'Your films' },
            { key: 'downloads', label: 'Downloads', size: 3 * GiB, action: 'dupes', hint: '' },
            { key: 'system', label: 'System', size: 40 * GiB, action: '', hint: 'Windows itself' },
            { key: 'trash', label: 'Recycle Bin', size: 512 * 1024, action: 'trash', hint: '' },
          ],
        });
        await s.open('storage');
        await eventually(async () => (await p.$$('#storage-list .storage-row')).length === 5);
        const edges = await p.$$eval('#storage-list .storage-size', (els) =>
          els.map((e) => {
            const r = e.getBoundingClientRect();
            return Math.round(r.right);
          }),
        );
        assert.equal(new Set(edges).size, 1, `right edges ${edges}`);
        const buttons = await p.$$eval('#storage-list .storage-act', (els) =>
          els.map((e) => Math.round(e.getBoundingClientRect().right)),
        );
        assert.equal(new Set(buttons).size, 1, `button edges ${buttons}`);
        assert.deepEqual(await s.layoutFaults(), []);
        s.assertClean();
      } finally {
        await s.close();
      }
    },
  );
}

test('the dashboard behind the first-run welcome is drawn', { skip }, async () => {
  const s = await startSession({ name: 'small-welcome', onboarded: false, motion: true });
  try {
    const p = s.page;
    await p.waitForSelector('#onboard-overlay:not(.hidden)');
    // the view's entrance runs to its end under the overlay; the decoration keeps still
    await eventually(
      async () => (await p.$eval('#view-care', (v) => getComputedStyle(v).opacity)) === '1',
    );
    await eventually(
      async () =>
        (await p.$eval('#view-care .core-visual', (v) => getComputedStyle(v).opacity)) === '1',
    );
    const states = await p.$eval(
      '#view-care .core-visual',
      (v) => getComputedStyle(v).animationPlayState,
    );
    assert.equal(states, 'running, paused');
    assert.equal(
      await p.$eval(
        '#view-care .hero-svg, #view-care .ring-1',
        (e) => getComputedStyle(e).animationPlayState,
      ),
      'paused',
    );
    await s.screenshot('welcome-over-dashboard');
    s.assertClean();
  } finally {
    await s.close();
  }
});
