// The Trash view on a fixture home: the figures of the Recycle Bin (here the freedesktop trash,
// read by the stand-in PowerShell), the removal history with Put back, and emptying.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');
const {
  windowsEnv,
  putInTrash,
  trashNames,
  powershellRuns,
  writeTree,
} = require('./windows_fakes');

const skip = skipReason();

const MARKUP = '<img src=x onerror="window.__pwned=1">\'q".txt';

// Two plain items, plus two that Tolvaris moved: one that can go back and one whose old place is
// taken again. `preparedAt` is when, in Unix seconds.
let preparedAt = 0;
function prepare(home) {
  putInTrash(home, 'old report.pdf', 'p'.repeat(5000));
  putInTrash(home, 'photo.jpg', 'j'.repeat(7000));
  const now = Math.floor(Date.now() / 1000);
  preparedAt = now;
  const back = path.join(home.home, 'Downloads', MARKUP);
  const taken = path.join(home.home, 'Documents', 'taken.txt');
  writeTree(path.join(home.home, 'Documents'), { 'taken.txt': 'new one' });
  fs.mkdirSync(path.join(home.home, 'Downloads'), { recursive: true });
  const removals = [
    {
      original: back,
      trashed: putInTrash(home, MARKUP, 'm'.repeat(1000), back),
      name: MARKUP,
      size: 1000,
      ts: now - 120,
    },
    {
      original: taken,
      trashed: putInTrash(home, 'taken.txt', 't'.repeat(1000), taken),
      name: 'taken.txt',
      size: 1000,
      ts: now - 7200,
    },
  ];
  writeTree(path.join(home.home, '.tolvaris'), { 'removals.json': JSON.stringify(removals) });
}

const historyRows = (page) =>
  page.$$eval('#undo-list .prot-row', (els) =>
    els.map((r) => ({
      name: r.querySelector('.prot-row-main b').textContent,
      line: r.querySelector('.prot-row-main .muted').textContent,
      size: r.querySelector('.prot-row-size').textContent,
      action: r.lastElementChild.textContent,
      tip: r.lastElementChild.title,
    })),
  );

test('the Trash shows its figures and history, and puts an item back', { skip }, async () => {
  const s = await startSession({ name: 'trash', prepare, env: windowsEnv() });
  try {
    // the ages are read half a minute after the history was written, however long a loaded
    // machine took to get here
    await s.page.clock.setFixedTime((preparedAt + 30) * 1000);
    await s.open('trash');
    await eventually(
      async () => (await s.page.textContent('#trash-count')) === '4 item(s) in Trash',
    );
    assert.equal(await s.page.textContent('#trash-size'), '13.7 KB');
    assert.equal(await s.page.textContent('#trash-empty'), 'Empty Trash · reclaim 13.7 KB');
    assert.equal(await s.page.isEnabled('#trash-empty'), true);
    await eventually(
      async () =>
        (await s.page.textContent('#trash-items')) ===
        'A per-item preview needs Full Disk Access, but Empty Trash above works without it.',
    );

    await s.page.waitForSelector('#undo-block:not(.hidden)');
    await eventually(async () => (await historyRows(s.page)).length === 2);
    const [first, second] = await historyRows(s.page);
    // a name with markup and quotes is text, and nothing of it ran
    assert.equal(first.name, MARKUP);
    assert.equal(first.line, `${path.join(s.home.home, 'Downloads', MARKUP)} · 2 min ago`);
    assert.equal(first.size, '1000 B');
    assert.equal(first.action, '↩︎ Put back');
    assert.equal(await s.page.$$eval('#view-trash img', (els) => els.length), 0);
    assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(
      [second.name, second.action, second.tip],
      ['taken.txt', "Can't restore", 'A file already exists at the original location'],
    );
    assert.equal(await s.page.textContent('#undo-all'), '↩︎ Put back all (1)');

    await s.page.click('#undo-list .undo-restore');
    await s.waitForToast('Put back 1 item(s).', 'success');
    assert.equal(
      fs.readFileSync(path.join(s.home.home, 'Downloads', MARKUP), 'utf8'),
      'm'.repeat(1000),
    );
    assert.deepEqual(trashNames(s.home), ['old report.pdf', 'photo.jpg', 'taken.txt']);
    // the view reloads: one item fewer, only the blocked row left
    await eventually(
      async () => (await s.page.textContent('#trash-count')) === '3 item(s) in Trash',
    );
    await eventually(async () => (await historyRows(s.page)).length === 1);
    assert.equal(await s.page.$('#undo-all'), null);

    // clearing the list asks every time; declined, nothing changes
    let question = nextDialog(s.page, false);
    await s.page.click('#undo-clear');
    assert.equal(
      await question,
      'Clear the recently-removed list? Items stay in the Trash — this only hides the Undo shortcuts.',
    );
    assert.equal(await s.settledCalls('clear_removals'), 0);
    assert.equal(await s.page.isVisible('#undo-block'), true);
    question = nextDialog(s.page, true);
    await s.page.click('#undo-clear');
    await question;
    await s.page.waitForSelector('#undo-block.hidden', { state: 'attached' });
    assert.deepEqual(
      JSON.parse(fs.readFileSync(path.join(s.home.home, '.tolvaris', 'removals.json'), 'utf8')),
      [],
    );
    assert.deepEqual(trashNames(s.home), ['old report.pdf', 'photo.jpg', 'taken.txt']);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('emptying the Trash asks every time, then erases it', { skip }, async () => {
  const s = await startSession({
    name: 'trash-empty',
    env: windowsEnv(),
    prepare: (home) => {
      putInTrash(home, 'old report.pdf', 'p'.repeat(5000));
      putInTrash(home, 'photo.jpg', 'j'.repeat(7000));
    },
  });
  try {
    // the confirmation preference does not skip this question
    await s.page.evaluate(() => {
      tolvarisTest.prefs.confirm = false;
    });
    await s.open('trash');
    await eventually(
      async () => (await s.page.textContent('#trash-count')) === '2 item(s) in Trash',
    );
    const itemsText =
      'A per-item preview needs Full Disk Access, but Empty Trash above works without it.';
    await eventually(async () => (await s.page.textContent('#trash-items')) === itemsText);

    let question = nextDialog(s.page, false);
    await s.page.click('#trash-empty');
    assert.equal(await question, 'Emptying the Trash is permanent. Continue?');
    assert.equal(await s.settledCalls('empty_trash'), 0);
    assert.deepEqual(trashNames(s.home), ['old report.pdf', 'photo.jpg']);
    assert.doesNotMatch(powershellRuns(s.home), /Clear-RecycleBin/);
    assert.equal(await s.page.textContent('#trash-count'), '2 item(s) in Trash');

    await s.slow('empty_trash', 20, 40);
    question = nextDialog(s.page, true);
    await s.page.click('#trash-empty');
    await question;
    await eventually(async () =>
      /^Erasing · \d+ items/.test(await s.page.textContent('#trash-count')),
    );
    assert.equal(await s.page.isEnabled('#trash-empty'), false);
    await s.waitForToast('Trash emptied — 11.7 KB freed.', 'success');
    await eventually(async () => (await s.page.textContent('#trash-count')) === 'Trash is empty');
    assert.equal(await s.page.textContent('#trash-size'), '—');
    assert.equal(await s.page.textContent('#trash-empty'), 'Empty Trash');
    assert.equal(await s.page.isEnabled('#trash-empty'), false);
    // the preview note spoke of items that are gone
    assert.equal(await s.page.textContent('#trash-items'), 'The Trash is empty. 🎉');
    assert.deepEqual(trashNames(s.home), []);
    assert.match(powershellRuns(s.home), /Clear-RecycleBin/);
    // emptying is not counted as freed by Tolvaris
    assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), null);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('an empty Trash, a failing read and items named by the back end', { skip }, async () => {
  const s = await startSession({ name: 'trash-states', env: windowsEnv() });
  try {
    await s.open('trash');
    await eventually(async () => (await s.page.textContent('#trash-count')) === 'Trash is empty');
    assert.equal(await s.page.textContent('#trash-size'), '—');
    assert.equal(await s.page.isEnabled('#trash-empty'), false);
    assert.equal(await s.page.textContent('#trash-items'), 'The Trash is empty. 🎉');
    // the history block goes once the (empty) history has been read
    await eventually(async () => !(await s.page.isVisible('#undo-block')));

    // a failing read shows its text and keeps the button off
    await s.answer('trash_info', { error: 'Recycle Bin unreadable' });
    await s.open('trash');
    await eventually(
      async () => (await s.page.textContent('#trash-count')) === 'Recycle Bin unreadable',
    );
    assert.equal(await s.page.isEnabled('#trash-empty'), false);

    // another platform's back end names its items: the names are text
    await s.answer('trash_info', { available: true, size: 0, count: 2 });
    await s.answer('trash_size', 3072);
    await s.answer('trash_items', [
      { name: '<script>window.__pwned=1</script>', path: '/x/1', size: 2048, location: 'Home' },
      { name: 'a "b" \'c\'', path: '/x/2', size: 1024, location: 'External' },
    ]);
    await s.open('trash');
    await eventually(async () => (await s.page.textContent('#trash-size')) === '3.0 KB');
    assert.equal(await s.page.textContent('#trash-empty'), 'Empty Trash · reclaim 3.0 KB');
    await eventually(async () => (await s.page.$$('#trash-items .prot-row')).length === 2);
    assert.deepEqual(
      await s.page.$$eval('#trash-items .prot-row-main b', (els) => els.map((e) => e.textContent)),
      ['<script>window.__pwned=1</script>', 'a "b" \'c\''],
    );
    assert.equal(
      await s.page.textContent('#trash-items .results-head p'),
      '2 item(s) across this PC and external volumes · reveal before emptying',
    );
    assert.equal(await s.page.$$eval('#trash-items script', (els) => els.length), 0);
    assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
    s.assertClean();
  } finally {
    await s.close();
  }
});
