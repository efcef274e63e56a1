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

test('Grant opens the disk-access guide; its buttons answer as on Windows', { skip }, async () => {
  const s = await startSession({ name: 'startup-fda', onboarded: false });
  try {
    await s.page.waitForSelector('#onboard-overlay:not(.hidden)');
    await s.page.click('#onboard-fda');
    assert.equal(await s.page.isVisible('#onboard-overlay'), false);
    await s.page.waitForSelector('#fda-overlay:not(.hidden)');
    assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.onboarded')), '1');
    await s.screenshot('startup-fda-guide-1430x1000');

    // nothing opens on Windows, and the toast says so
    await s.page.click('#fda-open2');
    await s.waitForToast(
      'Nothing to turn on: Windows already lets Tolvaris read your folders.',
      'info',
    );
    // relaunch fails in the bridge; the failure is ignored and the guide stays
    await s.page.click('#fda-restart');
    await s.page.click('#fda-recheck2');
    await s.page.waitForSelector('#fda-overlay.hidden', { state: 'attached' });
    await s.waitForToast('Full Disk Access is on — no more folder pop-ups. 🎉', 'success');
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
});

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
