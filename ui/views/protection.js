// Protection: the scan, its cards, the proactive blocks, the report and the inventory cards.
import { recordFreed, tableEntry } from '../services/common.js';
import { $, elem, setText, whileBusy } from '../services/dom.js';
import { escapeHtml, formatBytes, formatNumber } from '../services/format.js';
import {
  errorText,
  HOST,
  ignoreFailure,
  invoke,
  pickFolder,
  reportFailure,
  revertFailure,
} from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { startStageProgress, stopStageProgress } from '../services/progress.js';
import { shared } from '../services/state.js';
import { toast } from '../services/toast.js';
import { failingCheck, protectionVerdict, showProtectionVerdict } from '../services/verdict.js';
import { DEVICE_NAME, isMac, WHY, whyHtml, wireWhyToggles } from '../services/wording.js';

// The real-time watch switch, kept across runs: start-up turns the watch back on.
export const WATCH_KEY = 'tolvaris.realtimeWatch';

// The cards in screen (and report) order. The run order differs: App Trust runs last.
const PROT_MODULES = [
  {
    id: 'threats',
    icon: '\u{1F6E1}\uFE0F',
    title: 'Threat Scan',
    sub: 'Known adware & unwanted software',
  },
  { id: 'security', icon: '✅', title: 'Security Checkup', sub: 'Windows protection settings' },
  {
    id: 'sharing',
    icon: '📡',
    title: 'Sharing & Remote Access',
    sub: 'SSH, screen sharing, guest & auto-login',
  },
  { id: 'wifi', icon: '📶', title: 'Wi-Fi & VPN', sub: 'Wireless encryption & VPN status' },
  { id: 'hijacks', icon: '🧭', title: 'System Hijacks', sub: 'Hosts file, proxy, DNS & profiles' },
  {
    id: 'persistence',
    icon: '\u2699\uFE0F',
    title: 'Startup & Persistence',
    sub: 'Launch agents & daemons, with signing',
  },
  {
    id: 'scripts',
    icon: '📜',
    title: 'Scripts & Cron',
    sub: 'Shell startup, cron & odd support folders',
  },
  { id: 'appsafety', icon: '🔏', title: 'App Trust', sub: 'Unsigned or Gatekeeper-blocked apps' },
  {
    id: 'sysext',
    icon: '🧬',
    title: 'System Extensions',
    sub: 'Kernel & system extensions (deep access)',
  },
  {
    id: 'integrity',
    icon: '🧪',
    title: 'Browser & Certificates',
    sub: 'Search hijack & rogue root certificates',
  },
  {
    id: 'permissions',
    icon: '🔒',
    title: 'App Permissions',
    sub: 'What apps were actually granted',
  },
  { id: 'network', icon: '🌐', title: 'Network', sub: `What's listening on your ${DEVICE_NAME}` },
  {
    id: 'extensions',
    icon: '🧩',
    title: 'Browser Extensions',
    sub: 'Risk-scored browser extensions',
  },
  {
    id: 'downloads',
    icon: '📥',
    title: 'Recent Downloads',
    sub: 'Downloaded apps & files, with origin',
  },
  {
    id: 'backup',
    icon: '\u{1F5C4}\uFE0F',
    title: 'Time Machine',
    sub: 'Backup status (ransomware resilience)',
  },
  { id: 'privacy', icon: '🧽', title: 'Privacy', sub: 'Browser caches & traces' },
];

function asList(value) {
  return Array.isArray(value) ? value.filter((v) => v !== null && typeof v === 'object') : [];
}

// A check whose state could not be read is shown as unknown: it is not a problem to fix.
function unknownCheck(row) {
  return row.ok !== true && row.status === 'Unknown';
}

// On Windows only the security checkup and the browser traces are read; the other modules look
// at macOS places or answer a fixed empty list, so an empty answer means "not checked", never
// "nothing found".
const WINDOWS_CHECKED = new Set(['security', 'privacy']);

function notCheckedHere(id, answer) {
  if (isMac() || WINDOWS_CHECKED.has(id)) return false;
  if (id === 'permissions') {
    return asList(answer && (answer.granted || answer.declared)).length === 0;
  }
  return asList(answer).length === 0;
}

function renderNotChecked(id) {
  setProtBadge(id, 'Not checked', 'neutral');
  const body = protBody(id);
  if (body) body.replaceChildren(protIdle('This check is not made on Windows.'));
}

function countIf(list, test) {
  return list.reduce((n, item) => n + (test(item) ? 1 : 0), 0);
}

function protBody(id) {
  return $(`prot-${id}-body`);
}

function protIdle(text) {
  return elem('p', 'muted small prot-idle', text);
}

function protClean(text) {
  return elem('p', 'prot-clean', text);
}

// Fixed markup of the page itself; the texts come from PROT_MODULES.
function protCardHtml(m) {
  return (
    `<div class="prot-card" id="prot-${m.id}">` +
    '<div class="prot-card-head">' +
    `<span class="prot-ic">${m.icon}</span>` +
    `<div class="prot-card-tx"><b>${escapeHtml(m.title)}</b><div class="muted small">${escapeHtml(m.sub)}</div></div>` +
    `<span class="prot-badge" id="prot-${m.id}-badge">—</span>` +
    '</div>' +
    `<div class="prot-card-body" id="prot-${m.id}-body"><p class="muted small prot-idle">Run a scan to check this.</p></div>` +
    '</div>'
  );
}

// On Windows nothing schedules the weekly check: its switch stays off and says why.
const PROT_PROACTIVE_HTML =
  '<div class="prot-proactive" id="prot-proactive">' +
  '<div class="prot-proactive-head"><span class="prot-ic">🔔</span><div class="prot-card-tx"><b>Proactive protection</b>' +
  (isMac()
    ? '<div class="muted small">Get alerted to new startup items — the live watch runs while Tolvaris is open, the weekly check even when it\'s closed. 100% local.</div></div></div>'
    : '<div class="muted small">Get alerted to new startup items — the live watch runs while Tolvaris is open. 100% local.</div></div></div>') +
  '<label class="prot-toggle"><input type="checkbox" id="prot-watch"><div class="prot-row-main"><b>Watch for new startup items</b>' +
  '<div class="muted small">Notifies you the moment something adds itself to startup (while Tolvaris is open).</div></div></label>' +
  `<label class="prot-toggle"><input type="checkbox" id="prot-weekly"${isMac() ? '' : ' disabled'}><div class="prot-row-main"><b>Weekly background check</b>` +
  (isMac()
    ? '<div class="muted small">Installs a weekly launchd check that alerts you to new startup items — even when the app is closed.</div></div></label>'
    : '<div class="muted small" id="prot-weekly-note">Available on macOS only.</div></div></label>') +
  '</div>' +
  '<div class="prot-proactive" id="prot-adblock">' +
  '<div class="prot-proactive-head"><span class="prot-ic">🛑</span><div class="prot-card-tx"><b>Ad &amp; tracker blocker</b>' +
  '<div class="muted small" id="adblock-sub">Block ads, trackers &amp; telemetry across every browser and app — system-wide, no extension needed.</div></div>' +
  '<label class="switch"><input type="checkbox" id="adblock-toggle"><span class="switch-ui"></span></label></div>' +
  '</div>' +
  '<div class="prot-proactive" id="prot-malware">' +
  '<div class="prot-proactive-head"><span class="prot-ic">🦠</span><div class="prot-card-tx"><b>Malware scan</b>' +
  '<div class="muted small" id="malware-note">Checking engine…</div></div>' +
  '<span class="prot-badge" id="malware-badge">—</span></div>' +
  '<div class="prot-malware-actions" id="malware-actions"></div>' +
  '<div id="malware-results"></div>' +
  '</div>';

// Builds the proactive blocks and the sixteen cards once per page life.
export function renderProtectionShell() {
  const box = $('prot-modules');
  if (!box || box.children.length > 0) return;
  // eslint-disable-next-line no-restricted-syntax -- fixed markup of the page, its texts escaped
  box.innerHTML = PROT_PROACTIVE_HTML + PROT_MODULES.map(protCardHtml).join('');
  setupProactiveToggles();
}

function setProtBadge(id, text, kind) {
  const badge = $(`prot-${id}-badge`);
  if (!badge) return;
  badge.className = kind ? `prot-badge ${kind}` : 'prot-badge';
  badge.textContent = String(text);
}

function protError(id, e) {
  setProtBadge(id, 'error', 'bad');
  const body = protBody(id);
  if (body) body.replaceChildren(protIdle(errorText(e)));
}

// ---- Row layout shared by every card
function protPill(text, level) {
  return elem('span', `risk-pill ${level}`, text);
}

function protMark(ok) {
  return elem('span', `prot-check ${ok ? 'ok' : 'warn'}`, ok ? '✓' : '!');
}

// The main block: the name in bold, pills after it, then muted lines ({text, tip} or text).
function protMain(name, pills, lines) {
  const main = elem('div', 'prot-row-main');
  main.append(elem('b', '', name ?? ''));
  for (const p of pills) main.append(' ', p);
  for (const line of lines) {
    const spec = typeof line === 'object' ? line : { text: line };
    const el = elem('div', 'muted small', spec.text ?? '');
    if (spec.tip !== undefined) el.title = String(spec.tip ?? '');
    main.append(el);
  }
  return main;
}

function protRow(parts, tag = 'div') {
  const row = elem(tag, 'prot-row');
  row.append(...parts.filter(Boolean));
  return row;
}

function protIcon(emoji) {
  return elem('span', 'prot-ic-sm', emoji);
}

function protSize(bytes) {
  return elem('span', 'prot-row-size', formatBytes(bytes));
}

function protWhy(reason) {
  const box = elem('div', 'prot-why');
  // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
  box.innerHTML = whyHtml(reason);
  return box;
}

function revealButton(path) {
  const btn = elem('button', 'btn-ghost prot-persist-reveal', 'Reveal');
  btn.dataset.path = String(path ?? '');
  btn.addEventListener('click', () =>
    invoke('reveal_path', { path: btn.dataset.path }).catch(ignoreFailure),
  );
  return btn;
}

// Opens the system's settings for a check the program cannot switch; a failure only reaches the
// error log.
function openSecuritySettings(pane) {
  invoke('open_security_settings', { pane: String(pane ?? '') }).catch((err) => {
    invoke('log_error', { context: 'promise', message: errorText(err) }).catch(ignoreFailure);
  });
}

function settingsButton(key) {
  const btn = elem('button', 'btn-ghost prot-fix', 'Open Settings');
  btn.addEventListener('click', () => openSecuritySettings(key));
  return btn;
}

function checkRow(r, button) {
  const ok = r.ok === true;
  const unknown = unknownCheck(r);
  return protRow([
    unknown ? elem('span', 'prot-check unknown', '?') : protMark(ok),
    protMain(r.label, [], [r.detail ?? '']),
    elem('span', `prot-status ${ok ? 'ok' : unknown ? 'unknown' : 'warn'}`, r.status ?? ''),
    button,
  ]);
}

// ---- Scan run
const PROT_STEPS = [
  {
    id: 'threats',
    command: 'scan_threats',
    issues: (l) => 3 * asList(l).length,
    render: (a) => renderThreats(a),
  },
  {
    id: 'security',
    command: 'security_checkup',
    issues: (l) => countIf(asList(l), failingCheck),
    render: (a) => renderSecurity(a),
  },
  {
    id: 'sharing',
    command: 'sharing_audit',
    issues: (l) => 2 * countIf(asList(l), failingCheck),
    render: (a) => renderChecklist('sharing', a, true),
  },
  {
    id: 'wifi',
    command: 'wifi_audit',
    issues: (l) => countIf(asList(l), failingCheck),
    render: (a) => renderChecklist('wifi', a, false),
  },
  {
    id: 'hijacks',
    command: 'system_hijacks',
    issues: (l) => 2 * countIf(asList(l), failingCheck),
    render: (a) => renderHijacks(a),
  },
  {
    id: 'persistence',
    command: 'persistence_audit',
    issues: (l) => 2 * countIf(asList(l), (i) => i.signing === 'unsigned' || i.suspicious === true),
    render: (a) => renderPersistence(a),
  },
  {
    id: 'scripts',
    command: 'script_persistence',
    issues: (l) => 2 * countIf(asList(l), (i) => i.suspicious === true),
    render: (a) => renderScripts(a),
  },
  { id: 'sysext', command: 'system_extensions', issues: () => 0, render: (a) => renderSysExt(a) },
  {
    id: 'integrity',
    command: 'integrity_audit',
    issues: (l) => 2 * countIf(asList(l), failingCheck),
    render: (a) => renderChecklist('integrity', a, false),
  },
  {
    id: 'permissions',
    load: () => loadPermissions(),
    issues: () => 0,
    render: (a) => (a.granted ? renderGranted(a.granted) : renderPermissions(a.declared)),
  },
  {
    id: 'network',
    command: 'network_listeners',
    issues: (l) => countIf(asList(l), (i) => i.risky === true),
    render: (a) => renderNetwork(a),
  },
  {
    id: 'extensions',
    command: 'browser_extensions',
    issues: (l) =>
      asList(l).reduce((n, f) => n + (f.flagged === true ? 3 : f.risk === 'high' ? 1 : 0), 0),
    render: (a) => renderExtensions(a),
  },
  {
    id: 'downloads',
    command: 'recent_downloads',
    issues: () => 0,
    render: (a) => renderDownloads(a),
  },
  {
    id: 'backup',
    command: 'timemachine_audit',
    issues: (l) => countIf(asList(l), failingCheck),
    render: (a) => renderChecklist('backup', a, false),
  },
  {
    id: 'privacy',
    // the Privacy view's trace scan on Windows; scan_privacy looks only in macOS places
    command: isMac() ? 'scan_privacy' : 'privacy_traces',
    issues: () => 0,
    render: (a) => {
      shared.protPrivacyResult = a;
      renderProtPrivacy(a);
    },
  },
  {
    id: 'appsafety',
    command: 'app_trust',
    issues: (l) => 2 * asList(l).length,
    render: (a) => renderAppTrust(a),
  },
];

// The granted permissions when there are any, else the declared ones; a failing read of the
// granted ones counts as none.
async function loadPermissions() {
  let granted = [];
  try {
    granted = await invoke('granted_permissions');
  } catch (_) {
    granted = [];
  }
  if (Array.isArray(granted) && granted.length > 0) return { granted };
  return { declared: await invoke('app_permissions') };
}

// The issues of the last finished Protection scan on Windows, or null: clearing traces from the
// privacy card writes the dashboard's verdict again with them.
let lastScanIssues = null;

function scoreLevel(score) {
  if (score >= 85) return 'good';
  if (score >= 60) return 'warn';
  return 'bad';
}

export async function runProtection() {
  // one scan at a time: the Run button stays off until it ends
  await whileBusy(
    $('prot-run'),
    async () => {
      try {
        renderProtectionShell();
        $('prot-summary').classList.remove('hidden');
        for (const m of PROT_MODULES) {
          setProtBadge(m.id, '…', 'scanning');
          const body = protBody(m.id);
          if (body) body.replaceChildren(protIdle('Checking…'));
        }
        setText('prot-score-num', '…');
        $('prot-score').dataset.level = '';
        setText('prot-score-sub', 'Running all protection checks locally.');
        startStageProgress('[id^="prot-"][id$="-badge"]', $('prot-score-title'), 'Scanning');

        let issues = 0;
        const verdictRead = new Set();
        let traces = null;
        for (const step of PROT_STEPS) {
          try {
            const answer = step.load ? await step.load() : await invoke(step.command);
            issues += step.issues(answer);
            if (notCheckedHere(step.id, answer)) renderNotChecked(step.id);
            else step.render(answer);
            if (WINDOWS_CHECKED.has(step.id)) verdictRead.add(step.id);
            if (step.id === 'privacy') traces = answer;
          } catch (err) {
            protError(step.id, err);
          }
        }
        stopStageProgress();
        // The dashboard follows this scan when both of the verdict's readings answered.
        if (!isMac() && verdictRead.size === WINDOWS_CHECKED.size) {
          lastScanIssues = issues;
          showProtectionVerdict(protectionVerdict(issues, traces));
        }

        const score = Math.max(0, 100 - 6 * issues);
        setText('prot-score-num', score);
        $('prot-score').dataset.level = scoreLevel(score);
        if (issues === 0) {
          setText('prot-score-title', `Your ${DEVICE_NAME} looks protected`);
          // no threat list is searched on Windows: the checkup's settings are what was read
          setText(
            'prot-score-sub',
            isMac()
              ? 'No threats found and your security settings look good.'
              : 'Your Windows security settings look good.',
          );
        } else {
          setText('prot-score-title', `${issues} item(s) need your attention`);
          setText('prot-score-sub', 'Review the cards below — nothing was changed automatically.');
        }
      } finally {
        stopStageProgress();
        ensureExportButton();
      }
    },
    { busy: 'Scanning…', after: 'Re-scan' },
  );
}

// ---- Threat Scan
function renderThreats(items) {
  const list = asList(items);
  const body = protBody('threats');
  if (list.length === 0) {
    setProtBadge('threats', 'Clean', 'good');
    body.replaceChildren(protClean('✓ No known adware or unwanted software found.'));
    return;
  }
  setProtBadge('threats', `${list.length} found`, 'bad');
  const rows = list.map((t) => {
    const pills =
      t.signed === false
        ? [protPill('unsigned', 'high')]
        : t.signed === true
          ? [protPill('signed', 'low')]
          : [];
    const btn = elem('button', 'btn-danger prot-remove', 'Remove');
    btn.dataset.path = String(t.path ?? '');
    btn.dataset.name = String(t.name ?? '');
    btn.addEventListener('click', () => removeThreat(btn));
    return protRow([
      protIcon('\u26A0\uFE0F'),
      protMain(t.name, pills, [{ text: `${t.location ?? ''} · ${t.path ?? ''}`, tip: t.path }]),
      protSize(t.size),
      btn,
    ]);
  });
  body.replaceChildren(...rows, protWhy(WHY.threats));
  wireWhyToggles(body);
}

// Moves the item that `btn` carries to the Trash; the row goes when something moved.
async function moveCardItem(btn, question, movedText, zeroText) {
  if (!confirmAction(question)) return;
  btn.disabled = true;
  btn.textContent = 'Removing…';
  try {
    const moved = await invoke('move_to_trash', { paths: [btn.dataset.path] });
    if (Number(moved) > 0) {
      toast(movedText, 'success');
      const row = btn.closest('.prot-row');
      if (row) row.remove();
      return;
    }
    toast(zeroText, 'error');
  } catch (err) {
    toast(errorText(err), 'error');
  }
  btn.disabled = false;
  btn.textContent = 'Remove';
}

function removeThreat(btn) {
  return moveCardItem(
    btn,
    `Move “${btn.dataset.name}” to the Trash?\n${btn.dataset.path}`,
    'Threat moved to Trash (reversible).',
    "Couldn't remove — it may be protected by the system.",
  );
}

// ---- Security Checkup
const HARDENABLE = new Set(['firewall', 'gatekeeper', 'updates']);

// On Windows `harden` can only answer "Available on macOS only.": nothing is offered to turn
// settings on, each failing row opens the settings instead.
export function renderSecurity(items) {
  const list = asList(items);
  const body = protBody('security');
  if (!body) return;
  const w = countIf(list, failingCheck);
  setProtBadge('security', w > 0 ? `${w} to fix` : 'All good', w > 0 ? 'warn' : 'good');
  const hardenable = (r) => isMac() && HARDENABLE.has(r.key);
  const fixable = list.filter((r) => failingCheck(r) && hardenable(r)).map((r) => r.key);
  const parts = [];
  if (fixable.length > 1) {
    const all = elem('div', 'harden-all-row');
    const go = elem('button', 'btn-primary sm', '\u{1F6E1} Harden my Mac');
    go.id = 'harden-all';
    go.addEventListener('click', () => runHarden(fixable, go));
    all.append(
      elem('span', 'muted small', `Tolvaris can turn on ${fixable.length} of these for you.`),
      go,
    );
    parts.push(all);
  }
  for (const r of list) {
    let button = null;
    if (failingCheck(r)) {
      if (hardenable(r)) {
        button = elem('button', 'btn-primary sm prot-harden', 'Turn on for me');
        const own = button;
        own.addEventListener('click', () => runHarden([r.key], own));
      } else {
        button = settingsButton(r.key);
      }
    }
    parts.push(checkRow(r, button));
  }
  body.replaceChildren(...parts);
}

async function runHarden(keys, btn) {
  if (!Array.isArray(keys) || keys.length === 0) return;
  const label = btn ? btn.textContent : '';
  if (btn) {
    btn.disabled = true;
    btn.textContent = 'Authorizing…';
  }
  try {
    const text = await invoke('harden', { keys });
    toast(text, 'success');
    try {
      renderSecurity(await invoke('security_checkup'));
    } catch (_) {
      // the card keeps what it showed
    }
  } catch (err) {
    const text = errorText(err);
    toast(text, text.includes('Cancelled') ? 'info' : 'error');
    if (btn) {
      btn.disabled = false;
      btn.textContent = label;
    }
  }
}

// ---- Check lists and hijacks
function renderChecklist(id, items, withSettings) {
  const list = asList(items);
  const body = protBody(id);
  const w = countIf(list, failingCheck);
  setProtBadge(id, w > 0 ? `${w} to review` : 'All good', w > 0 ? 'warn' : 'good');
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ Nothing to review here.'));
    return;
  }
  body.replaceChildren(
    ...list.map((r) => checkRow(r, withSettings && failingCheck(r) ? settingsButton(r.key) : null)),
  );
}

function renderHijacks(items) {
  const list = asList(items);
  const w = countIf(list, failingCheck);
  setProtBadge('hijacks', w > 0 ? `${w} to review` : 'Clean', w > 0 ? 'warn' : 'good');
  protBody('hijacks').replaceChildren(...list.map((r) => checkRow(r, null)));
}

// ---- Browser Extensions
const RISK_LEVELS = new Set(['high', 'med', 'low']);

function renderExtensions(items) {
  const list = asList(items);
  const body = protBody('extensions');
  const h = countIf(list, (f) => f.risk === 'high');
  setProtBadge(
    'extensions',
    h > 0 ? `${h} high-risk` : String(list.length),
    h > 0 ? 'warn' : 'neutral',
  );
  if (list.length === 0) {
    body.replaceChildren(protClean('No browser extensions found.'));
    return;
  }
  const rows = list.map((f) => {
    const level = RISK_LEVELS.has(f.risk) ? f.risk : '';
    const pill = elem(
      'span',
      level ? `risk-pill ${level}` : 'risk-pill',
      f.flagged === true ? 'malicious' : `${f.risk ?? ''} risk`,
    );
    const reasons =
      Array.isArray(f.reasons) && f.reasons.length > 0
        ? f.reasons.map((x) => String(x)).join(' · ')
        : 'No sensitive permissions requested.';
    const btn = elem('button', 'btn-ghost prot-ext-remove', 'Remove');
    btn.dataset.path = String(f.path ?? '');
    btn.dataset.name = String(f.name ?? '');
    btn.addEventListener('click', () => removeExtension(btn));
    return protRow([protMain(f.name, [pill], [f.browser ?? '', reasons]), btn]);
  });
  body.replaceChildren(...rows, protWhy(WHY.extensions));
  wireWhyToggles(body);
}

function removeExtension(btn) {
  return moveCardItem(
    btn,
    `Remove the extension “${btn.dataset.name}”?\nIts files move to the Trash. Quit the browser first so it doesn't restore them.`,
    'Extension moved to Trash (reversible).',
    "Couldn't remove — the browser may have it locked.",
  );
}

// ---- Privacy
export function renderProtPrivacy(result) {
  const cats = asList(result && result.categories);
  const body = protBody('privacy');
  if (!body) return;
  const total = cats.reduce((s, c) => s + (Number(c.size) || 0), 0);
  setProtBadge(
    'privacy',
    total !== 0 ? formatBytes(total) : 'Clean',
    total !== 0 ? 'warn' : 'good',
  );
  const listed = cats.filter((c) => Number(c.count) > 0);
  if (listed.length === 0) {
    body.replaceChildren(protClean('✓ No browser traces to clear.'));
    return;
  }
  const rows = listed.map((c) => {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.className = 'chk-priv';
    box.checked = true;
    box.dataset.key = String(c.key ?? '');
    return protRow(
      [box, protMain(c.label, [], [`${formatNumber(c.count)} location(s)`]), protSize(c.size)],
      'label',
    );
  });
  const actions = elem('div', 'prot-actions');
  const clean = elem('button', 'btn-primary', 'Clean selected');
  clean.id = 'prot-priv-clean';
  clean.addEventListener('click', () => cleanProtPrivacy());
  actions.append(clean);
  body.replaceChildren(...rows, protWhy(WHY.privacy), actions);
  wireWhyToggles(body);
}

async function cleanProtPrivacy() {
  const result = shared.protPrivacyResult;
  const body = protBody('privacy');
  if (!result || !body) return;
  const keys = new Set(
    [...body.querySelectorAll('input.chk-priv')].filter((b) => b.checked).map((b) => b.dataset.key),
  );
  const paths = [];
  for (const c of asList(result.categories)) {
    if (!keys.has(String(c.key ?? ''))) continue;
    for (const f of asList(c.files)) {
      if (typeof f.path === 'string') paths.push(f.path);
    }
  }
  if (paths.length === 0) return;
  if (!isMac()) {
    await trashProtPrivacy(paths);
    return;
  }
  if (
    !confirmAction(
      `Permanently clear ${formatNumber(paths.length)} browser trace location(s)?\n\n` +
        'Removed for good (not just moved to Trash — that would leave the traces recoverable). Your browsers rebuild these caches automatically.',
    )
  )
    return;
  const btn = $('prot-priv-clean');
  if (btn) {
    btn.disabled = true;
    btn.textContent = 'Clearing…';
  }
  try {
    const answer = await invoke('delete_paths', { paths });
    const removed = Number(Array.isArray(answer) && answer[0]) || 0;
    const freed = Number(Array.isArray(answer) && answer[1]) || 0;
    recordFreed(freed);
    toast(`Cleared ${formatNumber(removed)} location(s) · freed ${formatBytes(freed)}.`, 'success');
    const fresh = await invoke('scan_privacy');
    shared.protPrivacyResult = fresh;
    renderProtPrivacy(fresh);
  } catch (err) {
    toast(errorText(err), 'error');
    if (btn) {
      btn.disabled = false;
      btn.textContent = 'Clean selected';
    }
  }
}

// Windows: the traces are the Privacy view's (history, cookies, form data), which are not
// rebuilt, so they go to the Trash as the Privacy view sends them, and are read again.
async function trashProtPrivacy(paths) {
  if (
    !confirmAction(
      `Move ${formatNumber(paths.length)} privacy file(s) to the Trash?\n\n` +
        "Close your browsers first. You'll be signed out of websites and history will be cleared. Bookmarks and passwords are not affected — and everything stays recoverable in the Trash.",
    )
  )
    return;
  const btn = $('prot-priv-clean');
  if (btn) {
    btn.disabled = true;
    btn.textContent = 'Clearing…';
  }
  try {
    const moved = await invoke('move_to_trash', { paths });
    toast(`Cleared ${formatNumber(moved)} privacy file(s) to the Trash.`, 'success');
    const fresh = await invoke('privacy_traces');
    shared.protPrivacyResult = fresh;
    renderProtPrivacy(fresh);
    if (lastScanIssues !== null) showProtectionVerdict(protectionVerdict(lastScanIssues, fresh));
  } catch (err) {
    toast(errorText(err), 'error');
    if (btn) {
      btn.disabled = false;
      btn.textContent = 'Clean selected';
    }
  }
}

// ---- Proactive blocks
async function setupProactiveToggles() {
  const watch = $('prot-watch');
  const weekly = $('prot-weekly');
  if (!watch || !weekly) return;
  try {
    watch.checked = (await invoke('realtime_monitor_status')) === true;
  } catch (_) {
    // stays as drawn
  }
  if (isMac()) {
    try {
      weekly.checked = (await invoke('weekly_check_status')) === true;
    } catch (_) {
      // stays as drawn
    }
  }
  setupAdblockToggle();
  setupMalware();

  watch.addEventListener('change', () => {
    const on = watch.checked;
    // a refused change leaves the box as the user set it
    whileBusy(watch, () =>
      invoke('set_realtime_monitor', { enabled: on }).then(() => {
        localStorage.setItem(WATCH_KEY, on ? '1' : '0');
        toast(on ? 'Watching for new startup items.' : 'Startup watch turned off.', 'success');
      }, reportFailure()),
    );
  });
  if (!isMac()) return;
  weekly.addEventListener('change', () => {
    const on = weekly.checked;
    whileBusy(weekly, () =>
      invoke(on ? 'enable_weekly_check' : 'disable_weekly_check').then(
        () => {
          toast(on ? 'Weekly background check scheduled.' : 'Weekly check removed.', 'success');
        },
        revertFailure(weekly, !on),
      ),
    );
  });
}

async function showAdblockState() {
  const sw = $('adblock-toggle');
  let st;
  try {
    st = await invoke('adblock_status');
  } catch (_) {
    return;
  }
  if (!sw || !st || typeof st !== 'object') return;
  const on = st.enabled === true;
  const count = formatNumber(st.count);
  sw.checked = on;
  setText(
    'adblock-sub',
    on
      ? `Blocking ${count} ad/tracker domains system-wide.`
      : `Block ${count} ad, tracker & telemetry domains across every browser and app — no extension needed.`,
  );
}

async function setupAdblockToggle() {
  const sw = $('adblock-toggle');
  if (!sw) return;
  await showAdblockState();
  sw.addEventListener('change', () => {
    const on = sw.checked;
    whileBusy(sw, async () => {
      try {
        const text = await invoke('adblock_set', { enable: on });
        toast(text, 'success');
        await showAdblockState();
      } catch (err) {
        const text = errorText(err);
        sw.checked = !on;
        toast(text, text.includes('Cancelled') ? 'info' : 'error');
      }
    });
  });
}

async function setupMalware() {
  const actions = $('malware-actions');
  if (!actions) return;
  let st;
  try {
    st = await invoke('malware_status');
  } catch (_) {
    return;
  }
  if (!st || typeof st !== 'object') return;
  setText('malware-note', st.note ?? '');
  const badge = $('malware-badge');
  badge.textContent = `${st.engine ?? ''}${st.realtime === true ? ' · real-time' : ''}`;
  badge.className = `prot-badge ${st.available === true ? 'good' : 'warn'}`;
  if (st.available === true) {
    const dl = elem('button', 'btn-primary sm', 'Scan Downloads');
    dl.id = 'malware-scan-dl';
    dl.addEventListener('click', () => runMalwareScan(null));
    const pick = elem('button', 'btn-ghost sm', 'Scan a folder…');
    pick.id = 'malware-scan-folder';
    pick.addEventListener('click', async () => {
      const folder = await pickFolder('Choose a folder to scan for malware');
      if (folder) runMalwareScan(folder);
    });
    actions.replaceChildren(dl, ' ', pick);
  } else {
    const open = elem('button', 'btn-ghost sm', 'Open Windows Security');
    open.id = 'malware-open';
    open.dataset.pane = 'firewall';
    open.addEventListener('click', () =>
      invoke('open_security_settings', { pane: 'firewall' }).catch(ignoreFailure),
    );
    actions.replaceChildren(open);
  }
}

// One scan; the scan buttons stay usable, and the last scan to end stays shown.
async function runMalwareScan(folder) {
  const out = $('malware-results');
  if (!out) return;
  const where = folder || 'your Downloads';
  out.replaceChildren(
    elem(
      'p',
      'muted small',
      `Scanning ${where} against the signature database… this can take a while.`,
    ),
  );
  let found;
  try {
    found = await invoke('malware_scan', { path: folder || '' });
  } catch (err) {
    out.replaceChildren(elem('p', 'muted small', errorText(err)));
    return;
  }
  const list = asList(found);
  if (list.length === 0) {
    out.replaceChildren(elem('p', 'prot-clean', `✓ No malware found in ${where}.`));
    return;
  }
  const head = elem('div', 'results-head');
  head.append(elem('h3', '', `${list.length} threat(s) found`));
  out.replaceChildren(
    head,
    ...list.map((f) => protRow([protMark(false), protMain(f.threat, [], [f.file ?? ''])])),
  );
}

// ---- Security report
const REPORT_STYLE = [
  [
    'body',
    'font:14px/1.5 -apple-system,Segoe UI,sans-serif;color:#1d2330;max-width:820px;margin:40px auto;padding:0 24px',
  ],
  ['h1', 'font-size:26px;margin:0 0 4px'],
  ['.meta', 'color:#697; margin-bottom:24px'],
  ['.ring', 'display:inline-block;font-size:34px;font-weight:800;color:#2563eb'],
  ['section', 'border:1px solid #e6e9f0;border-radius:12px;padding:14px 16px;margin:12px 0'],
  ['h2', 'font-size:15px;margin:0 0 8px;display:flex;align-items:center;gap:8px'],
  [
    '.b',
    'font-size:11px;font-weight:700;color:#fff;background:#2563eb;border-radius:999px;padding:2px 9px',
  ],
  ['pre', 'white-space:pre-wrap;font:13px/1.5 ui-monospace,Menlo,monospace;color:#374; margin:0'],
];

function ensureExportButton() {
  if ($('prot-export')) return;
  const card = $('prot-summary');
  if (!card) return;
  const btn = elem('button', 'btn-ghost', 'Export report');
  btn.id = 'prot-export';
  btn.addEventListener('click', () => exportReport());
  card.append(btn);
}

// The card as the user sees it: text in its shown letter case, hidden texts left out.
function cardReportText(id) {
  const body = protBody(id);
  if (!body) return '';
  return body.innerText.trim().replace(/\n{2,}/g, '\n');
}

function buildReport() {
  const when = new Date().toLocaleString();
  const score = ($('prot-score-num') ? $('prot-score-num').textContent : '') || '—';
  const title =
    ($('prot-score-title') ? $('prot-score-title').textContent : '') || 'Protection report';
  const style =
    REPORT_STYLE.map(([sel, decl]) => `${sel}{${decl}}`).join('') + '@media print{body{margin:0}}';
  const sections = PROT_MODULES.map((m) => {
    const badge = $(`prot-${m.id}-badge`);
    const badgeText = badge ? badge.textContent.trim() : '';
    return (
      `<section><h2>${escapeHtml(`${m.icon} ${m.title}`)} <span class="b">${escapeHtml(badgeText)}</span></h2>` +
      `<pre>${escapeHtml(cardReportText(m.id))}</pre></section>`
    );
  });
  return (
    '<!doctype html>\n<html><head><meta charset="utf-8"><title>Tolvaris Security Report</title>' +
    `<style>${style}</style></head><body>` +
    '<h1>Tolvaris — Security &amp; Privacy Report</h1>' +
    `<div class="meta">Generated ${escapeHtml(when)} · 100% on-device · Protection score <span class="ring">${escapeHtml(score)}</span>/100 — ${escapeHtml(title)}</div>` +
    sections.join('') +
    '<p class="meta">Tip: use your browser\'s Print → “Save as PDF” to keep a PDF copy.</p>' +
    '</body></html>\n'
  );
}

// Where the back end put the report: "Desktop", else the folder's full path (the home folder
// when there is no Desktop).
function reportFolderName(path) {
  const text = String(path ?? '');
  const cut = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  const folder = cut > 0 ? text.slice(0, cut) : text;
  const last = folder.slice(Math.max(folder.lastIndexOf('/'), folder.lastIndexOf('\\')) + 1);
  return last.toLowerCase() === 'desktop' ? 'Desktop' : folder;
}

export async function exportReport() {
  const btn = $('prot-export');
  const html = buildReport();
  await whileBusy(btn, async () => {
    const path = await invoke('save_security_report', { html });
    toast(`Report saved to ${reportFolderName(path)} — opening it now.`, 'success');
    console.log('report:', path);
    // The saved file goes to the desktop's default program for HTML documents.
    HOST.openPath(path).catch(reportFailure());
  }).catch(reportFailure());
}

// ---- Inventory cards
const SIGN_PILL = {
  ok: ['low', 'signed'],
  unsigned: ['high', 'unsigned'],
  missing: ['high', 'missing binary'],
  none: ['med', 'no target'],
  restricted: ['low', 'system'],
  unknown: ['med', 'unverified'],
};

const PERSIST_SNAP_KEY = 'tolvaris.persistSnapshot';

const SENSITIVE_PERMS = new Set([
  'Camera',
  'Microphone',
  'Screen Recording',
  'Accessibility control',
  'Full Disk Access',
  'Input Monitoring',
  'Keystroke injection',
  'App automation',
]);

function persistKey(item) {
  return `${item.location ?? ''}|${item.name ?? ''}`;
}

// The keys new since the stored snapshot (none without a baseline); stores the current keys.
function persistDiff(items) {
  let stored = [];
  try {
    const v = JSON.parse(localStorage.getItem(PERSIST_SNAP_KEY));
    if (Array.isArray(v)) stored = v;
  } catch (_) {
    stored = [];
  }
  const current = items.map(persistKey);
  const fresh = new Set();
  if (stored.length > 0) {
    const seen = new Set(stored);
    for (const k of current) if (!seen.has(k)) fresh.add(k);
  }
  localStorage.setItem(PERSIST_SNAP_KEY, JSON.stringify(current));
  return fresh;
}

function renderPersistence(items) {
  const list = asList(items);
  const body = protBody('persistence');
  const fresh = persistDiff(list);
  const review = countIf(list, (i) => i.signing === 'unsigned' || i.suspicious === true);
  let text = `${list.length} item(s)`;
  if (fresh.size > 0) text = `${fresh.size} new`;
  else if (review > 0) text = `${review} to review`;
  setProtBadge(
    'persistence',
    text,
    fresh.size > 0 || review > 0 ? 'warn' : list.length > 0 ? 'neutral' : 'good',
  );
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ No third-party startup items found.'));
    return;
  }
  body.replaceChildren(
    ...list.map((i) => {
      const [level, label] = tableEntry(SIGN_PILL, i.signing) || SIGN_PILL.unknown;
      const pills = [protPill(label, level)];
      if (i.suspicious === true) pills.push(protPill('suspicious location', 'high'));
      if (fresh.has(persistKey(i))) pills.push(protPill('new since last scan', 'high'));
      const target = i.program ? i.program : i.path;
      return protRow([
        protMain(i.name, pills, [{ text: `${i.location ?? ''} · ${target ?? ''}`, tip: target }]),
        revealButton(i.path),
      ]);
    }),
  );
}

function renderScripts(items) {
  const list = asList(items);
  const body = protBody('scripts');
  const s = countIf(list, (i) => i.suspicious === true);
  if (s > 0) setProtBadge('scripts', `${s} to review`, 'warn');
  else if (list.length > 0) setProtBadge('scripts', String(list.length), 'neutral');
  else setProtBadge('scripts', 'Clean', 'good');
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ No cron jobs or risky shell-startup lines found.'));
    return;
  }
  body.replaceChildren(
    ...list.map((i) =>
      protRow([
        protIcon('📜'),
        protMain(
          i.source,
          [i.suspicious === true ? protPill('suspicious', 'high') : protPill('info', 'low')],
          [{ text: i.detail ?? '', tip: i.detail }],
        ),
        i.path ? revealButton(i.path) : null,
      ]),
    ),
  );
}

function renderSysExt(items) {
  const list = asList(items);
  const body = protBody('sysext');
  setProtBadge(
    'sysext',
    list.length > 0 ? String(list.length) : 'None',
    list.length > 0 ? 'neutral' : 'good',
  );
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ No third-party kernel or system extensions loaded.'));
    return;
  }
  body.replaceChildren(
    elem(
      'p',
      'muted small prot-note',
      'These run with deep system access. Keep only the ones you recognize.',
    ),
    ...list.map((i) =>
      protRow([
        protIcon('🧬'),
        protMain(i.name, [protPill(i.kind ?? '', 'med')], [i.detail ?? '']),
      ]),
    ),
  );
}

function renderAppTrust(items) {
  const list = asList(items);
  const body = protBody('appsafety');
  setProtBadge(
    'appsafety',
    list.length > 0 ? `${list.length} flagged` : 'All trusted',
    list.length > 0 ? 'warn' : 'good',
  );
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ Every installed app is signed and trusted by Gatekeeper.'));
    return;
  }
  body.replaceChildren(
    ...list.map((a) =>
      protRow([
        protIcon('🔏'),
        protMain(a.name, [protPill('untrusted', 'high')], [{ text: a.reason ?? '', tip: a.path }]),
        revealButton(a.path),
      ]),
    ),
  );
}

function permChips(names, markSensitive) {
  const box = elem('div', 'prot-perms');
  for (const n of Array.isArray(names) ? names : []) {
    const name = String(n);
    box.append(
      elem(
        'span',
        markSensitive && SENSITIVE_PERMS.has(name) ? 'perm-chip danger' : 'perm-chip',
        name,
      ),
    );
  }
  return box;
}

function renderPermissions(items) {
  const list = asList(items);
  const body = protBody('permissions');
  setProtBadge('permissions', `${formatNumber(list.length)} apps`, 'neutral');
  if (list.length === 0) {
    body.replaceChildren(protClean('No apps declare sensitive permissions.'));
    return;
  }
  body.replaceChildren(
    ...list.slice(0, 50).map((a) => protRow([protMain(a.name, [], []), permChips(a.perms, false)])),
  );
}

function renderGranted(items) {
  const list = asList(items);
  const body = protBody('permissions');
  const s = countIf(list, (g) => g.sensitive === true);
  setProtBadge(
    'permissions',
    s > 0 ? `${s} sensitive` : `${list.length} apps`,
    s > 0 ? 'warn' : 'neutral',
  );
  body.replaceChildren(
    elem(
      'p',
      'muted small prot-note',
      'Permissions your apps were actually granted (read live from macOS).',
    ),
    ...list
      .slice(0, 80)
      .map((g) =>
        protRow([
          protMain(g.name, [], [{ text: g.client ?? '', tip: g.client }]),
          permChips(g.services, true),
        ]),
      ),
  );
}

function renderNetwork(items) {
  const list = asList(items);
  const body = protBody('network');
  const e = countIf(list, (l) => l.exposed === true);
  if (e > 0) setProtBadge('network', `${e} exposed`, 'warn');
  else if (list.length > 0) setProtBadge('network', `${list.length} local`, 'neutral');
  else setProtBadge('network', 'None', 'good');
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ Nothing is listening for incoming connections.'));
    return;
  }
  const parts = [];
  if (e > 0) {
    const note = elem('p', 'muted small prot-note', '⚠️ ');
    note.append(
      elem('b', '', e),
      " service(s) are reachable from your network — make sure that's intentional.",
    );
    parts.push(note);
  }
  for (const l of list) {
    const pill =
      l.exposed === true
        ? protPill('exposed', l.risky === true ? 'high' : 'med')
        : protPill('local only', 'low');
    const lines = [];
    if (l.service) lines.push(l.service);
    lines.push(`PID ${l.pid ?? ''}`);
    parts.push(
      protRow([
        protMain(l.name, [pill], lines),
        elem('span', 'prot-row-size', `port ${l.port ?? ''}`),
      ]),
    );
  }
  body.replaceChildren(...parts);
}

// "https://dl.example.com/x" → "dl.example.com"; an origin without a scheme is cut all the same.
function originHost(origin) {
  const rest = String(origin).replace(/^https?:\/\//i, '');
  const slash = rest.indexOf('/');
  return slash === -1 ? rest : rest.slice(0, slash);
}

function downloadAge(days) {
  const d = Number(days) || 0;
  if (d <= 0) return 'today';
  if (d === 1) return 'yesterday';
  return `${d}d ago`;
}

function renderDownloads(items) {
  const list = asList(items);
  const body = protBody('downloads');
  const r = countIf(list, (d) => d.risky === true);
  let text = String(list.length);
  if (list.length === 0) text = 'None';
  else if (r > 0) text = `${r} installer(s)`;
  setProtBadge('downloads', text, r > 0 ? 'warn' : 'neutral');
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ No recently downloaded files need review.'));
    return;
  }
  body.replaceChildren(
    ...list.map((d) => {
      const lines = [];
      if (d.origin) {
        lines.push({
          text: `from ${originHost(d.origin)}${d.source ? ` · via ${d.source}` : ''}`,
          tip: d.origin,
        });
      } else if (d.source) {
        lines.push(`downloaded via ${d.source}`);
      }
      lines.push(`${downloadAge(d.days)} · ${d.kind ?? ''}`);
      return protRow([
        protMain(d.name, d.risky === true ? [protPill('installer', 'med')] : [], lines),
        protSize(d.size),
        revealButton(d.path),
      ]);
    }),
  );
}
