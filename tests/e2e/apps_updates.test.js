// The Applications view (installed programs from the uninstall keys, their ages, uninstalling and
// the leftovers of removed apps) and the Updates view (winget upgrades and driver updates), run
// through stand-in PowerShell, winget and cmd programs.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');
const { trashNames, writeTree } = require('./windows_fakes');

const skip = skipReason();

const MARKUP = '<img src=x onerror="window.__pwned=1">';
const LIST_SCRIPT = 'ConvertTo-Json -Compress';

const ROOT = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall';
const MACHINE_KEY = `HKLM:\\${ROOT}\\ContosoPhoto`;
const USER_KEY = `HKCU:\\${ROOT}\\ContosoPhoto`;

// What the listing script prints: one compact object per program, in registry order, each with
// the key it was read from.
const APPS = [
  { name: 'No Key App', size: 2048, path: 'C:\\NoKey', id: '', date: '', key: '' },
  {
    name: 'Contoso Photo Studio',
    size: 1288490188,
    path: 'C:\\Program Files\\Contoso',
    id: 'ContosoPhoto',
    date: '20240101',
    key: USER_KEY,
  },
  {
    name: MARKUP,
    size: 52428800,
    path: '',
    id: 'OldTool',
    date: '',
    key: 'HKLM:\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OldTool',
  },
];

// Holds the listing script until the test creates the gate file, so the loading line can be read.
function gateListing(home, gate) {
  const fakes = path.join(path.dirname(home.home), 'fakes');
  const real = path.join(fakes, 'real');
  fs.mkdirSync(real);
  fs.renameSync(path.join(fakes, 'bin', 'powershell'), path.join(real, 'powershell'));
  fs.writeFileSync(
    path.join(fakes, 'bin', 'powershell'),
    [
      '#!/usr/bin/env bash',
      `case "$*" in *"${LIST_SCRIPT}"*)`,
      `  for _ in $(seq 1 300); do [ -f '${gate}' ] && break; sleep 0.1; done ;;`,
      'esac',
      `exec '${path.join(real, 'powershell')}' "$@"`,
      '',
    ].join('\n'),
    { mode: 0o755 },
  );
}

const appRows = (page) =>
  page.$$eval('#apps-list .app-row', (els) =>
    els.map((r) => ({
      name: r.querySelector('.app-name').firstChild.textContent,
      badge: (r.querySelector('.app-age') || {}).textContent || '',
      pick: r.classList.contains('app-row-pick') && !!r.querySelector('.app-pick'),
      detail: r.querySelector('.app-bid').textContent,
      size: r.querySelector('.app-size').textContent,
    })),
  );

async function chooseFilter(page, key) {
  await page.click(`#apps-filters .chip[data-filter="${key}"]`);
}

test(
  'Applications lists the programs of the uninstall keys and starts their uninstallers',
  { skip },
  async () => {
    let gate;
    const s = await startSession({
      name: 'apps',
      fakes: ['powershell', 'cmd'],
      prepare: (home, fakes) => {
        gate = path.join(path.dirname(home.home), 'release-listing');
        fakes.printsWhen(
          'powershell',
          LIST_SCRIPT,
          APPS.map((a) => JSON.stringify(a)).join('\n') + '\n',
        );
        // a key of the same name under the machine's hive, with a quiet uninstaller of its own
        fakes.printsWhen(
          'powershell',
          `$k = '${MACHINE_KEY}'`,
          '"C:\\Program Files\\Shield\\remove.exe" /quiet\n',
        );
        fakes.printsWhen(
          'powershell',
          `$k = '${USER_KEY}'`,
          '"C:\\Program Files\\Contoso\\uninst.exe" /S\n',
        );
        gateListing(home, gate);
      },
    });
    const dialogs = [];
    s.page.on('dialog', (d) => dialogs.push(d.message()));
    try {
      await s.open('apps');
      assert.equal(await s.page.isVisible('#apps-hero'), true);
      assert.equal(await s.page.isVisible('#apps-results'), false);
      await s.screenshot('apps-hero');

      // the back end sets no done count and no total while it lists
      await s.page.click('#apps-scan');
      await s.page.waitForSelector('#apps-loading:not(.hidden)');
      assert.equal(await s.page.isVisible('#apps-hero'), false);
      // no count and no total; on a loaded machine the first poll may already carry the
      // elapsed time (its 2.5 s threshold is progress.test.js's)
      await eventually(async () =>
        /^Listing apps · 0 apps( · \d+s)?$/.test(await s.page.textContent('#apps-progress')),
      );
      await eventually(async () =>
        /^Listing apps · 0 apps · \d+s$/.test(await s.page.textContent('#apps-progress')),
      );
      fs.writeFileSync(gate, '');
      await s.page.waitForSelector('#apps-results:not(.hidden)');
      assert.equal(await s.page.isVisible('#apps-loading'), false);

      // no ages on Windows: all by size, no badge, no pick, the names as text
      assert.equal(await s.page.textContent('#apps-count'), '3 apps · stalest first');
      assert.deepEqual(await appRows(s.page), [
        {
          name: 'Contoso Photo Studio',
          badge: '',
          pick: false,
          detail: 'ContosoPhoto · usage unknown',
          size: '1.2 GB',
        },
        {
          name: MARKUP,
          badge: '',
          pick: false,
          detail: 'OldTool · usage unknown',
          size: '50.0 MB',
        },
        {
          name: 'No Key App',
          badge: '',
          pick: false,
          detail: 'C:\\NoKey · usage unknown',
          size: '2.0 KB',
        },
      ]);
      assert.equal(await s.page.$$eval('#apps-list img', (els) => els.length), 0);
      assert.equal(
        await s.page.$$eval('#apps-list .app-ic', (els) => els.map((e) => e.textContent).join('')),
        '📦📦📦',
      );
      assert.equal(await s.page.$$eval('#apps-list .app-leftovers.hidden', (els) => els.length), 3);
      await s.screenshot('apps-windows');

      for (const [key, count, empty] of [
        ['d30', '0 apps not used in 30+ days', 'No apps unused for 30+ days — nice. 🎉'],
        ['unused', '0 apps not used in 6+ months', 'No apps unused for 6+ months — nice. 🎉'],
      ]) {
        await chooseFilter(s.page, key);
        assert.equal(await s.page.textContent('#apps-count'), count);
        assert.equal(await s.page.textContent('#apps-list'), empty);
        assert.deepEqual(
          await s.page.$$eval('#apps-filters .chip.active', (els) =>
            els.map((e) => e.dataset.filter),
          ),
          [key],
        );
      }
      await chooseFilter(s.page, 'all');
      const uninstallButton = async (n) => (await s.page.$$('#apps-list .app-uninstall'))[n - 1];
      const uninstall = async (n) => (await uninstallButton(n)).click();

      // a program without an uninstall key is refused before any question
      await uninstall(3);
      await s.waitForToast('This app has no registry uninstaller entry.', 'error');
      assert.deepEqual(dialogs, []);

      let asked = nextDialog(s.page, false);
      await uninstall(1);
      assert.equal(
        await asked,
        'Uninstall “Contoso Photo Studio”?\n\n' +
          "This launches Windows' uninstaller for the app — follow its prompts to finish. It may ask for administrator permission.",
      );
      assert.equal(await s.settledCalls('uninstall_windows_app'), 0);
      assert.equal(
        s.fakes.calls().some((c) => c.join(' ').includes('ContosoPhoto')),
        false,
      );

      asked = nextDialog(s.page, true);
      await uninstall(1);
      await asked;
      await s.waitForToast(
        'Uninstaller launched — follow its prompts to finish removing the app.',
        'success',
      );
      await eventually(() => s.fakes.calls().some((c) => c[0] === 'cmd'));
      // the row's own key is read, not the machine's key of the same name
      const lookups = s.fakes.calls().filter((c) => c.join(' ').includes('ContosoPhoto'));
      assert.equal(lookups.length, 1);
      assert.equal(lookups[0].join(' ').includes(`$k = '${USER_KEY}'`), true);
      assert.equal(lookups[0].join(' ').includes('HKLM:'), false);
      assert.deepEqual(
        s.fakes.calls().filter((c) => c[0] === 'cmd'),
        [['cmd', '/c', '"C:\\Program Files\\Contoso\\uninst.exe" /S']],
      );
      assert.equal((await appRows(s.page)).length, 3, 'the row stays until the next Refresh');

      asked = nextDialog(s.page, true);
      await uninstall(2);
      assert.match(await asked, /^Uninstall “<img src=x onerror="window.__pwned=1">”\?/);
      await s.waitForToast("Couldn't find this app's uninstaller in the registry.", 'error');
      assert.equal(await (await uninstallButton(2)).isEnabled(), true);
      assert.equal(s.fakes.calls().filter((c) => c[0] === 'cmd').length, 1);

      // a failed listing goes back to the hero
      await s.answer('list_apps', { error: 'PowerShell is blocked by policy.' });
      await s.page.click('#apps-rescan');
      await s.waitForToast('PowerShell is blocked by policy.', 'error');
      assert.equal(await s.page.isVisible('#apps-hero'), true);
      assert.equal(await s.page.isVisible('#apps-results'), false);
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

// The local date `days` ago as the back end of another platform writes it.
function daysAgo(days) {
  const d = new Date(Date.now() - days * 86400000);
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

const MIB = 1024 * 1024;
// name, last use, size, badge, top pick
const AGED = [
  ['Ancient', daysAgo(1100), 10 * MIB, 'Not used for 3 years', false],
  ['Two Years', daysAgo(720), 1 * MIB, 'Not used for 1 year', false],
  ['Almost Two', daysAgo(719), 2 * MIB, 'Not used for 23 months', false],
  ['Nearly Big', daysAgo(120), 500 * MIB - 1, 'Not used for 4 months', false],
  ['Big And Old', daysAgo(90), 500 * MIB, 'Not used for 3 months', true],
  ['Big Not Yet', daysAgo(89), 900 * MIB, 'Not used for 2 months', false],
  ['Six Weeks', daysAgo(45), 3 * MIB, 'Not used for 1 month', false],
  ['Month', daysAgo(30), 4 * MIB, 'Not used for 30 days', false],
  ['Fortnight', daysAgo(14), 5 * MIB, '', false],
  ['Today', daysAgo(0), 6 * MIB, '', false],
  ['Unknown', '', 8 * MIB, '', false],
  ['Never', 'never', 7 * MIB, '', false],
  ['Two Parts', '2024-05', 9 * MIB, '', false],
  ['Not A Number', '2024-xx-01', 1, '', false],
  ['Future', daysAgo(-40), 2, '', false],
];

test('ages give badges, top picks, order and the age filters', { skip }, async () => {
  const s = await startSession({ name: 'apps-ages' });
  try {
    await s.answer(
      'list_apps',
      AGED.map(([name, last, size]) => ({
        name,
        path: `C:\\Apps\\${name}`,
        size,
        bundle_id: name.replace(/ /g, ''),
        icon: '',
        last_used: last,
        unused: false,
      })),
    );
    await s.open('apps');
    await s.page.click('#apps-scan');
    await s.page.waitForSelector('#apps-results:not(.hidden)');

    // stalest first; today, the future and unknown ages rank alike and go by size
    const rows = await appRows(s.page);
    assert.deepEqual(
      rows.map((r) => r.name),
      [
        'Ancient',
        'Two Years',
        'Almost Two',
        'Nearly Big',
        'Big And Old',
        'Big Not Yet',
        'Six Weeks',
        'Month',
        'Fortnight',
        'Two Parts',
        'Unknown',
        'Never',
        'Today',
        'Future',
        'Not A Number',
      ],
    );
    const byName = Object.fromEntries(rows.map((r) => [r.name, r]));
    for (const [name, last, , badge, pick] of AGED) {
      assert.equal(byName[name].badge, badge, name);
      assert.equal(byName[name].pick, pick, name);
      const usage = last === '' ? 'usage unknown' : `last used ${last}`;
      assert.equal(byName[name].detail, `${name.replace(/ /g, '')} · ${usage}`, name);
    }
    assert.equal(await s.page.textContent('#apps-count'), '15 apps · stalest first');
    await s.screenshot('apps-ages');

    await chooseFilter(s.page, 'd90');
    assert.equal(
      await s.page.textContent('#apps-count'),
      '5 apps not used in 90+ days · 1013.0 MB reclaimable',
    );
    assert.deepEqual(
      (await appRows(s.page)).map((r) => r.name),
      ['Ancient', 'Two Years', 'Almost Two', 'Nearly Big', 'Big And Old'],
    );
    await chooseFilter(s.page, 'd60');
    assert.equal((await appRows(s.page)).length, 6);

    // Refresh keeps the filter; sizes of 0 drop the reclaimable part
    await s.answer('list_apps', [
      {
        name: 'Empty One',
        path: '',
        size: 0,
        bundle_id: 'E1',
        icon: '',
        last_used: daysAgo(200),
        unused: false,
      },
      {
        name: 'Empty Two',
        path: '',
        size: 0,
        bundle_id: 'E2',
        icon: '',
        last_used: daysAgo(400),
        unused: false,
      },
    ]);
    await chooseFilter(s.page, 'unused');
    await s.page.click('#apps-rescan');
    await eventually(
      async () => (await s.page.textContent('#apps-count')) === '2 apps not used in 6+ months',
    );
    assert.deepEqual(
      (await appRows(s.page)).map((r) => r.name),
      ['Empty Two', 'Empty One'],
    );
    s.assertClean();
  } finally {
    await s.close();
  }
});

// Support files of programs that are gone, in the layout the leftovers search reads.
function leftovers(home) {
  writeTree(path.join(home.home, 'Library'), {
    'Application Support/com.gone.editor/state.db': 'a'.repeat(6000),
    'Application Support/com.gone.editor/logs/old.log': 'l'.repeat(2000),
    'Caches/com.gone.editor/cache.bin': 'c'.repeat(4000),
    'Preferences/com.gone.editor.plist': 'p'.repeat(500),
    [`Preferences/com.${MARKUP}.plist`]: 'm'.repeat(300),
    'Preferences/notes.txt': 'not a candidate',
  });
}

const orphanRows = (page) =>
  page.$$eval('#apps-orphans .file-row', (els) =>
    els.map((r) => ({
      name: r.querySelector('.fname').textContent,
      tip: r.querySelector('.fname').title,
      size: r.querySelector('.fsize').textContent,
    })),
  );

async function tick(page, names) {
  for (const row of await page.$$('#apps-orphans .file-row')) {
    const name = await row.$eval('.fname', (e) => e.textContent);
    if (names.includes(name)) await row.$eval('.chk-orphan', (c) => c.click());
  }
}

test(
  'Leftovers finds files of removed apps, frees them or moves them to the Trash',
  { skip },
  async () => {
    const s = await startSession({ name: 'apps-leftovers', prepare: leftovers });
    const lib = path.join(s.home.home, 'Library');
    try {
      await s.open('apps');
      await s.page.click('#apps-scan');
      await s.page.waitForSelector('#apps-results:not(.hidden)');
      assert.equal(await s.page.textContent('#apps-list'), 'No apps found.');

      await chooseFilter(s.page, 'leftovers');
      assert.equal(await s.page.isVisible('#apps-list'), false);
      await eventually(async () => (await orphanRows(s.page)).length === 4);
      assert.equal(
        await s.page.textContent('#apps-orphans .orphans-lead'),
        '4 leftover item(s) from apps you no longer have · 12.5 KB. Review before removing.',
      );
      assert.deepEqual(await orphanRows(s.page), [
        {
          name: 'com.gone.editor',
          tip: path.join(lib, 'Application Support', 'com.gone.editor'),
          size: '7.8 KB',
        },
        {
          name: 'com.gone.editor',
          tip: path.join(lib, 'Caches', 'com.gone.editor'),
          size: '3.9 KB',
        },
        {
          name: 'com.gone.editor.plist',
          tip: path.join(lib, 'Preferences', 'com.gone.editor.plist'),
          size: '500 B',
        },
        {
          name: `com.${MARKUP}.plist`,
          tip: path.join(lib, 'Preferences', `com.${MARKUP}.plist`),
          size: '300 B',
        },
      ]);
      assert.equal(await s.page.$$eval('#apps-orphans img', (els) => els.length), 0);
      await s.page.click('#apps-orphans .why-safe');
      assert.match(
        await s.page.textContent('#apps-orphans .why-text.open'),
        /^These are support files/,
      );
      assert.equal(await s.page.isChecked('#apps-orphans .file-row .chk-orphan'), false);
      const buttons = async () => [
        await s.page.isEnabled('#orphan-trash'),
        await s.page.isEnabled('#orphan-clean'),
        await s.page.textContent('#orphan-clean'),
      ];
      assert.deepEqual(await buttons(), [false, false, 'Free up space']);
      await s.page.check('#orphan-all');
      assert.deepEqual(await buttons(), [true, true, 'Free up 12.5 KB']);
      await s.page.uncheck('#orphan-all');
      assert.deepEqual(await buttons(), [false, false, 'Free up space']);
      await s.screenshot('apps-leftovers');

      // a failing removal keeps the ticks and gives the buttons back
      await tick(s.page, ['com.gone.editor.plist', `com.${MARKUP}.plist`]);
      assert.deepEqual(await buttons(), [true, true, 'Free up 800 B']);
      await s.answer('delete_paths', { error: 'Access is denied.' });
      let asked = nextDialog(s.page, true);
      await s.page.click('#orphan-clean');
      assert.equal(
        await asked,
        'Permanently remove 2 leftover item(s) from apps you no longer have?\n\n' +
          "This frees the space now (doesn't go to the Trash).",
      );
      await s.waitForToast('Access is denied.', 'error');
      assert.deepEqual(await buttons(), [true, true, 'Free up 800 B']);
      await s.answer('delete_paths');

      const deletes = await s.settledCalls('delete_paths');
      asked = nextDialog(s.page, false);
      await s.page.click('#orphan-clean');
      await asked;
      assert.equal(await s.settledCalls('delete_paths'), deletes);
      assert.equal(fs.existsSync(path.join(lib, 'Preferences', 'com.gone.editor.plist')), true);

      asked = nextDialog(s.page, true);
      await s.page.click('#orphan-clean');
      await asked;
      await s.waitForToast('Freed 800 B — removed 2 leftover(s).', 'success');
      assert.deepEqual(fs.readdirSync(path.join(lib, 'Preferences')), ['notes.txt']);
      assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), '800');
      // searched again
      await eventually(async () => (await orphanRows(s.page)).length === 2);

      await tick(s.page, ['com.gone.editor']);
      asked = nextDialog(s.page, true);
      await s.page.click('#orphan-trash');
      assert.equal(
        await asked,
        'Move 2 leftover item(s) to the Trash? (Empty the Trash to reclaim the space.)',
      );
      await s.waitForToast('2 item(s) moved to Trash.', 'success');
      assert.equal(trashNames(s.home).length, 2);
      assert.deepEqual(fs.readdirSync(path.join(lib, 'Caches')), []);
      await eventually(
        async () =>
          (await s.page.textContent('#apps-orphans')) === 'This check is not made on Windows.',
      );
      assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), '800');

      // Refresh with Leftovers active searches again
      writeTree(path.join(lib, 'Caches'), { 'org.left.behind/x.bin': 'x'.repeat(1024) });
      await s.page.click('#apps-rescan');
      await eventually(
        async () =>
          (await s.page.textContent('#apps-orphans .orphans-lead')) ===
          '1 leftover item(s) from apps you no longer have · 1.0 KB. Review before removing.',
      );

      // a failing search shows its text in the panel
      await s.answer('find_orphans', { error: 'Search failed: <b>disk</b>' });
      await chooseFilter(s.page, 'all');
      assert.equal(await s.page.isVisible('#apps-orphans'), false);
      await chooseFilter(s.page, 'leftovers');
      await eventually(
        async () => (await s.page.textContent('#apps-orphans')) === 'Search failed: <b>disk</b>',
      );
      assert.equal(await s.page.$$eval('#apps-orphans b', (els) => els.length), 0);
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

const pad = (cells, widths) =>
  cells.map((c, i) => (i < widths.length ? c.padEnd(widths[i]) : c)).join('');
const WIDTHS = [20, 22, 10, 10];
const WINGET_TABLE = [
  pad(['Name', 'Id', 'Version', 'Available', 'Source'], WIDTHS),
  '-'.repeat(70),
  pad(['Contoso Editor', 'Contoso.Editor', '1.2.0', '1.3.0', 'winget'], WIDTHS),
  pad(['<b>Fab</b> Tool', 'Fabrikam.Tool', '4.0', '4.1', 'winget'], WIDTHS),
  pad(['Northwind Sync', 'Northwind.Sync', '7.1.2', '8.0.0', 'winget'], WIDTHS),
  '3 upgrades available.',
  '',
].join('\n');
const DRIVERS = 'Intel - Display - 31.0.101.4502\nRealtek - Audio - 6.0.9235.1\n';

const updateRows = (page) =>
  page.$$eval('#updates-list .upd-row', (els) =>
    els.map((r) => ({
      name: r.querySelector('.upd-main > b').textContent,
      line: r.querySelector('.upd-main .muted').textContent,
      available: r.querySelector('.upd-main .muted b').textContent,
    })),
  );
const upgrades = (s) =>
  s.fakes
    .calls()
    .filter((c) => c[0] === 'winget' && c.includes('--id'))
    .map((c) => c[3]);
const driverChecks = (s) =>
  s.fakes.calls().filter((c) => c.join(' ').includes('Microsoft.Update.Session')).length;

test('Updates lists winget upgrades and drivers, installs one or all', { skip }, async () => {
  const s = await startSession({
    name: 'updates',
    fakes: ['powershell', 'winget', 'cmd'],
    prepare: (home, fakes) => {
      fakes.prints('winget', WINGET_TABLE, 0, 'Installer failed with exit code: 1603');
      fakes.printsWhen('winget', '--id Fabrikam.Tool', '', 1);
      fakes.printsWhen('powershell', 'Microsoft.Update.Session', DRIVERS);
    },
  });
  try {
    // a failed check shows its text and leaves the system block alone
    await s.answer('software_updates', { error: 'winget is not installed.' });
    await s.open('updates');
    await eventually(
      async () => (await s.page.textContent('#updates-count')) === 'winget is not installed.',
    );
    assert.equal(await s.page.textContent('#updates-list'), '');
    assert.equal(await s.page.isEnabled('#updates-all'), false);
    assert.equal(await s.page.textContent('#sysupd-count'), '—');
    assert.equal(await s.page.textContent('#sysupd-open'), 'Open Software Update');
    assert.equal(driverChecks(s), 0);
    await s.answer('software_updates');

    await s.page.click('#updates-rescan');
    await eventually(
      async () => (await s.page.textContent('#updates-count')) === '3 updates available',
    );
    assert.deepEqual(
      s.fakes.calls().find((c) => c[0] === 'winget'),
      ['winget', 'upgrade', '--include-unknown', '--accept-source-agreements'],
    );
    assert.deepEqual(await updateRows(s.page), [
      { name: 'Contoso Editor', line: '1.2.0 → 1.3.0 · winget', available: '1.3.0' },
      { name: '<b>Fab</b> Tool', line: '4.0 → 4.1 · winget', available: '4.1' },
      { name: 'Northwind Sync', line: '7.1.2 → 8.0.0 · winget', available: '8.0.0' },
    ]);
    assert.equal(await s.page.isEnabled('#updates-all'), true);
    await eventually(
      async () => (await s.page.textContent('#sysupd-count')) === '2 system · 2 driver updates',
    );
    assert.equal(await s.page.textContent('#sysupd-open'), 'Open Windows Update');
    assert.deepEqual(
      await s.page.$$eval('#sysupd-list .upd-row', (els) =>
        els.map((r) => [
          r.querySelector('b').textContent,
          r.querySelector('.muted').textContent,
          r.querySelector('.risk-pill.low').textContent,
        ]),
      ),
      [
        ['Intel - Display - 31.0.101.4502', 'via Windows Update', 'driver'],
        ['Realtek - Audio - 6.0.9235.1', 'via Windows Update', 'driver'],
      ],
    );
    await s.screenshot('updates');

    // "Update all" over three where the second fails
    let asked = nextDialog(s.page, false);
    await s.page.click('#updates-all');
    assert.equal(await asked, 'Update all 3 app(s) now?');
    assert.equal(await s.settledCalls('update_software'), 0);
    assert.deepEqual(upgrades(s), []);
    asked = nextDialog(s.page, true);
    await s.page.click('#updates-all');
    await asked;
    // the failure is named with its reason, in the toast and on its row
    await s.waitForToast(
      "Updated 2 app(s). Couldn't update <b>Fab</b> Tool: Installer failed with exit code: 1603",
      'error',
    );
    assert.deepEqual(upgrades(s), ['Contoso.Editor', 'Fabrikam.Tool', 'Northwind.Sync']);
    assert.deepEqual(s.fakes.calls().filter((c) => c[0] === 'winget' && c.includes('--id'))[0], [
      'winget',
      'upgrade',
      '--id',
      'Contoso.Editor',
      '--exact',
      '--silent',
      '--accept-source-agreements',
      '--accept-package-agreements',
    ]);
    assert.deepEqual(
      (await updateRows(s.page)).map((r) => r.name),
      ['<b>Fab</b> Tool'],
    );
    assert.equal(
      await s.page.textContent('#updates-list .upd-failure'),
      "Couldn't update <b>Fab</b> Tool: Installer failed with exit code: 1603",
    );
    assert.equal(await s.page.textContent('#updates-count'), '1 update available');
    assert.equal(await s.page.textContent('#updates-all'), 'Update all');
    assert.equal(await s.page.isEnabled('#updates-all'), true);

    // a single failure keeps the row and names the error
    await s.page.click('#updates-list .upd-btn');
    await s.waitForToast(
      "Couldn't update <b>Fab</b> Tool: Installer failed with exit code: 1603",
      'error',
    );
    assert.equal(await s.page.textContent('#updates-list .upd-btn'), 'Update');
    assert.equal(await s.page.isEnabled('#updates-list .upd-btn'), true);

    // single updates leave the count alone until the last one is done
    await s.page.click('#updates-rescan');
    await eventually(async () => (await updateRows(s.page)).length === 3);
    await s.page.click('#updates-list .upd-row:nth-of-type(1) .upd-btn');
    await s.waitForToast('Updated Contoso Editor.', 'success');
    assert.deepEqual(
      (await updateRows(s.page)).map((r) => r.name),
      ['<b>Fab</b> Tool', 'Northwind Sync'],
    );
    assert.equal(await s.page.textContent('#updates-count'), '3 updates available');
    await s.answer('update_software', 'Updated.');
    await s.page.click('#updates-list .upd-row:nth-of-type(2) .upd-btn');
    await s.waitForToast('Updated Northwind Sync.', 'success');
    await s.page.click('#updates-list .upd-row:nth-of-type(1) .upd-btn');
    await s.waitForToast('Updated <b>Fab</b> Tool.', 'success');
    assert.equal(await s.page.textContent('#updates-count'), 'Everything is up to date 🎉');
    assert.equal(
      await s.page.textContent('#updates-list'),
      'No outdated apps found by your package manager.',
    );
    assert.equal(await s.page.isEnabled('#updates-all'), false);

    // every update failing: nothing counted, every row still there
    await s.answer('update_software', { error: 'No applicable update found.' });
    await s.page.evaluate(() => {
      tolvarisTest.prefs.confirm = false;
    });
    await s.page.click('#updates-rescan');
    await eventually(async () => (await updateRows(s.page)).length === 3);
    await s.page.click('#updates-all');
    await s.waitForToast(
      "Updated 0 app(s). Couldn't update Contoso Editor: No applicable update found. " +
        "Couldn't update <b>Fab</b> Tool: No applicable update found. " +
        "Couldn't update Northwind Sync: No applicable update found.",
      'error',
    );
    assert.equal((await updateRows(s.page)).length, 3);
    assert.equal(await s.page.textContent('#updates-count'), '3 updates available');

    await s.page.click('#sysupd-open');
    await eventually(() => s.fakes.calls().some((c) => c[0] === 'cmd'));
    assert.deepEqual(
      s.fakes.calls().filter((c) => c[0] === 'cmd'),
      [['cmd', '/c start ms-settings:windowsupdate']],
    );
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'the system block: other kinds, nothing pending, a failed check and a failed opening',
  { skip },
  async () => {
    const s = await startSession({ name: 'updates-system' });
    try {
      // no winget here: nothing outdated, and the system check still runs
      await s.answer('system_updates', [
        { name: 'Feature update', detail: '', kind: 'os' },
        { name: 'Security <i>patch</i>', detail: 'KB5031356', kind: 'security' },
        { name: 'Firmware', detail: '', kind: 'driver' },
      ]);
      await s.slow('software_updates', 80, 50);
      await s.open('updates');
      assert.equal(await s.page.textContent('#updates-count'), 'Checking for updates…');
      assert.equal(await s.page.textContent('#updates-list'), 'Asking your package manager…');
      assert.equal(await s.page.isEnabled('#updates-rescan'), false);
      assert.equal(await s.page.isEnabled('#updates-all'), false);
      await s.slow('software_updates', 0);
      await eventually(
        async () => (await s.page.textContent('#updates-count')) === 'Everything is up to date 🎉',
      );
      assert.equal(await s.page.isEnabled('#updates-rescan'), true);
      assert.equal(await s.page.isEnabled('#updates-all'), false);
      await eventually(
        async () => (await s.page.textContent('#sysupd-count')) === '3 system · 1 driver updates',
      );
      assert.deepEqual(
        await s.page.$$eval('#sysupd-list .upd-row', (els) =>
          els.map((r) => [
            r.querySelector('b').textContent,
            r.querySelector('.muted').textContent,
            r.querySelector('.risk-pill').textContent,
          ]),
        ),
        [
          ['Feature update', 'System', 'system'],
          ['Security <i>patch</i>', 'KB5031356', 'system'],
          ['Firmware', 'Driver', 'driver'],
        ],
      );

      for (const [answer, count] of [
        [[{ name: 'Only one', detail: '', kind: 'driver' }], '1 system · 1 driver update'],
        [
          [
            { name: 'A', detail: '', kind: 'os' },
            { name: 'B', detail: '', kind: 'os' },
          ],
          '2 system updates',
        ],
        [[], 'System & drivers are up to date ✓'],
        [{ error: 'Windows Update is off.' }, 'System update check unavailable.'],
      ]) {
        await s.answer('system_updates', answer);
        await s.page.click('#updates-rescan');
        await eventually(async () => (await s.page.textContent('#sysupd-count')) === count);
      }
      assert.equal(await s.page.textContent('#sysupd-list'), '');

      // cmd is absent here: the opening fails with the system's text
      await s.page.click('#sysupd-open');
      await s.waitForToast('No such file or directory', 'error');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

// A Japanese winget table, 119 columns wide as when redirected: one id cut with "…", one package
// whose installed version winget cannot tell.
const WINGET_JA = [
  '名前                 ID                                         バージョン 利用可能 ソース',
  '-'.repeat(90),
  '微信                 Tencent.WeChat                             3.9.8      3.9.12   winget',
  'Desktop Runtime      Microsoft.DotNet.DesktopRuntime.6.Preview… 6.0.25     6.0.36   winget',
  'Notepad++            Notepad++.Notepad++                        Unknown    8.6      winget',
  '',
].join('\r\n');

test(
  'Updates reads a table in another language and offers only what winget can update',
  { skip },
  async () => {
    const s = await startSession({
      name: 'updates-language',
      fakes: ['powershell', 'winget'],
      prepare: (home, fakes) => fakes.prints('winget', WINGET_JA),
    });
    try {
      await s.open('updates');
      await eventually(
        async () => (await s.page.textContent('#updates-count')) === '3 updates available',
      );
      assert.deepEqual(
        (await updateRows(s.page)).map((r) => [r.name, r.line]),
        [
          ['微信', '3.9.8 → 3.9.12 · winget'],
          ['Desktop Runtime', '6.0.25 → 6.0.36 · winget'],
          ['Notepad++', 'Unknown → 8.6 · winget'],
        ],
      );
      // the row with a cut id has no button and says why; "Update all" skips it
      assert.equal(
        await s.page.$$eval('#updates-list .upd-row', (els) =>
          els.map((r) => r.querySelector('.upd-btn') !== null).join(),
        ),
        'true,false,true',
      );
      assert.match(
        await s.page.textContent('#updates-list .upd-row:nth-of-type(2)'),
        /cut short in winget's list/,
      );
      s.page.once('dialog', (d) => d.accept());
      await s.page.click('#updates-all');
      await s.waitForToast('Updated 2 app(s).', 'success');
      assert.deepEqual(
        s.fakes
          .calls()
          .filter((c) => c[0] === 'winget' && c.includes('--id'))
          .map((c) => c.slice(1, -3)),
        [
          ['upgrade', '--id', 'Tencent.WeChat', '--exact'],
          ['upgrade', '--id', 'Notepad++.Notepad++', '--exact', '--include-unknown'],
        ],
      );
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'after an uninstaller ran, the list is read again when the view or the window comes back',
  { skip },
  async () => {
    const s = await startSession({ name: 'apps-reread' });
    try {
      const app = (name, id, size) => ({
        name,
        path: '',
        size,
        bundle_id: id,
        icon: '',
        last_used: '',
        unused: false,
        key: `HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${id}`,
      });
      const contoso = app('Contoso Photo Studio', 'ContosoPhoto', 1288490188);
      const fabrikam = app('Fabrikam Tool', 'FabrikamTool', 52428800);
      await s.answer('list_apps', [contoso, fabrikam]);
      await s.answer(
        'uninstall_windows_app',
        'Uninstaller launched — follow its prompts to finish removing the app.',
      );
      await s.page.evaluate(() => {
        tolvarisTest.prefs.confirm = false;
      });
      await s.open('apps');
      await s.page.click('#apps-scan');
      await eventually(async () => (await appRows(s.page)).length === 2);
      // nothing was uninstalled: coming back reads nothing
      await s.open('cleanup');
      await s.open('apps');
      await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
      assert.equal(await s.settledCalls('list_apps'), 1);

      // the uninstaller runs; the row stays while it does
      await s.page.click('#apps-list .app-row:nth-child(1) .app-uninstall');
      await s.waitForToast(
        'Uninstaller launched — follow its prompts to finish removing the app.',
        'success',
      );
      assert.equal((await appRows(s.page)).length, 2);
      await s.answer('list_apps', [fabrikam]);
      await s.open('cleanup');
      await s.open('apps');
      await eventually(
        async () => (await appRows(s.page)).map((r) => r.name).join() === 'Fabrikam Tool',
      );
      assert.equal(await s.page.textContent('#apps-count'), '1 apps · stalest first');

      // and when the window is focused again
      await s.page.click('#apps-list .app-row:nth-child(1) .app-uninstall');
      await s.waitForToast(
        'Uninstaller launched — follow its prompts to finish removing the app.',
        'success',
      );
      await s.answer('list_apps', []);
      await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await eventually(async () => (await s.page.textContent('#apps-list')) === 'No apps found.');
      const reads = await s.settledCalls('list_apps');
      await s.page.evaluate(() => window.dispatchEvent(new Event('focus')));
      assert.equal(await s.settledCalls('list_apps'), reads);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  '"Update all": each row shows its state, the failures are named, the keyboard keeps its place',
  { skip },
  async () => {
    const s = await startSession({
      name: 'updates-run',
      fakes: ['powershell', 'winget'],
      prepare: (home, fakes) => {
        fakes.prints('winget', WINGET_TABLE, 0, 'Installer failed with exit code: 1603');
        fakes.printsWhen('winget', '--id Fabrikam.Tool', '', 1);
      },
    });
    const focused = () =>
      s.page.evaluate(() => {
        const a = document.activeElement;
        const row = a && a.closest('.upd-row');
        return row
          ? `${row.querySelector('b').textContent}: ${a.textContent}`
          : a
            ? a.id || a.tagName
            : '';
      });
    const buttons = () =>
      s.page.$$eval('#updates-list .upd-btn', (els) =>
        els.map((b) => `${b.textContent}${b.disabled ? ' (off)' : ''}`),
      );
    try {
      await s.page.evaluate(() => {
        tolvarisTest.prefs.confirm = false;
      });
      await s.open('updates');
      await eventually(async () => (await updateRows(s.page)).length === 3);

      // by keyboard: the first row waits for its install, the others for theirs
      await s.hold('update_software');
      await s.page.focus('#updates-all');
      await s.page.keyboard.press('Enter');
      await s.whenAsked('update_software', 1);
      assert.deepEqual(await buttons(), ['Updating… (off)', 'Waiting… (off)', 'Waiting… (off)']);
      assert.equal(await s.page.textContent('#updates-all'), 'Updating…');
      await s.release('update_software');
      await s.waitForToast(
        "Updated 2 app(s). Couldn't update <b>Fab</b> Tool: Installer failed with exit code: 1603",
        'error',
      );
      assert.deepEqual(await buttons(), ['Update']);
      await eventually(async () => (await focused()) === 'updates-all');

      // a single update by keyboard: the focus goes on to the next row's Update
      await s.page.click('#updates-rescan');
      await eventually(async () => (await updateRows(s.page)).length === 3);
      await s.page.focus('#updates-list .upd-row:nth-of-type(1) .upd-btn');
      await s.page.keyboard.press('Enter');
      await s.waitForToast('Updated Contoso Editor.', 'success');
      await eventually(async () => (await focused()) === '<b>Fab</b> Tool: Update');
      // a failed one keeps it
      await s.page.keyboard.press('Enter');
      await s.waitForToast(
        "Couldn't update <b>Fab</b> Tool: Installer failed with exit code: 1603",
        'error',
      );
      await eventually(async () => (await focused()) === '<b>Fab</b> Tool: Update');
      // the last one: Rescan takes it
      await s.page.focus('#updates-list .upd-row:nth-of-type(2) .upd-btn');
      await s.page.keyboard.press('Enter');
      await s.waitForToast('Updated Northwind Sync.', 'success');
      await eventually(async () => (await focused()) === '<b>Fab</b> Tool: Update');
      await s.answer('update_software', 'Updated.');
      await s.page.keyboard.press('Enter');
      await s.waitForToast('Updated <b>Fab</b> Tool.', 'success');
      assert.equal(await s.page.textContent('#updates-count'), 'Everything is up to date 🎉');
      await eventually(async () => (await focused()) === 'updates-rescan');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
