// The Large Files view on a fixture home: a picked folder and a quick-scan chip are scanned by the
// real back end, the ticked files go to the fixture's Trash, and the disk says what moved.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog, sparse } = require('./harness');
const { trashNames, writeTree } = require('./windows_fakes');

const skip = skipReason();

const MiB = 1024 ** 2;
const BIG = 'big <b>movie<i>.mkv';
const OLD_BIG = 'ancient "q" \'s\'.iso';
const TWO_YEARS_AGO = new Date(Date.now() - 2 * 366 * 86400 * 1000);

function prepare(home) {
  const dir = path.join(home.home, 'Downloads', 'stuff');
  sparse(path.join(dir, BIG), 150 * MiB);
  sparse(path.join(dir, OLD_BIG), 120 * MiB);
  writeTree(dir, {
    'old notes.txt': 'n'.repeat(500),
    'cache.tmp': 't'.repeat(2000),
    'debug.log': 'l'.repeat(3000),
    'fresh.txt': 'f'.repeat(100),
  });
  for (const f of [OLD_BIG, 'old notes.txt'])
    fs.utimesSync(path.join(dir, f), TWO_YEARS_AGO, TWO_YEARS_AGO);
  fs.mkdirSync(path.join(home.home, 'Empty'), { recursive: true });
}

const SECTION = '#view-large';
const q = (cls) => `${SECTION} .${cls}`;

const blocks = (page) =>
  page.$$eval(`${SECTION} .cat-list .cat`, (els) =>
    els.map((b) => ({
      key: b.dataset.key,
      icon: b.querySelector('.cat-icon').textContent,
      label: b.querySelector('.cat-title b').textContent,
      meta: b.querySelector('.cat-meta').textContent,
      size: b.querySelector('.cat-size').textContent,
      open: b.classList.contains('open'),
      files: [...b.querySelectorAll('.file-row')].map((r) => [
        r.querySelector('.fname').textContent,
        r.querySelector('.fsize').textContent,
      ]),
    })),
  );

test(
  'a picked folder: categories, types, Select all and Clean to the Trash',
  { skip },
  async () => {
    const s = await startSession({ name: 'large', prepare });
    try {
      const dir = path.join(s.home.home, 'Downloads', 'stuff');
      await s.open('large');
      // the quick-scan chips of the folders that exist
      await eventually(async () => (await s.page.$$(`#large-presets .chip`)).length === 2);
      assert.deepEqual(
        await s.page.$$eval('#large-presets > *', (els) => els.map((e) => e.textContent)),
        ['Quick scan:', 'Home', 'Downloads'],
      );

      // a cancelled picker does nothing
      await s.page.click(q('scan-trigger'));
      await eventually(async () => (await s.calls()).folder_titles.length === 1);
      assert.equal(await s.settledCalls('scan_folder'), 0);
      assert.equal(await s.page.isVisible(q('hero')), true);
      assert.equal(await s.page.textContent(q('action-label')), 'Scan');

      await s.setFolder(dir);
      // the page's clock stands still during the scan, so its short "Done" cannot pass unseen
      await s.pauseClock();
      await s.page.click(q('scan-trigger'));
      await eventually(async () => (await s.page.textContent(q('action-label'))) === 'Done');
      await s.page.clock.resume();
      await s.page.waitForSelector(`${q('results')}:not(.hidden)`);
      assert.equal(await s.page.isVisible(q('hero')), false);
      assert.equal(await s.page.textContent(q('action-label')), 'Scan');
      assert.equal((await s.calls()).folder_titles.at(-1), 'Choose a folder to scan');
      assert.equal(await s.page.textContent(q('res-path')), dir);
      // the file that is both large and old counts once
      assert.equal(await s.page.textContent(q('res-reclaim')), '270.0 MB');
      assert.deepEqual(
        (await blocks(s.page)).map((b) => [b.key, b.icon, b.meta, b.size, b.open]),
        [
          ['junk', '🧽', '2 items · showing the 2 largest', '4.9 KB', false],
          ['large', '📦', '2 items · showing the 2 largest', '270.0 MB', false],
          ['old', '🗓️', '2 items · showing the 2 largest', '120.0 MB', false],
        ],
      );
      // the categories read in the page's own words, by key (the back end names them in another
      // language)
      assert.deepEqual(
        (await blocks(s.page)).map((b) => b.label),
        ['Junk (cache, temp, logs)', 'Large files (100 MB+)', 'Old files (1y+ unused)'],
      );
      assert.deepEqual((await blocks(s.page))[1].files, [
        [BIG, '150.0 MB'],
        [OLD_BIG, '120.0 MB'],
      ]);
      assert.equal(
        await s.page.getAttribute(`${q('cat')}[data-key="large"] .fname`, 'title'),
        path.join(dir, BIG),
      );
      assert.deepEqual(
        await s.page.$$eval(`${SECTION} .type-chip`, (els) => els.map((e) => e.innerHTML)),
        [
          '<b>.mkv</b> 150.0 MB · 1',
          '<b>.iso</b> 120.0 MB · 1',
          '<b>.log</b> 2.9 KB · 1',
          '<b>.tmp</b> 2.0 KB · 1',
          '<b>.txt</b> 600 B · 2',
        ],
      );
      assert.equal(await s.page.textContent(`${SECTION} .type-cap`), 'By file type');
      assert.equal(await s.page.isEnabled(q('clean-btn')), false);
      assert.equal(await s.page.textContent(q('clean-btn')), 'Clean selected');

      // a block opens on its head; a file's box toggles only that file
      await s.page.click(`${q('cat')}[data-key="large"] .cat-head`);
      assert.equal((await blocks(s.page))[1].open, true);
      await s.page.click(`${q('cat')}[data-key="large"] .chk-file`);
      assert.equal((await blocks(s.page))[1].open, true);
      assert.equal(await s.page.textContent(q('clean-btn')), 'Clean 1 item(s) · 150.0 MB');
      await s.screenshot('large-files');

      // Select all ticks both rows of the file that is both large and old; it counts once
      await s.page.check(q('res-select-all'));
      assert.equal(await s.page.textContent(q('clean-btn')), 'Clean 5 item(s) · 270.0 MB');
      const question = nextDialog(s.page, true);
      await s.page.click(q('clean-btn'));
      assert.equal(await question, 'Move 5 item(s) to the Trash?');
      await s.waitForToast(
        '5 item(s) moved to Trash. Empty the Trash to reclaim the space.',
        'success',
      );
      assert.deepEqual(fs.readdirSync(dir), ['fresh.txt']);
      assert.deepEqual(
        trashNames(s.home),
        [OLD_BIG, BIG, 'cache.tmp', 'debug.log', 'old notes.txt'].sort(),
      );
      // the rows are gone and so are the figures: nothing is left to clean
      assert.deepEqual(await blocks(s.page), []);
      assert.equal(
        await s.page.textContent(`${q('cat-list')} .center-note`),
        'Nothing to clean here. 🎉',
      );
      assert.equal(await s.page.textContent(q('res-reclaim')), '0 B');
      assert.deepEqual(
        await s.page.$$eval(`${SECTION} .type-chip`, (els) => els.map((e) => e.innerHTML)),
        ['<b>.txt</b> 100 B · 1'],
      );
      assert.equal(await s.page.textContent(q('clean-btn')), 'Clean selected');
      assert.equal(await s.page.isEnabled(q('clean-btn')), false);
      assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), null);

      // New scan: back to the hero without scanning
      await s.page.click(q('rescan'));
      assert.equal(await s.page.isVisible(q('hero')), true);
      assert.equal(await s.page.isVisible(q('results')), false);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('a chip scan, an empty folder, a missing one and a declined move', { skip }, async () => {
  const s = await startSession({ name: 'large-chips', prepare });
  try {
    const downloads = path.join(s.home.home, 'Downloads');
    await s.open('large');
    await eventually(async () => (await s.page.$$(`#large-presets .chip`)).length === 2);
    await s.page.click('#large-presets .chip >> text=Downloads');
    await s.page.waitForSelector(`${q('results')}:not(.hidden)`);
    assert.equal(await s.page.textContent(q('res-path')), downloads);
    assert.equal((await blocks(s.page)).length, 3);

    // declined: nothing moves
    await s.page.check(q('res-select-all'));
    const question = nextDialog(s.page, false);
    await s.page.click(q('clean-btn'));
    await question;
    assert.equal(await s.settledCalls('move_to_trash'), 0);
    assert.equal(fs.readdirSync(path.join(downloads, 'stuff')).length, 6);
    assert.deepEqual(trashNames(s.home), []);
    assert.equal(await s.page.textContent(q('clean-btn')), 'Clean 5 item(s) · 270.0 MB');

    // opening the view again keeps the results and the chips
    await s.open('care');
    await s.open('large');
    assert.equal(await s.page.isVisible(q('results')), true);
    assert.equal((await s.page.$$(`#large-presets .chip`)).length, 2);

    // an empty folder
    await s.page.click(q('rescan'));
    await s.setFolder(path.join(s.home.home, 'Empty'));
    await s.page.click(q('scan-trigger'));
    await eventually(
      async () =>
        (await s.page.textContent(q('res-path'))) === path.join(s.home.home, 'Empty') &&
        s.page.isVisible(q('results')),
    );
    assert.equal(await s.page.textContent(q('cat-list')), 'Nothing to clean here. 🎉');
    assert.equal(await s.page.textContent(q('res-reclaim')), '0 B');
    assert.equal(await s.page.$(`${SECTION} .why-safe`), null);
    assert.equal(await s.page.isEnabled(q('clean-btn')), false);
    assert.equal(await s.page.textContent(`${SECTION} .type-bar`), '');

    // a folder that is gone: the error, the hero stays and the results stay hidden
    await s.page.click(q('rescan'));
    const missing = path.join(s.home.home, 'gone "x"');
    await s.setFolder(missing);
    await s.page.click(q('scan-trigger'));
    await s.waitForToast(`Path not found: ${missing}`, 'error');
    assert.equal(await s.page.isVisible(q('hero')), true);
    assert.equal(await s.page.isVisible(q('results')), false);
    assert.equal(await s.page.textContent(q('action-label')), 'Scan');
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('long categories, odd types and a failing move', { skip }, async () => {
  const s = await startSession({ name: 'large-odd' });
  try {
    const files = Array.from({ length: 50 }, (_, i) => ({
      path: `/x/f${i}`,
      name: `<i>f${i}</i>`,
      size: 1000 - i,
    }));
    await s.answer('scan_folder', {
      root: '/x',
      total_size: 0,
      file_count: 0,
      dir_count: 0,
      by_type: [
        { ext: '', size: 10, count: 1 },
        { ext: 'zero', size: 0, count: 3 },
        ...Array.from({ length: 9 }, (_, i) => ({ ext: `e${i}`, size: 5, count: 1 })),
      ],
      categories: [
        { key: 'mystery', label: '<b>Odd</b>', size: 999, count: 120, files },
        { key: 'junk', label: 'Junk', size: 0, count: 0, files: [] },
      ],
    });
    await s.setFolder('/x');
    await s.open('large');
    await s.page.click(q('scan-trigger'));
    await s.page.waitForSelector(`${q('results')}:not(.hidden)`);
    const [b] = await blocks(s.page);
    assert.equal((await blocks(s.page)).length, 1);
    assert.deepEqual(
      [b.icon, b.meta, b.files.length, b.files[0][0]],
      ['📁', '120 items · showing the 50 largest', 50, '<i>f0</i>'],
    );
    assert.equal(await s.page.textContent(`${q('cat')} .cat-title b`), '<b>Odd</b>');
    const chips = await s.page.$$eval(`${SECTION} .type-chip`, (els) =>
      els.map((e) => e.textContent),
    );
    assert.equal(chips.length, 8);
    assert.equal(chips[0], '.— 10 B · 1');
    assert.equal(
      chips.some((c) => c.startsWith('.zero')),
      false,
    );

    await s.answer('move_to_trash', { error: 'Trash unavailable' });
    await s.page.click(`${q('cat')} .cat-head`);
    await s.page.click(`${q('cat')} .chk-file`);
    await s.page.evaluate(() => {
      tolvarisTest.prefs.confirm = false;
    });
    await s.page.click(q('clean-btn'));
    await s.waitForToast('Trash unavailable', 'error');
    assert.equal((await blocks(s.page))[0].files.length, 50);
    assert.equal(await s.page.textContent(q('clean-btn')), 'Clean 1 item(s) · 1000 B');
    s.assertClean();
  } finally {
    await s.close();
  }
});
