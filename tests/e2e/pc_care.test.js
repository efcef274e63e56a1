// The PC Care view: the update cache, the component store cleanup and the registry pass, run
// through a stand-in PowerShell whose elevated runs are read back from its call log.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');

const skip = skipReason();

const UNINSTALL = 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall';
const ORPHANS = [
  `Contoso Photo Studio||Contoso Ltd.||HKEY_LOCAL_MACHINE\\${UNINSTALL}\\ContosoPhoto`,
  `||||HKEY_CURRENT_USER\\${UNINSTALL}\\{5A1B2C3D-0000-4E5F-9A8B-112233445566}`,
  `<b>Old</b> "Tool's"||Fabrikam||HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OldTool`,
];

// The stand-in PowerShell's rules, in this order: the update cache size is rule 0, the orphan
// scan rule 1.
function readings(fakes, cacheBytes = '1288490188') {
  fakes.printsWhen('powershell', 'Measure-Object -Property Length', `${cacheBytes}\n`);
  fakes.printsWhen('powershell', 'InstallLocation', `${ORPHANS.join('\n')}\n`);
}

function setRule(s, index, out) {
  fs.writeFileSync(path.join(s.dir, 'fakes', 'scenario', `powershell.m${index}`), out);
}

// The scripts that went through the elevated runner, decoded.
function elevatedScripts(s) {
  return s.fakes
    .calls()
    .filter((c) => c[0] === 'powershell' && c.join(' ').includes('-Verb RunAs'))
    .map((c) => {
      const m = /'-EncodedCommand','([A-Za-z0-9+/=]+)'/.exec(c[c.length - 1]);
      return m ? Buffer.from(m[1], 'base64').toString('utf16le') : '';
    });
}

// Stands in for the elevated cleanup's report: "2 2" (backed up, deleted) written to the
// result file its decoded script names.
const REPORTS_TWO_REMOVED = `
for a in "$@"; do
  b64=$(printf '%s' "$a" | sed -n "s#.*'-EncodedCommand','\\([A-Za-z0-9+/=]*\\)'.*#\\1#p")
  [ -n "$b64" ] || continue
  file=$(printf '%s' "$b64" | base64 -d | iconv -f UTF-16LE -t UTF-8 | grep -o "WriteAllText('[^']*'" | sed "s/^WriteAllText('//; s/'$//")
  [ -n "$file" ] && printf '2 2' > "$file"
done
`;

// Stands in for the elevated cleanup emptying the download folder: the next measure (rule 0)
// finds nothing.
const EMPTIES_THE_CACHE = `
case "$*" in *'-Verb RunAs'*) : > "$TOLVARIS_FAKE_DIR/powershell.m0";; esac
`;

const cacheReads = (s) =>
  s.fakes.calls().filter((c) => c.join(' ').includes('Measure-Object -Property Length')).length;

test('PC Care clears the update cache and runs the component store cleanup', { skip }, async () => {
  const s = await startSession({
    name: 'pc-care',
    fakes: ['powershell'],
    prepare: (home, fakes) => readings(fakes),
  });
  try {
    await s.page.waitForSelector('#nav-winmaint:not(.hidden)');
    assert.equal(await s.page.textContent('#health-cap'), 'PC Health');
    await s.open('winmaint');
    await eventually(async () => (await s.page.textContent('#wm-update-size')) === '1.2 GB');
    assert.equal(await s.page.isEnabled('#wm-update-clean'), true);
    await s.screenshot('pc-care');

    // refused: nothing runs
    let asked = nextDialog(s.page, false);
    await s.page.click('#wm-update-clean');
    assert.equal(
      await asked,
      'Clear the Windows Update download cache?\n\n' +
        "Windows re-downloads anything it still needs. You'll be asked for admin permission.",
    );
    assert.deepEqual(elevatedScripts(s), []);

    const reads = cacheReads(s);
    fs.writeFileSync(path.join(s.dir, 'fakes', 'scenario', 'powershell.hook'), EMPTIES_THE_CACHE);
    await s.slow('clean_win_updates', 20, 50);
    asked = nextDialog(s.page, true);
    await s.page.click('#wm-update-clean');
    await asked;
    assert.equal(await s.page.textContent('#wm-update-clean'), 'Working…');
    assert.equal(await s.page.isDisabled('#wm-update-clean'), true);
    await s.waitForToast('Cleared the Windows Update download cache (1.2 GB).', 'success');
    assert.equal(await s.page.textContent('#wm-update-clean'), 'Clear');
    const [clean] = elevatedScripts(s);
    assert.match(clean, /^Stop-Service -Name wuauserv,bits/);
    assert.match(clean, /SoftwareDistribution\\Download/);
    // the command measures before and after; the view reads the size again after clearing
    await eventually(() => cacheReads(s) === reads + 3);
    await eventually(async () => (await s.page.textContent('#wm-update-size')) !== '1.2 GB');
    fs.rmSync(path.join(s.dir, 'fakes', 'scenario', 'powershell.hook'));

    asked = nextDialog(s.page, true);
    await s.page.click('#wm-component-clean');
    assert.equal(
      await asked,
      'Run component store cleanup (DISM)?\n\n' +
        'This can take several minutes and needs admin permission. It removes superseded Windows update files.',
    );
    await s.waitForToast(
      'Component store cleanup finished — superseded update files removed.',
      'success',
    );
    assert.equal(elevatedScripts(s)[1], 'Dism.exe /Online /Cleanup-Image /StartComponentCleanup');
    assert.equal(await s.page.textContent('#wm-component-clean'), 'Run cleanup');
    assert.equal(await s.page.isEnabled('#wm-component-clean'), true);

    // the elevation declined: its text, and the button back
    s.fakes.declinesPrompt();
    s.page.once('dialog', (d) => d.accept());
    await s.page.click('#wm-component-clean');
    await s.waitForToast('Cancelled at the administrator prompt.', 'error');
    assert.equal(await s.page.textContent('#wm-component-clean'), 'Run cleanup');
    assert.equal(await s.page.isEnabled('#wm-component-clean'), true);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('an empty update cache reads "Empty" and cannot be cleared', { skip }, async () => {
  const s = await startSession({
    name: 'pc-care-empty',
    fakes: ['powershell'],
    prepare: (home, fakes) => readings(fakes, ''),
  });
  try {
    await s.page.waitForSelector('#nav-winmaint:not(.hidden)');
    await s.open('winmaint');
    await eventually(async () => (await s.page.textContent('#wm-update-size')) === 'Empty');
    assert.equal(await s.page.isDisabled('#wm-update-clean'), true);
    // a failing status leaves what was shown
    await s.answer('win_maint_status', { error: 'no' });
    const reads = await s.settledCalls('win_maint_status');
    await s.open('startup');
    await s.open('winmaint');
    assert.equal(await s.settledCalls('win_maint_status'), reads + 1);
    assert.equal(await s.page.textContent('#wm-update-size'), 'Empty');
    s.assertClean();
  } finally {
    await s.close();
  }
});

const regRows = (page) =>
  page.$$eval('#wm-reg-list .clean-cat', (els) =>
    els.map((r) => {
      const lines = r.querySelectorAll('.clean-main .muted');
      return {
        name: r.querySelector('.clean-main b').textContent,
        publisher: lines[0].textContent,
        key: lines[1].textContent,
        tip: lines[1].title,
      };
    }),
  );

test(
  'the registry pass lists orphans, backs up and removes the ticked ones',
  { skip },
  async () => {
    const s = await startSession({
      name: 'pc-care-registry',
      fakes: ['powershell'],
      prepare: (home, fakes) => readings(fakes),
    });
    try {
      await s.page.waitForSelector('#nav-winmaint:not(.hidden)');
      await s.open('winmaint');
      assert.equal(await s.page.isVisible('#wm-reg-results'), false);
      await s.page.click('#wm-reg-scan');
      await s.page.waitForSelector('#wm-reg-results:not(.hidden)');
      assert.equal(await s.page.textContent('#wm-reg-scan'), 'Rescan');
      const rows = await regRows(s.page);
      assert.deepEqual(rows[0], {
        name: 'Contoso Photo Studio',
        publisher: 'Contoso Ltd.',
        key: `…\\${UNINSTALL}\\ContosoPhoto`,
        tip: `HKEY_LOCAL_MACHINE\\${UNINSTALL}\\ContosoPhoto`,
      });
      assert.deepEqual([rows[1].name, rows[1].publisher], ['(unnamed)', 'Unknown publisher']);
      assert.equal(rows[2].name, '<b>Old</b> "Tool\'s"');
      assert.equal(await s.page.$$eval('#wm-reg-list b b', (els) => els.length), 0);
      assert.equal(await s.page.textContent('#wm-reg-total'), '0');
      assert.equal(await s.page.isDisabled('#wm-reg-clean'), true);

      // one ticked row leaves "Select all"; it then ticks all and reads "Select none"
      await s.page.click('#wm-reg-list .clean-cat:nth-child(1)');
      assert.equal(await s.page.textContent('#wm-reg-total'), '1');
      assert.equal(await s.page.textContent('#wm-reg-selall'), 'Select all');
      await s.page.click('#wm-reg-selall');
      assert.equal(await s.page.textContent('#wm-reg-total'), '3');
      assert.equal(await s.page.textContent('#wm-reg-selall'), 'Select none');
      await s.page.click('#wm-reg-selall');
      assert.equal(await s.page.textContent('#wm-reg-total'), '0');
      assert.equal(await s.page.textContent('#wm-reg-selall'), 'Select all');

      await s.page.click('#wm-reg-list .clean-cat:nth-child(1)');
      let asked = nextDialog(s.page, false);
      await s.page.click('#wm-reg-clean');
      assert.equal(
        await asked,
        'Back up and remove 1 orphaned registry entry?\n\n' +
          "Every key is exported to your Desktop (Tolvaris-Registry-Backup) before removal. You'll be asked for admin permission. " +
          "This is for tidiness only — it won't speed up your PC.",
      );
      assert.deepEqual(elevatedScripts(s), []);

      await s.page.click('#wm-reg-list .clean-cat:nth-child(3)');
      await s.screenshot('pc-care-registry');
      // after the removal the scan finds only the unnamed entry; the elevated run reports both
      // keys backed up and deleted
      setRule(s, 1, `${ORPHANS[1]}\n`);
      fs.writeFileSync(
        path.join(s.dir, 'fakes', 'scenario', 'powershell.hook'),
        REPORTS_TWO_REMOVED,
      );
      asked = nextDialog(s.page, true);
      await s.page.click('#wm-reg-clean');
      assert.match(await asked, /^Back up and remove 2 orphaned registry entries\?\n\n/);
      await s.waitForToast(
        'Removed 2 orphaned entries — a .reg backup of each is on your Desktop (Tolvaris-Registry-Backup).',
        'success',
      );
      const [script] = elevatedScripts(s);
      assert.ok(script.includes(`reg export 'HKEY_LOCAL_MACHINE\\${UNINSTALL}\\ContosoPhoto'`));
      assert.ok(
        script.includes(
          "reg delete 'HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OldTool' /f",
        ),
      );
      assert.ok(script.includes(path.join(s.home.home, 'Desktop')));
      assert.equal(script.includes('{5A1B2C3D'), false);
      await eventually(async () => (await regRows(s.page)).length === 1);
      assert.equal(await s.page.textContent('#wm-reg-total'), '0');
      assert.equal(await s.page.isDisabled('#wm-reg-clean'), true);

      // a failing scan keeps the list and says "Scan" again
      await s.answer('scan_registry_orphans', { error: 'The registry could not be read.' });
      await s.page.click('#wm-reg-scan');
      await s.waitForToast('The registry could not be read.', 'error');
      assert.equal(await s.page.textContent('#wm-reg-scan'), 'Scan');
      assert.equal((await regRows(s.page)).length, 1);

      // nothing orphaned
      await s.answer('scan_registry_orphans', []);
      await s.page.click('#wm-reg-scan');
      await s.page.waitForSelector('#wm-reg-empty:not(.hidden)');
      assert.equal(
        await s.page.textContent('#wm-reg-empty'),
        '✓ No orphaned registry entries found.',
      );
      assert.equal(await s.page.textContent('#wm-reg-total'), '0');
      assert.equal(await s.page.isDisabled('#wm-reg-clean'), true);
      assert.equal(await s.page.isDisabled('#wm-reg-selall'), true);
      assert.equal((await regRows(s.page)).length, 0);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'without Windows, or when the probe fails, PC Care stays hidden and unwired',
  { skip },
  async () => {
    const s = await startSession({
      name: 'pc-care-hidden',
      fakes: ['powershell'],
      prepare: (home, fakes) => readings(fakes),
    });
    try {
      for (const answer of [false, { error: 'probe failed' }]) {
        await s.answer('is_windows', answer);
        await s.load();
        await s.settledCalls('is_windows');
        assert.equal(await s.page.isVisible('#nav-winmaint'), false);
        await s.page.evaluate(() => tolvarisTest.activateView('winmaint'));
        await s.page.click('#wm-reg-scan');
        assert.equal(await s.settledCalls('scan_registry_orphans'), 0);
        assert.equal(await s.page.isVisible('#wm-reg-results'), false);
        assert.equal(await s.page.textContent('#wm-reg-scan'), 'Scan');
      }
      assert.equal(
        s.fakes.calls().some((c) => c.join(' ').includes('InstallLocation')),
        false,
      );
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
