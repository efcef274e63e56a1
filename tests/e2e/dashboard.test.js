// The dashboard (Smart Care) on a fixture home with Windows readings from the stand-in
// PowerShell: the disk ring, the health score and its factors, the reclaim banner, the cards and
// the status bar; then screenshots of the dashboard, Cleanup and Trash views with real data.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, SMALL, sparse } = require('./harness');
const { windowsEnv, putInTrash, powershellRuns, writeTree } = require('./windows_fakes');

const skip = skipReason();

function prepare(home) {
  writeTree(home.temp, { 'a.tmp': 'a'.repeat(6000), 'b/c.log': 'b'.repeat(4000) });
  putInTrash(home, 'old.zip', 'z'.repeat(5120));
}

const text = (page, sel) => page.textContent(sel);
const count = (log, needle) => log.split(needle).length - 1;

test('the dashboard gathers disk, health, reclaimable space and cards', { skip }, async () => {
  const s = await startSession({ name: 'dash', prepare, env: windowsEnv() });
  try {
    const p = s.page;
    // 412316860416 used of 512174850048: 81 %
    await eventually(async () => (await text(p, '#donut-pct')) === '81%');
    assert.equal(await text(p, '#card-space'), '93.0 GB free of 477.0 GB');
    const offset = Number(await p.$eval('#donut-arc', (c) => c.style.strokeDashoffset));
    assert.ok(Math.abs(offset - 2 * Math.PI * 50 * 0.19) < 0.01, `offset ${offset}`);

    // health: disk warn, memory and startup good — the number takes the worst status
    await p.waitForSelector('#health-strip:not(.hidden)');
    assert.equal(await text(p, '#health-num'), '84');
    assert.equal(await p.getAttribute('#health-num', 'class'), 'health-num warn');
    assert.equal(await text(p, '#health-grade'), 'Good');
    assert.equal(await text(p, '#health-cap'), 'PC Health');
    const chips = await p.$$eval('#health-factors .hf-chip', (els) =>
      els.map((c) => [
        c.dataset.go,
        c.querySelector('.hf-dot').className,
        c.querySelector('.hf-lbl').textContent,
        c.querySelector('.hf-detail').textContent,
      ]),
    );
    assert.deepEqual(chips, [
      ['space', 'hf-dot warn', 'Disk space', '93.0 GB free (19% of 477.0 GB)'],
      ['monitor', 'hf-dot good', 'Memory pressure', 'Normal · 256.0 MB swapped'],
      ['startup', 'hf-dot good', 'Startup load', '2 items launch at login'],
    ]);

    // the cards
    await eventually(async () => (await text(p, '#card-junk')) === '9.8 KB');
    assert.equal(await text(p, '#card-junk-sub'), 'reclaimable now');
    await eventually(async () => (await text(p, '#card-perf')) === 'Normal');
    assert.equal(await p.getAttribute('#card-perf', 'class'), 'sc-val good');
    assert.equal(await text(p, '#card-perf-sub'), 'Memory pressure normal');

    // the reclaim banner: safe junk and the Trash, and the slice at the end of the used part
    await p.waitForSelector('#reclaim-banner:not(.hidden)');
    assert.equal(await text(p, '#rb-num'), '14.8 KB');
    assert.deepEqual(
      await p.$$eval('#rb-breakdown .rb-chip', (els) =>
        els.map((c) => [c.dataset.go, c.textContent]),
      ),
      [
        ['cleanup', 'Regenerable junk9.8 KB'],
        ['trash', 'In the Trash5.0 KB'],
      ],
    );
    assert.equal(await text(p, '#rb-disk-lbl'), '93.0 GB free of 477.0 GB · 14.8 KB reclaimable');
    assert.equal(await p.$eval('#rb-bar-fill', (e) => e.style.width), '80.5%');
    assert.deepEqual(
      await p.$$eval('#sdb-legend .sdb-leg', (els) => els.map((e) => e.textContent)),
      ['384.0 GB used', '14.8 KB reclaimable', '93.0 GB free'],
    );

    // the status bar before anything was freed
    assert.equal(await text(p, '#status-title'), 'Ready when you are');
    assert.equal(
      await text(p, '#status-sub'),
      'Run a Smart Scan to find what you can safely clean.',
    );
    assert.equal(await p.isVisible('#freed-trend-lbl'), false);
    await s.screenshot('dashboard');

    // reopening reads the disk again and nothing else; freeing bytes updates the status at once
    await s.open('cleanup');
    const before = powershellRuns(s.home);
    await p.evaluate(() => tolvarisTest.recordFreed(3 * 1048576));
    assert.equal(await text(p, '#status-sub'), "🏆 You've freed 3.0 MB with Tolvaris so far.");
    await p.evaluate(() => tolvarisTest.recordFreed(0));
    assert.equal(
      await p.evaluate(() => localStorage.getItem('tolvaris.totalFreed')),
      String(3 * 1048576),
    );
    await s.open('care');
    await eventually(async () => (await text(p, '#freed-trend-lbl')) === '3.0 MB freed');
    await eventually(
      () => count(powershellRuns(s.home), 'Get-PSDrive') === count(before, 'Get-PSDrive') + 1,
    );
    const after = powershellRuns(s.home);
    assert.equal(count(after, 'Win32_OperatingSystem'), count(before, 'Win32_OperatingSystem'));
    assert.equal(count(after, 'NameSpace(0xA)'), count(before, 'NameSpace(0xA)'));

    // a reclaim chip and a factor chip open their views
    await p.click('#rb-breakdown .rb-chip[data-go="trash"]');
    await p.waitForSelector('#view-trash.active');
    await s.open('care');
    await p.click('#health-factors .hf-chip[data-go="startup"]');
    await p.waitForSelector('#view-startup.active');
    s.assertClean();
  } finally {
    await s.close();
  }
});

test('a low disk warns, and a failing health score keeps its empty state', { skip }, async () => {
  const s = await startSession({ name: 'dash-low', env: windowsEnv('920 80') });
  try {
    const p = s.page;
    await eventually(async () => (await text(p, '#status-title')) === 'Your disk is running low');
    assert.equal(
      await text(p, '#status-sub'),
      '8% free — open Cleanup or Large Files to reclaim space fast.',
    );
    assert.equal(await p.getAttribute('#status-ic', 'data-state'), 'warn');
    assert.equal(await text(p, '#donut-pct'), '92%');
    // nothing to free: no banner, a clean junk card
    await eventually(async () => (await text(p, '#card-junk')) === 'Clean');
    assert.equal(await text(p, '#card-junk-sub'), 'No junk found');
    await p.waitForSelector('#health-strip:not(.hidden)');
    assert.equal(await p.getAttribute('#health-num', 'class'), 'health-num bad');
    assert.equal(await p.isVisible('#reclaim-banner'), false);

    await s.answer('health_score', { error: 'health unavailable' });
    await s.answer('disk_usage', { error: 'no disk' });
    await p.reload();
    await eventually(async () => (await text(p, '#card-space')) === 'Disk info unavailable');
    await s.settledCalls('health_score');
    assert.equal(await text(p, '#health-num'), '—');
    assert.equal(await text(p, '#health-grade'), '—');
    assert.equal(await p.isVisible('#health-strip'), false);
    assert.equal(await text(p, '#donut-pct'), '—');
    assert.equal(await s.toastText(), '', 'these failures are silent');
    s.assertClean();
  } finally {
    await s.close();
  }
});

// A lived-in home: caches of several kinds (sparse files, so they cost no disk), installers in
// Downloads, things in the Trash and a removal history.
function livedIn(home) {
  const MB = 1048576;
  sparse(path.join(home.temp, 'msedge_installer.log'), 12 * MB);
  sparse(path.join(home.temp, 'WinSAT', 'cache.bin'), 96 * MB);
  sparse(path.join(home.temp, '{8F2A-11}.tmp'), 310 * MB);
  sparse(
    path.join(home.local, 'Google/Chrome/User Data/Default/Cache/Cache_Data/data_1'),
    742 * MB,
  );
  sparse(
    path.join(home.local, 'Microsoft/Edge/User Data/Default/Cache/Cache_Data/data_1'),
    388 * MB,
  );
  sparse(path.join(home.local, 'Microsoft/Windows/Explorer/thumbcache_256.db'), 205 * MB);
  sparse(path.join(home.local, 'npm-cache/_cacache/content-v2/blob'), 1290 * MB);
  sparse(path.join(home.local, 'NuGet/Cache/newtonsoft.json.13.0.3.nupkg'), 64 * MB);
  sparse(path.join(home.roaming, 'Code/CachedData/4f2b/chrome/js/index'), 156 * MB);
  sparse(path.join(home.roaming, 'Slack/Cache/Cache_Data/f_000001'), 233 * MB);
  sparse(path.join(home.local, 'D3DSCache/4a1e/shader.bin'), 118 * MB);
  sparse(path.join(home.home, '.ollama/models/blobs/sha256-llama'), 3900 * MB);
  sparse(path.join(home.home, 'Downloads/VSCodeUserSetup-x64.exe'), 98 * MB);
  sparse(path.join(home.home, 'Downloads/Win11_23H2_English_x64.iso'), 6400 * MB);
  putInTrash(home, 'Quarterly report (old).docx', 'q'.repeat(48000));
  putInTrash(home, 'holiday-2019.zip', 'h'.repeat(90000));
  const original = path.join(home.home, 'Downloads', 'Setup_Tool_1.2.msi');
  fs.mkdirSync(path.dirname(original), { recursive: true });
  const trashed = putInTrash(home, 'Setup_Tool_1.2.msi', 's'.repeat(30000), original);
  writeTree(path.join(home.home, '.tolvaris'), {
    'removals.json': JSON.stringify([
      {
        original,
        trashed,
        name: 'Setup_Tool_1.2.msi',
        size: 30000,
        ts: Math.floor(Date.now() / 1000) - 3600,
      },
    ]),
  });
}

test('screenshots of the dashboard, Cleanup and Trash with real data', { skip }, async () => {
  for (const [label, viewport] of [
    ['large', undefined],
    ['small', SMALL],
  ]) {
    const s = await startSession({
      name: `dash-shots-${label}`,
      prepare: livedIn,
      env: windowsEnv(),
      viewport,
    });
    try {
      const p = s.page;
      await p.waitForSelector('#reclaim-banner:not(.hidden)');
      await p.waitForSelector('#health-strip:not(.hidden)');
      await eventually(async () => (await text(p, '#card-perf')) === 'Normal');
      await s.screenshot(`views-dashboard-${label}`);

      await s.open('cleanup');
      await s.screenshot(`views-cleanup-hero-${label}`);
      await p.click('#cleanup-scan');
      await p.waitForSelector('#cleanup-results:not(.hidden)');
      await p.click('#cleanup-cats .clean-cat[data-key="browser-caches"] .why-safe');
      await s.screenshot(`views-cleanup-${label}`);

      await s.open('trash');
      await p.waitForSelector('#undo-block:not(.hidden)');
      await eventually(async () => /item\(s\) in Trash$/.test(await text(p, '#trash-count')));
      await s.screenshot(`views-trash-${label}`);
      s.assertClean();
    } finally {
      await s.close();
    }
  }
});
