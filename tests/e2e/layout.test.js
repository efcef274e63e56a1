// Every view at the window's initial size and at its minimum, filled with 150-character unbroken
// names: nothing passes the main area's right edge, no text is cut off by a box that does not
// scroll, and no text lies under a round Scan button. Screenshots of each view land in
// <build>/e2e-work/screenshots/layout-<width>-<view>.png.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, LARGE, SMALL, sparse } = require('./harness');
const { windowsEnv, putInTrash, writeTree } = require('./windows_fakes');

const skip = skipReason();

const MiB = 1024 ** 2;
// A name of exactly 150 characters without a space or a hyphen to break at.
const long = (stem) => `${stem}_${'Unbrokenlongfilename'.repeat(8)}`.slice(0, 150);
const GUID = '3F2504E0-4F89-11D3-9A0C-0305E82C3301';
const TWO_YEARS_AGO = new Date(Date.now() - 2 * 366 * 86400 * 1000);

function prepare(home) {
  writeTree(home.temp, {
    [long('temp')]: 't'.repeat(5000),
    [`${long('tmpdir')}/x.log`]: 'l'.repeat(3000),
  });
  const scan = path.join(home.home, 'Downloads', long('folder'));
  sparse(path.join(scan, `${long('movie')}.mkv`), 150 * MiB);
  sparse(path.join(scan, `${long('ancient')}.iso`), 120 * MiB);
  writeTree(scan, { [`${long('junk')}.tmp`]: 'j'.repeat(2000) });
  fs.utimesSync(path.join(scan, `${long('ancient')}.iso`), TWO_YEARS_AGO, TWO_YEARS_AGO);
  writeTree(path.join(home.home, 'Documents'), {
    [long('report')]: 'd'.repeat(8192),
    [long('copy')]: 'd'.repeat(8192),
  });
  writeTree(path.join(home.home, long('projects')), { 'a.bin': 'p'.repeat(20000) });
  sparse(
    path.join(home.local, 'Microsoft', 'Olk', 'Attachments', GUID, `${long('attachment')}.pdf`),
    6 * MiB,
  );
  putInTrash(
    home,
    long('trashed'),
    'x'.repeat(4000),
    path.join(home.home, 'Documents', long('trashed')),
  );
}

async function fill(s) {
  const home = s.home.home;
  await s.answer('health_score', {
    score: 72,
    grade: 'Good',
    factors: [
      {
        key: 'disk',
        label: 'Disk space',
        status: 'warn',
        detail: `120.3 GB free ${long('disk')}`,
        go: 'cleanup',
      },
      {
        key: 'memory',
        label: 'Memory pressure',
        status: 'good',
        detail: `Normal ${long('memory')}`,
        go: 'performance',
      },
      {
        key: 'startup',
        label: 'Startup load',
        status: 'bad',
        detail: `12 items ${long('startup')}`,
        go: 'startup',
      },
    ],
  });
  await s.answer('cleanup_history', [{ ts: 1700000000, bytes: 123456789 }]);
  await s.answer('get_exclusions', [path.join(home, long('protected')), `C:\\${long('windows')}`]);
  await s.answer(
    'list_apps',
    [0, 1, 2].map((i) => ({
      name: long(`app${i}`),
      path: `C:\\Apps\\${long('path')}`,
      size: (i + 1) * 300 * MiB,
      bundle_id: long('id'),
      icon: '',
      last_used: '',
      unused: i === 0,
    })),
  );
  await s.answer('startup_entries', [
    {
      name: long('startup'),
      detail: `C:\\${long('command')}.exe /background`,
      kind: 'startup',
      id: 'a',
      enabled: true,
    },
    { name: long('task'), detail: 'Scheduled task', kind: 'task', id: '\\b', enabled: false },
  ]);
  await s.answer('recent_removals', [
    {
      original: path.join(home, long('removed')),
      trashed: '/t/1',
      name: long('removed'),
      size: 4096,
      ts: 1700000000,
      recoverable: true,
      reason: '',
    },
    {
      original: path.join(home, long('blocked')),
      trashed: '/t/2',
      name: long('blocked'),
      size: 2048,
      ts: 1700000000,
      recoverable: false,
      reason: long('reason'),
    },
  ]);
  await s.answer('trash_items', [
    { name: long('item'), path: '/t/item', size: 4096, location: long('location') },
  ]);
  await s.answer(
    'software_updates',
    [0, 1].map((i) => ({
      name: long(`update${i}`),
      id: long('pkg'),
      current: '1.0.0',
      available: '2.0.0',
      manager: 'winget',
    })),
  );
  await s.answer('is_windows', true);
  await s.answer('win_maint_status', { supported: true, update_cache: 3 * 1024 * MiB, note: '' });
  await s.answer('scan_registry_orphans', [
    {
      name: long('orphan'),
      publisher: long('publisher'),
      key: `HKEY_LOCAL_MACHINE\\SOFTWARE\\${long('key')}`,
    },
  ]);
  await s.answer('list_ios_backups', [
    {
      path: `/b/${long('backup')}`,
      device: long('device'),
      last_backup: '2026-11-02T09:30:00Z',
      encrypted: true,
      size: 40 * 1024 * MiB,
    },
  ]);
  await s.answer('list_simulators', [
    {
      udid: 'A1B2',
      name: long('simulator'),
      os: 'iOS 17.2',
      state: 'Shutdown',
      last_booted: '',
      available: true,
      size: 3 * 1024 * MiB,
    },
  ]);
  await s.answer('scan_threats', [
    {
      name: long('threat'),
      location: long('where'),
      path: `C:\\${long('threatpath')}`,
      size: MiB,
      signed: false,
    },
  ]);
  await s.answer(
    'security_checkup',
    ['defender', 'firewall', 'bitlocker', 'updates', 'uac', 'smartscreen'].map((key) => ({
      key,
      label: long(key),
      status: 'Off',
      ok: false,
      detail: long('detail'),
    })),
  );
  await s.answer('browser_extensions', [
    {
      browser: 'Chrome',
      name: long('extension'),
      id: 'e',
      path: '/e',
      risk: 'high',
      reasons: [long('reason')],
      flagged: false,
    },
  ]);
}

// Faults the general check cannot see: a health chip whose detail hides its leading figure, a
// filter chip whose label wraps inside its pill, and a card row squeezed below its content's
// height by the card's height cap.
function viewFaultsInPage() {
  const faults = [];
  for (const d of document.querySelectorAll('.view.active .hf-detail')) {
    const figure = d.firstChild;
    if (!figure) continue;
    const range = document.createRange();
    range.setStart(figure, 0);
    range.setEnd(figure, figure.textContent.indexOf(' '));
    if (range.getBoundingClientRect().width > d.clientWidth + 1) {
      faults.push({
        kind: 'figure-hidden',
        what: 'hf-detail',
        text: figure.textContent.slice(0, 20),
      });
    }
  }
  for (const chip of document.querySelectorAll('.view.active .chip')) {
    const range = document.createRange();
    range.selectNodeContents(chip);
    const lines = new Set(
      [...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)),
    );
    if (lines.size > 1) faults.push({ kind: 'pill-wraps', what: 'chip', text: chip.textContent });
  }
  for (const row of document.querySelectorAll('.view.active .prot-card-body > *')) {
    if (row.getClientRects().length > 0 && row.scrollHeight > row.clientHeight + 1) {
      faults.push({ kind: 'squeezed', what: row.className, text: row.textContent.slice(0, 40) });
    }
  }
  return faults;
}

// What each view needs after it opens to show its filled state.
const VIEWS = {
  care: (p) => p.waitForSelector('#health-strip:not(.hidden)'),
  cleanup: async (p) => {
    await p.click('#cleanup-scan');
    await p.waitForSelector('#cleanup-results:not(.hidden)', { timeout: 60000 });
  },
  protection: async (p) => {
    await p.click('#prot-run');
    await p.waitForFunction(
      () =>
        document.querySelectorAll('#view-protection .prot-badge.scanning').length === 0 &&
        document.querySelectorAll('#view-protection .prot-badge').length > 0,
      null,
      { timeout: 90000 },
    );
  },
  privacy: async (p) => {
    await p.click('#privacy-scan');
    await p.waitForSelector('#privacy-results:not(.hidden)', { timeout: 60000 });
  },
  performance: async (p) => {
    await p.click('#perf-run');
    await p.waitForFunction(
      () =>
        document.querySelectorAll('#view-performance .prot-badge.scanning').length === 0 &&
        document.querySelectorAll('#view-performance .prot-badge').length > 0,
      null,
      { timeout: 90000 },
    );
  },
  monitor: (p) =>
    p.waitForFunction(
      () => document.getElementById('mon-count').textContent !== 'All processes',
      null,
      { timeout: 60000 },
    ),
  focus: async (p) => {
    await p.click('#focus-scan');
    await p.waitForSelector('#focus-results:not(.hidden), #focus-hero:not(.hidden)', {
      timeout: 60000,
    });
  },
  apps: async (p) => {
    await p.click('#apps-scan');
    await p.waitForSelector('#apps-results:not(.hidden)', { timeout: 60000 });
  },
  updates: (p) => p.waitForSelector('#updates-list .upd-row', { timeout: 60000 }),
  winmaint: async (p) => {
    await p.click('#wm-reg-scan');
    await p.waitForSelector('#wm-reg-results:not(.hidden)', { timeout: 60000 });
  },
  startup: (p) => p.waitForSelector('#startup-list .upd-row', { timeout: 60000 }),
  dupes: async (p, s) => {
    await s.setFolder(path.join(s.home.home, 'Documents'));
    await p.click('#dupes-pick');
    await p.waitForSelector('#dupes-results:not(.hidden)', { timeout: 60000 });
    await p.click('#dupes-results .dup-group-head').catch(() => {});
  },
  large: async (p, s) => {
    await s.setFolder(path.join(s.home.home, 'Downloads', long('folder')));
    await p.click('#view-large .scan-trigger');
    await p.waitForSelector('#view-large .results:not(.hidden)', { timeout: 60000 });
    for (const head of await p.$$('#view-large .cat-head')) await head.click();
  },
  mail: async (p) => {
    await p.click('#mail-scan');
    await p.waitForSelector('#mail-results:not(.hidden)', { timeout: 60000 });
  },
  storage: (p) => p.waitForSelector('#view-storage .storage-row', { timeout: 60000 }),
  space: async (p) => {
    await p.click('#space-scan');
    await p.waitForSelector('#space-results:not(.hidden) .space-row', { timeout: 60000 });
  },
  trash: (p) =>
    eventually(
      async () =>
        /item\(s\) in Trash/.test(await p.textContent('#trash-count')) &&
        (await p.$$('#trash-items .prot-row')).length > 0 &&
        (await p.$$('#undo-list .prot-row')).length > 0,
      30000,
    ),
  simulators: async (p) => {
    await p.click('#sim-scan');
    await p.waitForSelector('#sim-results:not(.hidden)', { timeout: 60000 });
  },
  backups: async (p) => {
    await p.click('#bk-scan');
    await p.waitForSelector('#bk-results:not(.hidden)', { timeout: 60000 });
  },
  tools: () => null,
  settings: (p) => p.waitForSelector('#excl-list .setting-row'),
};

async function everyViewFits(size) {
  {
    const s = await startSession({
      name: `layout-${size.width}`,
      viewport: size,
      prepare,
      env: windowsEnv(),
    });
    try {
      const p = s.page;
      await fill(s);
      await s.load(); // the start-up reads (dashboard, PC Care, backups, simulators) see the answers
      await p.waitForSelector('#nav-winmaint:not(.hidden)');
      await p.waitForSelector('#nav-backups:not(.hidden)');
      await p.waitForSelector('#nav-simulators:not(.hidden)');
      const faults = {};
      const look = async (name) => {
        await s.finishEntrances(); // the view's fade-in
        const found = [...(await s.layoutFaults()), ...(await p.evaluate(viewFaultsInPage))];
        if (found.length > 0) faults[name] = found;
        await s.screenshot(`layout-${size.width}-${name}`);
      };
      for (const [view, show] of Object.entries(VIEWS)) {
        await s.open(view);
        // a view that opens on its hero is looked at before its scan too, its button beside the text
        if (await p.isVisible(`#view-${view} .hero`)) await look(`${view}-hero`);
        await show(p, s);
        await look(view);
      }
      // the Smart Scan pane's summary, with the dock over it
      await s.open('care');
      await p.click('#smart-scan');
      // the page's clock runs past each check's least time as soon as its answer is in
      await s.runClockUntil(() => p.$('#smart-scan-experience.is-summary'), {
        step: 720,
        timeout: 180000,
      });
      await look('smart-scan');
      assert.deepEqual(faults, {});
    } finally {
      await s.close();
    }
  }
}

// Both sizes side by side, each in its own session.
test(
  'every view fits at the initial and at the minimum window size',
  { skip, concurrency: true },
  async (t) => {
    await Promise.all(
      [LARGE, SMALL].map((size) =>
        t.test(`${size.width}×${size.height}`, () => everyViewFits(size)),
      ),
    );
  },
);

test(
  'the dashboard keeps the places of its strips while their answers are awaited',
  { skip },
  async () => {
    const s = await startSession({
      name: 'layout-strips',
      viewport: SMALL,
      prepare: (home) => writeTree(home.temp, { 'a.tmp': 'a'.repeat(5000) }),
    });
    try {
      const p = s.page;
      const count = async (name) =>
        (await s.calls()).commands.find((c) => c.name === name) || { asked: 0, answered: 0 };
      // the first page load's reads, all answered
      const before = {
        health: await s.settledCalls('health_score', 60000),
        reclaim: await s.settledCalls('reclaimable_summary', 60000),
      };
      await s.hold('health_score');
      await s.hold('reclaimable_summary');
      await s.load();
      const cardsTop = () => p.$eval('#view-care .cards', (c) => c.getBoundingClientRect().top);
      await eventually(
        async () =>
          (await count('health_score')).asked > before.health &&
          (await count('reclaimable_summary')).asked > before.reclaim,
        30000,
      );
      await s.finishEntrances(); // the view's entry rises 8 px
      const waiting = await cardsTop();
      assert.ok(
        (await count('health_score')).answered <= before.health,
        'measured before the health score arrived',
      );
      await s.release('health_score');
      await s.release('reclaimable_summary');
      await p.waitForSelector('#health-strip:not(.hidden)', { timeout: 60000 });
      await p.waitForSelector('#reclaim-banner:not(.hidden)', { timeout: 60000 });
      assert.equal(await cardsTop(), waiting);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
