// Phone photos stored on their side with an EXIF orientation: the thumbnails and the Compare
// previews are made by the real back end and come out upright in the photo's proportions, and
// the dimensions shown are those of the upright picture.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually } = require('./harness');

const skip = skipReason();

// The JPEG with an EXIF block (APP1) put right after its start marker, tagging `orientation`.
function withOrientation(jpeg, orientation) {
  const tiff = Buffer.alloc(26);
  tiff.write('II*\0', 0, 'latin1');
  tiff.writeUInt32LE(8, 4); // the first directory
  tiff.writeUInt16LE(1, 8); // one entry
  tiff.writeUInt16LE(0x0112, 10); // Orientation
  tiff.writeUInt16LE(3, 12); // SHORT
  tiff.writeUInt32LE(1, 14);
  tiff.writeUInt16LE(orientation, 18);
  tiff.writeUInt32LE(0, 22); // no next directory
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const head = Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff]);
  return Buffer.concat([jpeg.subarray(0, 2), head, body, jpeg.subarray(2)]);
}

const natural = (page, sel) =>
  page.$$eval(sel, (els) => els.map((i) => `${i.naturalWidth}×${i.naturalHeight}`));

test('photos tagged with a quarter turn are shown upright, in proportion', { skip }, async () => {
  const s = await startSession({ name: 'photos-upright' });
  try {
    const p = s.page;
    // a 200 × 100 picture as the camera stored it, drawn by the browser
    const b64 = await p.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 200;
      c.height = 100;
      const g = c.getContext('2d');
      g.fillStyle = '#204080';
      g.fillRect(0, 0, 200, 100);
      g.fillStyle = '#ffffff';
      g.fillRect(0, 0, 50, 25);
      return c.toDataURL('image/jpeg', 0.9).split(',')[1];
    });
    const stored = Buffer.from(b64, 'base64');
    const dir = path.join(s.home.home, 'Pictures', 'phone');
    fs.mkdirSync(dir, { recursive: true });
    const photos = [
      ['portrait.jpg', 6],
      ['upright.jpg', 1],
      ['mirrored-portrait.jpg', 5],
    ];
    for (const [name, o] of photos)
      fs.writeFileSync(path.join(dir, name), withOrientation(stored, o));
    await s.answer('find_similar_images', [
      {
        size: stored.length * 3,
        wasted: stored.length * 2,
        files: photos.map(([name]) => ({ path: path.join(dir, name), name, size: stored.length })),
      },
    ]);

    await s.open('dupes');
    await p.evaluate((folder) => tolvarisTest.findSimilarImages(folder), dir);
    await p.waitForSelector('#dupes-results:not(.hidden)');
    await eventually(async () => (await p.$$('#dupes-list .dup-thumb img')).length === 3);
    await eventually(async () =>
      (await natural(p, '#dupes-list .dup-thumb img')).every((d) => d !== '0×0'),
    );
    assert.deepEqual(await natural(p, '#dupes-list .dup-thumb img'), [
      '80×160',
      '160×80',
      '80×160',
    ]);

    await p.click('#dupes-list .dg-compare');
    await p.waitForSelector('#cmp-overlay:not(.hidden)');
    await eventually(
      async () =>
        (await p.$$eval('#cmp-grid .cmp-dim', (els) => els.map((e) => e.textContent))).join() ===
        '100×200,200×100,100×200',
    );
    await eventually(async () => (await p.$$('#cmp-grid .cmp-img img')).length === 3);
    await eventually(async () =>
      (await natural(p, '#cmp-grid .cmp-img img')).every((d) => d !== '0×0'),
    );
    assert.deepEqual(await natural(p, '#cmp-grid .cmp-img img'), ['240×480', '480×240', '240×480']);
    s.assertClean();
  } finally {
    await s.close();
  }
});
