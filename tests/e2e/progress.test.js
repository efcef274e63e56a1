// The scan progress display against the real progress state: a slow stand-in scan of the bridge
// counts items while the page polls, and a cancel stops it early.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');

const skip = skipReason();

// Runs one scan the way a view does (begin, poll into a label, scan, cache, stop) and leaves
// its promise in window.__scan. The label is a scratch element of the test.
async function startScan(page, steps) {
  await page.evaluate((n) => {
    let el = document.getElementById('e2e-progress');
    if (!el) {
      el = document.createElement('div');
      el.id = 'e2e-progress';
      el.className = 'scan-inline';
      document.getElementById('view-care').append(el);
    }
    el.textContent = '';
    window.__scan = (async () => {
      await tolvarisTest.beginScan();
      tolvarisTest.startProgress((p) => {
        el.textContent = tolvarisTest.progressText('Measuring folders', p, 'space', 'files');
      });
      const answer = await tolvarisTest.invoke('e2e_slow_scan', { steps: n, step_ms: 20 });
      tolvarisTest.cacheProgress('space');
      tolvarisTest.stopProgress();
      return answer;
    })();
  }, steps);
}

const label = (page) => page.textContent('#e2e-progress');

test('progress shows while a slow scan runs and a cancel stops it early', { skip }, async () => {
  const s = await startSession({ name: 'progress' });
  try {
    // first run: nothing stored, no total known — a count without percentage
    await startScan(s.page, 100000);
    const first = await eventually(async () => {
      const m = /^Measuring folders · ([\d,]+) files/.exec(await label(s.page));
      return m && Number(m[1].replace(/,/g, '')) > 20 ? m[0] : null;
    });
    assert.doesNotMatch(first, /%/);
    await s.page.evaluate(() => tolvarisTest.cancelScan());
    const answer = await s.page.evaluate(() => window.__scan);
    assert.equal(answer.cancelled, true);
    assert.ok(answer.done > 0 && answer.done < 100000, `stopped early at ${answer.done}`);
    const stored = Number(await s.page.evaluate(() => localStorage.getItem('prog.space')));
    assert.ok(stored > 0 && stored <= answer.done, `stored ${stored}`);
    // the poll has stopped: the label keeps its last text
    const last = await label(s.page);
    await s.settledCalls('scan_progress');
    assert.equal(await label(s.page), last);

    // second run: the stored count gives a percentage (capped at 99 once it is passed)
    await startScan(s.page, 100000);
    await eventually(async () =>
      /^Measuring folders \d+% · [\d,]+ files/.test(await label(s.page)),
    );
    await eventually(async () => /^Measuring folders 99% · /.test(await label(s.page)));
    await s.page.evaluate(() => tolvarisTest.cancelScan());
    assert.equal((await s.page.evaluate(() => window.__scan)).cancelled, true);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('a cancel holds until the next scan begins', { skip }, async () => {
  const s = await startSession({ name: 'progress-cancel' });
  try {
    await s.page.evaluate(() => tolvarisTest.cancelScan());
    const stillCancelled = await s.page.evaluate(() =>
      tolvarisTest.invoke('e2e_slow_scan', { steps: 5, step_ms: 1 }),
    );
    assert.deepEqual(stillCancelled, { done: 0, cancelled: true });
    await s.page.evaluate(() => tolvarisTest.beginScan());
    const fresh = await s.page.evaluate(() =>
      tolvarisTest.invoke('e2e_slow_scan', { steps: 5, step_ms: 1 }),
    );
    assert.deepEqual(fresh, { done: 5, cancelled: false });
    const prog = await s.page.evaluate(() => tolvarisTest.invoke('scan_progress'));
    assert.equal(prog.done, 5);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('progress texts from samples', { skip }, async () => {
  const s = await startSession({ name: 'progress-texts' });
  try {
    const out = await s.page.evaluate(() => {
      localStorage.setItem('prog.cleanup', '20000');
      localStorage.setItem('prog.bad', 'lots');
      return {
        first: tolvarisTest.progressText(
          'Measuring folders',
          { done: 5120, total: 0, elapsed_ms: 3000 },
          'space',
          'files',
        ),
        quick: tolvarisTest.progressText(
          'Erasing',
          { done: 310, total: 0, elapsed_ms: 2400 },
          null,
          'items',
        ),
        eta: tolvarisTest.progressText(
          'Measuring caches & logs',
          { done: 10000, total: 0, elapsed_ms: 8000 },
          'cleanup',
          'files',
        ),
        over: tolvarisTest.progressText(
          'Measuring caches & logs',
          { done: 25000, total: 0, elapsed_ms: 9000 },
          'cleanup',
          'files',
        ),
        own: tolvarisTest.progressText(
          'Listing apps',
          { done: 12, total: 10, elapsed_ms: 100 },
          'apps',
          'apps',
        ),
        noun: tolvarisTest.progressText('Scanning', { done: 1, total: 0, elapsed_ms: 0 }),
        badStore: tolvarisTest.progressCompact({ done: 10, total: 0 }, 'bad'),
        compact: [{}, { done: 7 }, { done: 1499 }, { done: 1500 }, { done: 10000 }].map((p) =>
          tolvarisTest.progressCompact(p, 'none'),
        ),
        compactStored: tolvarisTest.progressCompact({ done: 25000 }, 'cleanup'),
      };
    });
    assert.equal(out.first, 'Measuring folders · 5,120 files · 3s');
    assert.equal(out.quick, 'Erasing · 310 items');
    assert.equal(out.eta, 'Measuring caches & logs 50% · 10,000 files · ~8s left');
    assert.equal(out.over, 'Measuring caches & logs 99% · 25,000 files');
    assert.equal(out.own, 'Listing apps 100% · 12 apps');
    assert.equal(out.noun, 'Scanning · 1 scanned');
    assert.equal(out.badStore, '10');
    assert.deepEqual(out.compact, ['…', '7', '1k', '2k', '10k']);
    assert.equal(out.compactStored, '99%');

    // the stage ticker counts badges that are no longer scanning
    const stage = await s.page.evaluate(async () => {
      const box = document.createElement('div');
      for (let i = 0; i < 6; i++) {
        const b = document.createElement('span');
        b.id = `perf-m${i}-badge`;
        b.className = i < 2 ? 'prot-badge good' : 'prot-badge scanning';
        box.append(b);
      }
      const title = document.createElement('h3');
      box.append(title);
      document.getElementById('view-care').append(box);
      tolvarisTest.startStageProgress('[id^="perf-"][id$="-badge"]', title, 'Checking');
      const firstTick = title.textContent;
      document.getElementById('perf-m2-badge').classList.remove('scanning');
      await new Promise((r) => setTimeout(r, 400));
      tolvarisTest.stopStageProgress();
      return [firstTick, title.textContent];
    });
    assert.deepEqual(stage, ['Checking 2/6 · 33%', 'Checking 3/6 · 50%']);
    s.assertClean();
  } finally {
    await s.close();
  }
});

// Every scan of the page that polls its progress, started as its view starts it, with the call
// failing once it is under way: `shown` is where the failure is seen (the hero back, or the
// button idle again).
const FAILING_SCANS = [
  {
    view: 'cleanup',
    command: 'scan_cleanup',
    // the dashboard measures the junk once at start-up
    atStartUp: true,
    start: (s) => s.page.click('#cleanup-scan'),
    shown: '#cleanup-hero:not(.hidden)',
  },
  {
    view: 'apps',
    command: 'list_apps',
    start: (s) => s.page.click('#apps-scan'),
    shown: '#apps-hero:not(.hidden)',
  },
  {
    view: 'apps',
    command: 'find_orphans',
    toast: false, // the leftovers panel says it instead
    start: async (s) => {
      await s.answer('list_apps', []);
      await s.page.click('#apps-scan');
      await s.page.waitForSelector('#apps-results:not(.hidden)');
      await s.page.click('#apps-filters .chip[data-filter="leftovers"]');
    },
    shown: '#apps-count:text-is("Leftovers could not be read")',
  },
  {
    view: 'space',
    command: 'folder_sizes',
    start: (s) => s.page.click('#space-scan'),
    shown: '#space-hero:not(.hidden)',
  },
  {
    view: 'dupes',
    command: 'find_duplicates',
    start: async (s) => {
      await s.setFolder(s.home.home);
      await s.page.click('#dupes-pick');
    },
    shown: '#dupes-hero:not(.hidden)',
  },
  {
    view: 'large',
    command: 'scan_folder',
    start: async (s) => {
      await s.setFolder(s.home.home);
      await s.page.click('#view-large .scan-trigger');
    },
    shown: '#view-large .scan-trigger:not(.scanning)',
  },
  {
    view: 'tools',
    command: 'empty_trash',
    start: async (s) => {
      const asked = nextDialog(s.page, true);
      await s.page.click('#tools-grid [data-tool="empty_trash"]');
      await asked;
    },
    shown: '#tools-grid [data-tool="empty_trash"]',
  },
];

for (const scan of FAILING_SCANS) {
  test(`a failed ${scan.command} stops its progress poll`, { skip }, async () => {
    const s = await startSession({ name: `progress-fails-${scan.command}` });
    try {
      await s.pauseClock();
      await s.open(scan.view);
      // the page's own call at start-up is answered before the command is failed and held, and
      // the wait below is for the view's call: an earlier one counted would let the clock run
      // before the view's poll has begun
      if (scan.atStartUp) await s.whenAnswered(scan.command);
      const asked = (await s.callCount(scan.command)).asked;
      const error = `${scan.command} failed: <b>disk</b> gone`;
      await s.answer(scan.command, { error });
      await s.hold(scan.command);
      await scan.start(s);
      await s.whenAsked(scan.command, asked + 1);
      // the poll runs while the call is under way
      const before = (await s.callCount('scan_progress')).asked;
      await s.page.clock.runFor(1000);
      await s.whenAsked('scan_progress', before + 1);

      await s.release(scan.command);
      if (scan.toast !== false) await s.waitForToast(error, 'error');
      await s.page.waitForSelector(scan.shown);
      const after = await s.settledCalls('scan_progress');
      await s.page.clock.runFor(5000);
      assert.equal(await s.settledCalls('scan_progress'), after, 'polled after the failure');
      s.assertClean();
    } finally {
      await s.close();
    }
  });
}
