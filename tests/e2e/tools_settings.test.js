// The Tools view (one-click utilities run through stand-in Windows programs) and the Settings
// view (the page's preferences, the system switches and the protected folders).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog } = require('./harness');

const skip = skipReason();

const TOOL_PROGRAMS = ['ipconfig', 'powershell', 'taskkill', 'cmd', 'net', 'cipher'];
const WIPE_QUESTION =
  'Wipe free space now?\n\n' +
  "This overwrites unused disk space so previously-deleted files can't be recovered. On Windows it can take a while; your own files aren't touched.";
const MARKUP = '<img src=x onerror="window.__pwned=1">';

const toolCard = (id) => `#tools-grid .tool-card[data-tool="${id}"]`;
const cardState = (page, id) =>
  page.$eval(toolCard(id), (c) => ({
    run: c.querySelector('.tool-run').textContent,
    running: c.classList.contains('running'),
  }));

// Every dialog from now on, answered `accept`; the messages in order.
function recordDialogs(page, accept) {
  const seen = [];
  page.on('dialog', async (d) => {
    seen.push(d.message());
    if (accept) await d.accept();
    else await d.dismiss();
  });
  return seen;
}

// The calls of one fake program so far (the dashboard's own readings run other programs too).
const ran = (s, program) => s.fakes.calls().filter((c) => c[0] === program);

const storedPrefs = (page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem('tolvaris.prefs')));
const switches = (page) =>
  page.$$eval('#settings-list input[type="checkbox"]', (els) =>
    Object.fromEntries(els.map((e) => [e.id, e.checked])),
  );
const theme = (page) => page.getAttribute('#app', 'data-theme');
const hideToast = (page) =>
  page.evaluate(() => document.getElementById('toast').classList.add('hidden'));

test('Tools: the cards, their confirmations, answers and failures', { skip }, async () => {
  const s = await startSession({ name: 'tools', fakes: TOOL_PROGRAMS });
  try {
    await s.open('tools');
    const cards = await s.page.$$eval('#tools-grid .tool-card', (els) =>
      els.map((c) => [
        c.dataset.tool,
        c.className,
        c.querySelector('.tool-ic').textContent,
        c.querySelector('.tool-name').textContent,
        c.querySelector('.tool-desc').textContent,
        c.querySelector('.tool-run').textContent,
      ]),
    );
    assert.deepEqual(cards, [
      [
        'flush_dns',
        'tool-card',
        '🌐',
        'Flush DNS cache',
        'Reset the system DNS resolver cache.',
        'Run',
      ],
      [
        'clear_thumbnails',
        'tool-card',
        '🖼\uFE0F',
        'Rebuild thumbnails',
        'Clear the thumbnail cache; Explorer rebuilds it.',
        'Run',
      ],
      [
        'restart_explorer',
        'tool-card',
        '🗂\uFE0F',
        'Restart Explorer',
        'Relaunch the taskbar, desktop & File Explorer.',
        'Run',
      ],
      [
        'purge_clipboard',
        'tool-card',
        '📋',
        'Clear clipboard',
        'Wipe whatever is currently copied.',
        'Run',
      ],
      [
        'flush_font_cache',
        'tool-card',
        '🔤',
        'Clear font cache',
        'Fix garbled or missing fonts in apps.',
        'Run',
      ],
      [
        'wipe_free_space',
        'tool-card',
        '🧯',
        'Wipe free space',
        "Overwrite free space so previously-deleted files can't be recovered.",
        'Run',
      ],
      [
        'empty_trash',
        'tool-card danger',
        '🗑\uFE0F',
        'Empty Recycle Bin',
        'Permanently remove items in the Recycle Bin.',
        'Run',
      ],
    ]);
    // built once: a second call adds nothing
    await s.page.evaluate(() => tolvarisTest.renderTools());
    assert.equal(await s.page.$$eval('#tools-grid .tool-card', (els) => els.length), 7);
    await s.screenshot('tools');

    // refused: nothing runs and the card stays at rest
    const runs = await s.settledCalls('run_tool');
    let asked = nextDialog(s.page, false);
    await s.page.click(toolCard('flush_dns'));
    assert.equal(await asked, 'Run “Flush DNS cache”?');
    assert.equal(await s.settledCalls('run_tool'), runs);
    assert.deepEqual(ran(s, 'ipconfig'), []);
    assert.deepEqual(await cardState(s.page, 'flush_dns'), { run: 'Run', running: false });

    // accepted: working, then done, then at rest again
    await s.slow('run_tool', 20, 40);
    asked = nextDialog(s.page, true);
    await s.page.click(toolCard('flush_dns'));
    await asked;
    assert.deepEqual(await cardState(s.page, 'flush_dns'), { run: 'Running…', running: true });
    assert.equal(await s.page.isDisabled(toolCard('flush_dns')), true);
    await s.waitForToast('DNS cache flushed.', 'success');
    assert.deepEqual(await cardState(s.page, 'flush_dns'), { run: 'Done ✓', running: true });
    assert.equal(await s.page.isEnabled(toolCard('flush_dns')), true);
    await eventually(async () => (await cardState(s.page, 'flush_dns')).running === false);
    assert.equal((await cardState(s.page, 'flush_dns')).run, 'Run');
    assert.deepEqual(ran(s, 'ipconfig'), [['ipconfig', '/flushdns']]);
    await s.slow('run_tool', 0);

    // wiping free space asks its own question, once
    const dialogs = recordDialogs(s.page, true);
    await s.page.click(toolCard('wipe_free_space'));
    await s.waitForToast(
      'Free space wiped — previously-deleted files can no longer be recovered.',
      'success',
    );
    assert.deepEqual(dialogs, [WIPE_QUESTION]);
    assert.deepEqual(ran(s, 'cipher'), [['cipher', '/w:C:\\']]);

    // a failing tool shows "Run" at once, with the back end's text
    s.fakes.prints('net', '', 2, 'System error 5 has occurred.');
    await s.page.click(toolCard('flush_font_cache'));
    await s.waitForToast(
      "Couldn't restart the Font Cache service — it may need administrator rights.",
      'error',
    );
    assert.equal((await cardState(s.page, 'flush_font_cache')).run, 'Run');
    assert.equal(dialogs.at(-1), 'Run “Clear font cache”?');
    assert.deepEqual(ran(s, 'net'), [
      ['net', 'stop', 'FontCache'],
      ['net', 'start', 'FontCache'],
    ]);
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  "the confirmation switch turns the tools' questions off; emptying the Recycle Bin still asks",
  { skip },
  async () => {
    const s = await startSession({ name: 'tools-noconfirm', fakes: TOOL_PROGRAMS });
    try {
      await s.open('settings');
      await s.page.uncheck('#set-confirm');
      assert.equal((await storedPrefs(s.page)).confirm, false);
      assert.equal(await s.toastText(), '', 'no toast for this switch');

      await s.open('tools');
      const dialogs = recordDialogs(s.page, false);
      await s.page.click(toolCard('purge_clipboard'));
      await s.waitForToast('Clipboard cleared.', 'success');
      assert.deepEqual(dialogs, []);
      const clipboard = () => ran(s, 'powershell').filter((c) => /Clipboard/.test(c.at(-1)));
      assert.equal(clipboard().length, 1);

      // the Trash view's own question, whatever the preference; the card itself does not change
      const empties = await s.settledCalls('empty_trash');
      await s.page.click(toolCard('empty_trash'));
      await eventually(() => dialogs.length === 1);
      assert.deepEqual(dialogs, ['Emptying the Trash is permanent. Continue?']);
      assert.deepEqual(await cardState(s.page, 'empty_trash'), { run: 'Run', running: false });
      assert.equal(await s.settledCalls('empty_trash'), empties);
      assert.equal(
        ran(s, 'powershell').filter((c) => /RecycleBin/.test(c.at(-1))).length,
        0,
        'refused: nothing ran',
      );
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('Settings shows the stored preferences and edits exactly them', { skip }, async () => {
  const s = await startSession({ name: 'settings-prefs' });
  try {
    await s.page.evaluate(() => {
      localStorage.setItem('tolvaris.prefs', JSON.stringify({ notify: false, extra: 'kept' }));
      localStorage.setItem('tolvaris.totalFreed', '4096');
    });
    await s.load();
    await s.open('settings');
    assert.equal(
      await s.page.textContent('#view-settings .section-head p.muted'),
      'Preferences for this PC. Stored locally on your device.',
    );
    await eventually(
      async () =>
        (await s.page.textContent('#set-about')) === 'Tolvaris v1.0.0 · windows · 100% on-device',
    );
    assert.deepEqual(await switches(s.page), {
      'set-confirm': true,
      'set-notify': false,
      'set-accent': true,
      'set-weekly': false,
      'set-autoclean': false,
      'set-autotrash': false,
    });
    await s.screenshot('settings');

    // notifications: turning on shows its toast (allowed again), turning off shows nothing
    await s.page.check('#set-notify');
    await s.waitForToast('Notifications on.', 'success');
    assert.deepEqual(await storedPrefs(s.page), {
      confirm: true,
      notify: true,
      accent: true,
      extra: 'kept',
    });
    await hideToast(s.page);
    await s.page.uncheck('#set-notify');
    await s.page.waitForTimeout(200);
    assert.equal(await s.toastText(), '');
    assert.equal((await storedPrefs(s.page)).notify, false);
    await s.page.check('#set-notify');

    // the accent: off, every view is "care"; on again, the view's own theme
    await s.page.uncheck('#set-accent');
    assert.equal((await storedPrefs(s.page)).accent, false);
    await s.open('trash');
    assert.equal(await theme(s.page), 'care');
    await s.open('settings');
    await s.page.check('#set-accent');
    await s.open('trash');
    assert.equal(await theme(s.page), 'trash');

    // reset: always asked; refused, nothing changes
    await s.open('settings');
    await s.page.uncheck('#set-accent');
    await s.page.uncheck('#set-confirm');
    const before = await storedPrefs(s.page);
    let asked = nextDialog(s.page, false);
    await s.page.click('#set-reset');
    assert.equal(await asked, 'Reset all Tolvaris preferences to defaults?');
    await s.page.waitForTimeout(200);
    assert.deepEqual(await storedPrefs(s.page), before);
    assert.equal((await switches(s.page))['set-accent'], false);

    asked = nextDialog(s.page, true);
    await s.page.click('#set-reset');
    await asked;
    await s.waitForToast('Preferences reset.', 'success');
    const after = await storedPrefs(s.page);
    assert.deepEqual([after.confirm, after.notify, after.accent], [true, true, true]);
    const shown = await switches(s.page);
    assert.deepEqual(
      [shown['set-confirm'], shown['set-notify'], shown['set-accent']],
      [true, true, true],
    );
    // the frame keeps "care" until the next view switch; other stored keys stay
    assert.equal(await theme(s.page), 'care');
    assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), '4096');
    await s.open('trash');
    assert.equal(await theme(s.page), 'trash');
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'Settings: the system switches change, revert on failure and read back',
  { skip },
  async () => {
    const s = await startSession({
      name: 'settings-system',
      fakes: ['reg'],
      prepare: (home, fakes) =>
        fakes.printsWhen(
          'reg',
          'query',
          '\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\StorageSense\\Parameters\\StoragePolicy\n    08    REG_DWORD    0x1\n\n',
        ),
    });
    const regAdds = () =>
      s.fakes
        .calls()
        .filter((c) => c[0] === 'reg' && c[1] === 'add')
        .map((c) => c.slice(2));
    try {
      await s.open('settings');
      await eventually(async () => (await switches(s.page))['set-autotrash'] === true);

      // a failed read keeps what the switch shows; a failed app_info gives the plain line
      await s.answer('auto_empty_trash_status', { error: 'reg is missing' });
      await s.answer('app_info', { error: 'no info' });
      await s.open('tools');
      await s.open('settings');
      await eventually(
        async () => (await s.page.textContent('#set-about')) === 'Tolvaris · 100% on-device',
      );
      assert.equal((await switches(s.page))['set-autotrash'], true);
      await s.answer('auto_empty_trash_status');
      await s.answer('app_info');

      // auto-empty: the back end's own texts, and the exact registry writes
      await s.page.uncheck('#set-autotrash');
      await s.waitForToast('Auto-empty Recycle Bin turned off.', 'success');
      const key =
        'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\StorageSense\\Parameters\\StoragePolicy';
      assert.deepEqual(regAdds(), [[key, '/v', '08', '/t', 'REG_DWORD', '/d', '0', '/f']]);
      s.fakes.prints('reg', '', 1, 'ERROR: Access is denied.');
      await s.page.click('#set-autotrash');
      await s.waitForToast('ERROR: Access is denied.', 'error');
      assert.equal((await switches(s.page))['set-autotrash'], false, 'put back');
      assert.equal(await s.page.isEnabled('#set-autotrash'), true);

      // weekly check and cleanup: Windows schedules nothing and switching on could only be
      // refused, so the switches are off, not available, and say why
      for (const id of ['set-weekly', 'set-autoclean']) {
        assert.equal(await s.page.isEnabled(`#${id}`), false, id);
        assert.equal((await switches(s.page))[id], false, id);
        assert.equal(
          await s.page.$eval(
            `#${id}`,
            (i) => i.closest('.setting-row').querySelector('.muted').textContent,
          ),
          'Available on macOS only.',
        );
        await s.page.click(`#${id}`, { force: true });
      }
      for (const command of ['enable_weekly_check', 'enable_weekly_cleanup']) {
        assert.equal(await s.settledCalls(command), 0, command);
      }
      assert.equal(await s.settledCalls('weekly_check_status'), 0);
      assert.ok(!(await s.toasts()).includes('Available on macOS only.'));
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('Settings: protected folders are added, drawn as text and removed', { skip }, async () => {
  const s = await startSession({
    name: 'settings-folders',
    prepare: (home) => fs.mkdirSync(path.join(home.home, 'Projects')),
  });
  const file = path.join(s.home.home, '.tolvaris', 'exclusions.txt');
  const rows = () =>
    s.page.$$eval('#excl-list .setting-row', (els) =>
      els.map((r) => {
        const line = r.querySelector('.setting-tx .muted');
        return [r.querySelector('.setting-tx b').textContent, line.textContent, line.title];
      }),
    );
  const EMPTY =
    'No protected folders yet. Everything is fair game (but always reversible or safe).';
  try {
    await s.open('settings');
    await eventually(async () => (await s.page.textContent('#excl-list')) === EMPTY);

    // a cancelled picker calls nothing
    await s.page.click('#excl-add');
    await eventually(async () => (await s.calls()).folder_titles.length === 1);
    assert.deepEqual((await s.calls()).folder_titles, [
      'Choose a folder Tolvaris should never touch',
    ]);
    assert.equal(await s.settledCalls('add_exclusion'), 0);
    assert.equal(fs.existsSync(file), false);
    assert.equal(await s.toastText(), '');

    const projects = path.join(s.home.home, 'Projects');
    await s.setFolder(projects);
    await s.page.click('#excl-add');
    await s.waitForToast('Folder protected — Tolvaris will always skip it.', 'success');
    await eventually(async () => (await rows()).length === 1);
    assert.deepEqual(await rows(), [['🛡\uFE0F Projects', projects, projects]]);
    assert.equal(fs.readFileSync(file, 'utf8').trim(), projects);

    // a failed add shows its text and leaves the list
    await s.answer('add_exclusion', { error: 'No home directory' });
    await s.page.click('#excl-add');
    await s.waitForToast('No home directory', 'error');
    assert.equal((await rows()).length, 1);
    await s.answer('add_exclusion');

    // a failed remove shows its text and leaves the list; then a remove that works
    await s.answer('remove_exclusion', { error: 'Could not save the list.' });
    await s.page.click('#excl-list .excl-remove');
    await s.waitForToast('Could not save the list.', 'error');
    assert.deepEqual(await rows(), [['🛡\uFE0F Projects', projects, projects]]);
    assert.equal(await s.page.isEnabled('#excl-list .excl-remove'), true);
    await s.answer('remove_exclusion');
    await s.page.click('#excl-list .excl-remove');
    await eventually(async () => (await s.page.textContent('#excl-list')) === EMPTY);
    assert.equal(fs.readFileSync(file, 'utf8').trim(), '');

    // names and lines of other paths, all drawn as text
    const markup = `/Users/me/${MARKUP}`;
    await s.answer('get_exclusions', [
      '/Users/me/Projects',
      'C:\\Data\\Projects',
      markup,
      '/Users/me/Photos/',
    ]);
    await s.open('tools');
    await s.open('settings');
    await eventually(async () => (await rows()).length === 4);
    assert.deepEqual(await rows(), [
      ['🛡\uFE0F Projects', '~/Projects', '/Users/me/Projects'],
      ['🛡\uFE0F C:\\Data\\Projects', 'C:\\Data\\Projects', 'C:\\Data\\Projects'],
      [`🛡\uFE0F ${MARKUP}`, `~/${MARKUP}`, markup],
      ['🛡\uFE0F /Users/me/Photos/', '~/Photos/', '/Users/me/Photos/'],
    ]);
    assert.equal(await s.page.$$eval('#view-settings img', (els) => els.length), 0);
    assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
    await hideToast(s.page);
    await s.page.$eval('#excl-list', (el) => el.scrollIntoView());
    await s.screenshot('settings-folders');

    // a failed read shows the empty text
    await s.answer('get_exclusions', { error: 'unreadable' });
    await s.open('tools');
    await s.open('settings');
    await eventually(async () => (await s.page.textContent('#excl-list')) === EMPTY);
    s.assertClean();
  } finally {
    await s.close();
  }
});
