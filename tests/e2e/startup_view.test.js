// The Startup view: startup programs and root scheduled tasks read through a stand-in
// PowerShell, and the switch that turns one on or off (the script it runs is read back from the
// call log).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');

const skip = skipReason();
const MARKUP = '<img src=x onerror="window.__pwned=1">"Bob\'s"';

function readings(fakes) {
  fakes.printsWhen(
    'powershell',
    'Win32_StartupCommand',
    [
      'OneDrive|"C:\\Program Files\\Microsoft OneDrive\\OneDrive.exe" /background|user-run|OneDrive|',
      'Spotify|"C:\\Users\\me\\AppData\\Roaming\\Spotify\\Spotify.exe" /minimized|user-run|Spotify|02-00-00-00-00-00-00-00-00-00-00-00',
      `${MARKUP}|C:\\Tools\\bob.exe|user-run|${MARKUP}|`,
    ].join('\n') + '\n',
  );
  fakes.printsWhen(
    'powershell',
    "Where-Object { $_.TaskPath -eq '\\' }",
    'MicrosoftEdgeUpdateTaskMachineCore|Ready\nAdobe Acrobat Update Task|Disabled\n',
  );
  // a refused task change
  fakes.printsWhen('powershell', 'Disable-ScheduledTask', '', 1);
}

const rows = (page) =>
  page.$$eval('#startup-list .upd-row', (els) =>
    els.map((r) => ({
      name: r.querySelector('.upd-main b').textContent,
      line: r.querySelector('.upd-main .muted').textContent,
      on: r.querySelector('.startup-toggle').checked,
    })),
  );

// The startup switch scripts run so far.
const switchRuns = (s) =>
  s.fakes
    .calls()
    .filter(
      (c) =>
        c[0] === 'powershell' &&
        /Set-ItemProperty|ScheduledTask -ErrorAction Stop/.test(c.join(' ')),
    )
    .map((c) => c.slice(1));

const toggle = (n) => `#startup-list .upd-row:nth-child(${n}) .switch`;
const box = (n) => `#startup-list .upd-row:nth-child(${n}) .startup-toggle`;

test('the Startup view lists what launches and switches entries', { skip }, async () => {
  const s = await startSession({
    name: 'startup-view',
    fakes: ['powershell'],
    prepare: (home, fakes) => readings(fakes),
  });
  try {
    await s.open('startup');
    await eventually(
      async () => (await s.page.textContent('#startup-count')) === '5 startup item(s) · 4 enabled',
    );
    assert.deepEqual(await rows(s.page), [
      { name: MARKUP, line: 'Startup app · C:\\Tools\\bob.exe', on: true },
      { name: 'Adobe Acrobat Update Task', line: 'Scheduled task · Scheduled task', on: false },
      {
        name: 'MicrosoftEdgeUpdateTaskMachineCore',
        line: 'Scheduled task · Scheduled task',
        on: true,
      },
      {
        name: 'OneDrive',
        line: 'Startup app · "C:\\Program Files\\Microsoft OneDrive\\OneDrive.exe" /background',
        on: true,
      },
      {
        name: 'Spotify',
        line: 'Startup app · "C:\\Users\\me\\AppData\\Roaming\\Spotify\\Spotify.exe" /minimized',
        on: true,
      },
    ]);
    assert.equal(await s.page.$$eval('#view-startup img', (els) => els.length), 0);
    assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
    await s.screenshot('startup');

    // refusing the turn-off leaves the switch on and calls nothing
    let asked = nextDialog(s.page, false);
    await s.page.click(toggle(4));
    assert.equal(
      await asked,
      'Turn off "OneDrive" at startup?\n\nReversible — you can turn it back on here.',
    );
    assert.equal(await s.page.isChecked(box(4)), true);
    assert.deepEqual(switchRuns(s), []);

    // turning off a startup program: its approval value
    asked = nextDialog(s.page, true);
    await s.page.click(toggle(4));
    await asked;
    await s.waitForToast('"OneDrive" won\'t launch at startup.', 'success');
    assert.equal(await s.page.isChecked(box(4)), false);
    let [run] = switchRuns(s);
    assert.equal(run[0], '-NoProfile');
    assert.match(run[2], /^\$b=\[byte\[\]\]\(03,00,/);
    assert.ok(
      run[2].includes("Set-ItemProperty -LiteralPath $k -Name 'OneDrive' -Value $b -Type Binary"),
    );
    // the count line follows the switch
    assert.equal(await s.page.textContent('#startup-count'), '5 startup item(s) · 3 enabled');

    // a name with quotes reaches the script quoted
    s.page.once('dialog', (d) => d.accept());
    await s.page.click(toggle(1));
    await s.waitForToast(`"${MARKUP}" won't launch at startup.`, 'success');
    run = switchRuns(s)[1];
    assert.ok(run[2].includes(`-Name '${MARKUP.replace("'", "''")}' -Value $b`));

    // turning on asks nothing
    await s.page.click(toggle(2));
    await s.waitForToast('"Adobe Acrobat Update Task" will launch at startup.', 'success');
    run = switchRuns(s).find((r) => r[2].includes('Enable-ScheduledTask'));
    assert.ok(run[2].includes("$_.TaskName -eq 'Adobe Acrobat Update Task'"));
    assert.equal(await s.page.isChecked(box(2)), true);
    assert.equal(await s.page.textContent('#startup-count'), '5 startup item(s) · 3 enabled');

    // a refused change shows PowerShell's text and puts the switch back (the stand-in writes
    // that text to standard error while this step runs)
    const errFile = path.join(s.dir, 'fakes', 'scenario', 'powershell.err');
    fs.writeFileSync(errFile, 'Access is denied.\n');
    asked = nextDialog(s.page, true);
    await s.page.click(toggle(3));
    await asked;
    await s.waitForToast('Access is denied.', 'error');
    fs.rmSync(errFile);
    assert.equal(await s.page.isChecked(box(3)), true);
    assert.equal(await s.page.isEnabled(box(3)), true);
    // a refused change changes no figure
    assert.equal(await s.page.textContent('#startup-count'), '5 startup item(s) · 3 enabled');

    // Rescan reads the list anew
    const reads = s.fakes
      .calls()
      .filter((c) => c.join(' ').includes('Win32_StartupCommand')).length;
    await s.page.click('#startup-rescan');
    await eventually(
      () =>
        s.fakes.calls().filter((c) => c.join(' ').includes('Win32_StartupCommand')).length ===
        reads + 1,
    );
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('the Startup view: other kinds, an empty list and a failing read', { skip }, async () => {
  const s = await startSession({ name: 'startup-view-edges' });
  try {
    await s.answer('startup_entries', [
      {
        name: 'Updater',
        detail: '/Library/LaunchAgents/com.example.updater.plist',
        kind: 'agent',
        id: 'a',
        enabled: true,
      },
      { name: 'Mailer', detail: '', kind: 'login', id: 'b', enabled: false },
      { name: 'Odd', detail: 'x', kind: 'daemon', id: 'c', enabled: true },
    ]);
    await s.open('startup');
    await eventually(
      async () => (await s.page.textContent('#startup-count')) === '3 startup item(s) · 2 enabled',
    );
    assert.deepEqual(
      (await rows(s.page)).map((r) => r.line),
      [
        'Launch agent · /Library/LaunchAgents/com.example.updater.plist',
        'Login item',
        'daemon · x',
      ],
    );

    await s.answer('startup_entries', []);
    await s.page.click('#startup-rescan');
    await eventually(
      async () => (await s.page.textContent('#startup-count')) === 'No startup items found.',
    );
    assert.equal(await s.page.textContent('#startup-list'), 'Nothing launches at startup.');

    await s.answer('startup_entries', { error: 'PowerShell could not be started.' });
    await s.open('cleanup');
    await s.open('startup');
    await eventually(
      async () =>
        (await s.page.textContent('#startup-count')) === 'PowerShell could not be started.',
    );
    assert.equal(await s.page.textContent('#startup-list'), '');

    // while reading
    await s.answer('startup_entries');
    await s.slow('startup_entries', 20, 50);
    await s.page.click('#startup-rescan');
    assert.equal(await s.page.textContent('#startup-count'), 'Reading startup items…');
    assert.equal(await s.page.textContent('#startup-list'), 'Scanning what launches at startup…');
    assert.equal(await s.page.isDisabled('#startup-rescan'), true);
    await eventually(
      async () => (await s.page.textContent('#startup-count')) === 'No startup items found.',
    );
    assert.equal(await s.page.isEnabled('#startup-rescan'), true);
    s.assertClean();
  } finally {
    await s.close();
  }
});

const focused = (page) =>
  page.evaluate(() => {
    const a = document.activeElement;
    const row = a && a.closest('.upd-row');
    return row ? `${row.querySelector('b').textContent}: ${a.className}` : a ? a.tagName : '';
  });

test('a switch by Space keeps the focus, and the startup figures follow it', { skip }, async () => {
  const factors = (n) => ({
    score: 80,
    grade: 'Good',
    factors: [
      {
        key: 'startup',
        label: 'Startup load',
        status: 'warn',
        detail: `${n} items launch at login`,
        go: 'startup',
      },
    ],
  });
  const s = await startSession({
    name: 'startup-figures',
    fakes: ['powershell'],
    prepare: (home, fakes) => readings(fakes),
  });
  try {
    const detail = () => s.page.textContent('#health-factors .hf-detail');
    await s.answer('health_score', factors(16));
    await s.page.reload();
    await eventually(async () => (await detail()) === '16 items launch at login');

    await s.open('startup');
    await eventually(
      async () => (await s.page.textContent('#startup-count')) === '5 startup item(s) · 4 enabled',
    );
    // the health score counts anew once the switch is made
    await s.answer('health_score', factors(17));
    await s.page.focus(box(2));
    await s.page.keyboard.press(' ');
    await s.waitForToast('"Adobe Acrobat Update Task" will launch at startup.', 'success');
    assert.equal(await s.page.isChecked(box(2)), true);
    await eventually(
      async () => (await focused(s.page)) === 'Adobe Acrobat Update Task: startup-toggle',
    );
    await s.open('care');
    await eventually(async () => (await detail()) === '17 items launch at login');

    // turning one off by Space, confirmed
    await s.answer('health_score', factors(15));
    await s.open('startup');
    await eventually(async () => (await s.page.$$(box(4))).length === 1);
    await s.page.focus(box(4));
    const asked = nextDialog(s.page, true);
    await s.page.keyboard.press(' ');
    await asked;
    await s.waitForToast('"OneDrive" won\'t launch at startup.', 'success');
    await eventually(async () => (await focused(s.page)) === 'OneDrive: startup-toggle');
    await s.open('care');
    await eventually(async () => (await detail()) === '15 items launch at login');
    s.assertClean();
  } finally {
    await s.close();
  }
});
