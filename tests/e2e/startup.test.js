// Page start-up: the page's own errors reach the error log, the first-run welcome and the
// disk-access guide, and the startup watch is re-armed.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, skipReason, eventually } = require('./harness');

const skip = skipReason();

test('an uncaught error and an unhandled rejection reach the error log', { skip }, async () => {
  const s = await startSession({ name: 'startup-errors' });
  try {
    // an uncaught error in a click handler
    await s.page.evaluate(() => {
      const b = document.createElement('button');
      b.id = 'e2e-broken';
      b.textContent = 'broken';
      b.addEventListener('click', () => {
        throw new Error('e2e boom in a click');
      });
      document.getElementById('view-care').append(b);
    });
    await s.page.click('#e2e-broken');
    // a command whose rejection no code handles
    await s.page.evaluate(() => {
      tolvarisTest.invoke('no_such_command');
    });
    const log = await eventually(() => {
      const text = s.errorLog();
      return text.includes('[window.error]') && text.includes('[promise]') ? text : null;
    });
    assert.match(
      log,
      /^\[v1\.0\.0\] \[window\.error\] Uncaught Error: e2e boom in a click @ \S*:\d+$/m,
    );
    assert.match(log, /^\[v1\.0\.0\] \[promise\] Command no_such_command not found$/m);

    // a rejection with an error object is logged with its stack
    await s.page.evaluate(() => {
      Promise.reject(new Error('e2e rejected'));
    });
    await eventually(() => /\[promise\] Error: e2e rejected\n\s+at /.test(s.errorLog()));
    assert.equal(s.cspViolations.length, 0);
  } finally {
    await s.close();
  }
});

test('the first run shows the welcome once; Skip closes it for good', { skip }, async () => {
  const s = await startSession({ name: 'startup-onboard', onboarded: false });
  try {
    await s.page.waitForSelector('#onboard-overlay:not(.hidden)');
    assert.equal(await s.page.textContent('#onboard-overlay h3'), 'Welcome to Tolvaris');
    assert.equal(await s.page.isVisible('#fda-banner'), false);
    await s.screenshot('startup-onboarding-1430x1000');
    await s.page.click('#onboard-skip');
    assert.equal(await s.page.isVisible('#onboard-overlay'), false);
    assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.onboarded')), '1');
    await s.page.reload();
    await s.page.waitForFunction(() => typeof window.tolvarisTest === 'object');
    assert.equal(await s.page.isVisible('#onboard-overlay'), false);
    assert.equal(await s.page.isVisible('#fda-overlay'), false);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'on Windows the welcome asks for no permission and nothing celebrates one',
  { skip },
  async () => {
    const s = await startSession({ name: 'startup-fda', onboarded: false });
    try {
      await s.page.waitForSelector('#onboard-overlay:not(.hidden)');
      const welcome = await s.page.innerText('#onboard-overlay');
      assert.ok(!/Full Disk Access|macOS|\bMac\b/.test(welcome), welcome);
      assert.equal(await s.page.$('#onboard-fda'), null);
      assert.equal(
        await s.page.textContent('#onboard-overlay .onboard-panel > p.muted'),
        'Free up space and lock down your PC — the safe way.',
      );
      assert.equal(await s.page.textContent('#onboard-skip'), 'Get started');
      await s.page.click('#onboard-skip');
      assert.equal(await s.page.isVisible('#onboard-overlay'), false);
      assert.equal(await s.page.isVisible('#fda-overlay'), false);
      assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.onboarded')), '1');
      await s.screenshot('startup-welcome-1430x1000');

      // a re-check of the access Windows always grants celebrates nothing
      const asked = await s.settledCalls('access_status');
      await s.page.evaluate(() => document.getElementById('fda-recheck2').click());
      await eventually(async () => (await s.settledCalls('access_status')) > asked);
      assert.ok(!(await s.toasts()).some((t) => t.includes('Full Disk Access')));
      assert.equal(await s.page.isVisible('#fda-banner'), false);

      // the probes: Windows answers access as granted and never relevant
      const probes = await s.page.evaluate(async () => ({
        full: await tolvarisTest.hasFullDisk(),
        check: await tolvarisTest.checkDiskAccess(),
        protectedPaths: [
          '',
          null,
          'C:/Users/me/Downloads',
          '/home/me/documents/',
          'C:\\Users\\me\\Desktop',
          '/home/me/Work',
        ].map(tolvarisTest.pathIsProtected),
      }));
      assert.deepEqual(probes, {
        full: true,
        check: true,
        protectedPaths: [true, true, true, true, false, false],
      });
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('a start after the startup watch was switched on re-arms it', { skip }, async () => {
  const s = await startSession({ name: 'startup-watch' });
  try {
    assert.equal(
      await s.page.evaluate(() => tolvarisTest.invoke('realtime_monitor_status')),
      false,
    );
    await s.page.evaluate(() => localStorage.setItem('tolvaris.realtimeWatch', '1'));
    await s.page.reload();
    await eventually(() => s.page.evaluate(() => tolvarisTest.invoke('realtime_monitor_status')));
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('the quarantine watch announces each risky download once', { skip }, async () => {
  const s = await startSession({ name: 'startup-quarantine' });
  try {
    const item = (name, risky = true) => ({
      risky,
      path: `/home/me/Downloads/${name}`,
      kind: 'installer',
      name,
    });
    const seen = () => s.page.evaluate(() => JSON.parse(localStorage.getItem('tolvaris.quarSeen')));

    // two risky items present at start: the silent pass takes them in
    await s.answer('quarantine_scan', [item('a.exe'), item('b.msi'), item('notes.txt', false)]);
    await s.page.reload();
    await eventually(
      async () =>
        JSON.stringify(await seen()) ===
        JSON.stringify(['/home/me/Downloads/a.exe', '/home/me/Downloads/b.msi']),
    );
    // a third appears before the first alerting pass (3 s after the silent one): announced
    await s.answer('quarantine_scan', [item('a.exe'), item('b.msi'), item('c "setup".exe')]);
    const third = '⚠️ Quarantined installer downloaded: “c "setup".exe” — review before opening.';
    await s.waitForToast(third, 'error');

    // already seen: nothing new
    const shown = (await s.toasts()).length;
    await s.page.evaluate(() => tolvarisTest.pollQuarantine(true));
    assert.equal((await s.toasts()).length, shown);
    // two together: the first is named, the other counted
    await s.answer('quarantine_scan', [item('a.exe'), item('d.exe'), item('e.exe')]);
    await s.page.evaluate(() => tolvarisTest.pollQuarantine(true));
    assert.deepEqual(await s.lastToast(), {
      text: '⚠️ Quarantined installer downloaded: “d.exe” (+1 more) — review before opening.',
      cls: 'toast error',
    });
    assert.equal((await seen()).length, 3);
    // a failing scan keeps the seen-set
    await s.answer('quarantine_scan', { error: 'scan failed' });
    await s.page.evaluate(() => tolvarisTest.pollQuarantine(true));
    assert.equal((await seen()).length, 3);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'on Windows no static text names the Mac, macOS, Finder, launchd or Time Machine',
  { skip },
  async () => {
    const s = await startSession({ name: 'startup-wording' });
    try {
      const p = s.page;
      const cases = [
        [
          '#reclaim-banner',
          'title',
          'Regenerable junk and the Trash you can free without touching your files.',
        ],
        [
          '#view-startup .section-head p.muted',
          'text',
          'Control what launches when your PC starts. Turning items off is reversible.',
        ],
        [
          '#view-updates .section-head p.muted',
          'text',
          'Outdated apps found by your system package manager. No third-party update database — Tolvaris defers to winget.',
        ],
        [
          '.sysupd-note',
          'text',
          "System & driver updates come from Windows Update, the system's own trusted updater — so drivers are Microsoft-signed and nothing is force-installed.",
        ],
        [
          '#set-autotrash-note',
          'text',
          "Let the system automatically remove items that have sat in the Trash for over a month. Flips Windows' own built-in switch (Storage Sense) — no background task of ours.",
        ],
        ['#set-weekly', 'row', 'Available on macOS only.'],
        [
          '#onboard-local',
          'text',
          'Nothing you scan ever leaves your PC. No accounts, no uploads.',
        ],
      ];
      await s.open('settings');
      await eventually(async () => p.isDisabled('#set-autoclean'));
      for (const [sel, kind, expected] of cases) {
        const got = await p.$eval(
          sel,
          (el, kind) => {
            if (kind === 'title') return el.title;
            if (kind === 'row')
              return el.closest('.setting-row').querySelector('.muted').textContent;
            return el.textContent;
          },
          kind,
        );
        assert.equal(got, expected, sel);
      }
      assert.match(await p.textContent('#view-backups .hero-desc'), /to this PC, a full copy/);

      // what the dashboard, Settings, Startup and Updates show names no other platform, but for
      // the one reason a switch is not offered
      const other =
        /\bMac\b|macOS|Finder|launchd|Gatekeeper|Full Disk Access|Time Machine|Homebrew/;
      for (const view of ['care', 'settings', 'startup', 'updates']) {
        await s.open(view);
        const shown = await p.$eval('.view.active', (v) => v.innerText);
        const titles = await p.$$eval('.view.active [title]', (els) => els.map((e) => e.title));
        for (const t of [shown.replaceAll('Available on macOS only.', ''), ...titles]) {
          assert.doesNotMatch(t, other, view);
        }
      }
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
