// Tolvaris — the page's script. The top level only defines services, constants and state; the
// start-up step runs once the document is parsed. Sections, in order:
//   1. Services        — back-end calls, preferences, toast, folder picker, formats, wording
//   2. Shell and navigation
//   3. Scan progress
//   4. Disk access and onboarding
//   5. Start-up and background watchers
//   6. Views, one section each (loading hook and resting state; each view's work fills its own)
// Values from the back end or the file system reach the page as text (textContent) or through
// escapeHtml; no selector is ever built from such a value.
'use strict';

/* ======================================================================================
 * 1. Services
 * ====================================================================================== */

// The shell's page interface. Without it nothing of the page can work, so stop here.
const HOST = window.tolvarisHost;
if (!HOST || typeof HOST.invoke !== 'function') {
  throw new Error('Tolvaris page interface is missing');
}

// Calls a back-end command; fulfilled with its JSON answer, rejected with its error text.
function invoke(command, args) {
  const call = args === undefined ? HOST.invoke(command) : HOST.invoke(command, args);
  return Promise.resolve(call).catch((err) => {
    throw errorText(err);
  });
}

// The text of a rejection, as it comes.
function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

// The three ways a view treats a failed call, as `.catch` handlers:
// reported — an error toast with the text as it comes, behind an optional prefix;
const reportFailure = (prefix = '') => (err) => {
  toast(prefix + errorText(err), 'error');
};
// ignored — probes and fire-and-forget calls;
const ignoreFailure = () => undefined;
// reverted — the switch that asked for the change is put back, then the error toast.
const revertFailure = (input, previous, prefix = '') => (err) => {
  input.checked = previous;
  toast(prefix + errorText(err), 'error');
};

// Preferences: three switches, each on by default; unknown stored keys are carried along.
const PREFS_KEY = 'tolvaris.prefs';
const prefs = readPrefs();

function readPrefs() {
  const out = { confirm: true, notify: true, accent: true };
  try {
    const stored = JSON.parse(localStorage.getItem(PREFS_KEY));
    if (stored !== null && typeof stored === 'object' && !Array.isArray(stored)) {
      Object.assign(out, stored);
    }
  } catch (_) {
    // unreadable: the defaults stand, and the next save overwrites it
  }
  return out;
}

function savePrefs() {
  localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
}

// Asks before an action unless the confirmation preference is off.
function confirmAction(msg) {
  if (!prefs.confirm) return true;
  return window.confirm(msg);
}

// The one toast. With notifications off only errors show.
let toastTimer = null;
function toast(message, kind = '') {
  if (!prefs.notify && kind !== 'error') return;
  const el = $('toast');
  if (!el) return;
  el.textContent = String(message);
  el.className = kind ? `toast ${kind}` : 'toast';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.add('hidden'), 3400);
}

// The folder picker: the chosen path, or null when cancelled or failed.
async function pickFolder(title) {
  try {
    const chosen = await HOST.openFolder({ title });
    return typeof chosen === 'string' && chosen !== '' ? chosen : null;
  } catch (err) {
    toast(errorText(err), 'error');
    return null;
  }
}

// Formats: raw numbers on the wire, formatted here only.
function formatBytes(bytes) {
  const n = Number(bytes);
  if (!n || !Number.isFinite(n) || n < 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB', 'PB'];
  let value = n;
  let u = 0;
  while (value >= 1024 && u < units.length - 1) {
    value /= 1024;
    u += 1;
  }
  return `${u === 0 ? Math.round(value) : value.toFixed(1)} ${units[u]}`;
}

function formatNumber(n) {
  const v = Number(n);
  if (!v || !Number.isFinite(v)) return '0';
  return v.toLocaleString('en-US');
}

function timeAgo(ts) {
  const t = Number(ts);
  if (!t) return '';
  const secs = Math.max(0, Math.floor(Date.now() / 1000 - t));
  if (secs < 60) return 'just now';
  const mins = Math.floor(secs / 60);
  if (mins < 60) return `${mins} min ago`;
  const hours = Math.floor(secs / 3600);
  if (hours < 24) return `${hours} h ago`;
  const days = Math.floor(secs / 86400);
  if (days === 1) return 'yesterday';
  if (days < 30) return `${days} days ago`;
  return new Date(t * 1000).toLocaleDateString('en-US');
}

// Safe for element content and for attribute values between double quotes.
function escapeHtml(str) {
  return String(str ?? '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function $(id) {
  return document.getElementById(id);
}

function wait(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Settles like `promise` unless `ms` pass first; the late answer is then dropped.
function withTimeout(promise, ms, label) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${label} took too long and was skipped.`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function isMac() {
  return String(navigator.platform || '').toLowerCase().includes('mac');
}

const DEVICE_NAME = isMac() ? 'Mac' : 'PC';

// Static texts in their Windows wording. Each rewrite takes the first match; none is skipped.
const WINDOWS_WORDING = [
  ['#health-cap', 'text', 'PC Health'],
  ['.dash-lead', 'text',
    'Tolvaris finds and removes clutter, protects your privacy and keeps your PC running beautifully.'],
  ['#view-cleanup .hero-desc', 'text',
    "Deep clean for Windows: caches, logs and build junk that pile up and eat gigabytes. Free up space instantly — or move it to the Recycle Bin if you'd rather keep it reversible. Your apps rebuild it on their own."],
  ['#view-cleanup .hero-bullets', 'html',
    '<li><span class="hb-ic">🗂️</span> App &amp; browser caches</li>' +
    '<li><span class="hb-ic">🛠️</span> Dev tool caches (npm, NuGet, Cargo…)</li>' +
    '<li><span class="hb-ic">⚡</span> Frees space now, not just the Recycle Bin</li>'],
  ['#view-privacy .hero-desc', 'html',
    'Clear the trail your browsers leave behind — <b>browsing history, cookies and saved form data</b> across Chrome, Edge, Firefox and Brave. Everything goes to the <b>Recycle Bin</b> (reversible), never a permanent delete.'],
  ['#view-focus .hero-desc', 'html',
    'Quiet your PC for gaming or focused work. Tolvaris surfaces the <b>heavy background apps</b> — you pick which to close and reclaim their RAM and CPU. <b>No fake FPS tricks</b>: it simply frees what you choose, and asks apps to quit gracefully so unsaved work is safe.'],
  ['#prot-score-sub', 'text', 'Run a scan to check your PC.'],
  ['#perf-score-sub', 'text', 'Run a scan to check your PC.'],
  ['#view-performance .prot-intro p.muted', 'html',
    "See what's slowing your PC down — heavy apps, memory pressure, startup load, disk space and more. <b>100% on-device.</b>"],
  ['#view-mail h2', 'text', 'Outlook Attachments'],
  ['#view-mail .hero-desc', 'html',
    'Outlook keeps a <b>local copy</b> of every attachment you open — these pile up into gigabytes in its cache. Tolvaris finds the biggest ones so you can reclaim the space. They go to the <b>Recycle Bin</b> (reversible), and Outlook re-extracts them from the message on demand — your emails stay intact.'],
  ['#view-mail .hero-bullets', 'html',
    '<li><span class="hb-ic">📎</span> Biggest attachments first</li>' +
    '<li><span class="hb-ic">📥</span> Re-opened from the email</li>' +
    '<li><span class="hb-ic">↩️</span> Reversible via Recycle Bin</li>'],
  ['#mail-empty', 'text', '✓ No large cached Outlook attachments found.'],
  ['#bk-empty', 'text', '✓ No iOS backups found on this PC.'],
  ['#view-settings .section-head p.muted', 'text', 'Preferences for this PC. Stored locally on your device.'],
];

function localizeForWindows() {
  for (const [selector, kind, content] of WINDOWS_WORDING) {
    const el = document.querySelector(selector);
    if (!el) continue;
    if (kind === 'html') el.innerHTML = content; // fixed markup of the page itself
    else el.textContent = content;
  }
}

/* ======================================================================================
 * 2. Shell and navigation
 * ====================================================================================== */

// The loading hook of each view, run every time the view is opened.
const VIEW_HOOKS = {
  trash: () => loadTrash(),
  care: () => loadDisk(),
  settings: () => loadSettings(),
  protection: () => renderProtectionShell(),
  performance: () => renderPerfShell(),
  dupes: () => populateDupePresets(),
  large: () => populateLargePresets(),
  updates: () => loadSoftwareUpdates(),
  startup: () => loadStartup(),
  winmaint: () => loadWinMaintStatus(),
  storage: () => loadStorage(),
  monitor: () => startMonitor(),
};

function activateView(view) {
  const pane = $('smart-scan-experience');
  if (pane && !pane.classList.contains('hidden')) {
    if (!closeSmartScanExperience(false)) return;
  }

  const app = $('app');
  let item = null;
  for (const el of document.querySelectorAll('.nav-item')) {
    el.classList.remove('active');
    if (el.dataset.view === view) item = el;
  }
  if (item) {
    item.classList.add('active');
    app.dataset.theme = prefs.accent ? item.dataset.theme : 'care';
  }

  const sectionId = `view-${view}`;
  for (const section of document.querySelectorAll('.view')) {
    section.classList.toggle('active', section.id === sectionId);
  }

  const dock = $('dash-dock');
  if (dock) dock.classList.toggle('hidden', view !== 'care');

  // Started, not awaited: each view handles its own failures.
  if (Object.prototype.hasOwnProperty.call(VIEW_HOOKS, view)) VIEW_HOOKS[view]();
  if (view !== 'monitor') stopMonitor();
}

function setupNav() {
  for (const item of document.querySelectorAll('.nav-item')) {
    item.addEventListener('click', () => activateView(item.dataset.view));
  }
  for (const el of document.querySelectorAll('[data-go]')) {
    el.addEventListener('click', () => activateView(el.dataset.go));
  }
}

function setupWindowControls() {
  const ops = ['minimize', 'toggleMaximize', 'close', 'startDragging'];
  if (!ops.every((op) => typeof HOST[op] === 'function')) return;
  const run = (op) => {
    try {
      Promise.resolve(HOST[op]()).catch(ignoreFailure);
    } catch (_) {
      // a refused window operation changes nothing
    }
  };
  $('win-min').addEventListener('click', () => run('minimize'));
  $('win-max').addEventListener('click', () => run('toggleMaximize'));
  $('win-close').addEventListener('click', () => run('close'));

  // The title bar's own background is the drag region; a double click there maximizes.
  const bar = $('titlebar');
  bar.addEventListener('mousedown', (e) => {
    if (e.target === bar && e.button === 0 && e.detail === 1) run('startDragging');
  });
  bar.addEventListener('dblclick', (e) => {
    if (e.target === bar) run('toggleMaximize');
  });
}

function setupTrayNav() {
  if (typeof HOST.listen !== 'function') return;
  try {
    Promise.resolve(
      HOST.listen('tray-nav', (e) => {
        if (e && typeof e.payload === 'string') activateView(e.payload);
      }),
    ).catch(ignoreFailure);
  } catch (_) {
    // no events: the tray items still show the window
  }
}

function setupChrome() {
  $('title-bell').addEventListener('click', () => {
    toast("You're all caught up — no new notifications.", 'success');
  });
  $('title-avatar').addEventListener('click', () => activateView('settings'));
}

/* ======================================================================================
 * 3. Scan progress
 * ====================================================================================== */

let progressTimer = null;
let _lastProg = { done: 0, total: 0, elapsed_ms: 0 };
let stageTimer = null;
const PROG_PREFIX = 'prog.';

async function beginScan() {
  await invoke('begin_scan').catch(ignoreFailure);
}

function startProgress(render) {
  stopProgress();
  const timer = setInterval(() => {
    invoke('scan_progress')
      .then((prog) => {
        // an answer that arrives after its poll was stopped or taken over is dropped, so a
        // label never changes once its scan has moved on
        if (!prog || progressTimer !== timer) return;
        _lastProg = prog;
        render(prog);
      })
      .catch(ignoreFailure);
  }, 250);
  progressTimer = timer;
}

function stopProgress() {
  if (progressTimer !== null) {
    clearInterval(progressTimer);
    progressTimer = null;
  }
}

function cacheProgress(key) {
  if (key && _lastProg.done > 0) localStorage.setItem(PROG_PREFIX + key, String(_lastProg.done));
}

async function cancelScan() {
  await invoke('cancel_scan').catch(ignoreFailure);
}

function formatDuration(ms) {
  const s = Math.floor(ms / 1000 + 0.5);
  if (s < 60) return `${s}s`;
  return `${Math.floor(s / 60)}m ${s % 60}s`;
}

// The total to measure against: the back end's, else the last run's stored count.
function effectiveTotal(prog, key) {
  const own = Number(prog && prog.total) || 0;
  if (own > 0) return { total: own, cap: 100 };
  if (key) {
    const stored = Number(localStorage.getItem(PROG_PREFIX + key));
    if (Number.isFinite(stored) && stored > 0) return { total: stored, cap: 99 };
  }
  return { total: 0, cap: 100 };
}

function percentOf(done, total, cap) {
  return Math.min(cap, Math.floor((done / total) * 100));
}

function progressCompact(prog, key) {
  const done = Number(prog && prog.done) || 0;
  const { total, cap } = effectiveTotal(prog, key);
  if (total > 0 && done > 0) return `${percentOf(done, total, cap)}%`;
  if (done >= 1000) return `${Math.round(done / 1000)}k`;
  return done > 0 ? String(done) : '…';
}

function progressText(label, prog, key, noun) {
  const done = Number(prog && prog.done) || 0;
  const elapsed = Number(prog && prog.elapsed_ms) || 0;
  const { total, cap } = effectiveTotal(prog, key);
  let pct = '';
  let tail = '';
  if (total > 0 && done > 0) {
    pct = ` ${percentOf(done, total, cap)}%`;
    const remain = Math.max(0, total - done);
    if (remain > 0 && elapsed > 400) {
      const eta = (elapsed / done) * remain;
      if (eta > 1200) tail = ` · ~${formatDuration(eta)} left`;
    }
  } else if (elapsed > 2500) {
    tail = ` · ${formatDuration(elapsed)}`;
  }
  return `${label}${pct} · ${formatNumber(done)} ${noun || 'scanned'}${tail}`;
}

function startStageProgress(badgeSel, titleEl, label) {
  stopStageProgress();
  const total = document.querySelectorAll(badgeSel).length;
  const tick = () => {
    let done = 0;
    for (const b of document.querySelectorAll(badgeSel)) {
      if (!b.classList.contains('scanning')) done += 1;
    }
    const pct = total > 0 ? Math.floor((done / total) * 100) : 0;
    if (titleEl) titleEl.textContent = `${label} ${done}/${total} · ${pct}%`;
  };
  tick();
  stageTimer = setInterval(tick, 250);
}

function stopStageProgress() {
  if (stageTimer !== null) {
    clearInterval(stageTimer);
    stageTimer = null;
  }
}

/* ======================================================================================
 * 4. Disk access and onboarding
 * ====================================================================================== */

const FDA_ACK_KEY = 'tolvaris.fdaAck';
const ONBOARDED_KEY = 'tolvaris.onboarded';

async function hasFullDisk() {
  try {
    const s = await invoke('access_status');
    return !s.relevant || !!s.full_disk;
  } catch (_) {
    return true; // a failing probe never blocks a scan
  }
}

function pathIsProtected(p) {
  if (!p) return true;
  return /(^|\/)(desktop|documents|downloads|pictures)\/?$/i.test(String(p));
}

async function applyFdaWarn(container, what) {
  if (!container) return;
  for (const old of container.querySelectorAll(':scope > .fda-warn')) old.remove();
  if (await hasFullDisk()) return;
  const warn = document.createElement('div');
  warn.className = 'fda-warn';
  const text = document.createElement('span');
  text.textContent = `Some folders were skipped — grant Full Disk Access to see all of ${what}.`;
  const btn = document.createElement('button');
  btn.className = 'fda-warn-btn';
  btn.textContent = 'Show me how';
  btn.addEventListener('click', () => $('fda-overlay').classList.remove('hidden'));
  warn.append(text, btn);
  container.prepend(warn);
}

async function checkDiskAccess() {
  const banner = $('fda-banner');
  if (!banner) return false;
  let status;
  try {
    status = await invoke('access_status');
  } catch (_) {
    banner.classList.add('hidden');
    return false;
  }
  if (!status.relevant) {
    banner.classList.add('hidden');
    return !!status.full_disk;
  }
  // Another platform's build: the banner says whether access is granted.
  const granted = !!status.full_disk;
  banner.classList.toggle('ok', granted);
  $('fda-ack').classList.toggle('hidden', !granted);
  $('fda-open').classList.toggle('hidden', granted);
  banner.classList.toggle('hidden', granted && localStorage.getItem(FDA_ACK_KEY) === '1');
  return granted;
}

async function checkDiskAccessLoud() {
  if (await checkDiskAccess()) {
    $('fda-overlay').classList.add('hidden');
    toast('Full Disk Access is on — no more folder pop-ups. 🎉', 'success');
  } else {
    toast('Almost there — if you already turned the switch ON, click “Reopen Tolvaris” to activate it.', 'error');
    $('fda-overlay').classList.remove('hidden');
  }
}

function openDiskAccessSettings() {
  invoke('open_disk_access_settings')
    .then(() => toast('System Settings opened — turn ON the switch next to Tolvaris.', 'success'))
    .catch(reportFailure());
}

function setupDiskAccess() {
  const guide = $('fda-overlay');
  $('fda-open').addEventListener('click', () => guide.classList.remove('hidden'));
  $('fda-recheck').addEventListener('click', () => checkDiskAccessLoud());
  $('fda-recheck2').addEventListener('click', () => checkDiskAccessLoud());
  $('fda-open2').addEventListener('click', () => openDiskAccessSettings());
  const restart = $('fda-restart');
  if (restart) restart.addEventListener('click', () => invoke('relaunch').catch(ignoreFailure));
  $('fda-close').addEventListener('click', () => guide.classList.add('hidden'));
  $('fda-ack').addEventListener('click', () => {
    localStorage.setItem(FDA_ACK_KEY, '1');
    $('fda-banner').classList.add('hidden');
  });
}

function setupOnboarding() {
  const overlay = $('onboard-overlay');
  const finish = () => {
    localStorage.setItem(ONBOARDED_KEY, '1');
    overlay.classList.add('hidden');
  };
  $('onboard-skip').addEventListener('click', finish);
  $('onboard-fda').addEventListener('click', () => {
    finish();
    $('fda-overlay').classList.remove('hidden');
  });
  if (localStorage.getItem(ONBOARDED_KEY) === null) overlay.classList.remove('hidden');
}

/* ======================================================================================
 * 5. Start-up and background watchers
 * ====================================================================================== */

const WATCH_KEY = 'tolvaris.realtimeWatch';
const QUAR_SEEN_KEY = 'tolvaris.quarSeen';

// Wires a click when the element exists; a view's buttons arrive with the view's markup.
function wire(id, handler) {
  const el = $(id);
  if (el) el.addEventListener('click', handler);
}

function wireViewButtons() {
  const rows = [
    ['smart-scan', () => handleSmartDockAction()],
    ['smart-scan-back', () => closeSmartScanExperience(true)],
    ['cleanup-scan', () => loadCleanup()],
    ['cleanup-rescan', () => {
      $('cleanup-results').classList.add('hidden');
      $('cleanup-hero').classList.remove('hidden');
    }],
    ['cleanup-clean', () => cleanCleanup()],
    ['cleanup-trash', () => cleanupToTrash()],
    ['privacy-scan', () => runPrivacyScan()],
    ['privacy-rescan', () => {
      $('privacy-results').classList.add('hidden');
      $('privacy-hero').classList.remove('hidden');
    }],
    ['privacy-clear', () => clearPrivacy()],
    ['focus-scan', () => runFocusScan()],
    ['focus-rescan', () => runFocusScan()],
    ['focus-quit', () => closeFocusApps()],
    ['mail-scan', () => runMailScan()],
    ['mail-rescan', () => runMailScan()],
    ['mail-selall', () => toggleSelectAllMail()],
    ['mail-clear', () => clearMail()],
    ['dupes-pick', () => findDupes()],
    ['dupes-autoselect', () => autoSelectDupes()],
    ['dupes-clean', () => cleanDupes()],
    ['dupes-rescan', () => rescanDupes()],
    ['apps-scan', () => listApps()],
    ['apps-rescan', () => listApps()],
    ['trash-empty', () => emptyTrash()],
    ['undo-clear', () => {
      if (!window.confirm('Clear the recently-removed list? Items stay in the Trash — this only hides the Undo shortcuts.')) return;
      invoke('clear_removals').catch(ignoreFailure).then(() => renderUndo());
    }],
    ['prot-run', () => runProtection()],
    ['updates-rescan', () => loadSoftwareUpdates()],
    ['updates-all', () => updateAllSoftware()],
    ['sysupd-open', () => invoke('open_system_updater').catch(reportFailure())],
    ['startup-rescan', () => loadStartup()],
    ['perf-run', () => runPerformance()],
    ['space-scan', () => scanSpace('')],
    ['space-home', () => scanSpace('')],
    ['space-up', (e) => scanSpace(e.currentTarget.dataset.path || '')],
    ['dupes-cancel', () => cancelScan()],
    ['space-cancel', () => cancelScan()],
    ['history-btn', () => openHistory()],
    ['history-close', () => closeHistory()],
    ['history-clear', () => {
      localStorage.removeItem(HISTORY_KEY);
      openHistory();
    }],
  ];
  for (const [id, handler] of rows) wire(id, handler);

  const filters = $('apps-filters');
  if (filters) {
    for (const chip of filters.querySelectorAll('.chip')) {
      chip.addEventListener('click', () => {
        for (const c of filters.querySelectorAll('.chip')) c.classList.toggle('active', c === chip);
        appsFilter = chip.dataset.filter;
        applyAppsFilter();
      });
    }
  }
}

function wireCompareOverlay() {
  wire('cmp-close', () => closeCompare());
  const overlay = $('cmp-overlay');
  if (overlay) {
    overlay.addEventListener('click', (e) => {
      if (e.target === overlay) closeCompare();
    });
  }
}

function reportPageErrors() {
  window.addEventListener('error', (e) => {
    const message = `${e.message} @ ${e.filename}:${e.lineno}`;
    invoke('log_error', { context: 'window.error', message }).catch(ignoreFailure);
  });
  window.addEventListener('unhandledrejection', (e) => {
    const r = e.reason;
    const message = r && r.stack ? String(r.stack) : String(r);
    invoke('log_error', { context: 'promise', message }).catch(ignoreFailure);
  });
}

function readSeen() {
  try {
    const seen = JSON.parse(localStorage.getItem(QUAR_SEEN_KEY));
    return Array.isArray(seen) ? seen : [];
  } catch (_) {
    return [];
  }
}

async function pollQuarantine(alert) {
  let items;
  try {
    items = await invoke('quarantine_scan');
  } catch (_) {
    return;
  }
  const risky = (Array.isArray(items) ? items : []).filter((i) => i && i.risky === true);
  const paths = risky.map((i) => i.path);
  if (alert) {
    const seen = new Set(readSeen());
    const fresh = risky.filter((i) => !seen.has(i.path));
    if (fresh.length > 0) {
      const more = fresh.length > 1 ? ` (+${fresh.length - 1} more)` : '';
      toast(`⚠️ Quarantined ${fresh[0].kind} downloaded: “${fresh[0].name}”${more} — review before opening.`, 'error');
    }
  }
  localStorage.setItem(QUAR_SEEN_KEY, JSON.stringify(paths));
}

function startQuarantineWatch() {
  pollQuarantine(false).finally(() => {
    setTimeout(() => pollQuarantine(true), 3000);
    setInterval(() => pollQuarantine(true), 45000);
  });
}

function startUp() {
  if (!isMac()) localizeForWindows();
  setupWindowControls();
  setupTrayNav();
  setupNav();
  setupScanViews();
  initWinMaint();
  initSimulators();
  initBackups();
  setupSettings();
  setupChrome();
  renderTools();
  wireViewButtons();
  setupDiskAccess();
  wireCompareOverlay();
  if (!prefs.accent) $('app').dataset.theme = 'care';
  setupOnboarding();
  loadDisk();
  checkDiskAccess();
  if (localStorage.getItem(WATCH_KEY) === '1') {
    invoke('set_realtime_monitor', { enabled: true }).catch(ignoreFailure);
  }
  reportPageErrors();
  startQuarantineWatch();
}

document.addEventListener('DOMContentLoaded', startUp);

/* ======================================================================================
 * 6. Views
 * Each section holds its view's state, loading hook and actions. A view whose work is not
 * built yet keeps its resting state: the hook is there and changes nothing.
 * ====================================================================================== */

/* ---------- Dashboard (Smart Care) ---------- */
const FREED_KEY = 'tolvaris.totalFreed';
const DONUT_CIRCUMFERENCE = 2 * Math.PI * 50;
let lastDiskPct = 0;
let dashboardSignalsLoaded = false;

// An element with a class and a text; views draw back-end values through it, never as markup.
function elem(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = String(text);
  return el;
}

function setText(id, text) {
  const el = $(id);
  if (el) el.textContent = String(text);
}

// A share of a whole, in percent with one decimal, for inline widths and offsets.
function percentCss(value) {
  return `${(Number.isFinite(value) ? value : 0).toFixed(1)}%`;
}

function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

const HEALTH_STATUSES = ['good', 'warn', 'bad'];

async function loadDisk() {
  try {
    const disk = await invoke('disk_usage');
    const p = Number(disk && disk.percent) || 0;
    lastDiskPct = p;
    const arc = $('donut-arc');
    if (arc) arc.style.strokeDashoffset = String(DONUT_CIRCUMFERENCE * (1 - p / 100));
    setText('donut-pct', `${p}%`);
    setText('card-space', `${formatBytes(disk.free)} free of ${formatBytes(disk.total)}`);
    renderDiskBar({ disk_total: disk.total, free: disk.free, total: 0 });
    updateStatusBar();
  } catch (_) {
    setText('card-space', 'Disk info unavailable');
  }
  loadDashboardSignals();
  renderFreedTrend();
}

function updateStatusBar() {
  const title = $('status-title');
  const sub = $('status-sub');
  if (!title || !sub) return;
  const icon = $('status-ic');
  if (lastDiskPct >= 85) {
    title.textContent = 'Your disk is running low';
    sub.textContent = `${100 - lastDiskPct}% free — open Cleanup or Large Files to reclaim space fast.`;
    if (icon) icon.dataset.state = 'warn';
    return;
  }
  if (icon) icon.dataset.state = '';
  title.textContent = 'Ready when you are';
  const freed = totalFreed();
  sub.textContent = freed > 0
    ? `🏆 You've freed ${formatBytes(freed)} with Tolvaris so far.`
    : 'Run a Smart Scan to find what you can safely clean.';
}

// The status bar's disk bar from a summary's disk_total, free and total (reclaimable) bytes.
function renderDiskBar(summary) {
  const bar = $('status-diskbar');
  const diskTotal = Number(summary && summary.disk_total) || 0;
  if (!bar || diskTotal <= 0) return;
  const free = Number(summary.free) || 0;
  const used = Math.max(0, diskTotal - free);
  const reclaim = Math.max(0, Math.min(Number(summary.total) || 0, used));
  const other = Math.max(0, used - reclaim);
  $('sdb-used').style.width = percentCss((other / diskTotal) * 100);
  $('sdb-reclaim').style.width = percentCss((reclaim / diskTotal) * 100);
  const legend = $('sdb-legend');
  legend.replaceChildren();
  const entry = (kind, text) => {
    const item = elem('span', 'sdb-leg');
    item.append(elem('i', `sdb-dot ${kind}`), elem('span', '', text));
    legend.append(item);
  };
  entry('used', `${formatBytes(used)} used`);
  if (reclaim > 0) entry('reclaim', `${formatBytes(reclaim)} reclaimable`);
  entry('free', `${formatBytes(free)} free`);
}

// Once per page life: the junk and performance cards, the reclaim banner and the health score.
function loadDashboardSignals() {
  if (dashboardSignalsLoaded) return;
  dashboardSignalsLoaded = true;
  invoke('scan_cleanup')
    .then((scan) => {
      const total = Number(scan && scan.total) || 0;
      setText('card-junk', total > 0 ? formatBytes(total) : 'Clean');
      setText('card-junk-sub', total > 0 ? 'reclaimable now' : 'No junk found');
    })
    .catch(ignoreFailure);
  invoke('memory_status')
    .then((mem) => {
      const value = $('card-perf');
      value.textContent = (mem && mem.pressure) || '—';
      value.className = mem && mem.ok === true ? 'sc-val good' : 'sc-val';
      setText('card-perf-sub', mem && mem.ok === true
        ? 'Memory pressure normal'
        : `${formatBytes(mem && mem.swap_used)} swapped — review`);
    })
    .catch(ignoreFailure);
  loadReclaimBanner();
  loadHealthScore();
}

async function loadHealthScore() {
  let health;
  try {
    health = await invoke('health_score');
  } catch (_) {
    return; // the orb keeps "—" and the strip stays hidden
  }
  if (!health) return;
  const factors = Array.isArray(health && health.factors) ? health.factors : [];
  let worst = 'good';
  if (factors.some((f) => f && f.status === 'bad')) worst = 'bad';
  else if (factors.some((f) => f && f.status === 'warn')) worst = 'warn';
  const num = $('health-num');
  num.textContent = String(health.score);
  num.className = `health-num ${worst}`;
  setText('health-grade', health.grade);

  const box = $('health-factors');
  box.replaceChildren();
  for (const f of factors) {
    if (!f) continue;
    const chip = elem('button', 'hf-chip');
    chip.type = 'button';
    chip.dataset.go = f.go || '';
    const dot = elem('span', 'hf-dot');
    if (HEALTH_STATUSES.includes(f.status)) dot.classList.add(f.status);
    chip.append(dot, elem('span', 'hf-lbl', f.label || ''), elem('span', 'hf-detail', f.detail || ''));
    chip.addEventListener('click', () => {
      if (chip.dataset.go) activateView(chip.dataset.go);
    });
    box.append(chip);
  }
  $('health-strip').classList.remove('hidden');
}

async function loadReclaimBanner() {
  let s;
  try {
    s = await invoke('reclaimable_summary');
  } catch (_) {
    return;
  }
  if (!s) return;
  renderDiskBar(s);
  const junk = Number(s.junk) || 0;
  const trash = Number(s.trash) || 0;
  const snapshots = Number(s.snapshots) || 0;
  const total = Number(s.total) || 0;
  const chips = [];
  if (junk > 0) chips.push(['Regenerable junk', junk, 'cleanup']);
  if (trash > 0) chips.push(['In the Trash', trash, 'trash']);

  const banner = $('reclaim-banner');
  if (total <= 0 && snapshots === 0) {
    banner.classList.add('hidden');
    return;
  }
  banner.classList.remove('hidden');
  setText('rb-num', total > 0 ? formatBytes(total) : 'space');
  const box = $('rb-breakdown');
  box.replaceChildren();
  for (const [label, bytes, view] of chips) {
    const chip = elem('button', 'rb-chip');
    chip.type = 'button';
    chip.dataset.go = view;
    chip.append(elem('span', 'rb-chip-lbl', label), elem('span', 'rb-chip-val', formatBytes(bytes)));
    chip.addEventListener('click', () => activateView(view));
    box.append(chip);
  }

  const diskTotal = Number(s.disk_total) || 0;
  if (diskTotal > 0) {
    const free = Number(s.free) || 0;
    const usedPct = clamp(((diskTotal - free) / diskTotal) * 100, 0, 100);
    const reclaimPct = clamp((total / diskTotal) * 100, 0, usedPct);
    $('rb-bar-fill').style.width = percentCss(usedPct);
    const slice = $('rb-bar-reclaim');
    slice.style.width = percentCss(reclaimPct);
    slice.style.left = percentCss(usedPct - reclaimPct);
    let label = `${formatBytes(free)} free of ${formatBytes(diskTotal)}`;
    if (total > 0) label += ` · ${formatBytes(total)} reclaimable`;
    setText('rb-disk-lbl', label);
  } else {
    setText('rb-disk-lbl', '');
  }
}

async function renderFreedTrend() {
  let events;
  try {
    events = await invoke('cleanup_history');
  } catch (_) {
    return;
  }
  if (!Array.isArray(events) || events.length === 0) return;
  const sum = events.reduce((acc, e) => acc + (Number(e && e.bytes) || 0), 0);
  const label = $('freed-trend-lbl');
  if (!label) return;
  label.textContent = `${formatBytes(sum)} freed`;
  label.classList.remove('hidden');
}

function totalFreed() {
  const n = Number(localStorage.getItem(FREED_KEY));
  return Number.isFinite(n) && n > 0 ? n : 0;
}

// Bytes freed for good (never bytes moved to the Trash): the lifetime total, the tray readout and
// the cleanup history. The two commands are not awaited; a rejection reaches the page's report
// of unhandled rejections.
function recordFreed(bytes) {
  const n = Number(bytes);
  if (!n || !Number.isFinite(n) || n <= 0) return;
  localStorage.setItem(FREED_KEY, String(totalFreed() + n));
  updateStatusBar();
  refreshTray();
  invoke('record_cleanup', { bytes: Math.round(n) });
}

function refreshTray() {
  invoke('refresh_tray_reclaimable');
}

/* ---------- Smart Scan ---------- */
function handleSmartDockAction() {}
// Leaves the Smart Scan pane; false when it must stay (a Smart Care run is moving items).
function closeSmartScanExperience(restoreCare) {
  const pane = $('smart-scan-experience');
  if (pane) pane.classList.add('hidden');
  $('main').classList.remove('smart-scan-open');
  if (restoreCare) {
    for (const section of document.querySelectorAll('.view')) {
      section.classList.toggle('active', section.id === 'view-care');
    }
    $('dash-dock').classList.remove('hidden');
  }
  return true;
}

/* ---------- Smart Care run and scan history ---------- */
const HISTORY_KEY = 'tolvaris.history';
function openHistory() {
  $('history-overlay').classList.remove('hidden');
}
function closeHistory() {
  $('history-overlay').classList.add('hidden');
}

/* ---------- Storage ---------- */
async function loadStorage() {}

/* ---------- Space Map ---------- */
async function scanSpace(_path) {}

/* ---------- Tools ---------- */
function renderTools() {}

/* ---------- Settings ---------- */
function setupSettings() {}
function loadSettings() {}

/* ---------- Cleanup ---------- */
let cleanupReport = null;
let devJunk = [];

// A table entry by key; keys come from the back end, so inherited names never match.
function tableEntry(table, key) {
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

const CLEAN_ICONS = {
  'user-caches': '🗂️', logs: '📋', 'browser-caches': '🌐', xcode: '🛠️', 'xcode-archives': '📦',
  'downloads-old': '📥', 'ios-ipsw': '📲', 'old-screenshots': '🖼️', 'dev-caches': '📦',
  'app-store': '⬇️', 'mail-downloads': '✉️', creative: '🎨', 'photo-video': '🎬', gaming: '🎮',
  communication: '💬', temp: '🧹', 'windows-caches': '🪟', office: '📄', productivity: '📝',
  'music-production': '🎹', 'gamedev-3d': '🧊', 'data-ai': '🤖', 'dev-ide': '🧑\u200d💻',
  'dev-heavy': '🐳', 'ios-backups': '📱', installers: '📀',
};

const SAFE_WHY = {
  'user-caches': 'Caches are temporary copies apps keep so they load faster. Each app recreates its own the next time you open it. Your documents, settings and logins are never stored here.',
  logs: "Logs are plain-text diagnostic files apps write for troubleshooting. Deleting them doesn't change how anything works — it just clears old records.",
  'browser-caches': 'This is cached web content (images, scripts) your browser re-downloads automatically as you browse. Your history, bookmarks, saved passwords and open tabs live elsewhere and are untouched.',
  xcode: "DerivedData, device-support and simulator caches are intermediate files Xcode makes while building. Xcode rebuilds them on your next build — your projects and source code aren't touched.",
  'xcode-archives': "Archived builds of your shipped apps. They let Xcode symbolicate crash reports for versions on the App Store, so they're NOT auto-selected and go to the Trash (not deleted). Keep the archives for versions you still support; prune the rest.",
  'downloads-old': "Disk images (.dmg), installers (.pkg) and archives (.zip…) in your Downloads you last opened more than a month ago — normally leftovers after installing or unzipping. These are your files, so they're never auto-selected and always go to the Trash (recoverable). Skip anything you still want.",
  'ios-ipsw': 'Full iPhone/iPad restore images (.ipsw) left behind after updating or restoring a device — several GB each. Apple re-downloads the right one whenever you next restore, so removing them is safe. Never auto-selected; moved to the Trash.',
  'old-screenshots': "Screenshots saved to your Desktop more than a month ago. These are your own files, so Tolvaris never selects them for you — review and send only the ones you don't want to the Trash (recoverable).",
  'dev-caches': "Package managers (npm, Homebrew, Gradle, pip, Cargo…) keep downloaded copies to install faster. They simply re-download what they need next time. Your code and projects aren't touched.",
  'app-store': 'Leftover installer and update download caches from the App Store and macOS updates. The system re-fetches anything it actually needs.',
  'mail-downloads': 'Cached copies of email attachments for quick preview. The real attachments stay safely inside your emails.',
  creative: "Media/preview caches from Adobe, Figma, Sketch, Affinity and Blender. They're regenerated the moment you reopen a project — your actual documents, layers and exports are never stored here.",
  'photo-video': 'Render and preview caches from DaVinci Resolve, Lightroom, Capture One and Motion. Your photos, footage and edits stay exactly where they are — these previews rebuild on demand.',
  gaming: "Shader and launcher caches from Steam, Epic, Battle.net and Minecraft. Your installed games and save files aren't touched — shaders simply recompile the next time you play.",
  communication: 'Caches from Slack, Teams, Discord, Zoom, Telegram and Spotify. Your messages, shared files and playlists live in your account/the cloud — the app just re-downloads what it shows.',
  temp: 'Temporary working files Windows and apps create and then forget about. Anything still needed is recreated on the spot — nothing you saved is here.',
  'windows-caches': "Windows' own Internet cache, thumbnail cache and update-delivery cache. Windows rebuilds them automatically as you browse, open folders and update.",
  office: 'Caches from Microsoft Office, OneDrive and Dropbox. Your documents and the synced copies in the cloud are untouched — only the local scratch cache is cleared.',
  productivity: 'Caches from note apps like Notion, Obsidian and Evernote. Your notes and vaults live in their own data stores (and the cloud) — this only clears preview/cache data.',
  'music-production': 'Waveform and app caches from Logic Pro, Ableton and FL Studio. Your projects, samples and recordings are never stored here — these previews regenerate on demand.',
  'gamedev-3d': "Global asset and shader caches from Unity and Unreal Engine. Your projects and assets aren't touched — the engine rebuilds these caches the next time you open a project.",
  'data-ai': 'Conda/pip package caches and notebook checkpoints. Safe to remove, but off by default because re-downloading big ML packages can take a while.',
  'dev-ide': "Index and cache data your editor keeps to feel fast — JetBrains, VS Code, Cursor, Android Studio. Your projects, settings and extensions aren't stored here; the IDE rebuilds the index on next open.",
  'dev-heavy': 'Big but re-downloadable: Ollama models, Android emulators & SDK images, the Docker disk image, Go/Rust module downloads. Off by default because these free a lot of space but take time to re-fetch or rebuild. Your source code is never here.',
  'ios-backups': "Local iPhone/iPad backups and downloaded iOS update files — often tens of GB. Off by default and moved to the Trash (recoverable). Keep your most recent backup; only clear old ones you don't need as a safety net.",
  installers: 'Disk images and setup packages you already ran — the app is installed, so the installer is just clutter. Moved to the Trash (recoverable) and re-downloadable anytime. Off by default since they sit among your own files.',
};

const DEVJUNK_ICON = {
  'node_modules (JS deps)': '📦',
  'target (Rust build)': '🦀',
  'DerivedData (Xcode)': '🛠️',
};

const DEVJUNK_WHY = "This is build output your tools generate from your source code. A normal rebuild (flutter clean & build, npm install, cargo build…) recreates it exactly. Your source code, git history and configuration are never touched — that's why it's off by default and you choose what to remove.";

const WHY = {
  privacy: "These are cached web files and browsing traces your browsers rebuild automatically — and clearing them is exactly what improves your privacy. History, bookmarks, saved passwords and open tabs live elsewhere and aren't touched.",
  orphans: "These are support files (caches, preferences, saved state) left behind by apps you've already removed. With no app left to use them, they only take up space — removing them is safe.",
  dupes: 'These are extra, byte-for-byte identical copies — one copy is always kept. They move to the Trash, so you can restore anything until you empty it.',
  similar: 'These photos look the same to the eye — resizes, re-saves or burst frames — matched by a visual fingerprint, not by exact bytes. Tolvaris keeps the largest (highest-quality) one and only the others move to the Trash, so review the group and restore anything until you empty it.',
  large: 'Nothing here is deleted permanently — the items you pick move to the Trash, so you can put them back anytime. You decide exactly what goes.',
  space: 'Items you remove here move to the Trash (recoverable). These are your own files and folders, so review before removing — nothing leaves your Trash until you empty it.',
  threats: "These match signatures of known adware / unwanted software. They're moved to the Trash (not erased outright), so you can restore them if you ever disagree.",
  extensions: "Removing an extension moves its files to the Trash — reversible. Your browser keeps working; quit it first so it doesn't reinstall the extension.",
};

// The reassurance toggle: a button and its hidden text, the reason escaped.
function whyHtml(reason) {
  return '<button type="button" class="why-safe">Why is it safe to erase?</button>' +
    `<div class="why-text">${escapeHtml(reason)}</div>`;
}

function wireWhyToggles(container) {
  if (!container) return;
  for (const btn of container.querySelectorAll('.why-safe')) {
    btn.addEventListener('click', (e) => {
      // inside a row label: keep the click from toggling the row's checkbox
      e.preventDefault();
      e.stopPropagation();
      const text = btn.nextElementSibling;
      if (!text) return;
      const open = text.classList.toggle('open');
      btn.textContent = open ? 'Hide' : 'Why is it safe to erase?';
    });
  }
}

// "/Users/name/…" shown as "~/…".
function tildePath(p) {
  return String(p || '').replace(/^\/Users\/[^/]+/, '~');
}

function plural(n, one, many) {
  return n === 1 ? one : many;
}

async function loadCleanup() {
  const hero = $('cleanup-hero');
  const loading = $('cleanup-loading');
  const results = $('cleanup-results');
  hero.classList.add('hidden');
  results.classList.add('hidden');
  loading.classList.remove('hidden');
  devJunk = [];

  await beginScan();
  const label = $('cleanup-progress');
  startProgress((prog) => {
    label.textContent = progressText('Measuring caches & logs', prog, 'cleanup', 'files');
  });
  let report;
  try {
    report = await invoke('scan_cleanup');
  } catch (err) {
    stopProgress();
    loading.classList.add('hidden');
    hero.classList.remove('hidden');
    toast(errorText(err), 'error');
    return;
  }
  cleanupReport = report;
  cacheProgress('cleanup');
  stopProgress();
  loading.classList.add('hidden');
  renderCleanup(report);

  const section = $('cleanup-devjunk');
  section.replaceChildren(elem('p', 'muted small',
    '🔍 Scanning your projects for build junk (node_modules, target, build…)'));
  try {
    const items = await invoke('scan_dev_junk');
    devJunk = Array.isArray(items) ? items : [];
    renderDevJunk();
  } catch (_) {
    section.replaceChildren();
  }
}

function renderCleanup(report) {
  const cats = $('cleanup-cats');
  cats.replaceChildren();
  const list = Array.isArray(report && report.categories) ? report.categories : [];
  if (list.length === 0) {
    cats.append(elem('p', 'muted center-note', `Nothing to clean — your ${DEVICE_NAME} is already tidy. 🎉`));
    setText('cleanup-total', '0 B');
    $('cleanup-clean').disabled = true;
    $('cleanup-trash').disabled = true;
    $('cleanup-results').classList.remove('hidden');
    return;
  }
  for (const c of list) {
    const row = elem('label', 'clean-cat');
    row.dataset.key = c.key;
    const chk = elem('input', 'chk-cat');
    chk.type = 'checkbox';
    chk.checked = c.safe === true;
    chk.dataset.size = String(Number(c.size) || 0);
    chk.addEventListener('change', updateCleanupTotal);
    const main = elem('div', 'clean-main');
    main.append(
      elem('b', '', c.label),
      elem('div', 'muted small', c.description),
      elem('div', 'muted small clean-count', `${formatNumber(c.count)} item(s)`),
    );
    const why = tableEntry(SAFE_WHY, c.key) || `Regenerable data your ${DEVICE_NAME} recreates automatically.`;
    main.insertAdjacentHTML('beforeend', whyHtml(why));
    row.append(chk, elem('span', 'clean-ic', tableEntry(CLEAN_ICONS, c.key) || '📁'), main,
      elem('span', 'clean-size', formatBytes(c.size)));
    cats.append(row);
  }
  wireWhyToggles(cats);
  updateCleanupTotal();
  $('cleanup-results').classList.remove('hidden');
}

function renderDevJunk() {
  const section = $('cleanup-devjunk');
  section.replaceChildren();
  if (devJunk.length === 0) return;
  const total = devJunk.reduce((acc, d) => acc + (Number(d && d.size) || 0), 0);
  const head = elem('div', 'results-head');
  const headTx = elem('div');
  headTx.append(
    elem('h3', '', 'Project build junk'),
    elem('p', 'muted small', `${formatNumber(devJunk.length)} regenerable artifact(s) across your projects · ${formatBytes(total)}. Rebuilt by your tools (npm install, cargo build…). Off by default — pick what to free.`),
  );
  head.append(headTx);
  section.append(head);
  for (const d of devJunk) {
    const row = elem('label', 'clean-cat');
    row.dataset.devjunk = '1';
    const chk = elem('input', 'chk-devjunk');
    chk.type = 'checkbox';
    chk.dataset.path = d.path;
    chk.dataset.size = String(Number(d.size) || 0);
    chk.addEventListener('change', updateCleanupTotal);
    const main = elem('div', 'clean-main');
    const where = elem('div', 'muted small', tildePath(d.path));
    where.title = d.path;
    main.append(elem('b', '', d.kind), where);
    main.insertAdjacentHTML('beforeend', whyHtml(DEVJUNK_WHY));
    row.append(chk, elem('span', 'clean-ic', tableEntry(DEVJUNK_ICON, d.kind) || '🧱'), main,
      elem('span', 'clean-size', formatBytes(d.size)));
    section.append(row);
  }
  wireWhyToggles(section);
  updateCleanupTotal();
}

function tickedCleanupBoxes() {
  return [
    ...$('cleanup-cats').querySelectorAll('.chk-cat:checked'),
    ...$('cleanup-devjunk').querySelectorAll('.chk-devjunk:checked'),
  ];
}

function updateCleanupTotal() {
  const ticked = tickedCleanupBoxes();
  const total = ticked.reduce((acc, c) => acc + (Number(c.dataset.size) || 0), 0);
  setText('cleanup-total', formatBytes(total));
  const none = ticked.length === 0 || total === 0;
  const clean = $('cleanup-clean');
  clean.disabled = none;
  $('cleanup-trash').disabled = none;
  clean.textContent = ticked.length > 0 ? `Free up ${formatBytes(total)}` : 'Free up space';
}

// The selection: safe categories are deleted, the others and build junk go to the Trash.
function selectedCleanupPaths() {
  const keys = [];
  for (const chk of $('cleanup-cats').querySelectorAll('.chk-cat:checked')) {
    const row = chk.closest('.clean-cat');
    if (row) keys.push(row.dataset.key);
  }
  const cats = cleanupReport && Array.isArray(cleanupReport.categories)
    ? cleanupReport.categories.filter((c) => keys.includes(c.key))
    : [];
  const safePaths = [];
  const reviewPaths = [];
  for (const c of cats) {
    const paths = Array.isArray(c.paths) ? c.paths : [];
    (c.safe === true ? safePaths : reviewPaths).push(...paths);
  }
  const devPaths = [...$('cleanup-devjunk').querySelectorAll('.chk-devjunk:checked')]
    .map((c) => c.dataset.path);
  const trashPaths = [...reviewPaths, ...devPaths];
  return { keys, safePaths, trashPaths, paths: [...safePaths, ...trashPaths] };
}

async function cleanCleanup() {
  if (!cleanupReport) return;
  const { keys, safePaths, trashPaths } = selectedCleanupPaths();
  if (safePaths.length === 0 && trashPaths.length === 0) return;
  const n = safePaths.length + trashPaths.length;
  const k = keys.length;
  const note = trashPaths.length > 0
    ? `${formatNumber(safePaths.length)} regenerable item(s) are freed for good; ${formatNumber(trashPaths.length)} review item(s) go to the Trash instead (reversible), because they may hold data you'd want back.`
    : "These are caches and build files — your apps rebuild them automatically. This does NOT go to the Trash (that wouldn't free space).";
  if (!confirmAction(`Clean ${formatNumber(n)} item(s) from ${k} ${plural(k, 'category', 'categories')} now?\n\n${note}`)) return;

  const btn = $('cleanup-clean');
  btn.disabled = true;
  btn.textContent = 'Freeing up space…';
  let removed = 0;
  let freed = 0;
  let moved = 0;
  try {
    if (safePaths.length > 0) {
      const answer = await invoke('delete_paths', { paths: safePaths });
      removed = Number(Array.isArray(answer) && answer[0]) || 0;
      freed = Number(Array.isArray(answer) && answer[1]) || 0;
      recordFreed(freed);
    }
    if (trashPaths.length > 0) {
      moved = Number(await invoke('move_to_trash', { paths: trashPaths })) || 0;
    }
  } catch (err) {
    toast(errorText(err), 'error');
    updateCleanupTotal();
    return;
  }
  const parts = [];
  if (freed !== 0) parts.push(`freed ${formatBytes(freed)} (${formatNumber(removed)} ${plural(removed, 'item', 'items')})`);
  if (moved !== 0) parts.push(`${formatNumber(moved)} moved to the Trash`);
  toast(parts.length > 0 ? `Done — ${parts.join(' · ')}.` : 'Nothing to clean.', 'success');
  loadCleanup();
}

async function cleanupToTrash() {
  if (!cleanupReport) return;
  const { keys, paths } = selectedCleanupPaths();
  if (paths.length === 0) return;
  const k = keys.length;
  if (!confirmAction(`Move ${formatNumber(paths.length)} item(s) from ${k} ${plural(k, 'category', 'categories')} to the Trash?\n\nReversible — but space is only freed once you empty the Trash.`)) return;
  const btn = $('cleanup-trash');
  btn.disabled = true;
  btn.textContent = 'Moving to Trash…';
  try {
    const moved = await invoke('move_to_trash', { paths });
    toast(`${formatNumber(moved)} item(s) moved to Trash. Empty the Trash to reclaim the space.`, 'success');
    loadCleanup();
  } catch (err) {
    toast(errorText(err), 'error');
    updateCleanupTotal();
  } finally {
    btn.textContent = 'Move to Trash';
  }
}

/* ---------- Privacy ---------- */
async function runPrivacyScan() {}
async function clearPrivacy() {}

/* ---------- Large Files (folder scans) ---------- */
function setupScanViews() {}
function populateLargePresets() {}

/* ---------- Duplicates and look-alike images ---------- */
function populateDupePresets() {}
async function findDupes() {}
function autoSelectDupes() {}
async function cleanDupes() {}
function rescanDupes() {}
function closeCompare() {
  $('cmp-overlay').classList.add('hidden');
}

/* ---------- Trash ---------- */
function trashNote(text) {
  return elem('p', 'muted small center-note', text);
}

async function loadTrash() {
  const size = $('trash-size');
  const count = $('trash-count');
  const btn = $('trash-empty');
  size.textContent = '—';
  count.textContent = 'Loading…';
  btn.disabled = true;

  let info;
  try {
    info = await invoke('trash_info');
  } catch (err) {
    count.textContent = errorText(err);
    renderUndo();
    return;
  }
  if (!info || !info.available) {
    count.textContent = "System Trash isn't available on this platform yet.";
    btn.disabled = true;
    renderUndo();
    return;
  }
  const n = Number(info.count) || 0;
  const bytes = Number(info.size) || 0;
  if (n > 0) {
    size.textContent = bytes > 0 ? formatBytes(bytes) : '…';
    count.textContent = `${formatNumber(n)} item(s) in Trash`;
    btn.disabled = false;
    btn.textContent = bytes > 0 ? `Empty Trash · reclaim ${formatBytes(bytes)}` : 'Empty Trash';
    renderTrashItems(n);
    renderUndo();
    if (bytes === 0) {
      invoke('trash_size')
        .then((later) => {
          if (Number(later) > 0) {
            size.textContent = formatBytes(later);
            btn.textContent = `Empty Trash · reclaim ${formatBytes(later)}`;
          } else {
            size.textContent = '—';
          }
        })
        .catch(() => {
          size.textContent = '—';
        });
    }
    return;
  }
  if (await hasFullDisk()) {
    count.textContent = 'Trash is empty';
    btn.disabled = true;
    btn.textContent = 'Empty Trash';
  }
  renderUndo();
}

async function renderUndo() {
  const block = $('undo-block');
  const list = $('undo-list');
  if (!block || !list) return;
  let rows;
  try {
    rows = await invoke('recent_removals');
  } catch (_) {
    rows = null;
  }
  if (!Array.isArray(rows) || rows.length === 0) {
    block.classList.add('hidden');
    return;
  }
  block.classList.remove('hidden');
  list.replaceChildren();
  const recoverable = rows.filter((r) => r && r.recoverable === true);
  if (recoverable.length > 0) {
    const actions = elem('div', 'undo-actions');
    const all = elem('button', 'btn-primary sm', `↩︎ Put back all (${formatNumber(recoverable.length)})`);
    all.id = 'undo-all';
    all.addEventListener('click', () => restoreItems(recoverable.map((r) => r.trashed)));
    actions.append(elem('span', 'spacer'), all);
    list.append(actions);
  }
  for (const r of rows) {
    if (!r) continue;
    const row = elem('div', 'prot-row');
    const main = elem('div', 'prot-row-main');
    const where = elem('div', 'muted small', `${tildePath(r.original)} · ${timeAgo(r.ts)}`);
    where.title = r.original || '';
    main.append(elem('b', '', r.name), where);
    row.append(elem('span', 'prot-ic-sm', '↩︎'), main, elem('span', 'prot-row-size', formatBytes(r.size)));
    if (r.recoverable === true) {
      const put = elem('button', 'btn-ghost sm undo-restore', '↩︎ Put back');
      put.dataset.trashed = r.trashed;
      put.addEventListener('click', () => restoreItems([r.trashed]));
      row.append(put);
    } else {
      const blocked = elem('span', 'muted small undo-blocked', "Can't restore");
      blocked.title = r.reason || '';
      row.append(blocked);
    }
    list.append(row);
  }
}

async function restoreItems(trashed) {
  if (!Array.isArray(trashed) || trashed.length === 0) return;
  let answer;
  try {
    answer = await invoke('restore_removals', { trashed });
  } catch (err) {
    toast(errorText(err), 'error');
    return;
  }
  const restored = Number(Array.isArray(answer) && answer[0]) || 0;
  const failed = Number(Array.isArray(answer) && answer[1]) || 0;
  if (restored !== 0) toast(`Put back ${formatNumber(restored)} item(s).`, 'success');
  if (failed !== 0) toast(`${formatNumber(failed)} item(s) couldn't be restored.`, 'error');
  loadTrash();
}

async function renderTrashItems(knownCount) {
  const box = $('trash-items');
  if (!box) return;
  box.replaceChildren(trashNote("Listing what's in the Trash…"));
  let items;
  try {
    items = await invoke('trash_items');
  } catch (err) {
    box.replaceChildren(trashNote(errorText(err)));
    return;
  }
  if (!Array.isArray(items) || items.length === 0) {
    if (knownCount > 0) {
      // fixed markup of the page itself
      box.innerHTML = '<p class="muted small center-note">A per-item preview needs <b>Full Disk Access</b>, but <b>Empty Trash</b> above works without it.</p>';
    } else {
      box.replaceChildren(trashNote('The Trash is empty. 🎉'));
    }
    return;
  }
  const locations = new Set(items.map((i) => i && i.location));
  const head = elem('div', 'results-head');
  const headTx = elem('div');
  const n = formatNumber(items.length);
  headTx.append(
    elem('h3', '', 'Biggest items in Trash'),
    elem('p', 'muted small', locations.size > 1
      ? `${n} item(s) across this ${DEVICE_NAME} and external volumes · reveal before emptying`
      : `${n} item(s) · reveal before emptying`),
  );
  head.append(headTx);
  box.replaceChildren(head);
  for (const item of items) {
    if (!item) continue;
    const row = elem('div', 'prot-row');
    const main = elem('div', 'prot-row-main');
    main.append(elem('b', '', item.name), elem('div', 'muted small', item.location));
    const reveal = elem('button', 'btn-ghost sm trash-reveal', 'Reveal');
    reveal.dataset.path = item.path;
    reveal.addEventListener('click', () => invoke('reveal_path', { path: item.path }).catch(ignoreFailure));
    row.append(elem('span', 'prot-ic-sm', '🗑️'), main, elem('span', 'prot-row-size', formatBytes(item.size)), reveal);
    box.append(row);
  }
}

// Emptying is always confirmed, whatever the confirmation preference; also run by the Tools view.
async function emptyTrash() {
  if (!window.confirm('Emptying the Trash is permanent. Continue?')) return;
  const btn = $('trash-empty');
  const count = $('trash-count');
  if (btn) btn.disabled = true;
  await beginScan();
  startProgress((prog) => {
    if (count) count.textContent = progressText('Erasing', prog, null, 'items');
  });
  try {
    const freed = await invoke('empty_trash');
    stopProgress();
    toast(`Trash emptied — ${formatBytes(freed)} freed.`, 'success');
  } catch (err) {
    stopProgress();
    toast(errorText(err), 'error');
  }
  loadTrash();
}

/* ---------- Mail attachments, simulators and device backups ---------- */
async function runMailScan() {}
function toggleSelectAllMail() {}
async function clearMail() {}
function initSimulators() {}
function initBackups() {}

/* ---------- Performance ---------- */
function renderPerfShell() {}
async function runPerformance() {}

/* ---------- Activity Monitor and Focus ---------- */
function startMonitor() {}
function stopMonitor() {}
async function runFocusScan() {}
async function closeFocusApps() {}

/* ---------- Applications ---------- */
let appsFilter = 'all';
async function listApps() {}
function applyAppsFilter() {}

/* ---------- Updates ---------- */
async function loadSoftwareUpdates() {}
async function updateAllSoftware() {}

/* ---------- PC Care and Startup ---------- */
function initWinMaint() {}
async function loadWinMaintStatus() {}
async function loadStartup() {}

/* ---------- Protection ---------- */
function renderProtectionShell() {}
async function runProtection() {}
