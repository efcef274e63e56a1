// The Duplicates view on a fixture home: exact copies in a picked folder and in the personal
// folders, and look-alike photos (PNGs drawn here) with thumbnails, the sensitivity slider and the
// comparison lightbox, all from the real back end; the copies moved to the fixture's Trash leave
// one file of each group on the disk.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { startSession, skipReason, eventually, nextDialog, LARGE, SMALL } = require('./harness');
const { trashNames, writeTree } = require('./windows_fakes');

const skip = skipReason();

// ---- a small PNG writer: 8-bit grey or RGB (grey values), stored or compressed ----
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(width, height, { rgb = false, level = 9 }, value) {
  const channels = rgb ? 3 : 1;
  const raw = Buffer.alloc((width * channels + 1) * height);
  let o = 0;
  for (let y = 0; y < height; y += 1) {
    raw[o++] = 0;
    for (let x = 0; x < width; x += 1) {
      const v = Math.max(0, Math.min(255, Math.round(value(x / width, y / height))));
      for (let c = 0; c < channels; c += 1) raw[o++] = v;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = rgb ? 2 : 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
const scene = (u, v) => 128 + 90 * Math.sin(7 * u + 3 * v) + 30 * Math.cos(11 * v);

// The same scene three times: the first the largest file (stored, RGB) but not the most pixels.
const LOOK = ['sunset <b>1".png', 'sunset big.png', 'sunset small.png'];
function preparePhotos(home) {
  const dir = path.join(home.home, 'Pictures', 'trip');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, LOOK[0]), png(160, 120, { rgb: true, level: 0 }, scene));
  fs.writeFileSync(path.join(dir, LOOK[1]), png(240, 180, {}, scene));
  fs.writeFileSync(path.join(dir, LOOK[2]), png(120, 90, {}, scene));
  fs.writeFileSync(
    path.join(dir, 'other.png'),
    png(160, 120, {}, (u, v) => 255 - scene(u, v)),
  );
}

const A = 'a'.repeat(3000);
const B = 'b'.repeat(5000);
const COPIES = ['report <b>1.pdf', 'copy "of" \'report\'.pdf', 'sub/report (2).pdf'];
function prepareCopies(home) {
  const dir = path.join(home.home, 'Documents', 'dupes');
  writeTree(dir, {
    [COPIES[0]]: A,
    [COPIES[1]]: A,
    [COPIES[2]]: A,
    'photo.raw': B,
    'photo-copy.raw': B,
    'unique.txt': 'u',
  });
  writeTree(path.join(home.home, 'Downloads'), {
    'a.bin': 'z'.repeat(700),
    'b.bin': 'z'.repeat(700),
  });
}

const groups = (page) =>
  page.$$eval('#dupes-list .dup-group', (els) =>
    els.map((g) => ({
      size: g.querySelector('.dg-size').textContent,
      meta: g.querySelector('.dg-meta').textContent,
      rows: [...g.querySelectorAll('.file-row')].map((r) => ({
        name: r.querySelector('.fname').textContent,
        path: r.querySelector('.chk-dup').dataset.path,
        mark: r.querySelector('.fsize').textContent,
        ticked: r.querySelector('.chk-dup').checked,
      })),
    })),
  );

const ls = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);

test('exact copies: select extras, move them, one copy of each stays', { skip }, async () => {
  const s = await startSession({ name: 'dupes', prepare: prepareCopies });
  try {
    const dir = path.join(s.home.home, 'Documents', 'dupes');
    await s.open('dupes');
    await eventually(async () => (await s.page.$$('#dupes-presets .chip')).length === 5);
    assert.deepEqual(
      await s.page.$$eval('#dupes-presets > *', (els) => els.map((e) => e.textContent)),
      ['Quick scan:', 'Personal folders', 'Home', 'Downloads', 'Documents', '🖼️ Similar images…'],
    );

    await s.setFolder(dir);
    await s.page.click('#dupes-pick');
    await s.page.waitForSelector('#dupes-results:not(.hidden)');
    assert.equal((await s.calls()).folder_titles.at(-1), 'Choose a folder to scan for duplicates');
    assert.equal(await s.page.isVisible('#dupes-hero'), false);
    assert.equal(await s.page.textContent('#dupes-title'), 'Duplicates found');
    assert.equal(await s.page.textContent('#dupes-path'), dir);
    assert.equal(await s.page.textContent('#dupes-wasted'), '10.7 KB');
    let g = await groups(s.page);
    assert.deepEqual(
      g.map((x) => [x.size, x.meta]),
      [
        ['2.9 KB', '· 3 copies · wastes 5.9 KB'],
        ['4.9 KB', '· 2 copies · wastes 4.9 KB'],
      ],
    );
    assert.deepEqual(
      g[0].rows.map((r) => r.name).sort(),
      [COPIES[0], COPIES[1], 'report (2).pdf'].sort(),
    );
    assert.deepEqual(
      g[0].rows.map((r) => r.mark),
      ['keep (suggested)', 'copy', 'copy'],
    );
    assert.equal(
      g.flatMap((x) => x.rows).some((r) => r.ticked),
      false,
    );
    assert.equal(await s.page.isEnabled('#dupes-clean'), false);
    assert.equal(await s.page.textContent('#dupes-clean'), 'Move to Trash');
    assert.equal(await s.page.textContent('#dupes-list .why-safe'), 'Why is it safe to erase?');

    await s.page.click('#dupes-autoselect');
    g = await groups(s.page);
    assert.deepEqual(
      g.map((x) => x.rows.map((r) => r.ticked)),
      [
        [false, true, true],
        [false, true],
      ],
    );
    assert.equal(await s.page.textContent('#dupes-clean'), 'Move 3 copy(ies) · 10.7 KB');
    await s.screenshot('duplicates');

    // one copy of the first group stays ticked off: that group keeps two rows
    await s.page.uncheck('#dupes-list .dup-group >> nth=0 >> .chk-dup >> nth=2');
    assert.equal(await s.page.textContent('#dupes-clean'), 'Move 2 copy(ies) · 7.8 KB');
    const kept = g.map((x) => x.rows[0].path);
    let question = nextDialog(s.page, true);
    await s.page.click('#dupes-clean');
    assert.equal(await question, 'Move 2 copy(ies) to the Trash?');
    await s.waitForToast(
      '2 copy(ies) moved to Trash. Empty the Trash to reclaim the space.',
      'success',
    );
    // the head and the wasted total follow what is left; the group left with one row goes
    const before = g;
    g = await groups(s.page);
    assert.deepEqual(
      g.map((x) => [x.size, x.meta]),
      [['2.9 KB', '· 2 copies · wastes 2.9 KB']],
    );
    assert.deepEqual(
      g[0].rows.map((r) => r.path),
      [before[0].rows[0].path, before[0].rows[2].path],
    );
    assert.deepEqual(
      g[0].rows.map((r) => [r.mark, r.ticked]),
      [
        ['keep (suggested)', false],
        ['copy', false],
      ],
    );
    assert.equal(await s.page.textContent('#dupes-wasted'), '2.9 KB');
    assert.equal(await s.page.isEnabled('#dupes-clean'), false);
    // select extras again spares the first remaining row
    await s.page.click('#dupes-autoselect');
    assert.deepEqual(
      (await groups(s.page))[0].rows.map((r) => r.ticked),
      [false, true],
    );
    assert.equal(await s.page.textContent('#dupes-clean'), 'Move 1 copy(ies) · 2.9 KB');
    question = nextDialog(s.page, true);
    await s.page.click('#dupes-clean');
    assert.equal(await question, 'Move 1 copy(ies) to the Trash?');
    await s.waitForToast(
      '1 copy(ies) moved to Trash. Empty the Trash to reclaim the space.',
      'success',
    );
    // on disk: the suggested file of each group and the unique file stay, the rest is in the Trash
    for (const p of kept) assert.equal(fs.existsSync(p), true, p);
    const left = [...ls(dir), ...ls(path.join(dir, 'sub')).map((n) => `sub/${n}`)].filter(
      (n) => n !== 'sub',
    );
    assert.equal(left.length, 3);
    assert.ok(left.includes('unique.txt'));
    assert.equal(trashNames(s.home).length, 3);
    assert.deepEqual(await groups(s.page), []);
    assert.equal(await s.page.textContent('#dupes-list'), 'No duplicate files found. 🎉');
    assert.equal(await s.page.textContent('#dupes-wasted'), '0 B');
    assert.equal(await s.page.isEnabled('#dupes-clean'), false);
    await s.page.click('#dupes-autoselect');
    assert.equal(await s.page.isEnabled('#dupes-clean'), false);

    // the personal folders: every file of a group may be ticked, the suggested one too
    await s.page.click('#dupes-rescan');
    assert.equal(await s.page.isVisible('#dupes-hero'), true);
    await s.page.click('#dupes-presets .chip >> text=Personal folders');
    await eventually(
      async () =>
        (await s.page.textContent('#dupes-path')) === 'Documents · Downloads' &&
        s.page.isVisible('#dupes-results'),
    );
    g = await groups(s.page);
    assert.deepEqual(
      g.map((x) => x.rows.map((r) => r.name).sort()),
      [['a.bin', 'b.bin']],
    );
    for (const box of await s.page.$$('#dupes-list .chk-dup')) await box.check();
    assert.equal(await s.page.textContent('#dupes-clean'), 'Move 2 copy(ies) · 1.4 KB');
    await s.page.evaluate(() => {
      tolvarisTest.prefs.confirm = false;
    });
    await s.page.click('#dupes-clean');
    await s.waitForToast(
      '2 copy(ies) moved to Trash. Empty the Trash to reclaim the space.',
      'success',
    );
    assert.deepEqual(ls(path.join(s.home.home, 'Downloads')), []);
    assert.equal(trashNames(s.home).length, 5);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('a cancelled scan, a missing folder and an empty answer', { skip }, async () => {
  const s = await startSession({ name: 'dupes-cancel', prepare: prepareCopies });
  try {
    const dir = path.join(s.home.home, 'Documents', 'dupes');
    await s.open('dupes');
    await s.setFolder(dir);
    await s.slow('find_duplicates', 200, 40);
    await s.page.click('#dupes-pick');
    await eventually(async () =>
      /^Comparing files · \d+ checked/.test(await s.page.textContent('#dupes-progress')),
    );
    assert.equal(await s.page.isVisible('#dupes-loading'), true);
    await s.page.click('#dupes-cancel');
    await s.page.waitForSelector('#dupes-results:not(.hidden)');
    await s.slow('find_duplicates', 0);
    assert.equal(await s.page.textContent('#dupes-list'), 'No duplicate files found. 🎉');
    assert.equal(await s.page.textContent('#dupes-wasted'), '0 B');
    assert.equal(await s.page.isEnabled('#dupes-clean'), false);

    await s.page.click('#dupes-rescan');
    const missing = path.join(s.home.home, 'nowhere');
    await s.setFolder(missing);
    await s.page.click('#dupes-pick');
    await s.waitForToast(`Path not found: ${missing}`, 'error');
    assert.equal(await s.page.isVisible('#dupes-hero'), true);
    assert.equal(await s.page.isVisible('#dupes-results'), false);
    assert.equal(await s.page.isVisible('#dupes-loading'), false);
    assert.deepEqual(trashNames(s.home), []);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'look-alike photos: thumbnails, the lightbox, keep one and move the rest',
  { skip },
  async () => {
    const s = await startSession({ name: 'similar', prepare: preparePhotos });
    try {
      const dir = path.join(s.home.home, 'Pictures', 'trip');
      await s.open('dupes');
      await eventually(async () => (await s.page.$$('#dupes-presets .chip')).length >= 3);
      await s.setFolder(dir);
      await s.page.click('#dupes-presets .chip-accent');
      await s.page.waitForSelector('#dupes-results:not(.hidden)');
      assert.equal(
        (await s.calls()).folder_titles.at(-1),
        'Choose a folder to scan for similar images',
      );
      assert.equal(await s.page.textContent('#dupes-title'), 'Similar images found');
      assert.equal(await s.page.textContent('#dupes-path'), `Similar images in ${dir}`);
      let g = await groups(s.page);
      assert.equal(g.length, 1);
      assert.deepEqual(
        g[0].rows.map((r) => r.name),
        LOOK,
      );
      assert.match(g[0].meta, /^· 3 look-alikes · wastes /);
      assert.equal(await s.page.textContent('#sim-sense-val'), 'Balanced');
      assert.equal(await s.page.inputValue('#sim-sense'), '10');
      assert.match(
        await s.page.textContent('#dupes-list .why-text'),
        /^These photos look the same to the eye/,
      );

      // thumbnails arrive one by one and make their slots open the lightbox
      await eventually(async () => (await s.page.$$('#dupes-list .dup-thumb img')).length === 3);
      assert.equal((await s.page.$$('#dupes-list .dup-thumb-click')).length, 3);
      assert.match(
        await s.page.getAttribute('#dupes-list .dup-thumb img', 'src'),
        /^data:image\/jpeg;base64,/,
      );
      await s.page.click('#dupes-list .dup-thumb >> nth=2');
      await s.page.waitForSelector('#cmp-overlay:not(.hidden)');
      assert.equal(
        await s.page.isChecked('#dupes-list .chk-dup >> nth=2'),
        false,
        'the thumbnail does not tick its row',
      );

      // the lightbox: dimensions, the best resolution and the largest file
      assert.match(
        await s.page.textContent('#cmp-meta'),
        /^3 look-alikes · .+ reclaimable if you keep one$/,
      );
      await eventually(
        async () =>
          (
            await s.page.$$eval('#cmp-grid .cmp-dim', (els) => els.map((e) => e.textContent))
          ).join() === '160×120,240×180,120×90',
      );
      await eventually(
        async () => (await s.page.$$('#cmp-grid .cmp-card .cmp-img img')).length === 3,
      );
      assert.deepEqual(
        await s.page.$$eval('#cmp-grid .cmp-card', (els) =>
          els.map((e) => e.classList.contains('cmp-card-best')),
        ),
        [false, true, false],
      );
      assert.equal(
        await s.page.textContent('#cmp-grid .cmp-card >> nth=0 >> .cmp-best'),
        'largest',
      );
      assert.deepEqual(
        await s.page.$$eval('#cmp-grid .cmp-name', (els) => els.map((e) => e.textContent)),
        LOOK,
      );
      await s.screenshot('similar-compare');
      await s.page.click('#cmp-grid .cmp-card >> nth=1 >> .cmp-keep');
      await s.waitForToast(`Keeping ${LOOK[1]} — the rest are selected to remove.`, 'success');
      assert.equal(await s.page.isVisible('#cmp-overlay'), false);
      g = await groups(s.page);
      assert.deepEqual(
        g[0].rows.map((r) => r.ticked),
        [true, false, true],
      );
      await s.screenshot('similar');

      // the slider: moving changes the label, releasing stores it and scans again
      await s.page.$eval('#sim-sense', (el) => {
        el.value = '4';
        el.dispatchEvent(new Event('input'));
      });
      assert.equal(await s.page.textContent('#sim-sense-val'), 'Near-identical');
      await s.page.$eval('#sim-sense', (el) => el.dispatchEvent(new Event('change')));
      await eventually(
        async () =>
          (await s.page.evaluate(() => localStorage.getItem('tolvaris.simThreshold'))) === '4',
      );
      await eventually(
        async () =>
          (await s.page.isVisible('#dupes-results')) &&
          (await s.page.inputValue('#sim-sense')) === '4',
      );
      g = await groups(s.page);
      assert.deepEqual(
        g[0].rows.map((r) => r.ticked),
        [false, false, false],
        'a fresh drawing',
      );

      await s.page.check('#dupes-list .chk-dup >> nth=0');
      await s.page.check('#dupes-list .chk-dup >> nth=2');
      const question = nextDialog(s.page, true);
      await s.page.click('#dupes-clean');
      assert.equal(await question, 'Move 2 copy(ies) to the Trash?');
      await s.waitForToast(
        '2 copy(ies) moved to Trash. Empty the Trash to reclaim the space.',
        'success',
      );
      assert.deepEqual(ls(dir), ['other.png', LOOK[1]].sort());
      assert.deepEqual(trashNames(s.home), [LOOK[0], LOOK[2]].sort());
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('the stored sensitivity, failing previews and names as text', { skip }, async () => {
  const s = await startSession({ name: 'similar-odd' });
  try {
    for (const stored of ['0', 'abc', null]) {
      await s.page.evaluate((v) => {
        if (v === null) localStorage.removeItem('tolvaris.simThreshold');
        else localStorage.setItem('tolvaris.simThreshold', v);
      }, stored);
      await s.load();
      assert.equal(await s.page.evaluate(() => tolvarisTest.similarThreshold), 10, String(stored));
    }
    assert.deepEqual(await s.page.evaluate(() => [6, 8, 12, 14].map(tolvarisTest.similarLabel)), [
      'Near-identical',
      'Balanced',
      'Balanced',
      'Loose',
    ]);

    const bad = '<img src=x onerror="window.__pwned=1">.jpg';
    await s.answer('find_similar_images', [
      {
        size: 2048,
        wasted: 1024,
        files: [
          { path: `/p/${bad}`, name: bad, size: 2048 },
          { path: '/p/"b".jpg', name: '"b".jpg', size: 1024 },
        ],
      },
    ]);
    await s.answer('image_thumb', { error: 'Could not read image' });
    await s.answer('image_dims', { error: 'Could not read image size' });
    await s.setFolder('/p');
    await s.open('dupes');
    await s.page.evaluate(() => tolvarisTest.findSimilarImages());
    await s.page.waitForSelector('#dupes-results:not(.hidden)');
    await eventually(async () => (await s.page.$$('#dupes-list .dup-thumb-fail')).length === 2);
    assert.deepEqual(
      (await groups(s.page))[0].rows.map((r) => r.name),
      [bad, '"b".jpg'],
    );
    await s.page.click('#dupes-list .dg-compare');
    await s.page.waitForSelector('#cmp-overlay:not(.hidden)');
    await eventually(
      async () =>
        (
          await s.page.$$eval('#cmp-grid .cmp-img', (els) => els.map((e) => e.textContent))
        ).join() === 'Preview unavailable,Preview unavailable',
    );
    assert.deepEqual(
      await s.page.$$eval('#cmp-grid .cmp-dim', (els) => els.map((e) => e.textContent)),
      ['—', '—'],
    );
    assert.equal((await s.page.$$('#cmp-grid .cmp-card-best')).length, 0);
    // a click on the backdrop closes it
    await s.page.mouse.click(5, 5);
    await s.page.waitForSelector('#cmp-overlay.hidden', { state: 'attached' });
    assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
    assert.equal(await s.page.$$eval('#dupes-list img, #cmp-grid img', (els) => els.length), 0);
    // releasing the slider without a look-alike scan of this view only stores the value
    await s.page.evaluate(() => {
      tolvarisTest.similarFolder = null;
    });
    await s.page.$eval('#sim-sense', (el) => {
      el.value = '16';
      el.dispatchEvent(new Event('change'));
    });
    assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.simThreshold')), '16');
    assert.equal(await s.page.isVisible('#dupes-loading'), false);
    s.assertClean();
  } finally {
    await s.close();
  }
});

// 400 groups of three copies, each group a size of its own: far more rows than the screen holds.
const BIG = 400;
const bigSize = (i) => 1000 + 103 * i; // over 0.1 KB apart: every head's size reads differently
function prepareMany(home) {
  const tree = {};
  for (let i = 0; i < BIG; i += 1) {
    const body = `${i}:`.padEnd(bigSize(i), 'x');
    for (const n of ['a', 'b', 'c']) tree[`g${String(i).padStart(3, '0')}/${n}.txt`] = body;
  }
  writeTree(path.join(home.home, 'Documents', 'many'), tree);
}

test(
  'a long list: ticks kept across scrolling, totals, moves and the keyboard',
  { skip },
  async () => {
    const s = await startSession({ name: 'dupes-many', prepare: prepareMany });
    try {
      const p = s.page;
      const dir = path.join(s.home.home, 'Documents', 'many');
      const fmt = (n) => p.evaluate((v) => tolvarisTest.formatBytes(v), n);
      const main = (top) =>
        p.evaluate((t) => {
          const m = document.getElementById('main');
          m.scrollTop = t === 'end' ? m.scrollHeight : t;
        }, top);
      const heads = () =>
        p.$$eval('#dupes-list .dup-group .dg-size', (els) => els.map((e) => e.textContent));
      const exactly = (text) => new RegExp(`^${text.replace(/[.]/g, '\\.')}$`);
      const rowOf = (size, k) =>
        p
          .locator('#dupes-list .dup-group')
          .filter({ has: p.locator('.dg-size', { hasText: exactly(size) }) })
          .locator('.chk-dup')
          .nth(k);
      // the answer arrives while another view is open: the list is laid out once it shows
      await s.open('dupes');
      await s.setFolder(dir);
      await s.slow('find_duplicates', 10, 50);
      await p.click('#dupes-pick');
      await s.whenAsked('find_duplicates');
      await s.open('care');
      await s.whenAnswered('find_duplicates');
      await s.slow('find_duplicates', 0);
      await s.open('dupes');
      await p.waitForSelector('#dupes-results:not(.hidden)', { timeout: 60000 });
      let wasted = 0;
      for (let i = 0; i < BIG; i += 1) wasted += 2 * bigSize(i);
      assert.equal(await p.textContent('#dupes-wasted'), await fmt(wasted));
      const first = await fmt(bigSize(BIG - 1));
      const last = await fmt(bigSize(0));
      // the list draws once its box is laid out, a frame after it shows
      await eventually(async () => (await heads()).length > 0);
      const drawn = (await heads()).length;
      assert.ok(drawn > 0 && drawn < 60, `only the groups near the screen are drawn (${drawn})`);
      assert.equal((await heads())[0], first, 'most wasted first');
      // the drawn groups sit one under the other, each whole, at both window sizes
      const stacked = () =>
        p.$$eval('#dupes-list .dup-group', (els) => {
          const boxes = els.map((e) => ({
            r: e.getBoundingClientRect(),
            whole: e.scrollHeight <= e.clientHeight + 1,
          }));
          return boxes.every(
            (b, i) => b.whole && (i === 0 || b.r.top >= boxes[i - 1].r.bottom + 11),
          );
        });
      assert.equal(await stacked(), true);
      await p.setViewportSize(SMALL);
      await main(5000);
      await eventually(stacked);
      assert.deepEqual(await s.layoutFaults(), []);
      await p.setViewportSize(LARGE);
      await main(0);
      await eventually(stacked);

      // a tick at the top, one at the far end, and the first is still there when scrolled back
      await rowOf(first, 1).check();
      // the row holding the focus stays drawn wherever the list scrolls; without it the row goes
      await p.evaluate(() => document.activeElement.blur());
      await main('end');
      await eventually(async () => (await heads()).includes(last));
      assert.equal(await rowOf(first, 1).count(), 0, 'scrolled away, not drawn');
      await rowOf(last, 2).check();
      assert.equal(
        await p.textContent('#dupes-clean'),
        `Move 2 copy(ies) · ${await fmt(bigSize(BIG - 1) + bigSize(0))}`,
      );
      await main(0);
      await eventually(async () => (await heads()).includes(first));
      assert.equal(await rowOf(first, 1).isChecked(), true);
      assert.equal(await rowOf(first, 2).isChecked(), false);

      // select extras: every group at once, the totals as the wasted figure says
      await p.click('#dupes-autoselect');
      assert.equal(
        await p.textContent('#dupes-clean'),
        `Move ${2 * BIG} copy(ies) · ${await fmt(wasted)}`,
      );
      await main('end');
      await eventually(async () => (await heads()).includes(last));
      assert.deepEqual(
        await p.$$eval('#dupes-list .dup-group:last-child .chk-dup', (els) =>
          els.map((e) => e.checked),
        ),
        [false, true, true],
      );

      // the keyboard walks on through rows that were not drawn when it started
      await main(0);
      await eventually(async () => (await heads()).includes(first));
      await p.focus('#dupes-list .why-safe');
      await p.keyboard.press('Tab');
      const focused = () =>
        p.evaluate(() => {
          const el = document.activeElement;
          const group = el.closest('.dup-group');
          const box = el.getBoundingClientRect();
          const view = document.getElementById('main').getBoundingClientRect();
          return {
            row: el.classList.contains('chk-dup'),
            group: group && group.querySelector('.dg-size').textContent,
            index: group ? [...group.querySelectorAll('.chk-dup')].indexOf(el) : -1,
            checked: el.checked,
            inView: box.top >= view.top && box.bottom <= view.bottom,
            outline: getComputedStyle(el).outlineStyle,
          };
        });
      assert.deepEqual(await focused(), {
        row: true,
        group: first,
        index: 0,
        checked: false,
        inView: true,
        outline: 'solid',
      });
      await p.keyboard.press('Space');
      assert.equal(
        await p.textContent('#dupes-clean'),
        `Move ${2 * BIG + 1} copy(ies) · ${await fmt(wasted + bigSize(BIG - 1))}`,
      );
      await p.keyboard.press('Space');
      const steps = 3 * 120; // three rows a group: the first row of the 121st group
      for (let i = 0; i < steps; i += 1) await p.keyboard.press('Tab');
      let at = await focused();
      assert.deepEqual(at, {
        row: true,
        group: await fmt(bigSize(BIG - 1 - 120)),
        index: 0,
        checked: false,
        inView: true,
        outline: 'solid',
      });
      await p.keyboard.press('Shift+Tab');
      at = await focused();
      assert.deepEqual(
        [at.group, at.index, at.checked, at.inView],
        [await fmt(bigSize(BIG - 120)), 2, true, true],
      );
      await p.keyboard.press('Space');
      assert.equal(
        await p.textContent('#dupes-clean'),
        `Move ${2 * BIG - 1} copy(ies) · ${await fmt(wasted - bigSize(BIG - 120))}`,
      );
      // entering the list by Tab starts at its first row, by Shift+Tab from below at its last row
      await p.focus('#dupes-autoselect');
      await p.keyboard.press('Shift+Tab');
      at = await focused();
      assert.deepEqual([at.group, at.index, at.checked, at.inView], [last, 2, true, true]);
      await p.focus('#dupes-list .why-safe');
      await main('end');
      await p.keyboard.press('Tab');
      at = await focused();
      assert.deepEqual([at.group, at.index, at.inView], [first, 0, true]);

      // move: a group left with two rows stays with its figures, the others go
      await p.evaluate(() => {
        tolvarisTest.prefs.confirm = false;
      });
      await p.click('#dupes-clean');
      await s.waitForToast(
        `${2 * BIG - 1} copy(ies) moved to Trash. Empty the Trash to reclaim the space.`,
        'success',
      );
      assert.equal(trashNames(s.home).length, 2 * BIG - 1);
      await main(0);
      const g = await groups(p);
      assert.deepEqual(
        g.map((x) => [x.size, x.meta]),
        [[await fmt(bigSize(BIG - 120)), `· 2 copies · wastes ${await fmt(bigSize(BIG - 120))}`]],
      );
      assert.deepEqual(
        g[0].rows.map((r) => [r.mark, r.ticked]),
        [
          ['keep (suggested)', false],
          ['copy', false],
        ],
      );
      assert.equal(await p.textContent('#dupes-wasted'), await fmt(bigSize(BIG - 120)));
      assert.equal(await p.textContent('#dupes-clean'), 'Move to Trash');
      assert.deepEqual(await s.layoutFaults(), []);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'a long look-alike list: thumbnails only for the rows drawn, Compare by keyboard',
  { skip },
  async () => {
    const s = await startSession({ name: 'similar-many' });
    try {
      const p = s.page;
      const n = 300;
      const answer = Array.from({ length: n }, (_, g) => ({
        size: 9000 - g,
        wasted: 4000,
        files: [
          { path: `/p/g${g}/a.jpg`, name: `g${g} a.jpg`, size: 9000 - g },
          { path: `/p/g${g}/b.jpg`, name: `g${g} b.jpg`, size: 4000 },
        ],
      }));
      await s.answer('find_similar_images', answer);
      // a one-pixel picture for every thumbnail
      await s.answer('image_thumb', 'data:image/gif;base64,R0lGODlhAQABAAAAACw=');
      await s.answer('image_dims', [1, 1]);
      await s.setFolder('/p');
      await s.open('dupes');
      await p.evaluate(() => tolvarisTest.findSimilarImages());
      await p.waitForSelector('#dupes-results:not(.hidden)');
      const drawnRows = () => p.$$eval('#dupes-list .file-row', (els) => els.length);
      // A loaded machine may pause longer than a settling gap between two rows' asks: wait for
      // every drawn row's ask first, then for the asks to settle, then see none more came.
      await eventually(async () => (await s.callCount('image_thumb')).asked >= (await drawnRows()));
      const asked = await s.settledCalls('image_thumb');
      assert.equal(asked, await drawnRows(), 'one thumbnail per row drawn');
      assert.ok(asked < n, `${asked} thumbnails asked for ${2 * n} rows`);
      await eventually(async () => (await p.$$('#dupes-list .dup-thumb img')).length === asked);
      // scrolled to the end: the rows drawn there get theirs, the pass goes on
      await p.evaluate(() => {
        const m = document.getElementById('main');
        m.scrollTop = m.scrollHeight;
      });
      await eventually(async () =>
        (await p.$$eval('#dupes-list .fname', (els) => els.map((e) => e.textContent))).includes(
          `g${n - 1} b.jpg`,
        ),
      );
      const more = await s.settledCalls('image_thumb');
      assert.ok(more > asked && more < 2 * n, `${more} thumbnails after scrolling`);
      await eventually(
        async () =>
          (await p.$$('#dupes-list .dup-group:last-child .dup-thumb-click img')).length === 2,
      );
      // back at the top the thumbnails got before show again without being asked again
      await p.evaluate(() => {
        document.getElementById('main').scrollTop = 0;
      });
      await eventually(async () =>
        (await p.$$eval('#dupes-list .fname', (els) => els.map((e) => e.textContent))).includes(
          'g0 a.jpg',
        ),
      );
      assert.equal(await s.settledCalls('image_thumb'), more);
      assert.equal(
        (await p.$$('#dupes-list .dup-group:first-child .dup-thumb-click img')).length,
        2,
      );
      // the Compare button of a group is reached by Tab and opens the lightbox with Enter
      await p.focus('#dupes-list .why-safe');
      await p.keyboard.press('Tab');
      assert.deepEqual(
        await p.evaluate(() => [
          document.activeElement.className,
          document.activeElement.dataset.cmp,
        ]),
        ['btn-ghost dg-compare', '0'],
      );
      await p.keyboard.press('Enter');
      await p.waitForSelector('#cmp-overlay:not(.hidden)');
      assert.deepEqual(
        await p.$$eval('#cmp-grid .cmp-name', (els) => els.map((e) => e.textContent)),
        ['g0 a.jpg', 'g0 b.jpg'],
      );
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'each copy shows its folder, shortened from the home folder, whole on focus and hover',
  { skip },
  async () => {
    const s = await startSession({ name: 'dupes-folders' });
    try {
      // what Windows answers: three copies of one photo, the first of them in a backup folder
      const HOME = 'C:\\Users\\Jürgen';
      const NAME = 'IMG_20230114_102233.jpg';
      const backup = `${HOME}\\Documents\\Fotos Backup`;
      const pictures = `${HOME}\\Pictures`;
      const other = 'D:\\Import';
      await s.answer('common_dirs', [
        { name: 'Home', path: HOME },
        { name: 'Pictures', path: pictures },
      ]);
      await s.answer('find_duplicates', [
        {
          size: 3 * 4096,
          wasted: 2 * 4096,
          files: [
            { path: `${backup}\\${NAME}`, name: NAME, size: 4096 },
            { path: `${pictures}\\${NAME}`, name: NAME, size: 4096 },
            { path: `${other}\\${NAME}`, name: NAME, size: 4096 },
          ],
        },
      ]);
      await s.open('dupes');
      await s.setFolder('C:\\');
      await s.page.click('#dupes-pick');
      await s.page.waitForSelector('#dupes-results:not(.hidden)');
      const rows = () =>
        s.page.$$eval('#dupes-list .file-row', (els) =>
          els.map((r) => {
            const shown = [...r.querySelectorAll('.dup-dir, .dup-dir-full')].filter(
              (e) => getComputedStyle(e).display !== 'none',
            );
            return [
              r.querySelector('.fname').textContent,
              shown.map((e) => e.textContent).join(),
              r.querySelector('.fsize').textContent,
            ];
          }),
        );
      await eventually(async () => (await rows())[0][1] === '~\\Documents\\Fotos Backup');
      assert.deepEqual(await rows(), [
        [NAME, '~\\Documents\\Fotos Backup', 'keep (suggested)'],
        [NAME, '~\\Pictures', 'copy'],
        [NAME, 'D:\\Import', 'copy'],
      ]);
      // by keyboard as by mouse: the row holding the focus shows its whole folder
      await s.page.focus('#dupes-list .file-row:nth-of-type(2) .chk-dup');
      assert.equal((await rows())[1][1], pictures);
      assert.equal((await rows())[0][1], '~\\Documents\\Fotos Backup');
      await s.page.focus('#dupes-autoselect');
      await s.page.hover('#dupes-list .file-row:nth-of-type(1)');
      assert.equal((await rows())[0][1], backup);
      assert.equal((await rows())[1][1], '~\\Pictures');
      assert.deepEqual(await s.layoutFaults(), []);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
