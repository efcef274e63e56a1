// The page shell: a clean load under the page's policy, navigation and themes, the title bar,
// the tray's navigation event, and screenshots at the window's two reference sizes.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, skipReason, eventually, LARGE, SMALL } = require('./harness');

const skip = skipReason();

// Every sidebar item: its view and the theme the page takes while it is shown.
const NAV = [
  ['care', 'care'],
  ['cleanup', 'clean'],
  ['protection', 'protection'],
  ['privacy', 'protection'],
  ['performance', 'performance'],
  ['monitor', 'performance'],
  ['focus', 'performance'],
  ['apps', 'apps'],
  ['updates', 'apps'],
  ['winmaint', 'apps'],
  ['startup', 'performance'],
  ['dupes', 'dupes'],
  ['large', 'large'],
  ['mail', 'large'],
  ['storage', 'space'],
  ['space', 'space'],
  ['trash', 'trash'],
  ['simulators', 'apps'],
  ['backups', 'apps'],
  ['tools', 'care'],
  ['settings', 'care'],
];

async function shownState(page) {
  return page.evaluate(() => ({
    theme: document.getElementById('app').dataset.theme,
    views: [...document.querySelectorAll('.view.active')].map((v) => v.id),
    items: [...document.querySelectorAll('.nav-item.active')].map((i) => i.dataset.view),
    dock: !document.getElementById('dash-dock').classList.contains('hidden'),
  }));
}

test(
  'the page loads with its skeleton, no console error and no policy violation',
  { skip },
  async () => {
    const s = await startSession({ name: 'shell-load' });
    try {
      // PC Care shows once the back end's answer about the system is in
      await s.page.waitForSelector('#nav-winmaint:not(.hidden)');
      const skeleton = await s.page.evaluate(() => ({
        items: document.querySelectorAll('#nav .nav-item').length,
        views: [...document.querySelectorAll('#main > section.view')].map((v) => v.id),
        overlays: [...document.querySelectorAll('body > .history-overlay')].map((o) => [
          o.id,
          o.classList.contains('hidden'),
        ]),
        hiddenItems: [...document.querySelectorAll('.nav-item.hidden')].map((i) => i.id),
        toastHidden: document.getElementById('toast').classList.contains('hidden'),
        // an inline handler or script in the page would be refused by its policy
        inline: document.querySelectorAll('script:not([src]), [onclick], [onload]').length,
      }));
      assert.equal(skeleton.items, 21);
      assert.deepEqual(
        skeleton.views,
        [
          'care',
          'cleanup',
          'privacy',
          'focus',
          'mail',
          'simulators',
          'backups',
          'large',
          'dupes',
          'apps',
          'trash',
          'protection',
          'monitor',
          'performance',
          'storage',
          'space',
          'updates',
          'winmaint',
          'startup',
          'tools',
          'settings',
        ].map((v) => `view-${v}`),
      );
      assert.deepEqual(skeleton.overlays, [
        ['history-overlay', true],
        ['fda-overlay', true],
        ['cmp-overlay', true],
        ['onboard-overlay', true],
      ]);
      // PC Care is hidden in the markup and shown at start once the back end reports Windows.
      assert.deepEqual(skeleton.hiddenItems, ['nav-simulators', 'nav-backups']);
      assert.equal(skeleton.toastHidden, true);
      assert.equal(skeleton.inline, 0);
      assert.deepEqual(await shownState(s.page), {
        theme: 'care',
        views: ['view-care'],
        items: ['care'],
        dock: true,
      });
      // the Windows wording is in place
      assert.equal(
        await s.page.textContent('#view-settings .section-head p.muted'),
        'Preferences for this PC. Stored locally on your device.',
      );
      // the policy is in force: an inline script does not run and is reported
      const ran = await s.page.evaluate(async () => {
        const el = document.createElement('script');
        el.textContent = 'window.__inlineRan = true;';
        document.body.append(el);
        await new Promise((r) => setTimeout(r, 100));
        return window.__inlineRan === true;
      });
      assert.equal(ran, false);
      await eventually(() => s.cspViolations.length > 0);
      s.cspViolations.length = 0;
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'every sidebar item opens its view with its theme; the dock shows on Smart Care only',
  { skip },
  async () => {
    const s = await startSession({ name: 'shell-nav' });
    try {
      // the three items that their views show when the back end calls for them
      await s.page.evaluate(() => {
        for (const id of ['nav-winmaint', 'nav-simulators', 'nav-backups'])
          document.getElementById(id).classList.remove('hidden');
      });
      for (const [view, theme] of NAV) {
        await s.open(view);
        assert.deepEqual(
          await shownState(s.page),
          { theme, views: [`view-${view}`], items: [view], dock: view === 'care' },
          view,
        );
      }
      // the avatar opens Settings
      await s.open('care');
      await s.page.click('#title-avatar');
      assert.deepEqual(await shownState(s.page), {
        theme: 'care',
        views: ['view-settings'],
        items: ['settings'],
        dock: false,
      });
      // an unknown id marks nothing, keeps the theme and shows no view
      await s.open('trash');
      await s.page.evaluate(() => tolvarisTest.activateView('nowhere'));
      assert.deepEqual(await shownState(s.page), {
        theme: 'trash',
        views: [],
        items: [],
        dock: false,
      });
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('with the accent preference off every view shows the care theme', { skip }, async () => {
  const s = await startSession({ name: 'shell-accent' });
  try {
    await s.page.evaluate(() =>
      localStorage.setItem('tolvaris.prefs', JSON.stringify({ accent: false })),
    );
    await s.page.reload();
    assert.equal(await s.page.getAttribute('#app', 'data-theme'), 'care');
    for (const view of ['cleanup', 'performance', 'trash', 'privacy']) {
      await s.open(view);
      assert.equal(await s.page.getAttribute('#app', 'data-theme'), 'care', view);
    }
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('the title bar: window buttons, drag region, bell', { skip }, async () => {
  const s = await startSession({ name: 'shell-chrome' });
  try {
    await s.page.click('#win-min');
    await s.page.click('#win-max');
    await s.page.click('#win-close');
    await s.page.mouse.move(700, 20);
    await s.page.mouse.down();
    await s.page.mouse.up();
    await s.page.mouse.dblclick(700, 20);
    // the calls reach the bridge on separate connections, so in any order
    const count = (ops, op) => ops.filter((o) => o === op).length;
    await eventually(async () => {
      const ops = (await s.calls()).window;
      return (
        count(ops, 'minimize') === 1 &&
        count(ops, 'close') === 1 &&
        count(ops, 'toggleMaximize') === 2 &&
        count(ops, 'startDragging') >= 1
      );
    });

    await s.page.click('#title-bell');
    assert.deepEqual(await s.lastToast(), {
      text: "You're all caught up — no new notifications.",
      cls: 'toast success',
    });
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'the tray navigation event opens the view it names and ignores other payloads',
  { skip },
  async () => {
    const s = await startSession({ name: 'shell-tray' });
    try {
      await s.emit('tray-nav', 'cleanup');
      await s.page.waitForSelector('#view-cleanup.active');
      assert.equal(await s.page.getAttribute('#app', 'data-theme'), 'clean');
      await s.emit('tray-nav', { view: 'trash' });
      await s.emit('tray-nav', 'protection');
      await s.page.waitForSelector('#view-protection.active');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test('screenshots at the initial and the minimum window size', { skip }, async () => {
  const s = await startSession({ name: 'shell-shots', viewport: LARGE });
  try {
    for (const [size, label] of [
      [LARGE, '1430x1000'],
      [SMALL, '960x720'],
    ]) {
      await s.page.setViewportSize(size);
      for (const view of ['care', 'cleanup', 'protection', 'settings']) {
        await s.open(view);
        await s.screenshot(`shell-${view}-${label}`);
      }
    }
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'a call whose arguments nest 100,000 levels deep is refused with its text, and the next call is answered',
  { skip },
  async () => {
    const s = await startSession({ name: 'shell-deep-args' });
    try {
      const url = new URL(s.url);
      const post = (body) =>
        fetch(url.origin + '/__invoke', {
          method: 'POST',
          headers: {
            'Content-Type': 'application/json',
            'X-Tolvaris-Token': url.searchParams.get('token'),
          },
          body,
        });
      const levels = 100000;
      const deep = await post(
        `{"command":"delete_paths","args":{"paths":${'['.repeat(levels)}${']'.repeat(levels)}}}`,
      );
      assert.equal(deep.headers.get('X-Tolvaris-Outcome'), 'error');
      assert.equal(await deep.text(), 'Message refused: nested more than 64 levels deep.');
      // through the page's own interface as well
      const viaPage = await s.page.evaluate(async (n) => {
        let args = [];
        for (let i = 0; i < n; i++) args = [args];
        try {
          return await window.tolvarisHost.invoke('delete_paths', { paths: args });
        } catch (e) {
          return String(e);
        }
      }, 70);
      assert.equal(viaPage, 'Message refused: nested more than 64 levels deep.');
      const next = await post('{"command":"is_windows"}');
      assert.equal(await next.text(), 'true');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
