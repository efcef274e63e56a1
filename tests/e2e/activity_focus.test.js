// The Activity Monitor and Focus views on a stand-in PowerShell that reports the CPU load, the
// memory totals and the process list, and a stand-in taskkill that logs which processes were
// asked to end.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');

const skip = skipReason();
const GiB = 1024 ** 3;
const MARKUP = '<img src=x onerror="window.__pwned=1">"q\'s"';

// What Get-Process prints: first the session PowerShell runs in and the Windows folder, then
// "id|name|working set|session|executable" per process. chrome has three processes (1 GiB
// together), Teams one of 512 MiB; explorer is left out of the Focus list. System, Defender's
// engine, a service host and the window manager are Windows' own (session 0, or the Windows
// folder); the OneDrive of another signed-in user runs in session 2: none of them may be ended.
const APP = (name) => `C:\\Users\\me\\AppData\\Local\\${name}\\${name}.exe`;
const PROCESSES = [
  '1|C:\\WINDOWS',
  `1204|chrome|400000000|1|${APP('chrome')}`,
  `1290|chrome|380000000|1|${APP('chrome')}`,
  `1302|chrome|293741824|1|${APP('chrome')}`,
  `7012|Code|${820 * 1024 * 1024}|1|${APP('Code')}`,
  `5120|Teams|${512 * 1024 * 1024}|1|${APP('Teams')}`,
  `3104|MsMpEng|${300 * 1024 * 1024}|0|`,
  '880|explorer|150000000|1|C:\\WINDOWS\\explorer.exe',
  `3308|OneDrive|98000000|1|${APP('OneDrive')}`,
  `6610|OneDrive|97000000|2|`,
  `4242|${MARKUP}|52428800|1|${APP('odd')}`,
  '1010|svchost|40000000|0|',
  '1012|svchost|30000000|1|C:\\WINDOWS\\system32\\svchost.exe',
  '1100|dwm|60000000|1|',
  '4|System|1200000|0|',
].join('\n');

// The memory reading (memory_status's, which the monitor shares): 16 GiB visible, `freeKib`
// available, as many free pages, no page file in use.
const memoryLine = (freeKib) => `16777216|${freeKib * 1024}|${freeKib}|0\n`;

// Rules of the stand-in PowerShell, in this order; the memory reading is rule 1.
function readings(fakes, freeKib = 5 * 1024 * 1024) {
  fakes.printsWhen('powershell', 'LoadPercentage', '37\n');
  fakes.printsWhen('powershell', 'Win32_PerfFormattedData_PerfOS_Memory', memoryLine(freeKib));
  fakes.printsWhen('powershell', 'Get-Process', `${PROCESSES}\n`);
}

// What the memory reading prints from now on.
function setFreeMemory(s, freeKib) {
  fs.writeFileSync(path.join(s.dir, 'fakes', 'scenario', 'powershell.m1'), memoryLine(freeKib));
}

const processListRuns = (s) =>
  s.fakes.calls().filter((c) => c[0] === 'powershell' && c.join(' ').includes('Get-Process'))
    .length;
const taskkills = (s) =>
  s.fakes
    .calls()
    .filter((c) => c[0] === 'taskkill')
    .map((c) => c.slice(1));

const monitorRows = (page) =>
  page.$$eval('#mon-list .mon-row', (els) =>
    els.map((r) => ({
      icon: r.firstElementChild.className,
      name: r.querySelector('.mon-proc b').textContent,
      line: r.querySelector('.mon-proc .muted').textContent,
      metrics: [...r.querySelectorAll('.mon-metric')].map((m) => m.textContent),
      quit: r.querySelector('.mon-kill') !== null,
    })),
  );

test(
  'the Activity Monitor shows the live figures and force-quits a program',
  { skip },
  async () => {
    const s = await startSession({
      name: 'monitor',
      fakes: ['powershell', 'taskkill'],
      prepare: (home, fakes) => readings(fakes),
    });
    try {
      await s.open('monitor');
      await eventually(
        async () => (await s.page.textContent('#mon-count')) === 'All processes · 11',
      );
      assert.equal(await s.page.textContent('#mon-cpu'), '37%');
      assert.equal(await s.page.getAttribute('#mon-cpu-fill', 'style'), 'width: 37%;');
      // 11 of 16 GiB in use
      assert.equal(await s.page.textContent('#mon-mem'), '69%');
      assert.equal(await s.page.getAttribute('#mon-mem-fill', 'style'), 'width: 69%;');
      assert.equal(await s.page.textContent('#mon-mem-sub'), '11.0 GB of 16.0 GB');
      // grouped by name, the most memory first
      const rows = await monitorRows(s.page);
      // grouped by name, the most memory first; Windows' own processes and another session's are
      // listed, but offer no Quit
      assert.deepEqual(
        rows.map((r) => [r.name, r.line, r.metrics.join(' '), r.quit]),
        [
          ['chrome', '3 processes', '1.0 GB', true],
          ['Code', 'PID 7012', '820.0 MB', true],
          ['Teams', 'PID 5120', '512.0 MB', true],
          ['MsMpEng', 'PID 3104', '300.0 MB', false],
          ['explorer', 'PID 880', '143.1 MB', false],
          ['OneDrive', 'PID 3308', '93.5 MB', true],
          ['OneDrive', 'PID 6610', '92.5 MB', false],
          ['svchost', '2 processes', '66.8 MB', false],
          ['dwm', 'PID 1100', '57.2 MB', false],
          [MARKUP, 'PID 4242', '50.0 MB', true],
          ['System', 'PID 4', '1.1 MB', false],
        ],
      );
      // Windows reports no per-program load and no pictures: no CPU metric, the generic tile
      assert.ok(
        rows.every((r) => r.icon === 'mon-appicon mon-appicon-generic' && r.metrics.length === 1),
      );
      assert.equal(await s.page.$$eval('#view-monitor img', (els) => els.length), 0);
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      await s.screenshot('monitor');

      // refused: nothing is ended
      let asked = nextDialog(s.page, false);
      await s.page.click('#mon-list .mon-row:nth-child(1) .mon-kill');
      assert.equal(await asked, 'Force quit "chrome"?\n\nUnsaved work in that app will be lost.');
      assert.deepEqual(taskkills(s), []);

      // accepted: every process of the program is ended by force
      asked = nextDialog(s.page, true);
      await s.page.click('#mon-list .mon-row:nth-child(1) .mon-kill');
      await asked;
      await s.waitForToast('Force quit "chrome".', 'success');
      assert.deepEqual(taskkills(s), [
        ['/PID', '1204', '/F'],
        ['/PID', '1290', '/F'],
        ['/PID', '1302', '/F'],
      ]);

      // none could be ended: the view's own text names the program
      s.fakes.prints('taskkill', '', 1, 'ERROR: Access is denied.');
      asked = nextDialog(s.page, true);
      await s.page.click('#mon-list .mon-row:nth-child(2) .mon-kill');
      await asked;
      await s.waitForToast(
        'Couldn\'t quit "Code" — it may be a protected system process.',
        'error',
      );

      // asked for Windows' own processes, another session's or a pid that is gone, the back end
      // ends nothing
      s.fakes.prints('taskkill', '', 0);
      const before = taskkills(s).length;
      const refused = await s.page.evaluate(() =>
        window.tolvarisHost.invoke('force_quit', { pids: [4, 3104, 1012, 1100, 6610, 9999] }).then(
          () => 'ended',
          (err) => String(err),
        ),
      );
      assert.equal(refused, "Couldn't quit — it may be a protected system process.");
      assert.equal(
        await s.page.evaluate(() => window.tolvarisHost.invoke('focus_quit', { pids: [4, 3104] })),
        0,
      );
      assert.equal(taskkills(s).length, before);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'odd readings: a load above 100, no memory total, pictures, and process ids that are not ids',
  { skip },
  async () => {
    const s = await startSession({
      name: 'monitor-odd',
      fakes: ['powershell', 'taskkill'],
      // what the back end reads again before it ends anything: both of game's processes are the
      // user's
      prepare: (home, fakes) =>
        fakes.printsWhen(
          'powershell',
          'Get-Process',
          '1|C:\\WINDOWS\n12|game|1|1|D:\\Games\\game.exe\n14|game|1|1|D:\\Games\\game.exe\n',
        ),
    });
    try {
      const PNG =
        'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
      await s.answer('system_monitor', {
        cpu: 143.6,
        mem_used: 0,
        mem_total: 0,
        procs: [
          {
            name: 'game',
            icon: PNG,
            cpu: 12.34,
            mem: 3 * GiB,
            pids: [12, '13; rm -rf /', 1.5, -1, 4294967296, 14],
            can_quit: true,
          },
          { name: 'idle', icon: 'https://example.com/icon.png', cpu: 0, mem: 1024, pids: [99] },
        ],
      });
      await s.open('monitor');
      await eventually(
        async () => (await s.page.textContent('#mon-count')) === 'All processes · 2',
      );
      assert.equal(await s.page.textContent('#mon-cpu'), '144%');
      assert.equal(await s.page.getAttribute('#mon-cpu-fill', 'style'), 'width: 100%;');
      assert.equal(await s.page.textContent('#mon-mem'), '0%');
      assert.equal(await s.page.getAttribute('#mon-mem-fill', 'style'), 'width: 0%;');
      const rows = await monitorRows(s.page);
      assert.deepEqual(rows[0], {
        icon: 'mon-appicon',
        name: 'game',
        line: '6 processes',
        metrics: ['12.3% CPU', '3.0 GB'],
        quit: true,
      });
      // only inline pictures are shown; anything else gets the generic tile
      assert.deepEqual(rows[1], {
        icon: 'mon-appicon mon-appicon-generic',
        name: 'idle',
        line: 'PID 99',
        metrics: ['1.0 KB'],
        quit: false,
      });
      assert.equal(await s.page.getAttribute('#mon-list img.mon-appicon', 'src'), PNG);

      // only the whole numbers in range reach the back end
      s.page.once('dialog', (d) => d.accept());
      await s.page.click('#mon-list .mon-row:nth-child(1) .mon-kill');
      await s.waitForToast('Force quit "game".', 'success');
      assert.deepEqual(taskkills(s), [
        ['/PID', '12', '/F'],
        ['/PID', '14', '/F'],
      ]);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('the Activity Monitor refreshes only while shown and not paused', { skip }, async () => {
  const s = await startSession({
    name: 'monitor-live',
    fakes: ['powershell'],
    prepare: (home, fakes) => readings(fakes),
  });
  // Readings the page asked for; counted once none is under way, then again after the page's
  // clock ran longer than the 2.5 s between refreshes, so a timer left running shows.
  const asked = async () =>
    (await s.calls()).commands
      .filter((c) => c.name === 'system_monitor')
      .reduce((n, c) => n + c.asked, 0);
  const quietFor3s = async () => {
    const settled = await s.settledCalls('system_monitor');
    await s.page.clock.runFor(3000);
    assert.equal(await s.settledCalls('system_monitor'), settled);
    return settled;
  };
  try {
    await s.open('monitor');
    assert.equal(await s.page.textContent('#mon-pause'), '⏸ Pause');
    // one refresh at once, then every 2.5 s; each runs the process list
    await eventually(async () => (await asked()) >= 1);
    await s.page.clock.runFor(2500);
    await eventually(async () => (await asked()) >= 2);
    await eventually(() => processListRuns(s) >= 2);

    await s.page.click('#mon-pause');
    assert.equal(await s.page.textContent('#mon-pause'), '▶ Resume live');
    const paused = await quietFor3s();

    // resuming refreshes at once
    await s.page.click('#mon-pause');
    assert.equal(await s.page.textContent('#mon-pause'), '⏸ Pause');
    await eventually(async () => (await asked()) === paused + 1);

    // another view stops the refreshes
    await s.open('focus');
    await quietFor3s();

    // the paused state lasts; reopening while paused still refreshes once
    await s.open('monitor');
    await s.page.click('#mon-pause');
    assert.equal(await s.page.textContent('#mon-pause'), '▶ Resume live');
    await s.open('cleanup');
    const before = await s.settledCalls('system_monitor');
    await s.open('monitor');
    assert.equal(await s.page.textContent('#mon-pause'), '▶ Resume live');
    await eventually(async () => (await asked()) === before + 1);
    assert.equal(await quietFor3s(), before + 1);
    s.assertClean();
  } finally {
    await s.close();
  }
});

const focusRows = (page) =>
  page.$$eval('#focus-list .clean-cat', (els) =>
    els.map((r) => ({
      idx: r.dataset.idx,
      icon: r.querySelector('.clean-ic').textContent,
      name: r.querySelector('.clean-main b').textContent,
      line: r.querySelector('.clean-main .muted').textContent,
      size: r.querySelector('.clean-size').textContent,
    })),
  );

test(
  'Focus lists the heavy apps, asks the ticked ones to close and reports what was freed',
  { skip },
  async () => {
    const s = await startSession({
      name: 'focus',
      fakes: ['powershell', 'taskkill'],
      prepare: (home, fakes) => readings(fakes),
    });
    try {
      await s.open('focus');
      assert.equal(await s.page.isVisible('#focus-hero'), true);
      await s.screenshot('focus-hero');
      await s.page.click('#focus-scan');
      await s.page.waitForSelector('#focus-results:not(.hidden)');
      assert.equal(await s.page.isVisible('#focus-hero'), false);
      assert.equal(await s.page.isVisible('#focus-loading'), false);
      assert.equal(await s.page.textContent('#focus-cpu'), '37%');
      assert.equal(await s.page.textContent('#focus-mem'), '11.0 GB of 16.0 GB');
      assert.equal(await s.page.getAttribute('#focus-mem-fill', 'style'), 'width: 69%;');
      const rows = await focusRows(s.page);
      assert.deepEqual(
        rows.map((r) => r.name),
        ['chrome', 'Code', 'Teams', 'OneDrive', MARKUP],
      );
      assert.deepEqual(rows[0], {
        idx: '0',
        icon: '⚙️',
        name: 'chrome',
        line: '3 process(es) · 0% CPU',
        size: '1.0 GB',
      });
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      assert.equal(await s.page.textContent('#focus-total'), '0');
      assert.equal(await s.page.isDisabled('#focus-quit'), true);

      await s.page.click('#focus-list .clean-cat:nth-child(1)');
      await s.page.click('#focus-list .clean-cat:nth-child(3)');
      assert.equal(await s.page.textContent('#focus-total'), '2 · 1.5 GB');
      assert.equal(await s.page.textContent('#focus-quit'), 'Close 2 · free ~1.5 GB');
      assert.equal(await s.page.isEnabled('#focus-quit'), true);
      await s.screenshot('focus');

      // refused: nothing is asked to close
      let asked = nextDialog(s.page, false);
      await s.page.click('#focus-quit');
      assert.equal(
        await asked,
        'Close 2 app(s) to free memory?\n\nchrome, Teams\n\n' +
          'Tolvaris asks them to quit gracefully — if an app has unsaved work it will prompt you to save. Nothing is force-killed.',
      );
      assert.deepEqual(taskkills(s), []);

      // accepted: a graceful close of each process, then a new reading with 1 GiB less in use
      setFreeMemory(s, 6 * 1024 * 1024);
      asked = nextDialog(s.page, true);
      await s.page.click('#focus-quit');
      await asked;
      assert.equal(await s.page.isDisabled('#focus-quit'), true);
      await s.waitForToast('Freed 1.0 GB.', 'success');
      assert.deepEqual(taskkills(s), [
        ['/PID', '1204'],
        ['/PID', '1290'],
        ['/PID', '1302'],
        ['/PID', '5120'],
      ]);
      assert.equal(await s.page.textContent('#focus-mem'), '10.0 GB of 16.0 GB');
      assert.equal(await s.page.textContent('#focus-total'), '0');
      assert.equal(await s.page.textContent('#focus-quit'), 'Close selected');

      // memory use not lower afterwards: only the count of close requests is told
      s.page.once('dialog', (d) => d.accept());
      await s.page.click('#focus-list .clean-cat:nth-child(2)');
      await s.page.click('#focus-quit');
      await s.waitForToast('Asked 1 app(s) to close.', 'success');
      await s.page.waitForSelector('#focus-results:not(.hidden)');
      await s.settledCalls('focus_state');
      const toasts = await s.toasts();
      assert.equal(toasts[toasts.length - 1], 'Asked 1 app(s) to close.');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'Focus: a failed reading goes back to the start, an empty one reads lean',
  { skip },
  async () => {
    const s = await startSession({ name: 'focus-edges' });
    try {
      await s.answer('focus_state', { error: 'PowerShell is unavailable.' });
      await s.open('focus');
      await s.page.click('#focus-scan');
      await s.waitForToast('Could not read running apps: PowerShell is unavailable.', 'error');
      assert.equal(await s.page.isVisible('#focus-hero'), true);
      assert.equal(await s.page.isVisible('#focus-loading'), false);
      assert.equal(await s.page.isVisible('#focus-results'), false);

      await s.answer('focus_state', { cpu: 4.4, mem_used: 0, mem_total: 0, apps: [] });
      await s.page.click('#focus-scan');
      await s.page.waitForSelector('#focus-results:not(.hidden)');
      assert.equal(
        await s.page.textContent('#focus-list'),
        'No heavy background apps — your PC is already lean. 🎉',
      );
      assert.equal(await s.page.textContent('#focus-cpu'), '4%');
      assert.equal(await s.page.getAttribute('#focus-mem-fill', 'style'), 'width: 0%;');
      assert.equal(await s.page.textContent('#focus-total'), '0');
      assert.equal(await s.page.isDisabled('#focus-quit'), true);

      // a failing close shows its text and still reads again
      await s.answer('focus_state', {
        cpu: 20,
        mem_used: 8 * GiB,
        mem_total: 16 * GiB,
        apps: [{ name: 'Slack', icon: '', cpu: 0, mem: 300 * 1024 * 1024, pids: [640, 641] }],
      });
      await s.page.click('#focus-rescan');
      await eventually(async () => (await focusRows(s.page)).length === 1);
      await s.answer('focus_quit', { error: 'Refused.' });
      s.page.once('dialog', (d) => d.accept());
      await s.page.click('#focus-list .clean-cat');
      await s.page.click('#focus-quit');
      await s.waitForToast('Could not close apps: Refused.', 'error');
      await eventually(async () => (await s.page.textContent('#focus-quit')) === 'Close selected');
      assert.equal(await s.page.isVisible('#focus-results'), true);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
