// "Free up space" end to end: the Cleanup view scans a fixture home, frees the safe categories
// for good and moves the others to the Trash, and the disk, the cleanup history and the freed
// total say what happened.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');
const { trashNames, writeTree } = require('./windows_fakes');

const skip = skipReason();

// Junk with awkward names: markup and both kinds of quote.
const TEMP_FILES = {
  'cache <b>one.tmp': 'a'.repeat(4096),
  'it\'s a "quote".log': 'b'.repeat(2048),
  'sess-1/data.bin': 'c'.repeat(8192),
};
const NPM_FILES = { '_cacache/index-v5': 'd'.repeat(1000) };
const INSTALLER = 'Setup "Tool" <img src=x>.exe';
const SAFE_BYTES = 4096 + 2048 + 8192 + 1000;

function prepare(home) {
  writeTree(home.temp, TEMP_FILES);
  writeTree(path.join(home.local, 'npm-cache'), NPM_FILES);
  writeTree(path.join(home.home, 'Downloads'), { [INSTALLER]: 'e'.repeat(3000) });
  writeTree(path.join(home.home, 'Documents'), { 'notes.txt': 'mine' });
}

const ls = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);
const cleanupsFile = (home) => path.join(home.home, '.tolvaris', 'cleanups.json');
const readCleanups = (home) =>
  fs.existsSync(cleanupsFile(home)) ? JSON.parse(fs.readFileSync(cleanupsFile(home), 'utf8')) : [];

async function scan(s) {
  await s.open('cleanup');
  await s.page.click('#cleanup-scan');
  await s.page.waitForSelector('#cleanup-results:not(.hidden)');
}

// The category rows as [key, ticked, count text, size text].
function rows(page) {
  return page.$$eval('#cleanup-cats .clean-cat', (els) =>
    els.map((r) => [
      r.dataset.key,
      r.querySelector('.chk-cat').checked,
      r.querySelector('.clean-count').textContent,
      r.querySelector('.clean-size').textContent,
    ]),
  );
}

// Waits for the rescan that follows a Free up: the loading line comes and goes.
async function waitForRescan(page) {
  await page.waitForSelector('#cleanup-results:not(.hidden)');
  await page.waitForSelector('#cleanup-loading.hidden', { state: 'attached' });
}

test('scan, then Free up deletes the safe junk for good and keeps the rest', { skip }, async () => {
  const s = await startSession({ name: 'free-up', prepare });
  try {
    // the scan shows its progress while it runs
    await s.slow('scan_cleanup', 30, 40);
    await s.open('cleanup');
    await s.page.click('#cleanup-scan');
    await eventually(async () =>
      /^Measuring caches & logs · \d+ files/.test(await s.page.textContent('#cleanup-progress')),
    );
    assert.equal(await s.page.isVisible('#cleanup-hero'), false);
    await s.page.waitForSelector('#cleanup-results:not(.hidden)');
    await s.slow('scan_cleanup', 0);

    assert.deepEqual(await rows(s.page), [
      ['temp', true, '3 item(s)', '14.0 KB'],
      ['dev-caches', true, '1 item(s)', '1000 B'],
      ['installers', false, '1 item(s)', '2.9 KB'],
    ]);
    assert.equal(await s.page.textContent('#cleanup-total'), '15.0 KB');
    assert.equal(await s.page.textContent('#cleanup-clean'), 'Free up 15.0 KB');
    assert.equal(await s.page.isEnabled('#cleanup-trash'), true);
    // the texts of the back end and the reassurance of the page
    const temp = '#cleanup-cats .clean-cat[data-key="temp"]';
    assert.equal(await s.page.textContent(`${temp} .clean-main b`), 'Temporary files');
    assert.equal(await s.page.textContent(`${temp} .clean-ic`), '🧹');
    assert.equal(await s.page.isVisible(`${temp} .why-text`), false);
    await s.page.click(`${temp} .why-safe`);
    assert.equal(await s.page.isVisible(`${temp} .why-text`), true);
    assert.match(
      await s.page.textContent(`${temp} .why-text`),
      /^Temporary working files Windows and apps create/,
    );
    assert.equal(await s.page.textContent(`${temp} .why-safe`), 'Hide');
    assert.equal(
      await s.page.isChecked(`${temp} .chk-cat`),
      true,
      'the toggle does not untick its row',
    );

    const question = nextDialog(s.page, true);
    await s.page.click('#cleanup-clean');
    assert.equal(
      await question,
      "Clean 4 item(s) from 2 categories now?\n\nThese are caches and build files — your apps rebuild them automatically. This does NOT go to the Trash (that wouldn't free space).",
    );
    await s.waitForToast('Done — freed 15.0 KB (4 items).', 'success');

    // on disk: the safe junk is gone, the installer and the user's files stay, nothing was trashed
    assert.deepEqual(ls(s.home.temp), []);
    assert.deepEqual(ls(path.join(s.home.local, 'npm-cache')), []);
    assert.deepEqual(ls(path.join(s.home.home, 'Downloads')), [INSTALLER]);
    assert.deepEqual(ls(path.join(s.home.home, 'Documents')), ['notes.txt']);
    assert.deepEqual(trashNames(s.home), []);
    // the freed bytes are counted once, here and in the back end's history
    await eventually(() => readCleanups(s.home).length === 1);
    assert.equal(readCleanups(s.home)[0].bytes, SAFE_BYTES);
    assert.equal(
      await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')),
      String(SAFE_BYTES),
    );
    assert.equal(
      await s.page.textContent('#status-sub'),
      "🏆 You've freed 15.0 KB with Tolvaris so far.",
    );
    // the tray readout was recomputed: only the installer is left to reclaim
    await eventually(async () =>
      /^Tolvaris — 2\.9 KB reclaimable/.test((await s.calls()).tray_tooltip),
    );

    // the fresh scan finds only the installer, which nobody ticked
    await waitForRescan(s.page);
    await eventually(async () => (await rows(s.page)).length === 1);
    assert.deepEqual(await rows(s.page), [['installers', false, '1 item(s)', '2.9 KB']]);
    assert.equal(await s.page.textContent('#cleanup-total'), '0 B');
    assert.equal(await s.page.isEnabled('#cleanup-clean'), false);
    assert.equal(await s.page.textContent('#cleanup-clean'), 'Free up space');

    // the dashboard shows the lifetime figure from the history
    await s.open('care');
    await eventually(
      async () => (await s.page.textContent('#freed-trend-lbl')) === '15.0 KB freed',
    );
    assert.equal(await s.page.isVisible('#freed-trend-lbl'), true);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'a mixed selection frees the safe junk and sends the installer to the Trash',
  { skip },
  async () => {
    const s = await startSession({ name: 'free-up-mixed', prepare });
    try {
      await scan(s);
      await s.page.check('#cleanup-cats .clean-cat[data-key="installers"] .chk-cat');
      assert.equal(await s.page.textContent('#cleanup-total'), '17.9 KB');

      const question = nextDialog(s.page, true);
      await s.page.click('#cleanup-clean');
      assert.equal(
        await question,
        "Clean 5 item(s) from 3 categories now?\n\n4 regenerable item(s) are freed for good; 1 review item(s) go to the Trash instead (reversible), because they may hold data you'd want back.",
      );
      await s.waitForToast('Done — freed 15.0 KB (4 items) · 1 moved to the Trash.', 'success');

      assert.deepEqual(ls(s.home.temp), []);
      assert.deepEqual(ls(path.join(s.home.home, 'Downloads')), []);
      assert.deepEqual(trashNames(s.home), [INSTALLER]);
      assert.equal(
        fs.readFileSync(path.join(s.home.data, 'Trash', 'files', INSTALLER), 'utf8'),
        'e'.repeat(3000),
      );
      // only the deleted bytes count as freed
      await eventually(() => readCleanups(s.home).length === 1);
      assert.equal(readCleanups(s.home)[0].bytes, SAFE_BYTES);

      // the fresh scan has nothing left
      await waitForRescan(s.page);
      await eventually(
        async () =>
          (await s.page.textContent('#cleanup-cats')) ===
          'Nothing to clean — your PC is already tidy. 🎉',
      );
      assert.equal(await s.page.textContent('#cleanup-total'), '0 B');
      assert.equal(await s.page.isEnabled('#cleanup-clean'), false);
      assert.equal(await s.page.isEnabled('#cleanup-trash'), false);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'dismissing a confirmation changes nothing; Move to Trash moves without counting',
  { skip },
  async () => {
    const s = await startSession({ name: 'free-up-dismiss', prepare });
    try {
      await scan(s);
      const tempBefore = ls(s.home.temp);

      let question = nextDialog(s.page, false);
      await s.page.click('#cleanup-clean');
      await question;
      question = nextDialog(s.page, false);
      await s.page.click('#cleanup-trash');
      assert.equal(
        await question,
        'Move 4 item(s) from 2 categories to the Trash?\n\nReversible — but space is only freed once you empty the Trash.',
      );
      assert.equal(await s.settledCalls('delete_paths'), 0);
      assert.equal(await s.settledCalls('move_to_trash'), 0);
      assert.deepEqual(ls(s.home.temp), tempBefore);
      assert.deepEqual(ls(path.join(s.home.home, 'Downloads')), [INSTALLER]);
      assert.deepEqual(trashNames(s.home), []);
      assert.equal(fs.existsSync(cleanupsFile(s.home)), false);
      assert.equal(await s.toastText(), '');
      assert.equal(await s.page.isEnabled('#cleanup-clean'), true);
      assert.equal(await s.page.textContent('#cleanup-clean'), 'Free up 15.0 KB');

      // accepted, the ticked items go to the Trash, the safe ones included, and nothing is freed
      question = nextDialog(s.page, true);
      await s.page.click('#cleanup-trash');
      await question;
      await s.waitForToast(
        '4 item(s) moved to Trash. Empty the Trash to reclaim the space.',
        'success',
      );
      assert.deepEqual(ls(s.home.temp), []);
      assert.deepEqual(trashNames(s.home), [
        '_cacache',
        'cache <b>one.tmp',
        'it\'s a "quote".log',
        'sess-1',
      ]);
      assert.equal(await s.page.textContent('#cleanup-trash'), 'Move to Trash');
      assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), null);
      assert.equal(await s.settledCalls('record_cleanup'), 0);
      assert.equal(fs.existsSync(cleanupsFile(s.home)), false);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('the files of a protected folder survive Free up', { skip }, async () => {
  const s = await startSession({ name: 'free-up-protected', prepare });
  try {
    const kept = path.join(s.home.temp, 'sess-1');
    await s.page.evaluate((p) => tolvarisTest.invoke('add_exclusion', { path: p }), kept);
    await scan(s);
    // the scan still lists it; only the removal refuses it
    assert.equal((await rows(s.page))[0][2], '3 item(s)');

    const question = nextDialog(s.page, true);
    await s.page.click('#cleanup-clean');
    await question;
    await s.waitForToast('Done — freed 7.0 KB (3 items).', 'success');
    assert.deepEqual(ls(s.home.temp), ['sess-1']);
    assert.equal(fs.readFileSync(path.join(kept, 'data.bin'), 'utf8'), 'c'.repeat(8192));
    await eventually(() => readCleanups(s.home).length === 1);
    assert.equal(readCleanups(s.home)[0].bytes, 4096 + 2048 + 1000);
    await waitForRescan(s.page);
    await eventually(
      async () =>
        JSON.stringify((await rows(s.page))[0]) ===
        JSON.stringify(['temp', true, '1 item(s)', '8.0 KB']),
    );
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'a failing scan goes back to the hero; a failing removal restores the buttons',
  { skip },
  async () => {
    const s = await startSession({ name: 'free-up-failures', prepare });
    try {
      // the back end here never fails these commands, so the failures are answered in its place
      await s.answer('scan_cleanup', { error: 'Scan interrupted' });
      await s.open('cleanup');
      await s.page.click('#cleanup-scan');
      await s.waitForToast('Scan interrupted', 'error');
      assert.equal(await s.page.isVisible('#cleanup-hero'), true);
      assert.equal(await s.page.isVisible('#cleanup-loading'), false);
      assert.equal(await s.page.isVisible('#cleanup-results'), false);

      await s.answer('scan_cleanup');
      await s.page.click('#cleanup-scan');
      await s.page.waitForSelector('#cleanup-results:not(.hidden)');
      await s.answer('delete_paths', { error: 'Disk went away' });
      const question = nextDialog(s.page, true);
      await s.page.click('#cleanup-clean');
      await question;
      await s.waitForToast('Disk went away', 'error');
      assert.equal(await s.page.isEnabled('#cleanup-clean'), true);
      assert.equal(await s.page.textContent('#cleanup-clean'), 'Free up 15.0 KB');
      assert.equal(await s.page.isVisible('#cleanup-results'), true, 'no new scan');
      assert.deepEqual(
        ls(s.home.temp),
        Object.keys(TEMP_FILES)
          .map((f) => f.split('/')[0])
          .sort(),
      );
      assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), null);

      // with the confirmation preference off it runs at once (an unexpected dialog would be dismissed)
      await s.answer('delete_paths');
      await s.page.evaluate(() => {
        tolvarisTest.prefs.confirm = false;
      });
      await s.page.click('#cleanup-clean');
      await s.waitForToast('Done — freed 15.0 KB (4 items).', 'success');
      assert.deepEqual(ls(s.home.temp), []);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
