// The Privacy view on browser profiles in a fixture home, and the Mail attachments, Simulators and
// iOS Backups views: what they list, what their confirmations say, and what reaches the Trash
// (or the simulator tool) afterwards.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog, sparse } = require('./harness');
const { trashNames, writeTree } = require('./windows_fakes');

const skip = skipReason();
const MiB = 1024 * 1024;
const DAY = 86400000;
const MARKUP = '<img src=x onerror="window.__pwned=1">\'q"';

// A file of `bytes` that takes no room on disk.
const rows = (page, list, box) =>
  page.$$eval(
    `#${list} .clean-cat`,
    (els, box) =>
      els.map((r) => ({
        icon: r.querySelector('.clean-ic').textContent,
        title: r.querySelector('.clean-main b').textContent,
        line: r.querySelector('.clean-main .muted').textContent,
        tip: r.querySelector('.clean-main .muted').title,
        size: r.querySelector('.clean-size').textContent,
        rowTip: r.title,
        disabled: r.classList.contains('disabled') && r.querySelector(`.${box}`).disabled,
        checked: r.querySelector(`.${box}`).checked,
      })),
    box,
  );

const ticks = (page, list, idxs) =>
  page.$$eval(
    `#${list} .clean-cat`,
    (els, idxs) => {
      for (const i of idxs) els[i].click();
    },
    idxs,
  );

// Chrome with two profiles, Firefox with one, and a folder without Preferences that is no profile.
function browsers(home) {
  writeTree(path.join(home.local, 'Google', 'Chrome', 'User Data'), {
    'Default/Preferences': '{}',
    'Default/History': 'h'.repeat(4000),
    'Default/History-journal': 'j'.repeat(1000),
    'Default/Network/Cookies': 'c'.repeat(3000),
    'Default/Web Data': 'w'.repeat(2000),
    'Profile 1/Preferences': '{}',
    'Profile 1/History': 'h'.repeat(1000),
    'Crashpad/History': 'not a profile',
  });
  writeTree(path.join(home.roaming, 'Mozilla', 'Firefox', 'Profiles', 'ab12.default'), {
    'places.sqlite': 'p',
    'cookies.sqlite': 'c'.repeat(2048),
    'cookies.sqlite-wal': 'c'.repeat(1024),
    'formhistory.sqlite': 'f'.repeat(512),
  });
}

const chromeData = (home, rel) => path.join(home.local, 'Google', 'Chrome', 'User Data', rel);

test(
  'Privacy lists the traces per browser and kind and clears the ticked ones to the Trash',
  { skip },
  async () => {
    const s = await startSession({ name: 'privacy', prepare: browsers });
    try {
      await s.open('privacy');
      assert.equal(await s.page.getAttribute('#app', 'data-theme'), 'protection');
      assert.match(
        await s.page.textContent('#privacy-hero .hero-desc'),
        /across Chrome, Edge, Firefox and Brave\. Everything goes to the Recycle Bin/,
      );
      await s.screenshot('privacy-hero');
      await s.page.click('#privacy-scan');
      await s.page.waitForSelector('#privacy-results:not(.hidden)');
      assert.equal(await s.page.isVisible('#privacy-hero'), false);
      assert.equal(await s.page.isVisible('#privacy-empty'), false);
      const drawn = (await rows(s.page, 'privacy-cats', 'chk-priv')).map((r) => [
        r.icon,
        r.title,
        r.line,
        r.size,
        r.checked,
      ]);
      assert.deepEqual(drawn, [
        ['🕓', 'Chrome — History & downloads', '3 file(s)', '5.9 KB', false],
        ['🍪', 'Chrome — Cookies & sign-ins', '1 file(s)', '2.9 KB', false],
        ['📝', 'Chrome — Autofill & form data', '1 file(s)', '2.0 KB', false],
        ['🍪', 'Firefox — Cookies & sign-ins', '2 file(s)', '3.0 KB', false],
        ['📝', 'Firefox — Autofill & form data', '1 file(s)', '512 B', false],
      ]);
      assert.equal(await s.page.textContent('#privacy-total'), '0');
      assert.equal(await s.page.isEnabled('#privacy-clear'), false);

      // the reassurance toggle opens its text and leaves the row unticked
      await s.page.click('#privacy-cats .clean-cat:nth-child(2) .why-safe');
      assert.equal(
        await s.page.textContent('#privacy-cats .clean-cat:nth-child(2) .why-text.open'),
        'Sign-in sessions and site preferences. Clearing signs you out of websites; passwords are never touched.',
      );
      assert.equal(
        await s.page.isChecked('#privacy-cats .clean-cat:nth-child(2) .chk-priv'),
        false,
      );

      await ticks(s.page, 'privacy-cats', [0, 1]);
      assert.equal(await s.page.textContent('#privacy-total'), '2 · 8.8 KB');
      assert.equal(await s.page.textContent('#privacy-clear'), 'Clear 2 to Trash');
      await s.screenshot('privacy');

      // files are counted, not categories, and Chrome is named once; declined, nothing moves
      let question = nextDialog(s.page, false);
      await s.page.click('#privacy-clear');
      assert.equal(
        await question,
        'Move 4 privacy file(s) to the Trash?\n\n' +
          'This clears the selected traces for: Chrome.\n\n' +
          "Close those browsers first. You'll be signed out of websites and history will be cleared. Bookmarks and passwords are not affected — and everything stays recoverable in the Trash.",
      );
      assert.equal(await s.settledCalls('move_to_trash'), 0);
      assert.deepEqual(trashNames(s.home), []);

      // while the move is pending, ticking rows does not bring the button back
      await s.slow('move_to_trash', 20, 50);
      question = nextDialog(s.page, true);
      await s.page.click('#privacy-clear');
      await question;
      await ticks(s.page, 'privacy-cats', [2, 2]);
      assert.equal(await s.page.isEnabled('#privacy-clear'), false);
      await s.waitForToast('Cleared 4 privacy file(s) to the Trash.', 'success');
      await s.slow('move_to_trash', 0);
      assert.deepEqual(trashNames(s.home), ['Cookies', 'History', 'History-journal', 'History.2']);
      assert.equal(fs.existsSync(chromeData(s.home, 'Default/Web Data')), true);
      // the view scans again by itself
      await eventually(async () => (await rows(s.page, 'privacy-cats', 'chk-priv')).length === 3);
      assert.equal(await s.page.textContent('#privacy-total'), '0');

      // with the confirmation preference off the files move at once
      await s.page.evaluate(() => {
        tolvarisTest.prefs.confirm = false;
      });
      let dialogs = 0;
      s.page.on('dialog', (d) => {
        dialogs += 1;
        d.dismiss();
      });
      await ticks(s.page, 'privacy-cats', [1, 2]);
      await s.page.click('#privacy-clear');
      await s.waitForToast('Cleared 3 privacy file(s) to the Trash.', 'success');
      assert.equal(dialogs, 0);
      await eventually(async () => (await rows(s.page, 'privacy-cats', 'chk-priv')).length === 1);

      // "New scan" only returns to the hero
      await s.page.click('#privacy-rescan');
      assert.equal(await s.page.isVisible('#privacy-hero'), true);
      assert.equal(await s.page.isVisible('#privacy-results'), false);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'Privacy: no traces, a failing read, an unknown kind and a failing move',
  { skip },
  async () => {
    const s = await startSession({ name: 'privacy-states' });
    try {
      await s.open('privacy');
      await s.page.click('#privacy-scan');
      await s.page.waitForSelector('#privacy-results:not(.hidden)');
      assert.equal(
        await s.page.textContent('#privacy-empty'),
        '✓ No browser traces found. Your browsers are clean.',
      );
      assert.equal(await s.page.isVisible('#privacy-empty'), true);
      assert.equal(await s.page.textContent('#privacy-total'), '0');
      assert.equal(await s.page.isEnabled('#privacy-clear'), false);

      await s.answer('privacy_traces', { error: 'Home folder not found.' });
      await s.page.click('#privacy-rescan');
      await s.page.click('#privacy-scan');
      await s.waitForToast('Could not read browser data: Home folder not found.', 'error');
      assert.equal(await s.page.isVisible('#privacy-hero'), true);
      assert.equal(await s.page.isVisible('#privacy-loading'), false);
      assert.equal(await s.page.isVisible('#privacy-results'), false);

      // a key of no known kind is form data; a label is text, never markup
      await s.answer('privacy_traces', {
        root: '',
        total_size: 10,
        file_count: 1,
        by_type: [],
        categories: [
          {
            key: 'opera-sessions',
            label: `${MARKUP} — Sessions`,
            size: 10,
            count: 1,
            files: [{ path: path.join(s.home.home, 'gone.db'), name: 'gone.db', size: 10 }],
          },
        ],
      });
      await s.answer('move_to_trash', { error: 'The Trash is not available.' });
      await s.page.click('#privacy-scan');
      await s.page.waitForSelector('#privacy-results:not(.hidden)');
      const [row] = await rows(s.page, 'privacy-cats', 'chk-priv');
      assert.deepEqual([row.icon, row.title], ['📝', `${MARKUP} — Sessions`]);
      assert.equal(await s.page.$$eval('#view-privacy img', (els) => els.length), 0);

      await ticks(s.page, 'privacy-cats', [0]);
      const question = nextDialog(s.page, true);
      await s.page.click('#privacy-clear');
      assert.match(
        await question,
        new RegExp(`traces for: ${MARKUP.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\.`),
      );
      await s.waitForToast('Could not clear traces: The Trash is not available.', 'error');
      // scanned again: the row is back, unticked
      await eventually(
        async () =>
          (await s.page.textContent('#privacy-total')) === '0' &&
          (await rows(s.page, 'privacy-cats', 'chk-priv')).length === 1,
      );
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

const GUID = '0F8E3A1C-7B2D-4E5F-9A6B-1C2D3E4F5A6B';

function mailCaches(home) {
  const outlook = path.join(
    home.local,
    'Microsoft',
    'Windows',
    'INetCache',
    'Content.Outlook',
    'Q7XK2M9P',
  );
  sparse(path.join(outlook, 'Quarterly report.pdf'), 8 * MiB);
  sparse(path.join(outlook, `${MARKUP}.zip`), 3 * MiB);
  sparse(path.join(outlook, 'small.png'), MiB - 1);
  sparse(path.join(home.local, 'Microsoft', 'Olk', 'Attachments', GUID, 'slides.pptx'), 5 * MiB);
}

test(
  'Mail attachments: the biggest cached copies, select all, and moving them to the Trash',
  { skip },
  async () => {
    const s = await startSession({ name: 'mail', prepare: mailCaches });
    try {
      await s.open('mail');
      assert.equal(await s.page.textContent('#view-mail h2'), 'Outlook Attachments');
      assert.equal(await s.page.isEnabled('#mail-clear'), false);
      await s.screenshot('mail-hero');
      await s.page.click('#mail-scan');
      await s.page.waitForSelector('#mail-results:not(.hidden)');
      const olk = path.join(s.home.local, 'Microsoft', 'Olk', 'Attachments', GUID, 'slides.pptx');
      const drawn = await rows(s.page, 'mail-list', 'chk-mail');
      assert.deepEqual(
        drawn.map((r) => [r.icon, r.title, r.size]),
        [
          ['📎', 'Quarterly report.pdf', '8.0 MB'],
          ['📎', 'slides.pptx', '5.0 MB'],
          ['📎', `${MARKUP}.zip`, '3.0 MB'],
        ],
      );
      // the id folder is shortened, the tooltip keeps the whole path
      assert.equal(drawn[1].line, olk.replace(`/${GUID}/`, '/…/'));
      assert.equal(drawn[1].tip, olk);
      assert.equal(await s.page.isVisible('#mail-list > p'), false, 'every file answered is shown');
      assert.equal(await s.page.textContent('#mail-total'), '0');

      // Select all ticks every row, even when some are ticked; single ticks keep its text
      await ticks(s.page, 'mail-list', [1]);
      assert.equal(await s.page.textContent('#mail-selall'), 'Select all');
      await s.page.click('#mail-selall');
      assert.equal(await s.page.textContent('#mail-selall'), 'Select none');
      assert.equal(await s.page.textContent('#mail-total'), '3 · 16.0 MB');
      assert.equal(await s.page.textContent('#mail-clear'), 'Move 3 · 16.0 MB to Trash');
      await s.page.click('#mail-selall');
      assert.equal(await s.page.textContent('#mail-selall'), 'Select all');
      assert.equal(await s.page.textContent('#mail-total'), '0');
      assert.equal(await s.page.isEnabled('#mail-clear'), false);
      await s.page.click('#mail-selall');
      await s.screenshot('mail');

      const question = nextDialog(s.page, true);
      await s.page.click('#mail-clear');
      assert.equal(
        await question,
        'Move 3 Mail attachment(s) — 16.0 MB — to the Trash?\n\n' +
          'Quit Mail first. Only the local cached copies are removed; IMAP accounts re-download them on demand. Everything stays recoverable in the Trash.',
      );
      await s.waitForToast('Moved 3 attachment(s) to the Trash.', 'success');
      assert.deepEqual(
        trashNames(s.home),
        [`${MARKUP}.zip`, 'Quarterly report.pdf', 'slides.pptx'].sort(),
      );
      // scanned again: nothing left above the size floor
      await s.page.waitForSelector('#mail-empty:not(.hidden)');
      assert.equal(
        await s.page.textContent('#mail-empty'),
        '✓ No large cached Outlook attachments found.',
      );
      assert.equal(await s.page.textContent('#mail-total'), '0');
      assert.equal(await s.page.isEnabled('#mail-selall'), false);
      assert.equal(await s.page.isEnabled('#mail-clear'), false);
      // the emptied list names no selection any more
      assert.equal(await s.page.textContent('#mail-clear'), 'Move to Trash');
      assert.equal(await s.page.textContent('#mail-selall'), 'Select all');
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'Mail attachments: a capped answer says so, and a failing read returns to the hero',
  { skip },
  async () => {
    const s = await startSession({ name: 'mail-states' });
    try {
      const files = Array.from({ length: 200 }, (_, i) => ({
        path: `C:\\Users\\ann\\AppData\\Local\\Microsoft\\Olk\\Attachments\\${GUID}\\f${i}.bin`,
        name: `f${i}.bin`,
        size: (300 - i) * MiB,
      }));
      await s.answer('mail_attachments', { total: 90 * 1024 * MiB, count: 350, files });
      await s.open('mail');
      await s.page.click('#mail-scan');
      await s.page.waitForSelector('#mail-results:not(.hidden)');
      assert.equal(
        await s.page.textContent('#mail-list > p'),
        'Showing the 200 biggest of 350 attachments · 90.0 GB total.',
      );
      const drawn = await rows(s.page, 'mail-list', 'chk-mail');
      assert.equal(drawn.length, 200);
      assert.equal(drawn[0].line, files[0].path, 'a Windows path is shown whole');

      await s.answer('mail_attachments', { error: 'Walk failed.' });
      await s.page.click('#mail-rescan');
      await s.waitForToast('Could not read Mail attachments: Walk failed.', 'error');
      assert.equal(await s.page.isVisible('#mail-hero'), true);
      assert.equal(await s.page.isVisible('#mail-results'), false);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

// simctl's device list: one simulator running, three at rest, the biggest first once read.
function simulators(fakes) {
  const ago = (days) => new Date(Date.now() - days * DAY).toISOString();
  const list = {
    devices: {
      'com.apple.CoreSimulator.SimRuntime.iOS-17-2': [
        {
          udid: 'A1B2C3D4-0000-4000-8000-000000000001',
          name: 'iPhone 15 Pro',
          state: 'Booted',
          dataPathSize: 6 * 1024 * MiB,
          lastBootedAt: ago(0),
          isAvailable: true,
        },
        {
          udid: 'A1B2C3D4-0000-4000-8000-000000000002',
          name: 'iPad Air',
          state: 'Shutdown',
          dataPathSize: 3 * 1024 * MiB,
          lastBootedAt: ago(45),
          isAvailable: true,
        },
      ],
      'com.apple.CoreSimulator.SimRuntime.watchOS-10-0': [
        {
          udid: 'A1B2C3D4-0000-4000-8000-000000000003',
          name: 'Apple Watch',
          state: 'Shutdown',
          dataPathSize: 2 * 1024 * MiB,
          lastBootedAt: ago(400),
          isAvailable: false,
        },
        {
          udid: 'A1B2C3D4-0000-4000-8000-000000000004',
          name: MARKUP,
          state: 'Shutdown',
          dataPathSize: 512 * MiB,
          isAvailable: true,
        },
      ],
    },
  };
  fakes.printsWhen('xcrun', 'list devices', JSON.stringify(list));
  // deleting the watch fails in the tool
  fakes.printsWhen('xcrun', 'delete A1B2C3D4-0000-4000-8000-000000000003', '', 1);
}

test(
  'Simulators: shown when the tool lists some; a running one cannot be ticked; deleting goes through the tool',
  { skip },
  async () => {
    const s = await startSession({
      name: 'simulators',
      fakes: ['xcrun'],
      prepare: (home, fakes) => simulators(fakes),
    });
    try {
      await s.page.waitForSelector('#nav-simulators:not(.hidden)');
      assert.equal(await s.page.isVisible('#nav-backups'), false);
      await s.open('simulators');
      assert.equal(await s.page.getAttribute('#app', 'data-theme'), 'apps');
      assert.equal(
        await s.page.isVisible('#sim-hero'),
        true,
        'the list read at start is not drawn',
      );
      await s.screenshot('simulators-hero');
      await s.page.click('#sim-scan');
      await s.page.waitForSelector('#sim-results:not(.hidden)');
      const drawn = await rows(s.page, 'sim-list', 'chk-sim');
      assert.deepEqual(
        drawn.map((r) => [r.title, r.line, r.size, r.disabled, r.rowTip]),
        [
          [
            'iPhone 15 Pro',
            'iOS 17.2 · used today · running',
            '6.0 GB',
            true,
            'Quit the Simulator app to delete this one',
          ],
          ['iPad Air', 'iOS 17.2 · used 1mo ago', '3.0 GB', false, ''],
          ['Apple Watch', 'watchOS 10.0 · used 1y ago · unavailable', '2.0 GB', false, ''],
          [MARKUP, 'watchOS 10.0 · never used', '512.0 MB', false, ''],
        ],
      );
      assert.equal(
        await s.page.textContent('#sim-list .clean-cat:first-child .muted b'),
        'running',
      );

      // a click on the running one ticks nothing
      await ticks(s.page, 'sim-list', [0, 1, 2]);
      assert.equal(await s.page.textContent('#sim-total'), '2 · 5.0 GB');
      assert.equal(await s.page.textContent('#sim-delete'), 'Delete 2 · free 5.0 GB');
      await s.screenshot('simulators');

      let question = nextDialog(s.page, false);
      await s.page.click('#sim-delete');
      assert.equal(
        await question,
        'Permanently delete 2 Simulator(s) — 5.0 GB?\n\n' +
          'iPad Air (iOS 17.2), Apple Watch (watchOS 10.0)\n\n' +
          "This can't be undone (Simulators have no Trash). Apps and data on them are removed; the device types stay available and Xcode re-creates fresh copies on demand.",
      );
      assert.equal(await s.settledCalls('delete_simulators'), 0);
      const deletes = () =>
        s.fakes
          .calls()
          .filter((c) => c[0] === 'xcrun' && c[2] === 'delete')
          .map((c) => c.slice(1));
      assert.deepEqual(deletes(), []);

      const listsBefore = s.fakes.calls().filter((c) => c.includes('list')).length;
      question = nextDialog(s.page, true);
      await s.page.click('#sim-delete');
      await question;
      // the toast counts the tool's successes; the size is the selection's
      await s.waitForToast('Deleted 1 Simulator(s) — freed 5.0 GB.', 'success');
      assert.deepEqual(deletes(), [
        ['simctl', 'delete', 'A1B2C3D4-0000-4000-8000-000000000002'],
        ['simctl', 'delete', 'A1B2C3D4-0000-4000-8000-000000000003'],
      ]);
      await eventually(
        async () => s.fakes.calls().filter((c) => c.includes('list')).length === listsBefore + 1,
      );
      await eventually(async () => (await s.page.textContent('#sim-total')) === '0');

      await s.answer('delete_simulators', { error: 'Refused.' });
      await ticks(s.page, 'sim-list', [3]);
      question = nextDialog(s.page, true);
      await s.page.click('#sim-delete');
      await question;
      await s.waitForToast('Could not delete: Refused.', 'error');
      await eventually(async () => (await s.page.textContent('#sim-total')) === '0');

      // an empty list after a refresh, with a row ticked before it: no selection is left
      await ticks(s.page, 'sim-list', [1]);
      assert.match(await s.page.textContent('#sim-delete'), /^Delete 1 · free /);
      await s.answer('list_simulators', []);
      await s.page.click('#sim-rescan');
      await s.page.waitForSelector('#sim-empty:not(.hidden)');
      assert.equal(await s.page.textContent('#sim-empty'), '✓ No Simulators found.');
      assert.equal(await s.page.isEnabled('#sim-delete'), false);
      assert.equal(await s.page.textContent('#sim-delete'), 'Delete selected');
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

const BACKUPS = ['Apple Computer', 'MobileSync', 'Backup'];
const OLD_IPAD = 'Bob\'s "old" iPad';

function backup(home, id, info, encrypted, bytes) {
  const dir = path.join(home.roaming, ...BACKUPS, id);
  writeTree(dir, {
    'Info.plist': `<?xml version="1.0"?>\n<plist version="1.0"><dict>\n${info}\n</dict></plist>\n`,
    'Manifest.plist': `<plist><dict><key>IsEncrypted</key>${encrypted ? '<true/>' : '<false/>'}</dict></plist>`,
  });
  sparse(path.join(dir, 'ab', 'ab12cd'), bytes);
}

test(
  'iOS Backups: listed by device and date, moved to the Trash after the question',
  { skip },
  async () => {
    const s = await startSession({
      name: 'backups',
      prepare: (home) => {
        backup(
          home,
          '00008110-0011',
          '<key>Device Name</key><string>Ann’s iPhone</string>\n<key>Last Backup Date</key><date>2026-11-02T09:30:00Z</date>',
          true,
          40 * MiB,
        );
        backup(
          home,
          '00008110-0022',
          `<key>Device Name</key><string>${OLD_IPAD}</string>`,
          false,
          12 * MiB,
        );
      },
    });
    try {
      await s.page.waitForSelector('#nav-backups:not(.hidden)');
      assert.equal(await s.page.isVisible('#nav-simulators'), false, 'no simulator tool here');
      await s.open('backups');
      await s.screenshot('backups-hero');
      await s.page.click('#bk-scan');
      await s.page.waitForSelector('#bk-results:not(.hidden)');
      const drawn = await rows(s.page, 'bk-list', 'chk-bk');
      assert.deepEqual(
        drawn.map((r) => [r.icon, r.title, r.line]),
        [
          ['📱', 'Ann’s iPhone', 'Last backup Nov 2, 2026 · 🔒 encrypted'],
          ['📱', OLD_IPAD, 'Last backup date unknown'],
        ],
      );
      assert.match(drawn[0].size, /^40\.\d MB$/);
      await ticks(s.page, 'bk-list', [0, 1]);
      assert.match(await s.page.textContent('#bk-clear'), /^Move 2 · 52\.\d MB to Trash$/);
      await s.screenshot('backups');

      let question = nextDialog(s.page, false);
      await s.page.click('#bk-clear');
      const asked = await question;
      assert.match(asked, /^Move 2 iOS backup\(s\) — 52\.\d MB — to the Trash\?\n\n/);
      assert.ok(
        asked.endsWith(
          `\n\nAnn’s iPhone (Nov 2, 2026), ${OLD_IPAD} (date unknown)\n\n` +
            "Make sure you're keeping a recent backup of each device. This doesn't affect the iPhone/iPad itself, and stays recoverable in the Trash until you empty it.",
        ),
      );
      assert.equal(await s.settledCalls('move_to_trash'), 0);
      assert.deepEqual(trashNames(s.home), []);

      await s.slow('move_to_trash', 20, 50);
      question = nextDialog(s.page, true);
      await s.page.click('#bk-clear');
      await question;
      await ticks(s.page, 'bk-list', [0, 0]);
      assert.equal(await s.page.isEnabled('#bk-clear'), false, 'held while the move is pending');
      await s.waitForToast('Moved 2 backup(s) to the Trash.', 'success');
      assert.deepEqual(trashNames(s.home), ['00008110-0011', '00008110-0022']);
      await s.page.waitForSelector('#bk-empty:not(.hidden)');
      assert.equal(await s.page.textContent('#bk-empty'), '✓ No iOS backups found on this PC.');
      assert.equal(await s.page.textContent('#bk-total'), '0');
      assert.equal(await s.page.isEnabled('#bk-clear'), false);
      assert.equal(await s.page.textContent('#bk-clear'), 'Move to Trash');

      await s.answer('list_ios_backups', { error: 'Unreadable.' });
      await s.page.click('#bk-rescan');
      await s.waitForToast('Could not read backups: Unreadable.', 'error');
      assert.equal(await s.page.isVisible('#bk-hero'), true);
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'Simulators and iOS Backups stay hidden when nothing was found at start, even if backups appear later',
  { skip },
  async () => {
    const s = await startSession({ name: 'library-hidden' });
    try {
      assert.equal(await s.settledCalls('list_simulators'), 1);
      assert.equal(await s.settledCalls('list_ios_backups'), 1);
      assert.equal(await s.page.isVisible('#nav-simulators'), false);
      assert.equal(await s.page.isVisible('#nav-backups'), false);
      backup(
        s.home,
        '00008110-0033',
        '<key>Device Name</key><string>Late iPad</string>',
        false,
        MiB,
      );
      await s.page.evaluate(() => tolvarisTest.activateView('mail'));
      assert.equal(await s.settledCalls('list_ios_backups'), 1);
      assert.equal(await s.page.isVisible('#nav-backups'), false);
      // the buttons of a hidden view stay unbound
      await s.page.evaluate(() => tolvarisTest.activateView('backups'));
      await s.page.click('#bk-scan');
      assert.equal(await s.settledCalls('list_ios_backups'), 1);
      assert.equal(await s.page.isVisible('#bk-hero'), true);
      assert.equal(await s.page.isVisible('#bk-loading'), false);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
