// The page's figures agree with each other and with the disk: what can be freed is one figure
// wherever it shows, each figure follows the removals made, and a toast claims only what
// happened.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog, SMALL, sparse } = require('./harness');
const { windowsEnv, putInTrash, trashNames, writeTree } = require('./windows_fakes');

const skip = skipReason();
const MiB = 1024 ** 2;

// Safe junk of 9.8 KB, an old installer that Cleanup never ticks for the user, and 5.0 KB in the
// Recycle Bin.
function prepareJunk(home) {
  writeTree(home.temp, { 'a.tmp': 'a'.repeat(6000), 'b/c.log': 'b'.repeat(4000) });
  writeTree(path.join(home.home, 'Downloads'), { 'setup-tool.exe': 'x'.repeat(300 * 1024) });
  putInTrash(home, 'old.zip', 'z'.repeat(5120));
}

const text = (page, sel) => page.textContent(sel);
const chips = (page) =>
  page.$$eval('#rb-breakdown .rb-chip', (els) => els.map((c) => [c.dataset.go, c.textContent]));

test(
  'what can be freed is one figure, and the banner and junk card follow every removal',
  { skip },
  async () => {
    const s = await startSession({ name: 'figures-free', prepare: prepareJunk, env: windowsEnv() });
    try {
      const p = s.page;
      // the card counts what Cleanup's default action frees, as the banner does: not the installer
      await p.waitForSelector('#reclaim-banner:not(.hidden)');
      await eventually(async () => (await text(p, '#card-junk')) === '9.8 KB');
      assert.equal(await text(p, '#card-junk-sub'), 'reclaimable now');
      assert.deepEqual(await chips(p), [
        ['cleanup', 'Regenerable junk9.8 KB'],
        ['trash', 'In the Trash5.0 KB'],
      ]);
      assert.equal(await text(p, '#rb-num'), '14.8 KB');
      await s.open('cleanup');
      await p.click('#cleanup-scan');
      await p.waitForSelector('#cleanup-results:not(.hidden)');
      assert.equal(await text(p, '#cleanup-clean'), 'Free up 9.8 KB');
      assert.ok(
        (await p.$$eval('.clean-cat[data-key="installers"]', (els) => els.length)) === 1,
        'the installer is listed',
      );

      // emptying the Recycle Bin: the banner says so without a new page
      await s.open('trash');
      await eventually(async () => p.isEnabled('#trash-empty'));
      const asked = nextDialog(p, true);
      await p.click('#trash-empty');
      await asked;
      await eventually(async () => trashNames(s.home).length === 0);
      await s.open('care');
      await eventually(async () => (await text(p, '#rb-num')) === '9.8 KB');
      assert.deepEqual(await chips(p), [['cleanup', 'Regenerable junk9.8 KB']]);

      // freeing the junk: nothing is left to free, and the card says so
      await s.open('cleanup');
      await p.click('#cleanup-rescan');
      await p.click('#cleanup-scan');
      await p.waitForSelector('#cleanup-results:not(.hidden)');
      const freeUp = nextDialog(p, true);
      await p.click('#cleanup-clean');
      await freeUp;
      await eventually(async () => !fs.existsSync(path.join(s.home.temp, 'a.tmp')));
      await s.open('care');
      await eventually(async () => (await text(p, '#card-junk')) === 'Clean');
      assert.equal(await text(p, '#card-junk-sub'), 'No junk found');
      await p.waitForSelector('#reclaim-banner.hidden', { state: 'attached' });
      assert.equal(fs.existsSync(path.join(s.home.home, 'Downloads', 'setup-tool.exe')), true);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

function prepareLarge(home) {
  const dir = path.join(home.home, 'Videos');
  sparse(path.join(dir, 'one.mkv'), 150 * MiB);
  sparse(path.join(dir, 'two.mkv'), 120 * MiB);
  sparse(path.join(dir, 'disk-image'), 110 * MiB);
}

const LARGE = '#view-large';
const heads = (page) =>
  page.$$eval(`${LARGE} .cat-list .cat`, (els) =>
    els.map((b) => [
      b.dataset.key,
      b.querySelector('.cat-meta').textContent,
      b.querySelector('.cat-size').textContent,
    ]),
  );
const typeChips = (page) =>
  page.$$eval(`${LARGE} .type-chip`, (els) => els.map((e) => e.textContent));

test(
  'Large Files: the heads, the cleanable figure and the types follow the files moved',
  { skip },
  async () => {
    const s = await startSession({ name: 'figures-large', prepare: prepareLarge });
    try {
      const p = s.page;
      const dir = path.join(s.home.home, 'Videos');
      await s.open('large');
      await s.setFolder(dir);
      await p.click(`${LARGE} .scan-trigger`);
      await p.waitForSelector(`${LARGE} .results:not(.hidden)`);
      assert.equal(await text(p, `${LARGE} .res-reclaim`), '380.0 MB');
      assert.deepEqual(await heads(p), [['large', '3 items · showing the 3 largest', '380.0 MB']]);
      assert.deepEqual(await typeChips(p), ['.mkv 270.0 MB · 2', '.(sem extensão) 110.0 MB · 1']);

      await p.click(`${LARGE} .cat-head`);
      await p.check(`${LARGE} .chk-file[data-path$="one.mkv"]`);
      await p.check(`${LARGE} .chk-file[data-path$="disk-image"]`);
      let asked = nextDialog(p, true);
      await p.click(`${LARGE} .clean-btn`);
      await asked;
      await s.waitForToast(
        '2 item(s) moved to Trash. Empty the Trash to reclaim the space.',
        'success',
      );
      assert.deepEqual(trashNames(s.home), ['disk-image', 'one.mkv']);
      assert.deepEqual(await heads(p), [['large', '1 items · showing the 1 largest', '120.0 MB']]);
      assert.equal(await text(p, `${LARGE} .res-reclaim`), '120.0 MB');
      // a type with nothing left goes
      assert.deepEqual(await typeChips(p), ['.mkv 120.0 MB · 1']);
      assert.equal(await p.isVisible(`${LARGE} .cat-files`), true, 'the block stays open');

      // the back end moved fewer than asked (it cannot say which): the folder is read again
      await s.answer('move_to_trash', 0);
      await p.check(`${LARGE} .chk-file[data-path$="two.mkv"]`);
      asked = nextDialog(p, true);
      await p.click(`${LARGE} .clean-btn`);
      await asked;
      await s.waitForToast(
        '0 item(s) moved to Trash. Empty the Trash to reclaim the space.',
        'success',
      );
      await eventually(async () => (await s.callCount('scan_folder')).answered === 2);
      await eventually(async () => await s.page.isVisible(`${LARGE} .results`));
      assert.deepEqual(await heads(p), [['large', '1 items · showing the 1 largest', '120.0 MB']]);
      assert.equal(await text(p, `${LARGE} .res-reclaim`), '120.0 MB');
      assert.deepEqual(await s.layoutFaults(), []);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

const APPS = [
  { id: 'a', name: 'Paint Studio', version: '1.0', size: 4 * MiB, last_used: '', publisher: 'P' },
  { id: 'b', name: 'Old Game', version: '2.0', size: 2 * MiB, last_used: '', publisher: 'G' },
];

test(
  'Applications: with Leftovers the head counts the leftovers, and follows their removal',
  { skip },
  async () => {
    const s = await startSession({ name: 'figures-apps' });
    try {
      const p = s.page;
      const leftovers = path.join(s.home.local, 'GoneApp');
      writeTree(leftovers, { 'cache.bin': 'c'.repeat(3000), 'prefs.ini': 'p'.repeat(1000) });
      await s.answer('list_apps', APPS);
      await s.answer('find_orphans', [
        { path: path.join(leftovers, 'cache.bin'), name: 'cache.bin', size: 3000 },
        { path: path.join(leftovers, 'prefs.ini'), name: 'prefs.ini', size: 1000 },
      ]);
      await s.open('apps');
      await p.click('#apps-scan');
      await p.waitForSelector('#apps-results:not(.hidden)');
      assert.equal(await text(p, '#apps-count'), '2 apps · stalest first');
      await p.click('#apps-filters .chip[data-filter="leftovers"]');
      await eventually(
        async () => (await text(p, '#apps-count')) === '2 leftover item(s) · 3.9 KB',
      );

      await s.answer('find_orphans', [
        { path: path.join(leftovers, 'prefs.ini'), name: 'prefs.ini', size: 1000 },
      ]);
      await p.check('.chk-orphan[data-path$="cache.bin"]');
      const asked = nextDialog(p, true);
      await p.click('#orphan-trash');
      await asked;
      await s.waitForToast('1 item(s) moved to Trash.', 'success');
      await eventually(
        async () => (await text(p, '#apps-count')) === '1 leftover item(s) · 1000 B',
      );
      await p.click('#apps-filters .chip[data-filter="all"]');
      assert.equal(await text(p, '#apps-count'), '2 apps · stalest first');
      await s.answer('find_orphans', []);
      await p.click('#apps-filters .chip[data-filter="leftovers"]');
      // the search looks in macOS places only: an empty answer is no "nothing found" on Windows
      await eventually(
        async () => (await text(p, '#apps-count')) === 'Leftovers are not checked on Windows',
      );
      assert.equal(await text(p, '#apps-orphans'), 'This check is not made on Windows.');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('the report says where it went', { skip }, async () => {
  const s = await startSession({ name: 'figures-claims' });
  try {
    const p = s.page;
    // no Desktop folder: the report goes to the home folder, and the toast names it
    assert.equal(fs.existsSync(path.join(s.home.home, 'Desktop')), false);
    await s.open('protection');
    // the wait starts before the export, which resolves only after its toast has shown
    let saying = s.waitForToast(`Report saved to ${s.home.home} — opening it now.`, 'success');
    await p.evaluate(() => tolvarisTest.exportReport());
    await saying;
    const saved = fs
      .readdirSync(s.home.home)
      .filter((f) => f.startsWith('Tolvaris-Security-Report-'));
    assert.equal(saved.length, 1);
    // with a Desktop folder it goes there
    fs.mkdirSync(path.join(s.home.home, 'Desktop'));
    saying = s.waitForToast('Report saved to Desktop — opening it now.', 'success');
    await p.evaluate(() => tolvarisTest.exportReport());
    await saying;
    assert.equal(fs.readdirSync(path.join(s.home.home, 'Desktop')).length, 1);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('the figures that changed still fit at the smallest window', { skip }, async () => {
  const s = await startSession({
    name: 'figures-small',
    viewport: SMALL,
    prepare: prepareJunk,
    env: windowsEnv(),
  });
  try {
    await s.page.waitForSelector('#reclaim-banner:not(.hidden)');
    await eventually(async () => (await text(s.page, '#card-junk')) === '9.8 KB');
    assert.deepEqual(await s.layoutFaults(), []);
    s.assertClean();
  } finally {
    await s.close();
  }
});
