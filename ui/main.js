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
  progressTimer = setInterval(() => {
    invoke('scan_progress')
      .then((prog) => {
        if (!prog) return;
        _lastProg = prog;
        render(prog);
      })
      .catch(ignoreFailure);
  }, 250);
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
async function loadDisk() {}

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
async function loadCleanup() {}
async function cleanCleanup() {}
async function cleanupToTrash() {}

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
async function loadTrash() {}
async function emptyTrash() {}
function renderUndo() {}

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
