// The Performance view: one run reads the five reports one after another, fills the six cards
// and scores the PC. Memory and disk come from a stand-in PowerShell; the reports that Windows
// answers with fixed values are canned where a test needs other figures.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startSession, skipReason, eventually } = require('./harness');

const skip = skipReason();
const GiB = 1024 ** 3;

// memory_status reads "total KiB|available bytes|free KiB|page file MB"; disk_usage "used free";
// system_monitor the processor's load.
function scriptReadings(fakes, { memory, disk, load = '' }) {
  fakes.printsWhen('powershell', 'Win32_PerfFormattedData_PerfOS_Memory', `${memory}\n`);
  fakes.printsWhen('powershell', 'Get-PSDrive', `${disk}\n`);
  if (load) fakes.printsWhen('powershell', 'LoadPercentage', `${load}\n`);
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
          load: '24',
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
        ['perf-cpu-badge', '24%', 'prot-badge neutral'],
        ['perf-login-badge', 'None', 'prot-badge neutral'],
        ['perf-disk-badge', '5% free', 'prot-badge bad'],
        ['perf-uptime-badge', 'Not measured', 'prot-badge neutral'],
        ['perf-speedup-badge', '4', 'prot-badge neutral'],
      ]);
      assert.equal(
        await bodyText(s.page, 'memory'),
        '15.1 GB usedof 16.0 GB · 2.9 GB swapped to diskHigh' +
          '⚠️ Heavy swapping slows things down — quitting big apps or restarting frees memory.',
      );
      assert.equal((await s.page.$('#perf-memory-body .prot-status.warn')) !== null, true);
      assert.equal((await bodyText(s.page, 'memory')).includes('Biggest memory users'), false);
      assert.equal(
        await bodyText(s.page, 'cpu'),
        '24% processor loadPer-app processor use is not measured on Windows.',
      );
      assert.equal(await bodyText(s.page, 'login'), '✓ Nothing launches automatically at login.');
      assert.equal(
        await bodyText(s.page, 'disk'),
        '5.0 GB free95.0 GB used of 100.0 GB95% full' +
          'Low free space can slow your PC down. Use Cleanup, Large Files and Duplicates to recover room.',
      );
      // Windows' fixed answer is no measurement
      assert.equal(await bodyText(s.page, 'uptime'), 'Uptime is not measured on Windows.');
      assert.equal(await s.settledCalls('uptime_info'), 0);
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

      // one figure for one thing: the Monitor and Focus show the same load and memory
      const figures = [
        ['monitor', '#mon-cpu', '24%'],
        ['monitor', '#mon-mem-sub', '15.1 GB of 16.0 GB'],
        ['focus', '#focus-cpu', '24%'],
        ['focus', '#focus-mem', '15.1 GB of 16.0 GB'],
      ];
      for (const [view, sel, figure] of figures) {
        await s.open(view);
        if (view === 'focus' && (await s.page.isVisible('#focus-scan'))) {
          await s.page.click('#focus-scan');
        }
        await eventually(async () => (await s.page.textContent(sel)) === figure);
      }
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'penalties, the processor load and the startup entries; Disable asks and switches one off',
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
      await s.answer('system_monitor', {
        cpu: 92.6,
        mem_used: 24 * GiB,
        mem_total: 32 * GiB,
        procs: [],
      });
      // twelve entries switched on (the Startup view's), one off that launches nothing
      const entries = Array.from({ length: 13 }, (_, i) => ({
        name: i === 0 ? MARKUP : `Helper ${i}`,
        detail: `C:\\Program Files\\Helper ${i}\\helper.exe`,
        kind: i < 2 ? 'startup' : 'task',
        id: `id-${i}`,
        enabled: i !== 12,
      }));
      await s.answer('startup_entries', entries);

      await s.open('performance');
      await runAndWait(s);
      // 12 items: 8 points; 15 % free: 8
      assert.equal(await s.page.textContent('#perf-score-num'), '84');
      assert.equal(await s.page.getAttribute('#perf-score', 'data-level'), 'warn');
      assert.deepEqual(
        (await badges(s.page)).map((b) => [b[1], b[2]]),
        [
          ['Normal', 'prot-badge good'],
          ['93%', 'prot-badge warn'],
          ['12', 'prot-badge warn'],
          ['15% free', 'prot-badge warn'],
          ['Not measured', 'prot-badge neutral'],
          ['4', 'prot-badge neutral'],
        ],
      );
      // the macOS-only readings are not asked on Windows
      for (const command of ['top_processes', 'list_startup_items', 'uptime_info']) {
        assert.equal(await s.settledCalls(command), 0, command);
      }
      assert.equal((await bodyText(s.page, 'memory')).includes('Heavy swapping'), false);
      assert.equal(await s.page.$$eval('#view-performance img', (els) => els.length), 0);
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);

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
        line: 'Startup app',
        tip: entries[0].detail,
        btn: 'Disable',
      });
      assert.deepEqual(loginRows[2], {
        icon: '⚙️',
        name: 'Helper 2',
        line: 'Scheduled task',
        tip: entries[2].detail,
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
      assert.equal(
        asked,
        `Turn off “${MARKUP}” at startup?\n\nReversible — you can turn it back on in Startup.`,
      );
      assert.equal(await s.page.$$eval('#perf-login-body .prot-row', (els) => els.length), 12);

      // accepted: the entry is switched off as the Startup view does it, and the row goes
      await s.answer('set_startup_enabled', null);
      s.page.once('dialog', (d) => d.accept());
      await s.page.click('#perf-login-body .prot-row:nth-child(3) .perf-disable');
      await s.waitForToast('“Helper 2” disabled.', 'success');
      assert.equal(await s.page.$$eval('#perf-login-body .prot-row', (els) => els.length), 11);
      assert.equal(await s.settledCalls('set_startup_enabled'), 1);
      assert.equal(await s.settledCalls('disable_startup_item'), 0);

      // a failing switch shows the back end's text and restores the button
      await s.answer('set_startup_enabled', { error: 'Access is denied.' });
      s.page.once('dialog', (d) => d.accept());
      await s.page.click('#perf-login-body .prot-row:nth-child(1) .perf-disable');
      await s.waitForToast('Access is denied.', 'error');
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
      await s.answer('system_monitor', { error: 'The processor load could not be read.' });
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
          ['error', 'prot-badge bad'],
          ['None', 'prot-badge neutral'],
          ['40% free', 'prot-badge good'],
          ['Not measured', 'prot-badge neutral'],
          ['4', 'prot-badge neutral'],
        ],
      );
      assert.equal(await bodyText(s.page, 'cpu'), 'The processor load could not be read.');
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
