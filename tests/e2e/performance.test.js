// The Performance view: one run reads the five reports one after another, fills the six cards
// and scores the PC. Memory and disk come from a stand-in PowerShell; the reports that Windows
// answers with fixed values are canned where a test needs other figures.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, skipReason, eventually } = require('./harness');

const skip = skipReason();
const GiB = 1024 ** 3;

// memory_status reads "total KiB|available bytes|free KiB|page file MB"; disk_usage "used free".
function scriptReadings(fakes, { memory, disk }) {
  fakes.printsWhen('powershell', 'Win32_PerfFormattedData_PerfOS_Memory', `${memory}\n`);
  fakes.printsWhen('powershell', 'Get-PSDrive', `${disk}\n`);
}

const badges = (page) =>
  page.$$eval('#perf-modules .prot-badge', (els) =>
    els.map((b) => [b.id, b.textContent, b.className]),
  );
const bodyText = (page, id) => page.textContent(`#perf-${id}-body`);

async function runAndWait(s) {
  await s.page.click('#perf-run');
  await eventually(async () => (await s.page.textContent('#perf-run')) === 'Re-scan');
}

test(
  'a run with Windows answers: high pressure and a nearly full disk give 55',
  { skip },
  async () => {
    const s = await startSession({
      name: 'perf-windows',
      fakes: ['powershell'],
      prepare: (home, fakes) =>
        scriptReadings(fakes, {
          // 16 GiB, 0.9 GiB available, 3000 MB of page file in use: "High"
          memory: `16777216|${Math.round(0.9 * GiB)}|900000|3000`,
          disk: `${95 * GiB} ${5 * GiB}`,
        }),
    });
    try {
      await s.open('performance');
      // before the first run: six idle cards, no summary
      assert.equal(await s.page.$$eval('#perf-modules .prot-card', (els) => els.length), 6);
      assert.equal(await s.page.isVisible('#perf-summary'), false);
      assert.deepEqual(
        (await badges(s.page)).map((b) => b[1]),
        ['—', '—', '—', '—', '—', '—'],
      );
      assert.equal(await bodyText(s.page, 'disk'), 'Run a scan to check this.');
      assert.equal(await s.page.textContent('#perf-score-sub'), 'Run a scan to check your PC.');

      await runAndWait(s);
      assert.equal(await s.page.textContent('#perf-score-num'), '55');
      assert.equal(await s.page.getAttribute('#perf-score', 'data-level'), 'bad');
      assert.equal(await s.page.textContent('#perf-score-title'), 'A few things can speed it up');
      assert.equal(
        await s.page.textContent('#perf-score-sub'),
        'Review the cards below — nothing was changed automatically.',
      );
      assert.deepEqual(await badges(s.page), [
        ['perf-memory-badge', 'High', 'prot-badge bad'],
        ['perf-cpu-badge', 'Idle', 'prot-badge neutral'],
        ['perf-login-badge', 'None', 'prot-badge neutral'],
        ['perf-disk-badge', '5% free', 'prot-badge bad'],
        ['perf-uptime-badge', '0h', 'prot-badge good'],
        ['perf-speedup-badge', '4', 'prot-badge neutral'],
      ]);
      assert.equal(
        await bodyText(s.page, 'memory'),
        '15.1 GB usedof 16.0 GB · 2.9 GB swapped to diskHigh' +
          '⚠️ Heavy swapping slows things down — quitting big apps or restarting frees memory.',
      );
      assert.equal((await s.page.$('#perf-memory-body .prot-status.warn')) !== null, true);
      assert.equal((await bodyText(s.page, 'memory')).includes('Biggest memory users'), false);
      assert.equal(await bodyText(s.page, 'cpu'), 'Nothing is working hard right now.');
      assert.equal(await bodyText(s.page, 'login'), '✓ Nothing launches automatically at login.');
      assert.equal(
        await bodyText(s.page, 'disk'),
        '5.0 GB free95.0 GB used of 100.0 GB95% full' +
          'Low free space can slow your PC down. Use Cleanup, Large Files and Duplicates to recover room.',
      );
      assert.equal(
        await bodyText(s.page, 'uptime'),
        'Up for 0hA recent restart keeps things snappy.',
      );
      assert.deepEqual(
        await s.page.$$eval('#perf-speedup-body .prot-row-main b', (els) =>
          els.map((e) => e.textContent),
        ),
        ['Flush DNS cache', 'Restart Explorer', 'Rebuild thumbnails', 'Clear clipboard'],
      );
      // the dashboard's performance card takes the score
      assert.equal(await s.page.textContent('#card-perf'), '55/100');
      await s.screenshot('performance-windows');

      // leaving and coming back keeps the results; the cards are not rebuilt
      await s.page.evaluate(() => {
        document.getElementById('perf-memory').dataset.mark = 'kept';
      });
      await s.open('cleanup');
      await s.open('performance');
      assert.equal(await s.page.getAttribute('#perf-memory', 'data-mark'), 'kept');
      assert.equal(await s.page.textContent('#perf-score-num'), '55');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'penalties, process lists and startup items; Disable asks and removes the row',
  { skip },
  async () => {
    const s = await startSession({
      name: 'perf-report',
      fakes: ['powershell'],
      prepare: (home, fakes) =>
        scriptReadings(fakes, {
          // 32 GiB with 8 GiB available and 300 MB of page file: "Normal"
          memory: `33554432|${8 * GiB}|8000000|300`,
          disk: `${85 * GiB} ${15 * GiB}`,
        }),
    });
    const MARKUP = '<img src=x onerror="window.__pwned=1">"Tab\'s"';
    try {
      await s.answer('top_processes', {
        cpu: [
          { name: MARKUP, pid: '4242', value: '92.5%' },
          { name: 'msedge', pid: '880', value: '12.0%' },
        ],
        mem: [
          { name: 'Code', pid: '7012', value: '1.8 GB' },
          { name: 'msedge', pid: '880', value: '1.1 GB' },
          { name: 'Teams', pid: '5120', value: '740 MB' },
          { name: 'OneDrive', pid: '3308', value: '210 MB' },
          { name: 'Spotify', pid: '6620', value: '180 MB' },
          { name: 'Slack', pid: '6624', value: '120 MB' },
        ],
      });
      const items = Array.from({ length: 12 }, (_, i) => ({
        name: i === 0 ? MARKUP : `Helper ${i}`,
        path: `C:\\Program Files\\Helper ${i}\\helper.exe`,
        kind: i < 2 ? 'login' : 'agent',
      }));
      await s.answer('list_startup_items', items);
      await s.answer('uptime_info', { days: 15, hours: 3, ok: false });

      await s.open('performance');
      await runAndWait(s);
      // 12 items: 8 points; 15 % free: 8; 15 days up: 15
      assert.equal(await s.page.textContent('#perf-score-num'), '69');
      assert.equal(await s.page.getAttribute('#perf-score', 'data-level'), 'warn');
      assert.deepEqual(
        (await badges(s.page)).map((b) => [b[1], b[2]]),
        [
          ['Normal', 'prot-badge good'],
          ['92.5%', 'prot-badge warn'],
          ['12', 'prot-badge warn'],
          ['15% free', 'prot-badge warn'],
          ['15d 3h', 'prot-badge warn'],
          ['4', 'prot-badge neutral'],
        ],
      );
      // five memory users at most, names as text
      const memRows = await s.page.$$eval('#perf-memory-body .prot-row', (els) =>
        els.map((r) => r.textContent),
      );
      assert.deepEqual(memRows.slice(1), [
        'CodePID 70121.8 GB',
        'msedgePID 8801.1 GB',
        'TeamsPID 5120740 MB',
        'OneDrivePID 3308210 MB',
        'SpotifyPID 6620180 MB',
      ]);
      assert.equal((await bodyText(s.page, 'memory')).includes('Heavy swapping'), false);
      assert.equal(await s.page.textContent('#perf-cpu-body .prot-row-main b'), MARKUP);
      assert.equal(await s.page.$$eval('#view-performance img', (els) => els.length), 0);
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      assert.equal(
        await bodyText(s.page, 'uptime'),
        "Up for 15d 3hIt's been a while — a restart clears memory and caches." +
          'Tip: restarting weekly keeps your PC responsive.',
      );

      const loginRows = await s.page.$$eval('#perf-login-body .prot-row', (els) =>
        els.map((r) => ({
          icon: r.querySelector('.prot-ic-sm').textContent,
          name: r.querySelector('b').textContent,
          line: r.querySelector('.muted').textContent,
          tip: r.querySelector('.muted').title,
          btn: r.querySelector('.perf-disable').textContent,
        })),
      );
      assert.equal(loginRows.length, 12);
      assert.deepEqual(loginRows[0], {
        icon: '🚀',
        name: MARKUP,
        line: 'Login item',
        tip: items[0].path,
        btn: 'Disable',
      });
      assert.deepEqual(loginRows[2], {
        icon: '⚙️',
        name: 'Helper 2',
        line: 'Background agent',
        tip: items[2].path,
        btn: 'Disable',
      });
      await s.screenshot('performance-report');

      // refused: nothing happens
      let asked = null;
      s.page.once('dialog', (d) => {
        asked = d.message();
        d.dismiss();
      });
      await s.page.click('#perf-login-body .prot-row:nth-child(1) .perf-disable');
      assert.equal(asked, `Remove from login items: “${MARKUP}”?`);
      assert.equal(await s.page.$$eval('#perf-login-body .prot-row', (els) => els.length), 12);

      // accepted: the back end is asked, the row goes, the badge and score stay
      s.page.once('dialog', (d) => {
        asked = d.message();
        d.accept();
      });
      await s.page.click('#perf-login-body .prot-row:nth-child(3) .perf-disable');
      assert.equal(asked, 'Disable and move to Trash: “Helper 2”?');
      await s.waitForToast('“Helper 2” disabled.', 'success');
      assert.equal(await s.page.$$eval('#perf-login-body .prot-row', (els) => els.length), 11);
      assert.equal(await s.page.textContent('#perf-login-badge'), '12');
      assert.equal(await s.page.textContent('#perf-score-num'), '69');

      // a failing Disable shows the back end's text and restores the button
      await s.answer('disable_startup_item', { error: 'Could not move it to the Trash.' });
      s.page.once('dialog', (d) => d.accept());
      await s.page.click('#perf-login-body .prot-row:nth-child(1) .perf-disable');
      await s.waitForToast('Could not move it to the Trash.', 'error');
      const first = '#perf-login-body .prot-row:nth-child(1) .perf-disable';
      assert.equal(await s.page.textContent(first), 'Disable');
      assert.equal(await s.page.isEnabled(first), true);
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'a failing report marks only its card; a second start during a run is ignored',
  { skip },
  async () => {
    const s = await startSession({
      name: 'perf-failures',
      fakes: ['powershell', 'ipconfig'],
      prepare: (home, fakes) =>
        scriptReadings(fakes, {
          memory: `16777216|${6 * GiB}|6000000|100`,
          disk: `${60 * GiB} ${40 * GiB}`,
        }),
    });
    try {
      await s.answer('top_processes', { error: 'not here' });
      await s.answer('uptime_info', { error: 'Uptime is unavailable.' });
      const memoryRuns = () =>
        s.fakes.calls().filter((c) => c.join(' ').includes('Win32_PerfFormattedData_PerfOS_Memory'))
          .length;
      // the dashboard's own readings at start-up are in before the run
      await s.page.waitForSelector('#health-strip:not(.hidden)');
      await eventually(async () => (await s.page.textContent('#card-perf')) === 'Normal');
      const before = memoryRuns();
      await s.slow('memory_status', 20, 50);
      await s.open('performance');
      await s.page.click('#perf-run');
      await s.page.waitForSelector('#perf-run:disabled');
      assert.equal(await s.page.textContent('#perf-run'), 'Scanning…');
      assert.equal(await s.page.getAttribute('#perf-score', 'data-level'), '');
      assert.match(await s.page.textContent('#perf-score-title'), /^Checking \d\/6 · \d+%$/);
      assert.equal(await bodyText(s.page, 'disk'), 'Checking…');
      // a second start while the first waits for memory_status does nothing
      await s.page.evaluate(() => {
        tolvarisTest.runPerformance();
      });
      await eventually(async () => (await s.page.textContent('#perf-run')) === 'Re-scan');
      assert.equal(memoryRuns(), before + 1);

      assert.deepEqual(
        (await badges(s.page)).map((b) => [b[1], b[2]]),
        [
          ['Normal', 'prot-badge good'],
          ['Idle', 'prot-badge neutral'],
          ['None', 'prot-badge neutral'],
          ['40% free', 'prot-badge good'],
          ['error', 'prot-badge bad'],
          ['4', 'prot-badge neutral'],
        ],
      );
      assert.equal(await bodyText(s.page, 'uptime'), 'Uptime is unavailable.');
      assert.equal(await s.page.textContent('#perf-score-num'), '100');
      assert.equal(await s.page.getAttribute('#perf-score', 'data-level'), 'good');
      assert.equal(await s.page.textContent('#perf-score-title'), 'Your PC is running well');
      assert.equal(
        await s.page.textContent('#perf-score-sub'),
        'No major performance bottlenecks right now.',
      );
      assert.equal(
        await s.page.textContent('#perf-disk-body'),
        '40.0 GB free60.0 GB used of 100.0 GB60% full',
      );

      // a speed-up runs without asking; its button waits for the answer
      await s.slow('run_tool', 20, 50);
      const flush = '#perf-speedup-body .perf-tool[data-tool="flush_dns"]';
      await s.page.click(flush);
      assert.equal(await s.page.textContent(flush), 'Running…');
      assert.equal(await s.page.isDisabled(flush), true);
      await s.waitForToast('DNS cache flushed.', 'success');
      assert.equal(await s.page.textContent(flush), 'Run');
      assert.equal(await s.page.isEnabled(flush), true);
      assert.deepEqual(
        s.fakes.calls().filter((c) => c[0] === 'ipconfig'),
        [['ipconfig', '/flushdns']],
      );
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
