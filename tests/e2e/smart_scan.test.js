// The Smart Scan pane and Smart Care on a fixture home: six checks one after another on cards, the
// summary with its Review buttons, the dock's modes, stopping and leaving, a stage that takes too
// long, the one-click Smart Care run and the scan history.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');
const { windowsEnv, trashNames, writeTree } = require('./windows_fakes');

const skip = skipReason();

const STAGES = ['cleanup', 'protection', 'performance', 'applications', 'clutter', 'lookalikes'];
const APPS = [
  {
    name: 'Editor',
    path: 'C:\\Apps\\Editor',
    size: 3 * 1048576,
    bundle_id: '',
    icon: '',
    last_used: '',
    unused: false,
  },
  {
    name: 'Player',
    path: 'C:\\Apps\\Player',
    size: 1048576,
    bundle_id: '',
    icon: '',
    last_used: '',
    unused: false,
  },
];

// What every card shows: [state text, metric, paragraph, Review shown].
const cards = (page) =>
  page.$$eval('#smart-stage-grid .smart-stage-card', (els) =>
    els.map((c) => [
      c.dataset.smartStage,
      c.querySelector('.smart-card-state').textContent,
      c.querySelector('.smart-card-metric').textContent,
      c.querySelector('.smart-card-note').textContent,
      !c.querySelector('.smart-card-action').classList.contains('hidden'),
    ]),
  );
const text = (page, sel) => page.textContent(sel);
const dock = (page) =>
  page.$eval('#dash-dock', (d) => {
    const b = d.querySelector('#smart-scan');
    return [
      d.dataset.action,
      d.className,
      b.querySelector('.action-label').textContent,
      b.querySelector('.scan-arrow').textContent,
      b.getAttribute('aria-label'),
      b.disabled,
    ];
  });
const history = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('tolvaris.history')));
const isActive = (page, stage) =>
  page.$eval(`[data-smart-stage="${stage}"]`, (c) => c.classList.contains('is-active'));

// The page's clock runs past each check's least time as soon as its answer is in.
async function waitForSummary(s) {
  await s.runClockUntil(() => s.page.$('#smart-scan-experience.is-summary'), {
    step: 720,
    timeout: 90000,
  });
}
const pageNow = (page) => page.evaluate(() => Date.now());

// The six rows of a security checkup with every protection on.
const ALL_ON = ['defender', 'firewall', 'bitlocker', 'updates', 'uac', 'smartscreen'].map(
  (key) => ({
    key,
    label: key,
    status: 'On',
    ok: true,
    detail: '',
  }),
);

// Answers for all six checks, so each card's summary can be set exactly; the protection check
// reads the checkup (every protection on unless `checkup` is given) and the browser traces.
async function answerStages(s, answers, checkup = ALL_ON) {
  const commands = [
    'scan_cleanup',
    'privacy_traces',
    'startup_entries',
    'list_apps',
    'scan_personal_duplicates',
    'scan_personal_similar',
  ];
  await s.answer('security_checkup', checkup);
  for (let i = 0; i < commands.length; i += 1) await s.answer(commands[i], answers[i]);
}

const STARTUP = [
  {
    name: 'OneDrive',
    detail: 'C:\\OneDrive.exe /background',
    kind: 'startup',
    id: 'OneDrive',
    enabled: true,
  },
  { name: 'Updater', detail: 'Scheduled task', kind: 'task', id: '\\Updater', enabled: false },
  { name: 'Spotify', detail: 'C:\\Spotify.exe', kind: 'startup', id: 'Spotify', enabled: true },
];

function prepareFiles(home) {
  // what the protection check measures besides the checkup: the browser traces the Privacy view
  // lists
  writeTree(path.join(home.local, 'Google', 'Chrome', 'User Data', 'Default'), {
    Preferences: '{}',
    History: 'h'.repeat(2000),
  });
  // another platform's caches, which neither the cleanup check nor Smart Care touches
  writeTree(path.join(home.home, 'Library', 'Caches'), {
    'app/cache.bin': 'c'.repeat(3000),
    'Google/Chrome/data_0': 'g'.repeat(2000),
  });
  writeTree(path.join(home.home, 'Library', 'Logs'), { 'app.log': 'l'.repeat(1000) });
  // what the cleanup check measures and Smart Care frees for good
  writeTree(home.temp, { 'a.tmp': 'a'.repeat(6000), 'b/c.log': 'b'.repeat(4000) });
  // one duplicate pair among the personal files, and an empty photo folder
  writeTree(path.join(home.home, 'Documents'), {
    'report.pdf': 'd'.repeat(4096),
    'copy of report.pdf': 'd'.repeat(4096),
    'notes.txt': 'unique',
  });
  fs.mkdirSync(path.join(home.home, 'Pictures'), { recursive: true });
}

test(
  'a Smart Scan of real files shows its plan, and Smart Care frees the caches and moves the extra copy',
  { skip },
  async () => {
    const s = await startSession({ name: 'smart', prepare: prepareFiles, env: windowsEnv() });
    try {
      const p = s.page;
      await s.answer('list_apps', APPS);
      await s.answer('startup_entries', STARTUP);
      await s.answer('security_checkup', ALL_ON);
      await s.hold('privacy_traces'); // the second check, to look at it
      assert.deepEqual(await dock(p), [
        'scan',
        'action-dock dash-dock',
        'Scan',
        '→',
        'Start Smart Scan',
        false,
      ]);

      const started = await pageNow(p);
      await p.click('#smart-scan');
      await p.waitForSelector('#smart-scan-experience:not(.hidden)');
      assert.equal(await p.$eval('#main', (m) => m.classList.contains('smart-scan-open')), true);
      assert.equal(await p.$$eval('.view.active', (v) => v.length), 0);
      await s.whenAsked('privacy_traces');
      // read in one turn, so the stage cannot move on in between
      const during = await p.evaluate(() => [
        document.getElementById('smart-scan-kicker').textContent,
        document.getElementById('smart-scan-title').textContent,
        document.querySelector('[data-smart-stage="protection"]').style.order,
        document.getElementById('smart-scan-progress').getAttribute('aria-valuenow'),
        document.getElementById('dash-dock').className,
        document.querySelector('#smart-scan .scan-arrow').textContent,
        document.getElementById('smart-scan').getAttribute('aria-label'),
      ]);
      assert.deepEqual(during, [
        'SYSTEM CARE · 2 OF 6',
        'Checking security settings and browser traces…',
        '-1',
        '17',
        'action-dock dash-dock mode-scanning',
        '17%',
        'Stop Smart Scan',
      ]);
      await s.screenshot('smart-scan-running');

      await s.release('privacy_traces');
      await waitForSummary(s);
      assert.ok(
        (await pageNow(p)) - started >= 6 * 720,
        'each answered stage stays at least 720 ms',
      );
      assert.deepEqual(await cards(p), [
        ['cleanup', 'Complete', '9.8 KB', '2 files ready to review', true],
        ['protection', 'Complete', '2.0 KB', '1 browser traces to review', true],
        ['performance', 'Complete', '2 items', 'Startup items available to review', true],
        ['applications', 'Complete', '2 apps', '4.0 MB measured on this PC', true],
        ['clutter', 'Complete', '4.0 KB', '1 duplicate group across your files', true],
        ['lookalikes', 'Complete', 'No look-alikes', 'No look-alike photos found', true],
      ]);
      assert.equal(await text(p, '#smart-scan-kicker'), 'SMART SCAN COMPLETE');
      assert.equal(await text(p, '#smart-scan-title'), 'Your PC has a clear plan.');
      assert.equal(
        await text(p, '#smart-scan-subtitle'),
        '15.7 KB can be reviewed — nothing has been removed.',
      );
      assert.equal(await p.getAttribute('#smart-scan-progress', 'aria-valuenow'), '100');
      assert.deepEqual(await dock(p), [
        'run',
        'action-dock dash-dock mode-run',
        'Run',
        '→',
        'Run all recommended care tasks',
        false,
      ]);
      assert.deepEqual(
        await p.$$eval('#smart-stage-dots [data-smart-dot]', (els) => els.map((d) => d.className)),
        STAGES.map(() => 'smart-stage-dot is-complete'),
      );
      // the dashboard follows the checks
      assert.equal(await text(p, '#card-junk'), '9.8 KB');
      assert.equal(await text(p, '#card-protection-sub'), '1 browser traces to review');
      assert.equal(await text(p, '#card-perf'), '2 items');
      assert.equal(await text(p, '#status-ic'), '✨');
      assert.equal(await text(p, '#status-title'), 'Smart Scan complete');
      assert.equal(await text(p, '#status-sub'), 'Found 15.7 KB to review across your PC.');
      const [entry] = await history(p);
      assert.match(entry.at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.deepEqual(Object.entries(entry).slice(1), [
        ['stopped', false],
        ['opportunity', 16096],
        ['cleanup', '9.8 KB'],
        ['protection', '2.0 KB'],
        ['performance', '2 items'],
        ['applications', '2 apps'],
        ['clutter', '4.0 KB'],
      ]);
      await s.screenshot('smart-scan-summary');

      // Smart Care: asked first; the caches go for good, the second copy of the pair to the Trash
      const [kept, extra] = await p.evaluate(() =>
        tolvarisTest.smartScanResults.clutter.answer.groups[0].files.map((f) => f.path),
      );
      const question = nextDialog(p, true);
      await p.click('#smart-scan');
      assert.equal(
        await question,
        'Run all safe Smart Care recommendations now?\n\nRegenerable caches & logs are ' +
          'freed for good (your apps rebuild them automatically). Any duplicate copies go to the Trash, so they stay recoverable.',
      );
      // the run frees what the cleanup card measured
      await s.waitForToast('Smart Care complete — 9.8 KB freed.', 'success');
      assert.equal(await text(p, '#smart-scan-kicker'), 'SMART CARE COMPLETE');
      assert.equal(await text(p, '#smart-scan-title'), '9.8 KB freed.');
      assert.equal(
        await text(p, '#smart-scan-subtitle'),
        '2 cache/log item(s) cleared · 1 duplicate(s) moved to Trash.',
      );
      assert.equal(
        await text(p, '#smart-scan-footnote'),
        'Caches were freed for good. Duplicate copies are in the Trash — restore any anytime.',
      );
      assert.equal(
        await p.$eval('#smart-scan-experience', (e) => e.classList.contains('is-run-complete')),
        true,
      );
      assert.deepEqual(await dock(p), [
        'done',
        'action-dock dash-dock mode-done',
        'Done',
        '✓',
        'Smart Care complete',
        false,
      ]);
      // each card says what the run did; the browser traces are not touched, so they stay to review
      assert.deepEqual(
        (await cards(p)).map((c) => c.slice(1)),
        [
          ['Cleaned', '9.8 KB', 'Freed for good', false],
          ['Review', '2.0 KB', '1 browser traces to review', true],
          ['Review', '2 items', 'Startup items available to review', true],
          ['Review', '2 apps', '4.0 MB measured on this PC', true],
          ['Cleaned', '1 moved', 'Copies moved to the Trash', false],
          ['Review', 'No look-alikes', 'No look-alike photos found', true],
        ],
      );
      assert.equal(fs.existsSync(path.join(s.home.temp, 'a.tmp')), false);
      assert.equal(fs.existsSync(kept), true);
      assert.equal(fs.existsSync(extra), false);
      assert.deepEqual(trashNames(s.home), [path.basename(extra)]);
      assert.equal(await p.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), '10000');
      // the junk card is read again and finds the caches gone; the traces are still there
      await eventually(async () => (await text(p, '#card-junk')) === 'Clean');
      assert.equal(await text(p, '#card-junk-sub'), 'No junk found');
      assert.equal(await text(p, '#card-protection-sub'), '1 browser traces to review');
      await s.screenshot('smart-care-done');

      // a review-only card still opens its view after the run
      await p.click('[data-review-stage="lookalikes"]');
      await p.waitForSelector('#view-dupes.active');
      assert.equal(await p.isVisible('#smart-scan-experience'), false);
      assert.equal(await text(p, '#dupes-title'), 'Similar images found');
      assert.equal(
        await text(p, '#dupes-path'),
        `Look-alike photos in ${await p.evaluate(() => tolvarisTest.smartScanResults.lookalikes.answer.root)}`,
      );
      assert.equal(await p.isVisible('#dupes-hero'), false);
      assert.deepEqual((await dock(p)).slice(0, 3), [
        'scan',
        'action-dock dash-dock hidden',
        'Scan',
      ]);
      // the stage results stay for the review once the pane is gone
      await p.evaluate(() => tolvarisTest.reviewSmartStage('applications'));
      await p.waitForSelector('#view-apps.active');
      assert.equal(await p.isVisible('#apps-hero'), false);
      assert.equal(await p.isVisible('#apps-results'), true);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'stage summaries read each answer; failures are skipped; Smart Care reports its outcome',
  { skip },
  async () => {
    const s = await startSession({ name: 'smart-cases' });
    try {
      const p = s.page;
      await p.evaluate(() => localStorage.setItem('tolvaris.history', '{not json'));
      await answerStages(s, [
        // only the safe categories count: the unsafe one is not what Smart Care frees
        {
          total: 5000,
          categories: [
            { key: 'temp', label: 'T', description: '', size: 0, count: 0, safe: true, paths: [] },
            {
              key: 'dev-heavy',
              label: 'H',
              description: '',
              size: 5000,
              count: 2,
              safe: false,
              paths: ['/a', '/b'],
            },
          ],
        },
        { error: 'Home folder not found.' },
        // startup entries that are switched off launch nothing
        [{ name: 'Off', detail: '', kind: 'task', id: 'Off', enabled: false }],
        { apps: 'not a list' },
        {
          root: 'Personal folders',
          groups: [
            {
              size: 2048,
              wasted: 2048,
              files: [
                { path: '/h/Documents/a', name: 'a', size: 2048 },
                { path: '/h/Documents/b', name: 'b', size: 2048 },
                { path: '', name: '', size: 2048 },
                { path: '/h/Documents/c', name: 'c', size: 2048 },
              ],
            },
          ],
        },
        {
          root: 'Pictures',
          groups: [
            { size: 9e9, wasted: 9e9, files: [] },
            { size: 1, wasted: 1, files: [] },
          ],
        },
      ]);
      await p.click('#smart-scan');
      await waitForSummary(s);
      assert.deepEqual(await cards(p), [
        ['cleanup', 'Complete', '0 B', 'Your caches are already tidy', true],
        ['protection', 'Skipped', 'Skipped', 'This check could not finish safely.', false],
        ['performance', 'Complete', 'Optimized', 'Nothing extra launches at login', true],
        ['applications', 'Skipped', 'Skipped', 'This check could not finish safely.', false],
        ['clutter', 'Complete', '2.0 KB', '1 duplicate group across your files', true],
        ['lookalikes', 'Complete', '8.4 GB', '2 look-alike sets in your photos', true],
      ]);
      // the look-alikes never count toward what can be reviewed
      assert.equal(
        await text(p, '#smart-scan-subtitle'),
        '2.0 KB can be reviewed — nothing has been removed.',
      );
      assert.equal(
        await p.evaluate(() => tolvarisTest.smartScanResults.protection.error),
        'Home folder not found.',
      );
      // an unreadable stored history counts as empty and is replaced
      const stored = await history(p);
      assert.equal(stored.length, 1);
      assert.deepEqual(
        [stored[0].protection, stored[0].applications, stored[0].opportunity],
        ['Skipped', 'Skipped', 2048],
      );
      // with errors the bar keeps its last stage end, and Run is still offered
      assert.equal(await p.getAttribute('#smart-scan-progress', 'aria-valuenow'), '100');
      assert.equal((await dock(p))[0], 'run');
      // a skipped card has no Review; the copies sent are all but the first, empty paths left out
      await p.evaluate(() => tolvarisTest.reviewSmartStage('protection'));
      assert.equal(await p.isVisible('#smart-scan-experience'), true);
      assert.deepEqual(await p.evaluate(() => tolvarisTest.smartDuplicatePaths()), [
        '/h/Documents/b',
        '/h/Documents/c',
      ]);

      // a failing run: the message shows, nothing is marked cleaned, Run stays
      await s.answer('run_smart_care', { error: "Couldn't locate your home folder." });
      await p.evaluate(() => {
        tolvarisTest.prefs.confirm = false;
      });
      let dialogs = 0;
      p.on('dialog', (d) => {
        dialogs += 1;
        d.dismiss();
      });
      await p.click('#smart-scan');
      await s.waitForToast("Couldn't locate your home folder.", 'error');
      assert.equal(dialogs, 0, 'no question with the confirmation preference off');
      assert.equal(await text(p, '#smart-scan-kicker'), 'RUNNING SMART CARE');
      assert.equal(await text(p, '#smart-scan-title'), 'Smart Care needs another try.');
      assert.equal(
        await text(p, '#smart-scan-subtitle'),
        'No permanent deletion occurred. Review the message and try Run again.',
      );
      assert.equal(await text(p, '#smart-scan-footnote'), "Couldn't locate your home folder.");
      // the skipped checks keep saying so
      assert.deepEqual(
        (await cards(p)).map((c) => c[1]),
        ['Complete', 'Skipped', 'Review', 'Skipped', 'Complete', 'Review'],
      );
      assert.deepEqual(await dock(p), [
        'run',
        'action-dock dash-dock mode-run',
        'Run',
        '→',
        'Run all recommended care tasks',
        false,
      ]);

      // the outcome's wording; nothing freed adds nothing to the lifetime total
      const outcomes = [
        [
          { deleted: 12, moved: 0, failed: 1, freed: 5000 },
          '12 cache/log item(s) cleared · 1 skipped.',
          'Regenerable caches were freed — your apps rebuild them automatically.',
          '5000',
        ],
        [
          { deleted: 0, moved: 0, failed: 0, freed: 0 },
          'Your PC was already tidy.',
          'Nothing needed removing, so nothing was changed.',
          '5000',
        ],
      ];
      for (const [report, subtitle, footnote, total] of outcomes) {
        await s.answer('run_smart_care', report);
        await p.evaluate(() => tolvarisTest.runSmartCare());
        await eventually(
          async () => (await text(p, '#smart-scan-kicker')) === 'SMART CARE COMPLETE',
        );
        assert.equal(await text(p, '#smart-scan-subtitle'), subtitle);
        assert.equal(await text(p, '#smart-scan-footnote'), footnote);
        assert.equal(await p.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), total);
      }
      // after the run a skipped check still says it was skipped, not cleaned
      assert.deepEqual(
        (await cards(p)).map((c) => c.slice(1, 4)),
        [
          ['Cleaned', '4.9 KB', 'Freed for good'],
          ['Skipped', 'Skipped', 'This check could not finish safely.'],
          ['Review', 'Optimized', 'Nothing extra launches at login'],
          ['Skipped', 'Skipped', 'This check could not finish safely.'],
          // no run moved a copy: the group found stays to review
          ['Complete', '2.0 KB', '1 duplicate group across your files'],
          ['Review', '8.4 GB', '2 look-alike sets in your photos'],
        ],
      );
      assert.equal(
        await p.$eval('[data-smart-stage="protection"]', (c) =>
          c.classList.contains('is-run-complete'),
        ),
        false,
      );
      // Done leaves the pane for the dashboard
      await p.click('#smart-scan');
      await p.waitForSelector('#view-care.active');
      assert.equal(await p.isVisible('#smart-scan-experience'), false);

      // errors only, over a full history: the oldest entry goes
      const old = Array.from({ length: 20 }, (_, i) => ({
        at: `2026-01-${String(i + 1).padStart(2, '0')}T09:00:00.000Z`,
        stopped: false,
        opportunity: 0,
        cleanup: '0 B',
        protection: 'Protected',
        performance: 'Optimized',
        applications: '1 apps',
        clutter: 'No copies',
      }));
      await p.evaluate(
        (list) => localStorage.setItem('tolvaris.history', JSON.stringify(list)),
        old,
      );
      await answerStages(
        s,
        STAGES.map(() => ({ error: 'no' })),
      );
      await p.click('#smart-scan');
      await waitForSummary(s);
      assert.equal(
        await text(p, '#smart-scan-subtitle'),
        '0 checks completed. 6 could not finish.',
      );
      assert.equal(await p.getAttribute('#smart-scan-progress', 'aria-valuenow'), '100');
      assert.equal((await dock(p))[0], 'run');
      assert.equal(await text(p, '#status-sub'), '0 care checks completed.');
      const full = await history(p);
      assert.equal(full.length, 20);
      assert.equal(full[0].cleanup, 'Skipped');
      assert.equal(full[19].at, old[18].at);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'a stop ends after the check in flight; leaving abandons the run; Smart Care holds the pane',
  { skip },
  async () => {
    const s = await startSession({ name: 'smart-stop' });
    try {
      const p = s.page;
      await answerStages(s, [
        { root: 'r', total_size: 0, file_count: 0, dir_count: 0, by_type: [], categories: [] },
        { root: 'r', total_size: 0, file_count: 0, dir_count: 0, by_type: [], categories: [] },
        [],
        [],
        { root: 'Personal folders', groups: [] },
        { root: 'Pictures', groups: [] },
      ]);
      // a stop during the second and during the last check: both answered, so both count
      for (const [stage, command, kicker, value] of [
        ['protection', 'privacy_traces', 'SCAN PAUSED · 2 CHECKS READY', '33'],
        ['lookalikes', 'scan_personal_similar', 'SCAN PAUSED · 6 CHECKS READY', '100'],
      ]) {
        await s.slow(command, 200, 25);
        const before = (await s.callCount(command)).asked;
        await p.click('#smart-scan');
        await s.whenAsked(command, before + 1);
        await eventually(async () =>
          /^\d+ scanned$/.test(await text(p, `[data-smart-stage="${stage}"] .smart-card-metric`)),
        );
        // read in the same turn as the click: the cancelled check answers at once
        const stopping = await p.evaluate(() => {
          const b = document.getElementById('smart-scan');
          b.click();
          return [
            document.getElementById('dash-dock').className,
            b.querySelector('.action-label').textContent,
            b.querySelector('.scan-arrow').textContent,
            b.getAttribute('aria-label'),
            b.disabled,
            document.getElementById('smart-scan-footnote').textContent,
          ];
        });
        assert.deepEqual(stopping, [
          'action-dock dash-dock mode-stopping',
          'Stopping',
          '…',
          'Stopping Smart Scan',
          true,
          'Finishing the current local check, then the scan will stop safely.',
        ]);
        await waitForSummary(s);
        assert.equal(await text(p, '#smart-scan-kicker'), kicker);
        assert.equal(await text(p, '#smart-scan-title'), 'Here’s what we found before stopping.');
        assert.equal(
          await text(p, '#smart-scan-footnote'),
          'Use Scan to start again, or review any completed card.',
        );
        assert.equal(await p.getAttribute('#smart-scan-progress', 'aria-valuenow'), value);
        assert.equal(
          await p.$eval('#smart-scan-experience', (e) => e.classList.contains('is-stopped')),
          true,
        );
        assert.deepEqual((await dock(p)).slice(0, 3), ['scan', 'action-dock dash-dock', 'Scan']);
        assert.equal(await text(p, '#status-title'), 'Smart Scan paused');
        await s.slow(command, 0);
      }
      const [lastStop, firstStop] = await history(p);
      assert.equal(lastStop.stopped, true);
      assert.deepEqual(
        [firstStop.stopped, firstStop.protection, firstStop.performance, firstStop.clutter],
        [true, 'Protected', '—', '—'],
      );
      await p.evaluate(() => tolvarisTest.closeSmartScanExperience(true));
      await p.click('#history-btn');
      const rows = await p.$$eval('#history-list .hist-row', (els) =>
        els.map((r) => [
          r.querySelector('.hist-tag') && r.querySelector('.hist-tag').textContent,
          r.querySelector('.hist-op').textContent,
          r.querySelector('.hist-stages').textContent,
        ]),
      );
      assert.deepEqual(rows[1], [
        'paused',
        'All tidy',
        '🧽 0 B · 🛡️ Protected · 🚀 — · 📦 — · 🧩 —',
      ]);
      await s.screenshot('smart-history');
      await p.click('#history-clear');
      assert.equal(
        await text(p, '#history-list'),
        'No scans yet. Run a Smart Scan to build your history.',
      );
      assert.equal(await p.isVisible('#history-overlay'), true);
      await p.click('#history-close');

      // leaving during the third check, then a new scan at once: the old answer changes nothing
      await s.hold('startup_entries');
      const startupBefore = await s.callCount('startup_entries');
      await p.click('#smart-scan');
      await s.whenAsked('startup_entries', startupBefore.asked + 1);
      await p.click('#smart-scan-back');
      await p.waitForSelector('#view-care.active');
      assert.equal(await p.isVisible('#smart-scan-experience'), false);
      assert.deepEqual((await dock(p)).slice(0, 3), ['scan', 'action-dock dash-dock', 'Scan']);
      await s.hold('scan_cleanup');
      const cleanupBefore = await s.callCount('scan_cleanup');
      await p.click('#smart-scan');
      // the abandoned run's startup answer arrives while the new run's first check is held
      await s.whenAsked('scan_cleanup', cleanupBefore.asked + 1);
      await s.release('startup_entries');
      await s.whenAnswered('startup_entries', startupBefore.answered + 1);
      assert.equal(await isActive(p, 'cleanup'), true);
      assert.deepEqual(
        (await cards(p)).slice(1).map((c) => c.slice(1, 3)),
        STAGES.slice(1).map(() => ['Waiting', 'Ready']),
      );
      assert.equal(await history(p), null);
      await s.release('scan_cleanup');
      await waitForSummary(s);
      assert.equal((await history(p)).length, 1);

      // while Smart Care runs the pane stays, whatever is clicked
      await s.hold('run_smart_care');
      await s.answer('run_smart_care', { deleted: 0, moved: 0, failed: 0, freed: 0 });
      await p.evaluate(() => {
        tolvarisTest.prefs.confirm = false;
      });
      await p.click('#smart-scan');
      assert.deepEqual(await dock(p), [
        'running',
        'action-dock dash-dock mode-running',
        'Running',
        '…',
        'Running recommended care tasks',
        true,
      ]);
      // Smart Care does not act on the browser traces: that card is only reviewed
      assert.deepEqual(
        (await cards(p)).map((c) => c[1]),
        ['Running', 'Review only', 'Review only', 'Review only', 'Running', 'Review only'],
      );
      await p.click('#smart-scan-back');
      await s.waitForToast(
        'Smart Care is still moving reviewed items safely. Please wait.',
        'error',
      );
      await p.click('.nav-item[data-view="trash"]');
      assert.equal(await p.isVisible('#smart-scan-experience'), true);
      assert.equal(await p.$eval('#view-trash', (v) => v.classList.contains('active')), false);
      await s.release('run_smart_care');
      await eventually(async () => (await dock(p))[0] === 'done');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('a check that takes too long is skipped and the next starts at once', { skip }, async () => {
  const s = await startSession({ name: 'smart-timeout' });
  try {
    const p = s.page;
    await s.hold('privacy_traces');
    await s.hold('startup_entries');
    await p.click('#smart-scan');
    await s.whenAsked('privacy_traces');
    await p.clock.fastForward(180000);
    await eventually(() => isActive(p, 'performance'));
    const [, protection] = await cards(p);
    assert.deepEqual(protection.slice(1, 4), [
      'Skipped',
      'Skipped',
      'This check could not finish safely.',
    ]);
    assert.equal(
      await p.evaluate(() => tolvarisTest.smartScanResults.protection.error),
      'Protection took too long and was skipped.',
    );
    s.assertClean();
  } finally {
    await s.close();
  }
});

// The dashboard's Protection card: [value, line, classes].
const verdict = (page) =>
  page.evaluate(() => {
    const v = document.getElementById('card-protection');
    return [v.textContent, document.getElementById('card-protection-sub').textContent, v.className];
  });

test(
  'one protection verdict: from the checkup and the browser traces, following the latest scan',
  { skip },
  async () => {
    const s = await startSession({ name: 'smart-verdict' });
    try {
      const p = s.page;
      // no check has run yet: no verdict
      assert.deepEqual(await verdict(p), [
        '—',
        'Run a Smart Scan to check your protection',
        'sc-val',
      ]);
      const scan = (categories, fileCount) => ({
        root: '',
        total_size: categories.reduce((n, c) => n + c.size, 0),
        file_count: fileCount,
        dir_count: 0,
        by_type: [],
        categories,
      });
      const none = scan([], 0);
      const traces = scan(
        [
          { key: 'chrome-history', label: 'Chrome — History', size: 9 * 1048576, count: 9 },
          { key: 'edge-cookies', label: 'Edge — Cookies', size: 4 * 1048576, count: 4 },
        ],
        13,
      );
      const firewallOff = ALL_ON.map((r) =>
        r.key === 'firewall' ? { ...r, status: 'Partly off', ok: false } : r,
      );
      const cases = [
        [ALL_ON, none, 'Protected', 'No browser traces need attention', 'sc-val good'],
        [firewallOff, none, 'Needs attention', '1 item(s) need your attention', 'sc-val'],
        [
          firewallOff,
          traces,
          'Needs attention',
          '1 item(s) need your attention · 13.0 MB of browser traces',
          'sc-val',
        ],
        [ALL_ON, traces, '13.0 MB', '13 browser traces to review', 'sc-val'],
      ];
      for (const [checkup, found, metric, detail, cls] of cases) {
        await answerStages(
          s,
          [
            none,
            found,
            [],
            [],
            { root: 'Personal folders', groups: [] },
            { root: 'P', groups: [] },
          ],
          checkup,
        );
        await p.click('#smart-scan');
        await waitForSummary(s);
        const protection = (await cards(p))[1];
        assert.deepEqual(protection.slice(2, 4), [metric, detail], metric);
        assert.deepEqual(await verdict(p), [metric, detail, cls]);
        await p.evaluate(() => tolvarisTest.closeSmartScanExperience(true));
      }

      // a Protection scan after it: the dashboard follows what that scan found
      await s.answer('security_checkup', firewallOff);
      await s.answer('privacy_traces', none);
      await s.open('protection');
      await p.click('#prot-run');
      await eventually(async () => (await text(p, '#prot-run')) === 'Re-scan');
      assert.equal(await text(p, '#prot-score-title'), '1 item(s) need your attention');
      await s.open('care');
      assert.deepEqual(await verdict(p), [
        'Needs attention',
        '1 item(s) need your attention',
        'sc-val',
      ]);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
