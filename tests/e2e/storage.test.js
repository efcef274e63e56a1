// The Storage and Space Map views on a fixture home: the real breakdown of the home's folders
// against the stand-in PowerShell's disk figures, drilling through folders and moving one item
// to the Trash, with the disk checked afterwards.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog, sparse } = require('./harness');
const { windowsEnv, putInTrash, trashNames, writeTree } = require('./windows_fakes');

const skip = skipReason();

const GiB = 1024 ** 3;
const MiB = 1024 ** 2;
const MARKUP = '<img src=x onerror="window.__pwned=1">\'q".bin';

// A file of `size` bytes that takes no room on the disk.
function prepareStorage(home) {
  sparse(path.join(home.home, 'Downloads', 'installer.iso'), 3 * GiB);
  sparse(path.join(home.home, 'Documents', MARKUP), GiB);
  sparse(path.join(home.home, 'Pictures', 'holiday.jpg'), 200 * MiB);
  fs.mkdirSync(path.join(home.home, 'Music'), { recursive: true });
  writeTree(home.temp, { 'a.tmp': 'x'.repeat(4096) });
  putInTrash(home, 'old.txt', 'o'.repeat(5000));
}

const storageRows = (page) =>
  page.$$eval('#storage-list .storage-row', (els) =>
    els.map((r) => ({
      icon: r.querySelector('.storage-ic').textContent,
      label: r.querySelector('.storage-main b').textContent,
      hint: r.querySelector('.storage-main .muted').textContent,
      size: r.querySelector('.storage-size').textContent,
      button: r.querySelector('.storage-act') ? r.querySelector('.storage-act').textContent : null,
      dot: r.querySelector('.storage-dot').style.background,
    })),
  );

const segments = (page) =>
  page.$$eval('#storage-bar .storage-seg', (els) =>
    els.map((e) => ({
      width: e.style.width,
      tip: e.title,
      free: e.classList.contains('storage-free-seg'),
    })),
  );

test('Storage measures the home folders and opens the view of each row', { skip }, async () => {
  const s = await startSession({
    name: 'storage',
    prepare: prepareStorage,
    env: windowsEnv(`${8 * GiB} ${8 * GiB}`),
  });
  try {
    await s.open('storage');
    await eventually(async () => (await s.page.textContent('#storage-free')) === '8.0 GB free');
    assert.equal(await s.page.textContent('#storage-total'), 'of 16.0 GB');
    const system = 8 * GiB - (3 * GiB + GiB + 200 * MiB + 4096 + 5000);
    assert.deepEqual(
      (await storageRows(s.page)).map((r) => [r.icon, r.label, r.size, r.button]),
      [
        ['⚙️', 'System & other', '3.8 GB', 'Reclaim →'],
        ['⬇️', 'Downloads', '3.0 GB', 'Big files →'],
        ['📄', 'Documents', '1.0 GB', 'Explore →'],
        ['🖼️', 'Pictures', '200.0 MB', 'Find copies →'],
        ['🗑️', 'Trash', '4.9 KB', 'Empty →'],
        ['🧹', 'Caches & junk', '4.0 KB', 'Clean →'],
      ],
    );
    const rows = await storageRows(s.page);
    assert.equal(rows[1].hint, 'Find big & old downloads');
    // colours in turn, the same for the dot and the segment
    assert.deepEqual(
      rows.map((r) => r.dot),
      [
        'rgb(255, 93, 108)',
        'rgb(255, 159, 67)',
        'rgb(254, 202, 87)',
        'rgb(29, 209, 161)',
        'rgb(84, 160, 255)',
        'rgb(95, 108, 255)',
      ],
    );
    const segs = await segments(s.page);
    assert.equal(segs.length, 7);
    assert.deepEqual(segs[0], {
      width: `${((system / (16 * GiB)) * 100).toFixed(2)}%`,
      tip: 'System & other: 3.8 GB',
      free: false,
    });
    assert.deepEqual(segs[1], { width: '18.75%', tip: 'Downloads: 3.0 GB', free: false });
    assert.deepEqual(segs[6], { width: '50%', tip: '', free: true });
    assert.deepEqual(
      await s.page.$$eval('#storage-legend .storage-leg', (els) => els.map((e) => e.textContent)),
      ['System & other', 'Downloads', 'Documents', 'Pictures', 'Trash', 'Caches & junk', 'Free'],
    );
    // Music is empty: no row
    assert.equal(
      rows.some((r) => r.label === 'Music'),
      false,
    );
    await s.screenshot('storage');

    await s.page.click('#storage-list .storage-act[data-go="large"]');
    await s.page.waitForSelector('#view-large.active');
    await s.open('storage');
    await eventually(async () => (await storageRows(s.page)).length === 6);
    await s.page.click('#storage-list .storage-act[data-go="tools"]');
    await s.page.waitForSelector('#view-tools.active');
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('Storage: empty, odd and failing answers', { skip }, async () => {
  const s = await startSession({ name: 'storage-odd', env: windowsEnv() });
  try {
    // everything 0 bytes: only the free segment and the legend's "Free"
    await s.answer('storage_breakdown', {
      total: 1000,
      free: 400,
      used: 600,
      categories: [{ key: 'documents', label: 'Documents', size: 0, action: 'space', hint: '' }],
    });
    await s.open('storage');
    await eventually(async () => (await s.page.textContent('#storage-free')) === '400 B free');
    assert.deepEqual(await segments(s.page), [{ width: '40%', tip: '', free: true }]);
    assert.equal(await s.page.textContent('#storage-legend'), 'Free');
    assert.equal(await s.page.textContent('#storage-list'), '');

    // ten rows: the tenth takes the first colour again; no action, no button; unknown action
    const cats = Array.from({ length: 10 }, (_, i) => ({
      key: `k${i}`,
      label: `Row ${i}`,
      size: 100 - i,
      action: 'dupes',
      hint: `hint ${i}`,
    }));
    cats[0] = {
      key: 'odd',
      label: '<b>bold</b> "q" \'s\'',
      size: 100,
      action: '',
      hint: '<i>x</i>',
    };
    cats[1].action = 'elsewhere';
    await s.answer('storage_breakdown', { total: 2000, free: 1000, used: 1000, categories: cats });
    await s.open('storage');
    await eventually(async () => (await storageRows(s.page)).length === 10);
    const rows = await storageRows(s.page);
    assert.deepEqual(
      [rows[0].icon, rows[0].label, rows[0].hint, rows[0].button],
      ['📁', '<b>bold</b> "q" \'s\'', '<i>x</i>', null],
    );
    assert.equal(rows[1].button, 'Open →');
    assert.equal(rows[2].button, 'Find copies →');
    assert.equal(rows[9].dot, rows[0].dot);
    assert.notEqual(rows[8].dot, rows[0].dot);
    assert.equal(
      await s.page.$$eval('#view-storage b b, #view-storage i i', (els) => els.length),
      0,
    );

    // a failure: no toast, the headline says so, the list is empty
    await s.answer('storage_breakdown', { error: 'boom' });
    await s.open('storage');
    await eventually(
      async () => (await s.page.textContent('#storage-free')) === 'Storage info unavailable',
    );
    assert.equal(await s.page.textContent('#storage-list'), '');
    assert.equal(await s.page.textContent('#storage-bar'), '');
    assert.equal(await s.toastText(), '');
    s.assertClean();
  } finally {
    await s.close();
  }
});

function prepareSpace(home) {
  sparse(path.join(home.home, 'Videos', 'film.mkv'), 2 * GiB);
  const many = {};
  for (let i = 0; i < 15; i += 1)
    many[`f${String(i).padStart(2, '0')}.dat`] = 'm'.repeat(i === 14 ? 10 : 1000 * (15 - i));
  writeTree(path.join(home.home, 'Many'), many);
  fs.mkdirSync(path.join(home.home, 'Empty'), { recursive: true });
  writeTree(path.join(home.home, 'Zero'), { 'a.txt': '', 'b.txt': '' });
  writeTree(home.home, { [MARKUP]: 'k'.repeat(1000) });
}

const spaceRows = (page) =>
  page.$$eval('#space-list .space-row', (els) =>
    els.map((r) => ({
      name: r.querySelector('.space-name').firstChild.textContent,
      share: r.querySelector('.space-share').textContent,
      track: r.querySelector('.space-track > div').style.width,
      size: r.querySelector('.space-size').textContent,
      dir: r.classList.contains('is-dir'),
      chevron: !!r.querySelector('.space-chevron'),
    })),
  );

async function waitForMap(page, current) {
  await eventually(
    async () =>
      (await page.textContent('#space-path')) === current &&
      (await page.isVisible('#space-results')),
  );
}

test(
  'Space Map drills through the home folder and moves one item to the Trash',
  { skip },
  async () => {
    const s = await startSession({ name: 'space', prepare: prepareSpace, env: windowsEnv() });
    try {
      const home = s.home.home;
      // a failing first measurement brings the hero back
      await s.answer('folder_sizes', { error: 'Home folder not found.' });
      await s.open('space');
      assert.equal(await s.page.isVisible('#space-hero'), true);
      await s.page.click('#space-scan');
      await s.waitForToast('Home folder not found.', 'error');
      assert.equal(await s.page.isVisible('#space-hero'), true);
      assert.equal(await s.page.isVisible('#space-loading'), false);
      await s.answer('folder_sizes');

      // the progress line while it measures, then the map of the home folder
      await s.slow('folder_sizes', 20, 40);
      await s.page.click('#space-scan');
      await eventually(async () =>
        /^Measuring folders · \d+ files/.test(await s.page.textContent('#space-progress')),
      );
      assert.equal(await s.page.isVisible('#space-hero'), false);
      await waitForMap(s.page, home);
      await s.slow('folder_sizes', 0);
      assert.equal(await s.page.isEnabled('#space-up'), true);
      assert.equal(await s.page.getAttribute('#space-up', 'data-path'), path.dirname(home));
      let rows = await spaceRows(s.page);
      assert.deepEqual(rows[0], {
        name: '📂 Videos',
        share: rows[0].share,
        track: '100%',
        size: '2.0 GB',
        dir: true,
        chevron: true,
      });
      const markupRow = rows.find((r) => r.name === `📄 ${MARKUP}`);
      assert.deepEqual(
        [markupRow.size, markupRow.dir, markupRow.chevron, markupRow.track],
        ['1000 B', false, false, '2%'],
      );
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      assert.equal(await s.page.textContent('#space-list .why-safe'), 'Why is it safe to erase?');
      const segs = await s.page.$$eval('#space-bar .space-seg', (els) => els.map((e) => e.title));
      assert.equal(segs[0], 'Videos · 2.0 GB');
      await s.screenshot('space-map');

      // a folder of 15: twelve segments, fifteen rows, full and tiny tracks
      await s.page.click('#space-list .space-row.is-dir >> text=Many');
      await waitForMap(s.page, path.join(home, 'Many'));
      rows = await spaceRows(s.page);
      assert.equal(rows.length, 15);
      assert.equal(await s.page.$$eval('#space-bar .space-seg', (els) => els.length), 12);
      assert.deepEqual(
        [rows[0].name, rows[0].track, rows[0].share],
        ['📄 f00.dat', '100%', '12.6%'],
      );
      assert.deepEqual([rows[14].name, rows[14].track], ['📄 f14.dat', '2%']);
      assert.equal(await s.page.textContent('#space-total'), '116.2 KB');

      // up one level and into an empty folder and one of empty files
      await s.page.click('#space-up');
      await waitForMap(s.page, home);
      await s.page.click('#space-list .space-row.is-dir >> text=Empty');
      await waitForMap(s.page, path.join(home, 'Empty'));
      assert.equal(await s.page.textContent('#space-list'), 'This folder is empty.');
      await s.page.click('#space-home');
      await waitForMap(s.page, home);
      await s.page.click('#space-list .space-row.is-dir >> text=Zero');
      await waitForMap(s.page, path.join(home, 'Zero'));
      assert.deepEqual(
        (await spaceRows(s.page)).map((r) => [r.share, r.track]),
        [
          ['0%', '0%'],
          ['0%', '0%'],
        ],
      );

      // leaving and coming back shows the last map without measuring
      await s.open('care');
      await s.open('space');
      assert.equal(await s.page.isVisible('#space-results'), true);
      assert.equal(await s.page.textContent('#space-path'), path.join(home, 'Zero'));

      // the Trash button of one row: declined, nothing moves; accepted, the file is in the Trash
      await s.page.click('#space-home');
      await waitForMap(s.page, home);
      const row = s.page.locator('#space-list .space-row', { hasText: MARKUP });
      await row.hover();
      let question = nextDialog(s.page, false);
      await row.locator('.space-trash').click();
      assert.equal(await question, `Move “${MARKUP}” (1000 B) to the Trash?`);
      assert.equal(fs.existsSync(path.join(home, MARKUP)), true);
      question = nextDialog(s.page, true);
      await row.locator('.space-trash').click();
      await question;
      await s.waitForToast(
        `“${MARKUP}” moved to Trash. Empty the Trash to reclaim the space.`,
        'success',
      );
      assert.equal(fs.existsSync(path.join(home, MARKUP)), false);
      assert.deepEqual(trashNames(s.home), [MARKUP]);
      await eventually(
        async () => !(await spaceRows(s.page)).some((r) => r.name === `📄 ${MARKUP}`),
      );
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

// Each item the back end leaves where it is is named with its own reason.
test('Space Map: a refused move says why for each item', { skip }, async () => {
  const s = await startSession({
    name: 'space-kept',
    env: windowsEnv(),
    prepare: (home) => {
      writeTree(path.join(home.home, 'Documents'), { 'cv.txt': 'd'.repeat(3000) });
      writeTree(path.join(home.home, 'Kept'), { 'k.txt': 'k'.repeat(2000) });
      writeTree(path.join(home.home, 'Games'), { 'g.dat': 'g'.repeat(1000) });
      fs.symlinkSync(path.join(home.home, 'Games'), path.join(home.home, 'Shortcut'));
      writeTree(path.join(home.home, '.tolvaris'), {
        'exclusions.txt': path.join(home.home, 'Kept'),
      });
    },
  });
  try {
    const home = s.home.home;
    await s.open('space');
    await s.page.click('#space-scan');
    await waitForMap(s.page, home);
    await s.page.evaluate(() => {
      tolvarisTest.prefs.confirm = false;
    });
    for (const [name, why] of [
      ['Documents', 'it is a protected folder'],
      ['Kept', 'it is excluded from cleaning'],
      ['Shortcut', 'it is a link, and links stay where they are'],
    ]) {
      await s.page
        .locator('#space-list .space-row', { hasText: name })
        .locator('.space-trash')
        .click();
      await s.waitForToast(`“${name}” wasn't moved — ${why}.`, 'error');
      assert.equal(fs.existsSync(path.join(home, name)), true, name);
    }
    assert.deepEqual(trashNames(s.home), []);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('Space Map: the top of the tree, a skipped move and a failed one', { skip }, async () => {
  const s = await startSession({ name: 'space-odd', env: windowsEnv() });
  try {
    await s.answer('folder_sizes', {
      current: 'C:\\',
      parent: null,
      total: 30,
      entries: [
        {
          name: 'linked',
          path: 'C:\\linked',
          size: 20,
          is_dir: true,
          kept: 'it is a link, and links stay where they are',
        },
        { name: 'gone.txt', path: 'C:\\gone.txt', size: 10, is_dir: false, kept: '' },
      ],
    });
    await s.open('space');
    await s.page.click('#space-scan');
    await waitForMap(s.page, 'C:\\');
    assert.equal(await s.page.isEnabled('#space-up'), false);
    assert.deepEqual(
      (await spaceRows(s.page)).map((r) => r.share),
      ['66.7%', '33.3%'],
    );

    // the back end skipped the item: no claim that it moved, and the reason the map carries,
    // or, when the map found none, that it changed or the Recycle Bin refused it
    await s.page.evaluate(() => {
      tolvarisTest.prefs.confirm = false;
    });
    await s.answer('move_to_trash', 0);
    await s.page
      .locator('#space-list .space-row', { hasText: 'linked' })
      .locator('.space-trash')
      .click();
    await s.waitForToast(
      "“linked” wasn't moved — it is a link, and links stay where they are.",
      'error',
    );
    await s.page
      .locator('#space-list .space-row', { hasText: 'gone.txt' })
      .locator('.space-trash')
      .click();
    await s.waitForToast(
      "“gone.txt” wasn't moved — it changed since the map was measured, or the Recycle Bin refused it.",
      'error',
    );
    await s.answer('move_to_trash', { error: 'Trash refused' });
    await s.page
      .locator('#space-list .space-row', { hasText: 'gone.txt' })
      .locator('.space-trash')
      .click();
    await s.waitForToast('Trash refused', 'error');
    assert.equal((await spaceRows(s.page)).length, 2);

    // a later failure keeps the last map
    await s.answer('folder_sizes', { error: 'Path not found: C:\\linked' });
    await s.page.click('#space-list .space-row.is-dir .space-track');
    await s.waitForToast('Path not found: C:\\linked', 'error');
    assert.equal(await s.page.isVisible('#space-results'), true);
    assert.equal(await s.page.isVisible('#space-hero'), false);
    assert.equal(await s.page.textContent('#space-path'), 'C:\\');
    s.assertClean();
  } finally {
    await s.close();
  }
});
