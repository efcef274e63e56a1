// The page's shared services: preferences, confirmations, the toast, the folder picker and
// the formats, in the real page.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, skipReason } = require('./harness');

const skip = skipReason();

test(
  'preferences persist across a reload and keep keys the page does not know',
  { skip },
  async () => {
    const s = await startSession({ name: 'svc-prefs' });
    try {
      assert.deepEqual(await s.page.evaluate(() => ({ ...tolvarisTest.prefs })), {
        confirm: true,
        notify: true,
        accent: true,
      });
      await s.page.evaluate(() => {
        tolvarisTest.prefs.notify = false;
        tolvarisTest.prefs.later = 'kept';
        tolvarisTest.savePrefs();
      });
      await s.page.reload();
      assert.deepEqual(await s.page.evaluate(() => ({ ...tolvarisTest.prefs })), {
        confirm: true,
        notify: false,
        accent: true,
        later: 'kept',
      });

      // unreadable or null stored values leave the defaults
      for (const stored of ['{not json', 'null', '[1,2]']) {
        await s.page.evaluate((v) => localStorage.setItem('tolvaris.prefs', v), stored);
        await s.page.reload();
        assert.deepEqual(
          await s.page.evaluate(() => ({ ...tolvarisTest.prefs })),
          { confirm: true, notify: true, accent: true },
          stored,
        );
      }
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('with notifications off success and info toasts never show, errors do', { skip }, async () => {
  const s = await startSession({ name: 'svc-notify' });
  try {
    await s.page.evaluate(() =>
      localStorage.setItem('tolvaris.prefs', JSON.stringify({ notify: false })),
    );
    await s.page.reload();
    const seen = await s.page.evaluate(() => {
      const el = document.getElementById('toast');
      const shown = [];
      new MutationObserver(() => {
        if (!el.classList.contains('hidden')) shown.push(el.className + ':' + el.textContent);
      }).observe(el, { attributes: true, childList: true, characterData: true, subtree: true });
      tolvarisTest.toast('Done', 'success');
      tolvarisTest.toast('FYI', 'info');
      tolvarisTest.toast('Plain');
      document.getElementById('title-bell').click();
      tolvarisTest.toast('<b>Broke</b>', 'error');
      return new Promise((r) => setTimeout(() => r(shown), 50));
    });
    assert.deepEqual(seen, ['toast error:<b>Broke</b>']);
    assert.equal(await s.page.innerHTML('#toast'), '&lt;b&gt;Broke&lt;/b&gt;');
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('the toast replaces the one shown and hides after its own 3400 ms', { skip }, async () => {
  const s = await startSession({ name: 'svc-toast' });
  try {
    // the page's clock stands still: the toasts stay until the test runs it on
    await s.pauseClock();
    await s.page.evaluate(() => tolvarisTest.toast('First', 'info'));
    assert.equal(await s.page.getAttribute('#toast', 'class'), 'toast info');
    await s.page.clock.runFor(2000);
    await s.page.evaluate(() => tolvarisTest.toast('Second', 'success'));
    assert.equal(await s.page.textContent('#toast'), 'Second');
    assert.equal(await s.page.getAttribute('#toast', 'class'), 'toast success');
    // the second runs its own 3400 ms from when it was shown
    await s.page.clock.runFor(3399);
    assert.equal(await s.page.getAttribute('#toast', 'class'), 'toast success');
    await s.page.clock.runFor(1);
    assert.equal(await s.page.getAttribute('#toast', 'class'), 'toast success hidden');
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'confirmations ask unless switched off; emptying the Trash always asks',
  { skip },
  async () => {
    const s = await startSession({ name: 'svc-confirm' });
    try {
      const dialogs = [];
      let answer = true;
      s.page.on('dialog', (d) => {
        dialogs.push(d.message());
        if (answer) d.accept();
        else d.dismiss();
      });
      assert.equal(
        await s.page.evaluate(() => tolvarisTest.confirmAction('Move 3 item(s) to the Trash?')),
        true,
      );
      answer = false;
      assert.equal(await s.page.evaluate(() => tolvarisTest.confirmAction('Again?')), false);
      assert.deepEqual(dialogs, ['Move 3 item(s) to the Trash?', 'Again?']);

      await s.page.evaluate(() => {
        tolvarisTest.prefs.confirm = false;
        tolvarisTest.savePrefs();
      });
      await s.page.reload();
      assert.equal(await s.page.evaluate(() => tolvarisTest.confirmAction('Skipped?')), true);
      assert.equal(dialogs.length, 2);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'the folder picker answers the path, null when cancelled, and toasts a failure',
  { skip },
  async () => {
    const s = await startSession({ name: 'svc-picker' });
    try {
      const pick = () => s.page.evaluate(() => tolvarisTest.pickFolder('Choose a folder to scan'));
      assert.equal(await pick(), null);
      await s.setFolder('/data/Photos "2024"');
      assert.equal(await pick(), '/data/Photos "2024"');
      await s.setFolder({ error: 'Dialog refused' });
      assert.equal(await pick(), null);
      assert.deepEqual(await s.lastToast(), { text: 'Dialog refused', cls: 'toast error' });
      assert.deepEqual((await s.calls()).folder_titles, Array(3).fill('Choose a folder to scan'));
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('formats, escaping and the timeout', { skip }, async () => {
  const s = await startSession({ name: 'svc-formats' });
  try {
    const out = await s.page.evaluate(async () => {
      const now = Math.floor(Date.now() / 1000);
      const old = now - 30 * 86400;
      // a few seconds of margin below each step: the clock moves on while this runs
      const ago = [
        now - 55,
        now - 62,
        now - 3605,
        now - 86405,
        now - 2 * 86400 - 5,
        now + 500,
        0,
      ].map(tolvarisTest.timeAgo);
      const escaped = tolvarisTest.escapeHtml('Tom\'s "<files>" & more');
      const probe = document.createElement('div');
      probe.innerHTML = `<span title="${escaped}">${escaped}</span>`;
      let timedOut = '';
      await tolvarisTest.withTimeout(new Promise(() => {}), 20, 'Cleanup check').catch((e) => {
        timedOut = e.message;
      });
      return {
        bytes: [0, undefined, 'x', 1023, 1024, 1536, 1048575, 1048576, 1073741824].map(
          tolvarisTest.formatBytes,
        ),
        numbers: [1234567, undefined, 0].map(tolvarisTest.formatNumber),
        ago,
        agoOld: tolvarisTest.timeAgo(old) === new Date(old * 1000).toLocaleDateString('en-US'),
        durations: [59400, 59500, 125000].map(tolvarisTest.formatDuration),
        attr: probe.firstChild.getAttribute('title'),
        text: probe.firstChild.textContent,
        timedOut,
        device: tolvarisTest.DEVICE_NAME,
        mac: tolvarisTest.isMac(),
      };
    });
    assert.deepEqual(out.bytes, [
      '0 B',
      '0 B',
      '0 B',
      '1023 B',
      '1.0 KB',
      '1.5 KB',
      '1024.0 KB',
      '1.0 MB',
      '1.0 GB',
    ]);
    assert.deepEqual(out.numbers, ['1,234,567', '0', '0']);
    assert.deepEqual(out.ago, [
      'just now',
      '1 min ago',
      '1 h ago',
      'yesterday',
      '2 days ago',
      'just now',
      '',
    ]);
    assert.equal(out.agoOld, true);
    assert.deepEqual(out.durations, ['59s', '1m 0s', '2m 5s']);
    assert.equal(out.attr, 'Tom\'s "<files>" & more');
    assert.equal(out.text, 'Tom\'s "<files>" & more');
    assert.equal(out.timedOut, 'Cleanup check took too long and was skipped.');
    assert.equal(out.device, 'PC');
    assert.equal(out.mac, false);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'a failed command rejects with its text; an unknown one with "not found"',
  { skip },
  async () => {
    const s = await startSession({ name: 'svc-invoke' });
    try {
      const out = await s.page.evaluate(async () => {
        const texts = [];
        await tolvarisTest.invoke('no_such_command').catch((e) => texts.push(e));
        await tolvarisTest.invoke('log_error', { context: 'x' }).catch((e) => texts.push(typeof e));
        texts.push(await tolvarisTest.invoke('is_windows'));
        return texts;
      });
      assert.deepEqual(out, ['Command no_such_command not found', 'string', true]);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('fake outside programs reach the back end through the harness', { skip }, async () => {
  const s = await startSession({
    name: 'svc-fakes',
    fakes: ['powershell'],
    prepare: (home, fakes) => fakes.prints('powershell', '750 250\n'),
  });
  try {
    const disk = await s.page.evaluate(() => tolvarisTest.invoke('disk_usage'));
    assert.deepEqual(disk, { total: 1000, free: 250, used: 750, percent: 75 });
    const call = s.fakes.calls().find((c) => c[0] === 'powershell' && c.includes('-Command'));
    assert.ok(call && call[call.length - 1].includes('Get-PSDrive'));
    s.assertClean();
  } finally {
    await s.close();
  }
});
