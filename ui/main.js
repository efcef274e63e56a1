// Tolvaris — the page's script. The top level only defines services, constants and state; the
// start-up step runs once the document is parsed. Sections, in order:
//   1. Services        — back-end calls, preferences, toast, folder picker, formats, the helpers
//                        every view uses (elements, busy buttons, latest answers), wording
//   2. Shell and navigation
//   3. Scan progress
//   4. Disk access and onboarding
//   5. Start-up and background watchers
//   6. Views, one section each: its state, loading hook and actions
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

// Page helpers every view uses.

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

function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// The latest of one kind of call: `start()` begins a call and answers a check that holds while no
// later call has begun and nothing dropped it (`drop()`), so a superseded call's late answer is
// dropped and never drawn over a newer one.
function latestCalls() {
  let last = 0;
  return {
    start() {
      const mine = ++last;
      return () => mine === last;
    },
    drop() {
      last += 1;
    },
  };
}

// Holds `btn` disabled while `work` runs and gives it back when the work ends, also when it throws;
// meanwhile another call for the same button runs nothing. `labels.busy` shows while it runs;
// afterwards the button reads `labels.after`, else its own label again. A missing button only
// runs the work.
const busyButtons = new WeakSet();
async function whileBusy(btn, work, labels = {}) {
  if (!btn) return work();
  if (busyButtons.has(btn)) return undefined;
  const label = btn.textContent;
  busyButtons.add(btn);
  btn.disabled = true;
  if (labels.busy !== undefined) btn.textContent = labels.busy;
  try {
    return await work();
  } finally {
    busyButtons.delete(btn);
    btn.disabled = false;
    if (labels.busy !== undefined || labels.after !== undefined) btn.textContent = labels.after ?? label;
  }
}

// State that more than one module reads or changes; everything else stays in the module that
// owns it.
const shared = {
  // Smart Scan: a scan or a Smart Care run under way, and each stage's { answer, summary } or
  // { error, summary } of the last scan, by stage id.
  smartScanRunning: false,
  smartRunRunning: false,
  smartScanResults: {},
  // The ScanResult the Protection view's privacy card shows (its own scan's or the Smart Scan's);
  // its clean reads the file lists from here.
  protPrivacyResult: null,
};

// Redraws that a shared helper asks for without knowing the view; each view puts its own here.
const redraw = {
  statusBar() {}, // the dashboard's status bar, after the freed total grew
  trash() {}, // the Trash view, after the Trash was emptied
};

// Opening a view. Views ask for another view through activateView; the shell, which knows every
// view and its loading hook, puts its own opening in place when it loads.
const viewOpener = { open: null };

function activateView(view) {
  if (viewOpener.open) viewOpener.open(view);
}

// Why an erase is safe, per kind of item; shown behind a "why" toggle.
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

function openView(view) {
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

viewOpener.open = openView;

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

// Motion rests while nobody looks: the style sheet pauses every animation under `motion-hidden`
// (the page is hidden, e.g. the window is in the tray) and the decorative ones under
// `motion-rest` (no input for a while). One timer at most, and none once resting, so an idle
// page has nothing left to do.
const MOTION_REST_AFTER_MS = 8000;
const MOTION_INPUTS = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'touchstart'];
let lastInputAt = 0;
let motionRestTimer = null;

function armMotionRest(delay) {
  motionRestTimer = setTimeout(() => {
    const left = MOTION_REST_AFTER_MS - (performance.now() - lastInputAt);
    if (left > 0) {
      armMotionRest(left);
      return;
    }
    motionRestTimer = null;
    document.documentElement.classList.add('motion-rest');
  }, delay);
}

function wakeMotion() {
  lastInputAt = performance.now();
  // Pointer moves come by the hundred: touch the class only when it changes.
  const root = document.documentElement.classList;
  if (root.contains('motion-rest')) root.remove('motion-rest');
  if (motionRestTimer === null) armMotionRest(MOTION_REST_AFTER_MS);
}

// Shown again, the page goes on as it was: a rest that began while hidden holds until the next
// input, so the first frame after the window comes back from the tray is a still one.
function applyPageVisibility() {
  document.documentElement.classList.toggle('motion-hidden', document.visibilityState === 'hidden');
}

function setupMotionRest() {
  for (const type of MOTION_INPUTS) {
    window.addEventListener(type, wakeMotion, { capture: true, passive: true });
  }
  document.addEventListener('visibilitychange', applyPageVisibility);
  applyPageVisibility();
  wakeMotion();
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
  wireAppsFilters();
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
  setupMotionRest();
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

// The browser tests' one way into the page: the state they read and the functions they call.
// The page itself never uses it; a module's names are otherwise its own.
window.tolvarisTest = Object.freeze({
  // services
  invoke, prefs, savePrefs, confirmAction, toast, pickFolder, escapeHtml, withTimeout,
  formatBytes, formatNumber, formatDuration, timeAgo, isMac, DEVICE_NAME,
  // navigation, progress, disk access and watchers
  activateView, beginScan, cancelScan, startProgress, stopProgress, cacheProgress, progressText,
  progressCompact, startStageProgress, stopStageProgress, hasFullDisk, checkDiskAccess,
  pathIsProtected, pollQuarantine,
  // views
  recordFreed, closeSmartScanExperience, reviewSmartStage, smartDuplicatePaths, runSmartCare,
  renderTools, similarLabel, findSimilarImages, runPerformance, runProtection,
  get smartScanResults() { return shared.smartScanResults; },
  get similarThreshold() { return similarThreshold; },
  set similarFolder(folder) { setSimilarFolder(folder); },
});

/* ======================================================================================
 * 6. Views
 * Each section holds its view's state, loading hook and actions.
 * ====================================================================================== */

/* ---------- Dashboard (Smart Care) ---------- */
const FREED_KEY = 'tolvaris.totalFreed';
const DONUT_CIRCUMFERENCE = 2 * Math.PI * 50;
let lastDiskPct = 0;
let dashboardSignalsLoaded = false;

// A share of a whole, in percent with one decimal, for inline widths and offsets.
function percentCss(value) {
  return `${(Number.isFinite(value) ? value : 0).toFixed(1)}%`;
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

redraw.statusBar = updateStatusBar;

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

// A dashboard strip keeps its place while its answer is awaited (so nothing below it jumps);
// it shows, or gives its place up, once the answer is in.
function settleStrip(id, shown) {
  const strip = $(id);
  strip.classList.remove('is-pending');
  strip.classList.toggle('hidden', !shown);
}

async function loadHealthScore() {
  let health;
  try {
    health = await invoke('health_score');
  } catch (_) {
    settleStrip('health-strip', false); // the orb keeps "—"
    return;
  }
  if (!health) {
    settleStrip('health-strip', false);
    return;
  }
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
  settleStrip('health-strip', true);
}

async function loadReclaimBanner() {
  let s;
  try {
    s = await invoke('reclaimable_summary');
  } catch (_) {
    settleStrip('reclaim-banner', false);
    return;
  }
  if (!s) {
    settleStrip('reclaim-banner', false);
    return;
  }
  renderDiskBar(s);
  const junk = Number(s.junk) || 0;
  const trash = Number(s.trash) || 0;
  const snapshots = Number(s.snapshots) || 0;
  const total = Number(s.total) || 0;
  const chips = [];
  if (junk > 0) chips.push(['Regenerable junk', junk, 'cleanup']);
  if (trash > 0) chips.push(['In the Trash', trash, 'trash']);

  if (total <= 0 && snapshots === 0) {
    settleStrip('reclaim-banner', false);
    return;
  }
  settleStrip('reclaim-banner', true);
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
  redraw.statusBar();
  refreshTray();
  invoke('record_cleanup', { bytes: Math.round(n) });
}

function refreshTray() {
  invoke('refresh_tray_reclaimable');
}

/* ---------- Smart Scan ---------- */
// Six read-only checks, one card each, in run order. The icons are fixed markup of the page.
const SMART_SCAN_STAGES = [
  {
    id: 'cleanup', title: 'Cleanup', activeTitle: `Finding what your ${DEVICE_NAME} no longer needs…`,
    subtitle: 'Reviewing application caches and diagnostic logs.',
    accent: '#37e6be', rgb: '55, 230, 190', command: 'scan_cleanup', fullDisk: false,
    icon: '<path d="M4 7h16"/><path d="M9 7V4.5h6V7"/><path d="M6 7l1 13h10l1-13"/><path d="M10 11v5M14 11v5"/>',
  },
  {
    id: 'protection', title: 'Protection', activeTitle: 'Checking browser traces…',
    subtitle: 'Looking locally for rebuildable browser cache data.',
    accent: '#fb69c7', rgb: '251, 105, 199', command: 'scan_privacy', fullDisk: false,
    icon: '<path d="M12 3 5 6v5c0 4.5 3 8 7 10 4-2 7-5.5 7-10V6Z"/><path d="m9 12 2.2 2.2L15.5 10"/>',
  },
  {
    id: 'performance', title: 'Performance', activeTitle: 'Reading startup activity…',
    subtitle: 'Checking what launches automatically when you sign in.',
    accent: '#ff9e5d', rgb: '255, 158, 93', command: 'startup_entries', fullDisk: false,
    icon: '<path d="M14.5 4.5c2.7-.9 4.6-.9 5 0 .4 1-.1 3.3-1.2 5.6L13 15.4 8.6 11l5.9-6.5Z"/>' +
      '<path d="M8.6 11 5.4 10l2.4-3.2 3.6.2"/><path d="m13 15.4 1 3.2 3.2-2.4-.2-3.6"/>' +
      '<path d="M6.5 15.5c-1.5.6-2.2 2-2.5 4 2-.3 3.4-1 4-2.5"/>',
  },
  {
    id: 'applications', title: 'Applications', activeTitle: 'Building your app inventory…',
    subtitle: 'Measuring installed apps and their local footprint.',
    accent: '#718cff', rgb: '113, 140, 255', command: 'list_apps', fullDisk: false,
    icon: '<rect x="4" y="4" width="7" height="7" rx="2"/><rect x="13" y="4" width="7" height="7" rx="2"/>' +
      '<rect x="4" y="13" width="7" height="7" rx="2"/><rect x="13" y="13" width="7" height="7" rx="2"/>',
  },
  {
    id: 'clutter', title: 'My Clutter', activeTitle: 'Comparing your personal files…',
    subtitle: 'Checking Desktop, Documents, Downloads, Movies, Music and Pictures by content.',
    accent: '#4dd9ff', rgb: '77, 217, 255', command: 'scan_personal_duplicates', fullDisk: true,
    icon: '<rect x="8" y="3.5" width="11" height="14" rx="2"/>' +
      '<path d="M16 17.5v1a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2v-10a2 2 0 0 1 2-2h1"/>',
  },
  {
    id: 'lookalikes', title: 'Look-alike photos', activeTitle: 'Comparing your photos visually…',
    subtitle: 'Finding resized, re-saved and burst-shot photos in Pictures, Desktop and Downloads.',
    accent: '#a877ff', rgb: '168, 119, 255', command: 'scan_personal_similar', fullDisk: true,
    icon: '<rect x="3.5" y="7" width="14" height="13" rx="2"/><path d="M7 3.5h11.5a2 2 0 0 1 2 2V16"/>' +
      '<path d="m3.5 16.5 4-4 3.5 3.5 2-2 4.5 4.5"/><circle cx="13" cy="11" r="1.4"/>',
  },
];
const SMART_STAGE_TIMEOUT_MS = 180000;
const SMART_STAGE_MIN_MS = 720;
const SMART_FAILED = { metric: 'Skipped', detail: 'This check could not finish safely.' };
const SMART_DOCK_MODES = {
  scan: { label: 'Scan', arrow: '→', name: 'Start Smart Scan', tip: 'Start Smart Scan', run: false, busy: false },
  scanning: { label: 'Scanning', arrow: null, name: 'Stop Smart Scan', tip: 'Stop after the current check', run: false, busy: false },
  stopping: { label: 'Stopping', arrow: '…', name: 'Stopping Smart Scan', tip: 'Finishing the current check', run: false, busy: true },
  run: { label: 'Run', arrow: '→', name: 'Run all recommended care tasks', tip: 'Run all recommended care tasks', run: true, busy: false },
  running: { label: 'Running', arrow: '…', name: 'Running recommended care tasks', tip: 'Moving reviewed items to the Trash', run: true, busy: true },
  done: { label: 'Done', arrow: '✓', name: 'Smart Care complete', tip: 'Return to Smart Care', run: true, busy: false },
};

const smartScanRuns = latestCalls();
let smartScanStopRequested = false;
let smartDockMode = 'scan';

// Sums a numeric field over a list; an unreadable answer fails the stage's summary.
function smartSum(list, key) {
  if (!Array.isArray(list)) throw new Error('unreadable answer');
  return list.reduce((acc, item) => acc + (Number(item && item[key]) || 0), 0);
}

function smartList(answer) {
  if (!Array.isArray(answer)) throw new Error('unreadable answer');
  return answer;
}

function smartGroups(answer) {
  if (!answer || typeof answer !== 'object') throw new Error('unreadable answer');
  return smartList(answer.groups);
}

// The junk catalogue's safe categories: what Smart Care frees for good.
function smartSafeCategories(answer) {
  if (!answer || typeof answer !== 'object' || !Array.isArray(answer.categories)) {
    throw new Error('unreadable answer');
  }
  return answer.categories.filter((c) => c && c.safe === true);
}

const SMART_SUMMARIES = {
  cleanup(a) {
    const safe = smartSafeCategories(a);
    const s = smartSum(safe, 'size');
    return s > 0
      ? { metric: formatBytes(s), detail: `${formatNumber(smartSum(safe, 'count'))} files ready to review` }
      : { metric: '0 B', detail: 'Your caches are already tidy' };
  },
  protection(a) {
    const s = smartSum(a && a.categories, 'size');
    return s > 0
      ? { metric: formatBytes(s), detail: `${formatNumber(a.file_count)} browser traces to review` }
      : { metric: 'Protected', detail: 'No browser traces need attention' };
  },
  performance(a) {
    const n = smartList(a).filter((e) => e && e.enabled === true).length;
    return n > 0
      ? { metric: `${formatNumber(n)} items`, detail: 'Startup items available to review' }
      : { metric: 'Optimized', detail: 'Nothing extra launches at login' };
  },
  applications(a) {
    const f = smartSum(smartList(a), 'size');
    return { metric: `${formatNumber(a.length)} apps`, detail: `${formatBytes(f)} measured on this ${DEVICE_NAME}` };
  },
  clutter(a) {
    const groups = smartGroups(a);
    const w = smartSum(groups, 'wasted');
    const g = groups.length;
    return w > 0
      ? { metric: formatBytes(w), detail: `${formatNumber(g)} duplicate ${g === 1 ? 'group' : 'groups'} across your files` }
      : { metric: 'No copies', detail: 'No identical personal files found' };
  },
  lookalikes(a) {
    const groups = smartGroups(a);
    const w = smartSum(groups, 'wasted');
    const g = groups.length;
    return w > 0
      ? { metric: formatBytes(w), detail: `${formatNumber(g)} look-alike ${g === 1 ? 'set' : 'sets'} in your photos` }
      : { metric: 'No look-alikes', detail: 'No look-alike photos found' };
  },
};

// The stage's answer, or null when it has none or failed.
function smartAnswer(stageId) {
  const entry = shared.smartScanResults[stageId];
  return entry && entry.error === undefined ? entry.answer : null;
}

// Bytes that can be reviewed: the safe junk and the protection categories plus the clutter's
// wasted bytes.
function smartOpportunity() {
  const cleanup = smartAnswer('cleanup');
  const protection = smartAnswer('protection');
  const clutter = smartAnswer('clutter');
  return (cleanup ? smartSum(smartSafeCategories(cleanup), 'size') : 0)
    + (protection ? smartSum(protection.categories, 'size') : 0)
    + (clutter ? smartSum(clutter.groups, 'wasted') : 0);
}

function smartCard(stageId) {
  return document.querySelector(`#smart-stage-grid [data-smart-stage="${stageId}"]`);
}

function smartCards() {
  return Array.from(document.querySelectorAll('#smart-stage-grid .smart-stage-card'));
}

function setSmartDockMode(mode, progress = 0) {
  const look = SMART_DOCK_MODES[mode] || SMART_DOCK_MODES.scan;
  smartDockMode = SMART_DOCK_MODES[mode] ? mode : 'scan';
  const dock = $('dash-dock');
  const btn = $('smart-scan');
  if (!dock || !btn) return;
  dock.dataset.action = smartDockMode;
  for (const m of Object.keys(SMART_DOCK_MODES)) dock.classList.toggle(`mode-${m}`, m === smartDockMode && m !== 'scan');
  btn.setAttribute('aria-label', look.name);
  btn.title = look.tip;
  btn.disabled = look.busy;
  const label = btn.querySelector('.action-label');
  if (label) label.textContent = look.label;
  const arrow = btn.querySelector('.scan-arrow');
  if (arrow) arrow.textContent = look.arrow === null ? `${Math.round(Number(progress) || 0)}%` : look.arrow;
  const scanIcon = btn.querySelector('.dock-scan-icon');
  const runIcon = btn.querySelector('.dock-run-icon');
  if (scanIcon) scanIcon.classList.toggle('hidden', look.run);
  if (runIcon) runIcon.classList.toggle('hidden', !look.run);
}

function updateSmartProgress(value) {
  const p = clamp(Math.round(Number(value) || 0), 0, 100);
  const fill = $('smart-scan-progress-fill');
  if (fill) fill.style.width = `${p}%`;
  const bar = $('smart-scan-progress');
  if (bar) bar.setAttribute('aria-valuenow', String(p));
  if (shared.smartScanRunning && !smartScanStopRequested) setSmartDockMode('scanning', p);
}

function smartCardBlock(stage, index) {
  const card = elem('article', 'smart-stage-card is-pending');
  card.dataset.smartStage = stage.id;
  card.style.setProperty('--stage-accent', stage.accent);
  card.style.setProperty('--stage-rgb', stage.rgb);
  card.style.setProperty('--stage-order', String(index));
  card.style.order = String(index);

  const top = elem('div', 'smart-card-top');
  top.append(elem('span', 'smart-card-index', `0${index + 1}`), elem('span', 'smart-card-state', 'Waiting'));

  const visual = elem('div', 'smart-card-visual');
  visual.setAttribute('aria-hidden', 'true');
  const icon = elem('span', 'smart-card-icon');
  icon.innerHTML = `<svg class="line-icon" viewBox="0 0 24 24">${stage.icon}</svg>`; // fixed markup of the page
  visual.append(elem('span', 'smart-card-orbit orbit-one'), elem('span', 'smart-card-orbit orbit-two'), icon);

  const copy = elem('div', 'smart-card-copy');
  copy.append(elem('h3', 'smart-card-title', stage.title), elem('div', 'smart-card-metric', 'Ready'),
    elem('p', 'smart-card-note', stage.subtitle));

  const review = elem('button', 'smart-card-action hidden', 'Review ');
  review.type = 'button';
  review.dataset.reviewStage = stage.id;
  review.append(elem('span', 'smart-card-arrow', '→'));
  review.addEventListener('click', () => reviewSmartStage(stage.id));

  card.append(top, visual, copy, review);
  return card;
}

function renderSmartScanShell() {
  const grid = $('smart-stage-grid');
  const dots = $('smart-stage-dots');
  if (!grid || !dots) return;
  grid.replaceChildren(...SMART_SCAN_STAGES.map(smartCardBlock));
  dots.replaceChildren(...SMART_SCAN_STAGES.map((stage, i) => {
    const dot = elem('span', 'smart-stage-dot');
    dot.dataset.smartDot = stage.id;
    dot.setAttribute('role', 'img');
    dot.setAttribute('aria-label', `${i + 1}. ${stage.title}`);
    return dot;
  }));
}

function setSmartTexts(kicker, title, subtitle, footnote) {
  if (kicker !== null) setText('smart-scan-kicker', kicker);
  if (title !== null) setText('smart-scan-title', title);
  if (subtitle !== null) setText('smart-scan-subtitle', subtitle);
  if (footnote !== null) setText('smart-scan-footnote', footnote);
}

function resetSmartScanUI() {
  renderSmartScanShell();
  $('smart-scan-experience').classList.remove('is-summary', 'is-stopped', 'is-running', 'is-run-complete');
  const n = SMART_SCAN_STAGES.length;
  setSmartTexts(`SYSTEM CARE · 1 OF ${n}`, `Preparing your ${DEVICE_NAME}…`,
    `${n} real checks. One clear plan.`, 'Nothing is removed during this scan.');
  updateSmartProgress(0);
}

function showSmartScanExperience() {
  for (const section of document.querySelectorAll('.view')) section.classList.remove('active');
  $('smart-scan-experience').classList.remove('hidden');
  $('main').classList.add('smart-scan-open');
  $('dash-dock').classList.remove('hidden');
}

function setSmartStageActive(index) {
  const stage = SMART_SCAN_STAGES[index];
  smartCards().forEach((card, i) => {
    card.style.order = String(i === index ? -1 : i);
    if (i !== index) card.classList.remove('is-active');
  });
  const card = smartCard(stage.id);
  if (card) {
    card.classList.remove('is-pending');
    card.classList.add('is-active');
    card.querySelector('.smart-card-state').textContent = 'Scanning';
    card.querySelector('.smart-card-metric').textContent = 'Analyzing';
  }
  for (const dot of document.querySelectorAll('#smart-stage-dots [data-smart-dot]')) {
    dot.classList.toggle('is-active', dot.dataset.smartDot === stage.id);
  }
  setSmartTexts(`SYSTEM CARE · ${index + 1} OF ${SMART_SCAN_STAGES.length}`, stage.activeTitle, stage.subtitle,
    stage.id === 'clutter'
      ? 'Duplicate contents are read only to calculate a private BLAKE3 fingerprint.'
      : `Processing locally on this ${DEVICE_NAME}. No data leaves your device.`);
}

function completeSmartStage(index, summary, failed = false) {
  const stage = SMART_SCAN_STAGES[index];
  const card = smartCard(stage.id);
  if (card) {
    card.classList.remove('is-active', 'is-pending');
    card.classList.add(failed ? 'is-error' : 'is-complete');
    card.querySelector('.smart-card-state').textContent = failed ? 'Skipped' : 'Complete';
    card.querySelector('.smart-card-metric').textContent = summary.metric;
    card.querySelector('.smart-card-note').textContent = summary.detail;
  }
  const dot = document.querySelector(`#smart-stage-dots [data-smart-dot="${stage.id}"]`);
  if (dot) {
    dot.classList.remove('is-active');
    dot.classList.add(failed ? 'is-error' : 'is-complete');
  }
  updateSmartProgress(((index + 1) / SMART_SCAN_STAGES.length) * 100);
}

// The dashboard's cards follow the checks that feed them.
function applySmartResult(stageId, result, summary) {
  if (stageId === 'cleanup') {
    setText('card-junk', summary.metric);
    setText('card-junk-sub', summary.detail);
  } else if (stageId === 'protection') {
    setText('card-protection', summary.metric);
    setText('card-protection-sub', summary.detail);
  } else if (stageId === 'performance') {
    setText('card-perf', summary.metric);
  }
}

async function smartScan() {
  if (shared.smartScanRunning) return;
  shared.smartScanRunning = true;
  smartScanStopRequested = false;
  shared.smartScanResults = {};
  const current = smartScanRuns.start();

  resetSmartScanUI();
  showSmartScanExperience();
  await beginScan();
  if (!current()) return;
  startProgress((prog) => {
    const metric = document.querySelector('#smart-stage-grid .smart-stage-card.is-active .smart-card-metric');
    if (metric) metric.textContent = `${formatNumber(prog.done)} scanned`;
  });
  // Always granted on Windows; the answer decides nothing in this build.
  await hasFullDisk();

  for (let i = 0; i < SMART_SCAN_STAGES.length; i += 1) {
    if (!current() || smartScanStopRequested) break;
    const stage = SMART_SCAN_STAGES[i];
    setSmartStageActive(i);
    const started = Date.now();
    let answer;
    let summary;
    try {
      answer = await withTimeout(invoke(stage.command), SMART_STAGE_TIMEOUT_MS, stage.title);
      if (!current()) return;
      const rest = SMART_STAGE_MIN_MS - (Date.now() - started);
      if (rest > 0) await wait(rest);
      if (!current()) return;
      summary = SMART_SUMMARIES[stage.id](answer);
    } catch (err) {
      if (!current()) return;
      shared.smartScanResults[stage.id] = { error: errorText(err), summary: SMART_FAILED };
      completeSmartStage(i, SMART_FAILED, true);
      continue;
    }
    shared.smartScanResults[stage.id] = { answer, summary };
    completeSmartStage(i, summary);
    applySmartResult(stage.id, answer, summary);
  }
  if (!current()) return;
  finishSmartScan(smartScanStopRequested);
}

function finishSmartScan(stopped) {
  stopProgress();
  shared.smartScanRunning = false;
  recordHistory(stopped);
  const entries = Object.values(shared.smartScanResults);
  const errors = entries.filter((e) => e.error !== undefined).length;
  const completed = entries.length - errors;
  const opportunity = smartOpportunity();

  const pane = $('smart-scan-experience');
  pane.classList.add('is-summary');
  pane.classList.toggle('is-stopped', stopped);

  let subtitle = 'Everything we checked looks beautifully tidy.';
  if (opportunity > 0) subtitle = `${formatBytes(opportunity)} can be reviewed — nothing has been removed.`;
  else if (errors > 0) subtitle = `${formatNumber(completed)} checks completed. ${formatNumber(errors)} could not finish.`;
  setSmartTexts(
    stopped ? `SCAN PAUSED · ${formatNumber(completed)} ${completed === 1 ? 'CHECK' : 'CHECKS'} READY` : 'SMART SCAN COMPLETE',
    stopped ? 'Here’s what we found before stopping.' : `Your ${DEVICE_NAME} has a clear plan.`,
    subtitle,
    stopped
      ? 'Use Scan to start again, or review any completed card.'
      : 'Run cleans every safe recommendation at once. Performance and apps remain review-only.');

  smartCards().forEach((card, i) => {
    card.style.order = String(i);
    const entry = shared.smartScanResults[card.dataset.smartStage];
    card.querySelector('.smart-card-action').classList.toggle('hidden', !entry || entry.error !== undefined);
  });

  const icon = $('status-ic');
  if (icon) icon.textContent = '✨';
  setText('status-title', stopped ? 'Smart Scan paused' : 'Smart Scan complete');
  setText('status-sub', opportunity > 0
    ? `Found ${formatBytes(opportunity)} to review across your ${DEVICE_NAME}.`
    : `${formatNumber(completed)} care checks completed.`);

  if (!stopped && errors === 0) updateSmartProgress(100);
  setSmartDockMode(stopped ? 'scan' : 'run');
}

function requestSmartScanStop() {
  if (!shared.smartScanRunning) {
    closeSmartScanExperience(true);
    return;
  }
  smartScanStopRequested = true;
  cancelScan();
  setSmartDockMode('stopping');
  setText('smart-scan-footnote', 'Finishing the current local check, then the scan will stop safely.');
}

function handleSmartDockAction() {
  if (smartDockMode === 'scanning') requestSmartScanStop();
  else if (smartDockMode === 'run') runSmartCare();
  else if (smartDockMode === 'done') closeSmartScanExperience(true);
  else if (smartDockMode === 'scan') smartScan();
}

// Leaves the Smart Scan pane; false when it must stay (a Smart Care run is moving items).
function closeSmartScanExperience(restoreCare) {
  if (shared.smartRunRunning) {
    toast('Smart Care is still moving reviewed items safely. Please wait.', 'error');
    return false;
  }
  if (shared.smartScanRunning) {
    // the run finds itself dropped at its next step; the command in flight runs out unheard
    smartScanRuns.drop();
    smartScanStopRequested = true;
    stopProgress();
  }
  shared.smartScanRunning = false;
  $('smart-scan-experience').classList.add('hidden');
  $('main').classList.remove('smart-scan-open');
  setSmartDockMode('scan');
  if (restoreCare) {
    for (const section of document.querySelectorAll('.view')) {
      section.classList.toggle('active', section.id === 'view-care');
    }
    $('dash-dock').classList.remove('hidden');
  }
  return true;
}

function reviewSmartStage(stageId) {
  const answer = smartAnswer(stageId);
  if (answer === null) return;
  if (!closeSmartScanExperience(false)) return;
  const show = (id, visible) => {
    const el = $(id);
    if (el) el.classList.toggle('hidden', !visible);
  };
  if (stageId === 'cleanup') {
    activateView('cleanup');
    loadCleanup();
  } else if (stageId === 'protection') {
    activateView('protection');
    renderProtectionShell();
    shared.protPrivacyResult = answer;
    show('prot-summary', true);
    renderProtPrivacy(answer);
  } else if (stageId === 'performance') {
    activateView('performance');
    runPerformance();
  } else if (stageId === 'applications') {
    activateView('apps');
    show('apps-hero', false);
    renderApps(answer);
    show('apps-results', true);
  } else if (stageId === 'clutter') {
    activateView('dupes');
    show('dupes-hero', false);
    renderDupes(answer.groups, answer.root, {});
  } else if (stageId === 'lookalikes') {
    activateView('dupes');
    show('dupes-hero', false);
    renderDupes(answer.groups, `Look-alike photos in ${answer.root || ''}`, {
      title: 'Similar images found',
      why: WHY.similar,
      emptyMsg: 'No look-alike photos found. 🎉',
      similar: true,
      thumbs: true,
    });
  }
}

/* ---------- Smart Care run and scan history ---------- */
const HISTORY_KEY = 'tolvaris.history';
const HISTORY_LIMIT = 20;
const SMART_AUTOMATIC = ['cleanup', 'protection', 'clutter'];

// The extra copies of every duplicate group: all files but the first, in answer order.
function smartDuplicatePaths() {
  const clutter = smartAnswer('clutter');
  const groups = clutter && Array.isArray(clutter.groups) ? clutter.groups : [];
  const paths = [];
  for (const g of groups) {
    const files = g && Array.isArray(g.files) ? g.files : [];
    for (const f of files.slice(1)) {
      const p = f && typeof f.path === 'string' ? f.path : '';
      if (p !== '') paths.push(p);
    }
  }
  return paths;
}

function markSmartRunState(state) {
  const running = state === 'running';
  const done = state === 'done';
  for (const card of smartCards()) {
    const id = card.dataset.smartStage;
    const entry = shared.smartScanResults[id];
    // a skipped check keeps saying so: the run did not act on its findings
    if (!entry || entry.error !== undefined) continue;
    const button = card.querySelector('.smart-card-action');
    const stateText = card.querySelector('.smart-card-state');
    if (SMART_AUTOMATIC.includes(id)) {
      button.disabled = running || done;
      card.classList.toggle('is-running', running);
      card.classList.toggle('is-run-complete', done);
      stateText.textContent = running ? 'Running' : done ? 'Cleaned' : 'Complete';
      if (done) {
        card.querySelector('.smart-card-metric').textContent = '0 B';
        card.querySelector('.smart-card-note').textContent =
          id === 'clutter' ? 'Copies moved to the Trash' : 'Cleaned — space freed';
        button.classList.add('hidden');
      }
    } else {
      button.disabled = running;
      stateText.textContent = running ? 'Review only' : 'Review';
    }
  }
}

function smartCareParts(report) {
  const deleted = Number(report && report.deleted) || 0;
  const moved = Number(report && report.moved) || 0;
  const failed = Number(report && report.failed) || 0;
  const parts = [];
  if (deleted > 0) parts.push(`${formatNumber(deleted)} cache/log item(s) cleared`);
  if (moved > 0) parts.push(`${formatNumber(moved)} duplicate(s) moved to Trash`);
  if (failed > 0) parts.push(`${formatNumber(failed)} skipped`);
  return { parts, moved };
}

async function runSmartCare() {
  if (shared.smartRunRunning || shared.smartScanRunning) return;
  if (!confirmAction('Run all safe Smart Care recommendations now?\n\n' +
    'Regenerable caches & logs are freed for good (your apps rebuild them automatically). ' +
    'Any duplicate copies go to the Trash, so they stay recoverable.')) return;

  const pane = $('smart-scan-experience');
  shared.smartRunRunning = true;
  setSmartDockMode('running');
  pane.classList.add('is-running');
  setSmartTexts('RUNNING SMART CARE', 'Taking care of everything safe…',
    'Freeing caches & logs and tidying extra duplicate copies.',
    'Caches are freed for good; duplicates go to the Trash. Performance and applications are never changed automatically.');
  markSmartRunState('running');

  let report;
  try {
    // clears a cancel flag an earlier stop left set, which would end the run at once
    await beginScan();
    report = await invoke('run_smart_care', { duplicatePaths: smartDuplicatePaths() });
  } catch (err) {
    shared.smartRunRunning = false;
    pane.classList.remove('is-running');
    setSmartTexts(null, 'Smart Care needs another try.',
      'No permanent deletion occurred. Review the message and try Run again.', errorText(err));
    markSmartRunState('ready');
    setSmartDockMode('run');
    toast(errorText(err), 'error');
    return;
  }

  shared.smartRunRunning = false;
  pane.classList.remove('is-running');
  pane.classList.add('is-run-complete');
  const freed = Number(report && report.freed) || 0;
  const { parts, moved } = smartCareParts(report);
  setSmartTexts('SMART CARE COMPLETE', `${formatBytes(freed)} freed.`,
    parts.length > 0 ? `${parts.join(' · ')}.` : `Your ${DEVICE_NAME} was already tidy.`,
    moved > 0
      ? 'Caches were freed for good. Duplicate copies are in the Trash — restore any anytime.'
      : 'Regenerable caches were freed — your apps rebuild them automatically.');
  if (freed > 0) recordFreed(freed);
  markSmartRunState('done');
  setSmartDockMode('done');

  setText('card-junk', 'Clean');
  setText('card-junk-sub', 'Recommended cleanup completed');
  setText('card-protection', 'Protected');
  setText('card-protection-sub', 'Browser traces cleaned');
  setText('status-title', 'Smart Care complete');
  setText('status-sub', `${formatBytes(freed)} freed.`);
  loadDisk();
  toast(`Smart Care complete — ${formatBytes(freed)} freed.`, 'success');
}

function loadHistory() {
  try {
    const list = JSON.parse(localStorage.getItem(HISTORY_KEY));
    return Array.isArray(list) ? list : [];
  } catch (_) {
    return [];
  }
}

function recordHistory(stopped) {
  const metric = (id) => {
    const entry = shared.smartScanResults[id];
    return entry ? entry.summary.metric : '—';
  };
  const entry = {
    at: new Date().toISOString(),
    stopped: !!stopped,
    opportunity: smartOpportunity(),
    cleanup: metric('cleanup'),
    protection: metric('protection'),
    performance: metric('performance'),
    applications: metric('applications'),
    clutter: metric('clutter'),
  };
  const list = [entry, ...loadHistory()].slice(0, HISTORY_LIMIT);
  localStorage.setItem(HISTORY_KEY, JSON.stringify(list));
}

function historyRow(entry) {
  const row = elem('div', 'hist-row');
  const when = elem('div', 'hist-when');
  const at = new Date(entry.at);
  when.textContent = Number.isNaN(at.getTime()) ? String(entry.at ?? '') : at.toLocaleString();
  if (entry.stopped === true) when.append(elem('span', 'hist-tag', 'paused'));
  const op = Number(entry.opportunity) || 0;
  const text = (key) => String(entry[key] ?? '—');
  row.append(when,
    elem('div', 'hist-op', op > 0 ? `${formatBytes(op)} reviewable` : 'All tidy'),
    elem('div', 'hist-stages muted small',
      `🧽 ${text('cleanup')} · 🛡️ ${text('protection')} · 🚀 ${text('performance')} · ` +
      `📦 ${text('applications')} · 🧩 ${text('clutter')}`));
  return row;
}

function openHistory() {
  const list = loadHistory().filter((e) => e !== null && typeof e === 'object');
  const box = $('history-list');
  if (list.length === 0) {
    box.replaceChildren(elem('p', 'muted center-note', 'No scans yet. Run a Smart Scan to build your history.'));
  } else {
    box.replaceChildren(...list.map(historyRow));
  }
  $('history-overlay').classList.remove('hidden');
}

function closeHistory() {
  $('history-overlay').classList.add('hidden');
}

/* ---------- Storage ---------- */
const STORAGE_COLORS = ['#ff5d6c', '#ff9f43', '#feca57', '#1dd1a1', '#54a0ff', '#5f6cff', '#c56cff', '#8a96b4', '#4b5570'];
const STORAGE_ICON = {
  apps: '📦', apps86: '📦', documents: '📄', downloads: '\u2B07\uFE0F', photos: '\u{1F5BC}\uFE0F',
  music: '🎵', videos: '🎬', caches: '🧹', trash: '\u{1F5D1}\uFE0F', system: '\u2699\uFE0F',
};
const STORAGE_ACTION_LABEL = {
  apps: 'Uninstall', cleanup: 'Clean', space: 'Explore', large: 'Big files', dupes: 'Find copies',
  trash: 'Empty', tools: 'Reclaim',
};

// A share of the disk as a CSS width with two decimals; nothing of a disk of unknown size.
function storageWidth(bytes, total) {
  const pct = total > 0 ? (Number(bytes) || 0) / total * 100 : 0;
  return `${pct.toFixed(2)}%`;
}

async function loadStorage() {
  const list = $('storage-list');
  if (!list) return;
  const free = $('storage-free');
  const bar = $('storage-bar');
  const legend = $('storage-legend');
  free.textContent = 'Measuring…';
  setText('storage-total', '');
  bar.replaceChildren();
  legend.replaceChildren();
  list.replaceChildren(elem('p', 'muted center-note', 'Measuring every category… (large folders take a moment)'));
  let s;
  try {
    s = await invoke('storage_breakdown');
  } catch (_) {
    free.textContent = 'Storage info unavailable';
    list.replaceChildren();
    return;
  }
  renderStorage(s || {});
}

function renderStorage(s) {
  const total = Number(s.total) || 0;
  const freeBytes = Number(s.free) || 0;
  setText('storage-free', `${formatBytes(freeBytes)} free`);
  setText('storage-total', `of ${formatBytes(total)}`);
  const shown = (Array.isArray(s.categories) ? s.categories : []).filter((c) => c && Number(c.size) > 0);

  const bar = $('storage-bar');
  const legend = $('storage-legend');
  const list = $('storage-list');
  bar.replaceChildren();
  legend.replaceChildren();
  list.replaceChildren();
  shown.forEach((c, i) => {
    const color = STORAGE_COLORS[i % STORAGE_COLORS.length];
    const seg = elem('div', 'storage-seg');
    seg.style.width = storageWidth(c.size, total);
    seg.style.background = color;
    seg.title = `${c.label}: ${formatBytes(c.size)}`;
    bar.append(seg);

    const leg = elem('span', 'storage-leg');
    const square = elem('i');
    square.style.background = color;
    leg.append(square, elem('span', '', c.label));
    legend.append(leg);

    const row = elem('div', 'storage-row');
    const dot = elem('span', 'storage-dot');
    dot.style.background = color;
    const main = elem('div', 'storage-main');
    main.append(elem('b', '', c.label), elem('div', 'muted small', c.hint || ''));
    row.append(dot, elem('span', 'storage-ic', tableEntry(STORAGE_ICON, c.key) || '📁'), main,
      elem('span', 'storage-size', formatBytes(c.size)));
    if (c.action) {
      const go = elem('button', 'btn-primary sm storage-act', `${tableEntry(STORAGE_ACTION_LABEL, c.action) || 'Open'} →`);
      go.type = 'button';
      go.dataset.go = c.action;
      go.addEventListener('click', () => activateView(go.dataset.go));
      row.append(go);
    }
    list.append(row);
  });
  const freeSeg = elem('div', 'storage-seg storage-free-seg');
  freeSeg.style.width = storageWidth(freeBytes, total);
  bar.append(freeSeg);
  const freeLeg = elem('span', 'storage-leg storage-leg-free');
  freeLeg.append(elem('i'), elem('span', '', 'Free'));
  legend.append(freeLeg);
}

/* ---------- Space Map ---------- */
const SPACE_COLORS = ['#19c2ff', '#6f7bff', '#c45bff', '#3df0b0', '#ffb347', '#ff6b9d', '#22e0e0', '#a36cff'];
let spaceCurrent = '';

async function scanSpace(path) {
  const hero = $('space-hero');
  const results = $('space-results');
  const loading = $('space-loading');
  const target = path || '';
  hero.classList.add('hidden');
  results.classList.add('hidden');
  loading.classList.remove('hidden');
  await beginScan();
  const label = $('space-progress');
  startProgress((prog) => {
    label.textContent = progressText('Measuring folders', prog, 'space', 'files');
  });
  let view;
  try {
    view = await invoke('folder_sizes', { path: target });
  } catch (err) {
    stopProgress();
    loading.classList.add('hidden');
    if (spaceCurrent === '') hero.classList.remove('hidden');
    else results.classList.remove('hidden');
    toast(errorText(err), 'error');
    return;
  }
  cacheProgress('space');
  stopProgress();
  loading.classList.add('hidden');
  renderSpace(view || {});
  if (pathIsProtected(target)) await applyFdaWarn(results, 'these folder sizes');
}

function renderSpace(view) {
  spaceCurrent = String(view.current || '');
  setText('space-path', spaceCurrent);
  setText('space-total', formatBytes(view.total));
  const up = $('space-up');
  up.disabled = !view.parent;
  up.dataset.path = view.parent || '';
  const entries = (Array.isArray(view.entries) ? view.entries : []).filter(Boolean);
  const total = Number(view.total) || 0;

  const bar = $('space-bar');
  bar.replaceChildren();
  const top = entries.length > 0 ? Number(entries[0].size) || 0 : 0;
  entries.slice(0, 12).forEach((e, i) => {
    const size = Number(e.size) || 0;
    if (size <= 0) return;
    const seg = elem('div', 'space-seg');
    // relative to the largest entry: the same proportions as the sizes, in small numbers
    seg.style.flex = `${top > 0 ? size / top : 1} 1 0`;
    seg.style.background = SPACE_COLORS[i % SPACE_COLORS.length];
    seg.title = `${e.name} · ${formatBytes(size)}`;
    bar.append(seg);
  });

  const list = $('space-list');
  list.replaceChildren();
  if (entries.length === 0) {
    list.append(elem('p', 'muted center-note', 'This folder is empty.'));
  } else {
    const why = elem('div', 'space-why');
    why.innerHTML = whyHtml(WHY.space); // fixed markup around an escaped text
    wireWhyToggles(why);
    list.append(why);
  }
  const max = entries.length > 0 ? top : 1;
  entries.forEach((e, i) => list.append(spaceRow(e, i, total, max)));
  $('space-results').classList.remove('hidden');
}

function spaceRow(e, i, total, max) {
  const color = SPACE_COLORS[i % SPACE_COLORS.length];
  const size = Number(e.size) || 0;
  const isDir = e.is_dir === true;
  const row = elem('div', isDir ? 'space-row is-dir' : 'space-row');
  const dot = elem('span', 'space-dot');
  dot.style.background = color;
  const main = elem('div', 'space-main');
  const name = elem('div', 'space-name');
  name.append(elem('span', 'space-label', `${isDir ? '📂' : '📄'} ${e.name}`));
  name.title = e.path || '';
  name.append(elem('span', 'space-share', `${total > 0 ? (size / total * 100).toFixed(1) : '0'}%`));
  const track = elem('div', 'space-track');
  const fill = elem('div');
  fill.style.width = `${max > 0 ? Math.max(2, Math.round(size / max * 100)) : 0}%`;
  fill.style.background = color;
  track.append(fill);
  main.append(name, track);
  if (isDir) {
    name.addEventListener('click', () => scanSpace(e.path));
    track.addEventListener('click', () => scanSpace(e.path));
  }
  const actions = elem('div', 'space-actions');
  const reveal = elem('button', 'btn-ghost space-reveal', 'Reveal');
  reveal.type = 'button';
  reveal.addEventListener('click', () => invoke('reveal_path', { path: e.path }).catch(ignoreFailure));
  const trash = elem('button', 'btn-ghost space-trash', 'Trash');
  trash.type = 'button';
  trash.addEventListener('click', () => trashSpaceEntry(e, trash));
  actions.append(reveal, trash);
  row.append(dot, main, elem('span', 'space-size', formatBytes(size)), actions);
  if (isDir) row.append(elem('span', 'space-chevron', '›'));
  return row;
}

async function trashSpaceEntry(e, btn) {
  if (!confirmAction(`Move “${e.name}” (${formatBytes(e.size)}) to the Trash?`)) return;
  btn.disabled = true;
  let moved;
  try {
    moved = Number(await invoke('move_to_trash', { paths: [e.path] })) || 0;
  } catch (err) {
    btn.disabled = false;
    toast(errorText(err), 'error');
    return;
  }
  if (moved === 0) {
    // the back end skipped it (excluded, a link, or gone): say so rather than claim a move
    btn.disabled = false;
    toast(`“${e.name}” wasn't moved — excluded items and links stay where they are.`, 'error');
    return;
  }
  toast(`“${e.name}” moved to Trash. Empty the Trash to reclaim the space.`, 'success');
  scanSpace(spaceCurrent);
}

/* ---------- Tools ---------- */
// One card per utility, in card order. Emptying the Recycle Bin is the Trash view's own emptying.
const TOOLS = [
  { id: 'flush_dns', icon: '🌐', name: 'Flush DNS cache', desc: 'Reset the system DNS resolver cache.' },
  { id: 'clear_thumbnails', icon: '🖼\uFE0F', name: 'Rebuild thumbnails', desc: 'Clear the thumbnail cache; Explorer rebuilds it.' },
  { id: 'restart_explorer', icon: '🗂\uFE0F', name: 'Restart Explorer', desc: 'Relaunch the taskbar, desktop & File Explorer.' },
  { id: 'purge_clipboard', icon: '📋', name: 'Clear clipboard', desc: 'Wipe whatever is currently copied.' },
  { id: 'flush_font_cache', icon: '🔤', name: 'Clear font cache', desc: 'Fix garbled or missing fonts in apps.' },
  { id: 'wipe_free_space', icon: '🧯', name: 'Wipe free space', desc: "Overwrite free space so previously-deleted files can't be recovered." },
  { id: 'empty_trash', icon: '🗑\uFE0F', name: 'Empty Recycle Bin', desc: 'Permanently remove items in the Recycle Bin.', danger: true },
];

const WIPE_QUESTION = 'Wipe free space now?\n\n' +
  "This overwrites unused disk space so previously-deleted files can't be recovered. On Windows it can take a while; your own files aren't touched.";

function renderTools() {
  const grid = $('tools-grid');
  if (!grid || grid.children.length > 0) return;
  for (const tool of TOOLS) {
    const card = elem('button', tool.danger ? 'tool-card danger' : 'tool-card');
    card.type = 'button';
    card.dataset.tool = tool.id;
    card.append(
      elem('span', 'tool-ic', tool.icon),
      elem('span', 'tool-name', tool.name),
      elem('span', 'tool-desc', tool.desc),
      elem('span', 'tool-run', 'Run'),
    );
    card.addEventListener('click', () => runTool(tool, card));
    grid.append(card);
  }
}

async function runTool(tool, card) {
  if (tool.id === 'empty_trash') {
    emptyTrash();
    return;
  }
  const question = tool.id === 'wipe_free_space' ? WIPE_QUESTION : `Run “${tool.name}”?`;
  if (!confirmAction(question)) return;

  const label = card.querySelector('.tool-run');
  // The card is off while its call runs, so a tool never runs twice at once; only the latest
  // run puts the card back at rest.
  const run = (Number(card.dataset.run) || 0) + 1;
  card.dataset.run = String(run);
  card.disabled = true;
  card.classList.add('running');
  label.textContent = 'Running…';
  try {
    const text = tool.id === 'wipe_free_space'
      ? await invoke('wipe_free_space')
      : await invoke('run_tool', { id: tool.id });
    toast(text, 'success');
    label.textContent = 'Done ✓';
  } catch (err) {
    toast(errorText(err), 'error');
    label.textContent = 'Run';
  }
  card.disabled = false;
  setTimeout(() => {
    if (card.dataset.run !== String(run)) return;
    card.classList.remove('running');
    label.textContent = 'Run';
  }, 1600);
}

/* ---------- Settings ---------- */
// The page's own preferences, each shown by one switch.
const PREF_SWITCHES = [
  ['set-confirm', 'confirm'],
  ['set-notify', 'notify'],
  ['set-accent', 'accent'],
];

// Switches that ask the back end to change the system, read back at every opening.
const SYSTEM_SWITCHES = [
  ['set-weekly', 'weekly_check_status'],
  ['set-autoclean', 'weekly_cleanup_status'],
  ['set-autotrash', 'auto_empty_trash_status'],
];

const exclusionReads = latestCalls();

async function loadSettings() {
  for (const [id, key] of PREF_SWITCHES) {
    const input = $(id);
    if (input) input.checked = Boolean(prefs[key]);
  }
  renderExclusions();
  for (const [id, command] of SYSTEM_SWITCHES) {
    try {
      const on = await invoke(command);
      const input = $(id);
      if (input) input.checked = on === true;
    } catch (_) {
      // the switch keeps what it showed
    }
  }
  let about = 'Tolvaris · 100% on-device';
  try {
    const info = await invoke('app_info');
    about = `Tolvaris v${info.version} · ${info.os} · 100% on-device`;
  } catch (_) {
    // the plain line stands
  }
  setText('set-about', about);
}

function setupSettings() {
  const bindPref = (id, key, after) => {
    const input = $(id);
    if (!input) return;
    input.addEventListener('change', () => {
      prefs[key] = input.checked;
      savePrefs();
      if (after) after(input.checked);
    });
  };
  bindPref('set-confirm', 'confirm');
  bindPref('set-notify', 'notify', (on) => {
    if (on) toast('Notifications on.', 'success');
  });
  bindPref('set-accent', 'accent', (on) => {
    const item = document.querySelector('.nav-item.active');
    if (item) $('app').dataset.theme = on ? item.dataset.theme : 'care';
  });

  bindSystemSwitch('set-weekly', async (on) => {
    await invoke(on ? 'enable_weekly_check' : 'disable_weekly_check');
    return on ? 'Weekly security check scheduled.' : 'Weekly check removed.';
  });
  bindSystemSwitch('set-autoclean', async (on) => {
    await invoke(on ? 'enable_weekly_cleanup' : 'disable_weekly_cleanup');
    return on ? 'Weekly auto-cleanup scheduled.' : 'Weekly auto-cleanup removed.';
  });
  bindSystemSwitch('set-autotrash', (on) => invoke('set_auto_empty_trash', { enable: on }));

  wire('set-reset', () => resetPrefs());
  wire('excl-add', () => addExclusion());
}

// A switch whose change is the back end's: off while asked, put back when refused.
function bindSystemSwitch(id, change) {
  const input = $(id);
  if (!input) return;
  input.addEventListener('change', () => {
    const on = input.checked;
    whileBusy(input, () => change(on).then((text) => toast(text, 'success'), revertFailure(input, !on)));
  });
}

// Always asked, whatever the confirmation preference; the frame keeps its theme until the next
// view switch, and other stored keys stay.
function resetPrefs() {
  if (!window.confirm('Reset all Tolvaris preferences to defaults?')) return;
  localStorage.removeItem(PREFS_KEY);
  prefs.confirm = true;
  prefs.notify = true;
  prefs.accent = true;
  savePrefs();
  loadSettings();
  toast('Preferences reset.', 'success');
}

async function addExclusion() {
  await whileBusy($('excl-add'), async () => {
    const folder = await pickFolder('Choose a folder Tolvaris should never touch');
    if (!folder) return;
    await invoke('add_exclusion', { path: folder });
    toast('Folder protected — Tolvaris will always skip it.', 'success');
    renderExclusions();
  }).catch(reportFailure());
}

// The name shown for a protected folder: its last part after "/", else the whole path.
function exclusionName(path) {
  const p = String(path);
  return p.slice(p.lastIndexOf('/') + 1) || p;
}

async function renderExclusions() {
  const box = $('excl-list');
  if (!box) return;
  // Reads may overlap (an opening and a change); only the latest one draws.
  const isLatest = exclusionReads.start();
  let list;
  try {
    list = await invoke('get_exclusions');
  } catch (_) {
    list = [];
  }
  if (!isLatest()) return;
  const paths = Array.isArray(list) ? list.filter((p) => typeof p === 'string') : [];
  if (paths.length === 0) {
    box.replaceChildren(elem('p', 'muted small', 'No protected folders yet. Everything is fair game (but always reversible or safe).'));
    return;
  }
  box.replaceChildren(...paths.map((path) => exclusionRow(path)));
}

function exclusionRow(path) {
  const row = elem('div', 'setting-row');
  const tx = elem('div', 'setting-tx');
  const line = elem('div', 'muted small', tildePath(path));
  line.title = path;
  tx.append(elem('b', '', `🛡\uFE0F ${exclusionName(path)}`), line);
  const remove = elem('button', 'btn-ghost sm excl-remove', 'Remove');
  remove.addEventListener('click', async () => {
    remove.disabled = true;
    try {
      await invoke('remove_exclusion', { path });
    } catch (err) {
      remove.disabled = false;
      toast(errorText(err), 'error');
      return;
    }
    renderExclusions();
  });
  row.append(tx, remove);
  return row;
}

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
let privacyReport = null;
let privacyClearing = false; // a move is pending: ticking rows must not re-enable Clear

const PRIVACY_ICONS = { history: '🕓', cookies: '🍪', formdata: '📝' };

const PRIVACY_WHY = {
  history: 'Your list of visited pages and downloads. Bookmarks are stored separately and stay untouched.',
  cookies: 'Sign-in sessions and site preferences. Clearing signs you out of websites; passwords are never touched.',
  formdata: 'Saved autofill entries (names, addresses, search terms). Regenerated as you browse.',
};

// The trace kind, told by the end of the category key; anything unknown counts as form data.
function privacyKind(key) {
  const k = String(key || '');
  if (k.endsWith('-history')) return 'history';
  if (k.endsWith('-cookies')) return 'cookies';
  return 'formdata';
}

async function runPrivacyScan() {
  const hero = $('privacy-hero');
  const loading = $('privacy-loading');
  hero.classList.add('hidden');
  loading.classList.remove('hidden');
  $('privacy-results').classList.add('hidden');
  let report;
  try {
    report = await invoke('privacy_traces');
  } catch (err) {
    loading.classList.add('hidden');
    hero.classList.remove('hidden');
    toast(`Could not read browser data: ${errorText(err)}`, 'error');
    return;
  }
  privacyReport = report;
  loading.classList.add('hidden');
  renderPrivacy(report);
}

function renderPrivacy(report) {
  const cats = $('privacy-cats');
  const empty = $('privacy-empty');
  const list = Array.isArray(report && report.categories) ? report.categories : [];
  if (list.length === 0) {
    cats.replaceChildren();
    empty.classList.remove('hidden');
    setText('privacy-total', '0');
    $('privacy-clear').disabled = true;
    $('privacy-results').classList.remove('hidden');
    return;
  }
  empty.classList.add('hidden');
  const rows = list.map((c) => {
    const kind = privacyKind(c && c.key);
    const row = elem('label', 'clean-cat');
    row.dataset.key = String(c && c.key);
    const chk = elem('input', 'chk-priv');
    chk.type = 'checkbox';
    chk.dataset.size = String(Number(c && c.size) || 0);
    chk.addEventListener('change', updatePrivacyTotal);
    const main = elem('div', 'clean-main');
    main.append(elem('b', '', c && c.label),
      elem('div', 'muted small clean-count', `${formatNumber(c && c.count)} file(s)`));
    main.insertAdjacentHTML('beforeend', whyHtml(PRIVACY_WHY[kind]));
    row.append(chk, elem('span', 'clean-ic', PRIVACY_ICONS[kind]), main,
      elem('span', 'clean-size', formatBytes(c && c.size)));
    return row;
  });
  cats.replaceChildren(...rows);
  wireWhyToggles(cats);
  updatePrivacyTotal();
  $('privacy-results').classList.remove('hidden');
}

function updatePrivacyTotal() {
  const ticked = [...$('privacy-cats').querySelectorAll('.chk-priv:checked')];
  const bytes = ticked.reduce((sum, c) => sum + (Number(c.dataset.size) || 0), 0);
  const n = ticked.length;
  setText('privacy-total', n > 0 ? `${formatNumber(n)} · ${formatBytes(bytes)}` : '0');
  const btn = $('privacy-clear');
  btn.disabled = n === 0 || privacyClearing;
  btn.textContent = n > 0 ? `Clear ${formatNumber(n)} to Trash` : 'Clear to Trash';
}

async function clearPrivacy() {
  const keys = [...$('privacy-cats').querySelectorAll('.chk-priv:checked')]
    .map((c) => c.closest('.clean-cat'))
    .filter((row) => row)
    .map((row) => row.dataset.key);
  if (keys.length === 0) return;
  const all = privacyReport && Array.isArray(privacyReport.categories) ? privacyReport.categories : [];
  const chosen = all.filter((c) => c && keys.includes(String(c.key)));
  const paths = chosen.flatMap((c) => (Array.isArray(c.files) ? c.files : [])
    .map((f) => f && f.path)
    .filter((p) => typeof p === 'string' && p !== ''));
  if (paths.length === 0) return;
  const browsers = [...new Set(chosen.map((c) => String(c.label || '').split(' — ')[0]))].join(', ');
  if (!confirmAction(`Move ${formatNumber(paths.length)} privacy file(s) to the Trash?\n\n` +
    `This clears the selected traces for: ${browsers}.\n\n` +
    "Close those browsers first. You'll be signed out of websites and history will be cleared. Bookmarks and passwords are not affected — and everything stays recoverable in the Trash.")) {
    return;
  }
  privacyClearing = true;
  $('privacy-clear').disabled = true;
  try {
    const moved = await invoke('move_to_trash', { paths });
    toast(`Cleared ${formatNumber(moved)} privacy file(s) to the Trash.`, 'success');
  } catch (err) {
    toast(`Could not clear traces: ${errorText(err)}`, 'error');
  }
  privacyClearing = false;
  runPrivacyScan();
}

/* ---------- Large Files (folder scans) ---------- */
const CAT_ICONS = { junk: '🧽', large: '📦', old: '🗓️', caches: '🗂️', logs: '📋' };
let commonDirsCache = null; // a promise of the list, asked once for the page's life
let largePresetsStarted = false;

function getCommonDirs() {
  if (commonDirsCache === null) {
    commonDirsCache = invoke('common_dirs')
      .then((dirs) => (Array.isArray(dirs) ? dirs.filter(Boolean) : []))
      .catch(() => []);
  }
  return commonDirsCache;
}

// The parts of a folder scan section, found by class.
function scanPart(section, cls) {
  return section.querySelector(`.${cls}`);
}

function setupScanViews() {
  for (const section of document.querySelectorAll('.scan-view')) {
    const trigger = scanPart(section, 'scan-trigger');
    if (trigger) trigger.addEventListener('click', () => runScan(section));
    const rescan = scanPart(section, 'rescan');
    if (rescan) {
      rescan.addEventListener('click', () => {
        scanPart(section, 'results').classList.add('hidden');
        scanPart(section, 'hero').classList.remove('hidden');
      });
    }
    const clean = scanPart(section, 'clean-btn');
    if (clean) clean.addEventListener('click', () => cleanScan(section));
    const all = scanPart(section, 'res-select-all');
    if (all) {
      all.addEventListener('change', () => {
        for (const c of scanPart(section, 'cat-list').querySelectorAll('.chk-file')) c.checked = all.checked;
        updateScanClean(section);
      });
    }
  }
}

function scanButton(section) {
  const btn = scanPart(section, 'scan-trigger');
  return { btn, label: btn.querySelector('.action-label') };
}

async function runScan(section) {
  const cmd = section.dataset.cmd;
  const args = {};
  if (section.dataset.folder === '1') {
    const folder = await pickFolder('Choose a folder to scan');
    if (!folder) return;
    args.path = folder;
  }
  const { btn, label } = scanButton(section);
  btn.classList.add('scanning');
  label.textContent = 'Scanning';
  await beginScan();
  startProgress((prog) => {
    label.textContent = progressCompact(prog, cmd);
  });
  let result;
  try {
    result = await invoke(cmd, args);
  } catch (err) {
    stopProgress();
    btn.classList.remove('scanning');
    label.textContent = 'Scan';
    toast(errorText(err), 'error');
    return;
  }
  cacheProgress(cmd);
  stopProgress();
  label.textContent = 'Done';
  await wait(350);
  btn.classList.remove('scanning');
  label.textContent = 'Scan';
  scanPart(section, 'hero').classList.add('hidden');
  renderScanInto(section, result || {});
}

async function scanLargeIn(section, path) {
  scanPart(section, 'results').classList.add('hidden');
  scanPart(section, 'hero').classList.remove('hidden');
  const { btn, label } = scanButton(section);
  btn.classList.add('scanning');
  label.textContent = 'Scanning';
  await beginScan();
  startProgress((prog) => {
    label.textContent = progressCompact(prog, 'scan_folder');
  });
  let result;
  try {
    result = await invoke('scan_folder', { path });
  } catch (err) {
    stopProgress();
    btn.classList.remove('scanning');
    label.textContent = 'Scan';
    toast(errorText(err), 'error');
    return;
  }
  cacheProgress('scan_folder');
  stopProgress();
  btn.classList.remove('scanning');
  label.textContent = 'Scan';
  scanPart(section, 'hero').classList.add('hidden');
  renderScanInto(section, result || {});
  if (pathIsProtected(path)) await applyFdaWarn(scanPart(section, 'results'), 'this list');
}

function renderScanInto(section, result) {
  scanPart(section, 'res-path').textContent = String(result.root || '');
  const cats = (Array.isArray(result.categories) ? result.categories : []).filter(Boolean);
  scanPart(section, 'res-reclaim').textContent = formatBytes(scanReclaimable(cats));
  const typeBar = scanPart(section, 'type-bar');
  if (typeBar) renderTypeBar(typeBar, result.by_type);

  const list = scanPart(section, 'cat-list');
  list.replaceChildren();
  const shown = cats.filter((c) => Number(c.count) > 0);
  if (shown.length === 0) {
    list.append(elem('p', 'muted center-note', 'Nothing to clean here. 🎉'));
  } else {
    const why = elem('div', 'scan-why');
    why.innerHTML = whyHtml(WHY.large); // fixed markup around an escaped text
    wireWhyToggles(why);
    list.append(why);
  }
  for (const c of shown) list.append(scanCategoryBlock(c));
  for (const chk of list.querySelectorAll('.chk-file')) {
    chk.addEventListener('click', (e) => e.stopPropagation());
    chk.addEventListener('change', () => updateScanClean(section));
  }
  scanPart(section, 'res-select-all').checked = false;
  updateScanClean(section);
  scanPart(section, 'results').classList.remove('hidden');
}

// The categories' bytes with each listed file counted once: a file that is both large and old
// appears in two categories.
function scanReclaimable(cats) {
  const seen = new Set();
  let total = 0;
  for (const c of cats) {
    total += Number(c.size) || 0;
    for (const f of Array.isArray(c.files) ? c.files : []) {
      if (!f || typeof f.path !== 'string') continue;
      if (seen.has(f.path)) total -= Number(f.size) || 0;
      else seen.add(f.path);
    }
  }
  return Math.max(0, total);
}

// Ticked file rows, one per path (a file listed in two categories has two rows).
function uniqueTicked(ticked) {
  const byPath = new Map();
  for (const c of ticked) if (!byPath.has(c.dataset.path)) byPath.set(c.dataset.path, c);
  return [...byPath.values()];
}

function renderTypeBar(bar, byType) {
  bar.replaceChildren();
  const types = (Array.isArray(byType) ? byType : []).filter((t) => t && Number(t.size) > 0);
  if (types.length === 0) return;
  const chips = elem('div', 'type-chips');
  for (const t of types.slice(0, 8)) {
    const chip = elem('span', 'type-chip');
    chip.append(elem('b', '', `.${t.ext || '—'}`), ` ${formatBytes(t.size)} · ${formatNumber(t.count)}`);
    chips.append(chip);
  }
  bar.append(elem('div', 'muted small type-cap', 'By file type'), chips);
}

function scanCategoryBlock(c) {
  const files = (Array.isArray(c.files) ? c.files : []).filter(Boolean);
  const block = elem('div', 'cat');
  block.dataset.key = c.key || '';
  const head = elem('div', 'cat-head');
  const title = elem('div', 'cat-title');
  title.append(elem('b', '', c.label),
    elem('div', 'cat-meta', `${formatNumber(c.count)} items · showing the ${formatNumber(files.length)} largest`));
  head.append(elem('span', 'cat-icon', tableEntry(CAT_ICONS, c.key) || '📁'), title,
    elem('span', 'cat-size', formatBytes(c.size)), elem('span', 'cat-chevron', '›'));
  head.addEventListener('click', () => block.classList.toggle('open'));
  const rows = elem('div', 'cat-files');
  for (const f of files) {
    const row = elem('label', 'file-row');
    const chk = elem('input', 'chk-file');
    chk.type = 'checkbox';
    chk.dataset.path = f.path;
    chk.dataset.size = String(Number(f.size) || 0);
    const name = elem('span', 'fname', f.name);
    name.title = f.path;
    row.append(chk, name, elem('span', 'fsize', formatBytes(f.size)));
    rows.append(row);
  }
  block.append(head, rows);
  return block;
}

function tickedScanFiles(section) {
  return [...scanPart(section, 'cat-list').querySelectorAll('.chk-file:checked')];
}

function updateScanClean(section) {
  const ticked = uniqueTicked(tickedScanFiles(section));
  const size = ticked.reduce((acc, c) => acc + (Number(c.dataset.size) || 0), 0);
  const btn = scanPart(section, 'clean-btn');
  btn.disabled = ticked.length === 0;
  btn.textContent = ticked.length > 0
    ? `Clean ${formatNumber(ticked.length)} item(s) · ${formatBytes(size)}`
    : 'Clean selected';
}

async function cleanScan(section) {
  const ticked = tickedScanFiles(section);
  if (ticked.length === 0) return;
  if (!confirmAction(`Move ${formatNumber(uniqueTicked(ticked).length)} item(s) to the Trash?`)) return;
  const btn = scanPart(section, 'clean-btn');
  btn.disabled = true;
  btn.textContent = 'Moving to Trash…';
  let moved;
  try {
    moved = await invoke('move_to_trash', { paths: ticked.map((c) => c.dataset.path) });
  } catch (err) {
    toast(errorText(err), 'error');
    updateScanClean(section);
    return;
  }
  toast(`${formatNumber(moved)} item(s) moved to Trash. Empty the Trash to reclaim the space.`, 'success');
  for (const c of ticked) {
    const row = c.closest('.file-row');
    if (row) row.remove();
  }
  updateScanClean(section);
}

async function populateLargePresets() {
  const bar = $('large-presets');
  if (!bar || bar.childElementCount > 0 || largePresetsStarted) return;
  largePresetsStarted = true;
  const dirs = await getCommonDirs();
  const section = $('view-large');
  bar.append(elem('span', 'preset-lbl', 'Quick scan:'));
  for (const d of dirs) {
    const chip = elem('button', 'chip', d.name);
    chip.type = 'button';
    chip.dataset.path = d.path;
    chip.addEventListener('click', () => scanLargeIn(section, chip.dataset.path));
    bar.append(chip);
  }
}

/* ---------- Duplicates and look-alike images ---------- */
const SIM_KEY = 'tolvaris.simThreshold';
let similarThreshold = storedSimilarThreshold();
let similarFolder = null;
let dupeGroups = [];
let dupePresetsStarted = false;
const compareOpenings = latestCalls(); // answers of an earlier opening of the lightbox are dropped

// The folder that a change of the threshold searches again; the browser tests set it.
function setSimilarFolder(folder) {
  similarFolder = folder;
}

function storedSimilarThreshold() {
  const n = Number(localStorage.getItem(SIM_KEY));
  return Number.isFinite(n) && n !== 0 ? n : 10;
}

function similarLabel(t) {
  if (t <= 6) return 'Near-identical';
  if (t <= 12) return 'Balanced';
  return 'Loose';
}

// Hero → loading line → results; a failure goes back to the hero.
async function runDupesScan(label, key, noun, call, draw) {
  const hero = $('dupes-hero');
  const loading = $('dupes-loading');
  hero.classList.add('hidden');
  $('dupes-results').classList.add('hidden');
  loading.classList.remove('hidden');
  await beginScan();
  const progress = $('dupes-progress');
  startProgress((prog) => {
    progress.textContent = progressText(label, prog, key, noun);
  });
  let answer;
  try {
    answer = await call();
  } catch (err) {
    stopProgress();
    loading.classList.add('hidden');
    hero.classList.remove('hidden');
    toast(errorText(err), 'error');
    return;
  }
  cacheProgress(key);
  stopProgress();
  loading.classList.add('hidden');
  draw(answer);
}

async function findDupes() {
  const folder = await pickFolder('Choose a folder to scan for duplicates');
  if (!folder) return;
  await runDupeScan(folder);
}

function runDupeScan(path) {
  return runDupesScan('Comparing files', 'dupes', 'checked',
    () => invoke('find_duplicates', { path }),
    (groups) => renderDupes(groups, path, {}));
}

async function findDupesPersonal() {
  if (!(await hasFullDisk())) {
    $('fda-overlay').classList.remove('hidden');
    return;
  }
  await runDupesScan('Comparing your personal folders', 'dupes-personal', 'checked',
    () => invoke('scan_personal_duplicates'),
    (scan) => renderDupes(scan && scan.groups, scan && scan.root, {}));
}

async function findSimilarImages(folder, threshold) {
  const path = folder || (await pickFolder('Choose a folder to scan for similar images'));
  if (!path) return;
  similarFolder = path;
  if (threshold !== undefined) similarThreshold = threshold;
  $('dupes-progress').textContent = 'Analyzing images… (perceptual hashing)';
  await runDupesScan('Analyzing images', 'similar', 'scanned',
    () => invoke('find_similar_images', { path, threshold: similarThreshold }),
    (groups) => renderDupes(groups, `Similar images in ${path}`, {
      title: 'Similar images found',
      why: WHY.similar,
      emptyMsg: 'No similar images found at this sensitivity. 🎉',
      similar: true,
      thumbs: true,
    }));
}

async function populateDupePresets() {
  const bar = $('dupes-presets');
  if (!bar || bar.childElementCount > 0 || dupePresetsStarted) return;
  dupePresetsStarted = true;
  const dirs = await getCommonDirs();
  const chip = (cls, text, handler) => {
    const b = elem('button', cls, text);
    b.type = 'button';
    b.addEventListener('click', handler);
    return b;
  };
  bar.append(elem('span', 'preset-lbl', 'Quick scan:'), chip('chip', 'Personal folders', () => findDupesPersonal()));
  for (const d of dirs) {
    const b = chip('chip', d.name, () => runDupeScan(b.dataset.path));
    b.dataset.path = d.path;
    bar.append(b);
  }
  bar.append(chip('chip chip-accent', '🖼️ Similar images…', () => findSimilarImages()));
}

function renderDupes(groups, pathText, opts = {}) {
  const list = (Array.isArray(groups) ? groups : []).filter(Boolean);
  const title = $('dupes-title');
  if (title) title.textContent = opts.title || 'Duplicates found';
  setText('dupes-path', pathText || '');
  setText('dupes-wasted', formatBytes(list.reduce((acc, g) => acc + (Number(g.wasted) || 0), 0)));
  const box = $('dupes-list');
  box.replaceChildren();
  if (opts.similar) box.append(similarSenseBlock());
  if (list.length === 0) {
    box.append(elem('p', 'muted center-note', opts.emptyMsg || 'No duplicate files found. 🎉'));
  } else {
    const why = elem('div', 'dupes-why');
    why.innerHTML = whyHtml(opts.why || WHY.dupes); // fixed markup around an escaped text
    wireWhyToggles(why);
    box.append(why);
  }
  dupeGroups = list;
  list.forEach((g, gi) => box.append(dupGroupBlock(g, gi, opts)));
  updateDupesButton();
  $('dupes-results').classList.remove('hidden');
  if (opts.thumbs) loadDupThumbs();
}

function similarSenseBlock() {
  const block = elem('div', 'sim-sense');
  const top = elem('div', 'sim-sense-top');
  const value = elem('span', 'sim-sense-val', similarLabel(similarThreshold));
  value.id = 'sim-sense-val';
  top.append(elem('span', 'sim-sense-lbl', 'Match sensitivity'), value);
  const range = elem('input');
  range.type = 'range';
  range.id = 'sim-sense';
  range.min = '2';
  range.max = '20';
  range.step = '2';
  range.value = String(similarThreshold);
  range.addEventListener('input', () => {
    value.textContent = similarLabel(Number(range.value));
  });
  range.addEventListener('change', () => {
    localStorage.setItem(SIM_KEY, range.value);
    if (similarFolder) findSimilarImages(similarFolder, Number(range.value));
  });
  const ends = elem('div', 'sim-sense-ends');
  ends.append(elem('span', '', 'Near-identical'), elem('span', '', 'Loose'));
  block.append(top, range, ends);
  return block;
}

function dupGroupBlock(g, gi, opts) {
  const files = (Array.isArray(g.files) ? g.files : []).filter(Boolean);
  const block = elem('div', 'dup-group');
  const head = elem('div', 'dup-group-head');
  head.append(elem('span', 'dg-size', formatBytes(g.size)),
    elem('span', 'dg-meta', `· ${files.length} ${opts.similar ? 'look-alikes' : 'copies'} · wastes ${formatBytes(g.wasted)}`));
  if (opts.thumbs) {
    const compare = elem('button', 'btn-ghost dg-compare', '🔍 Compare');
    compare.type = 'button';
    compare.dataset.cmp = String(gi);
    compare.addEventListener('click', () => openCompare(gi));
    head.append(elem('span', 'spacer'), compare);
  }
  block.append(head);
  files.forEach((f, i) => {
    const row = elem('label', opts.thumbs ? 'file-row file-row-thumb' : 'file-row');
    const chk = elem('input', 'chk-dup');
    chk.type = 'checkbox';
    chk.dataset.path = f.path;
    chk.dataset.size = String(Number(f.size) || 0);
    chk.addEventListener('change', updateDupesButton);
    row.append(chk);
    if (opts.thumbs) {
      const slot = elem('span', 'dup-thumb');
      slot.dataset.thumb = f.path;
      slot.dataset.cmp = String(gi);
      row.append(slot);
    }
    const name = elem('span', 'fname', f.name);
    name.title = f.path;
    row.append(name, elem('span', 'fsize', i === 0 ? 'keep (suggested)' : 'copy'));
    block.append(row);
  });
  return block;
}

// An image answer of the back end: only its own data URIs become a picture.
function imageFrom(uri) {
  if (typeof uri !== 'string' || !uri.startsWith('data:image/')) return null;
  const img = document.createElement('img');
  img.alt = '';
  img.src = uri;
  return img;
}

// One thumbnail at a time, each slot taken once.
async function loadDupThumbs() {
  for (const slot of [...document.querySelectorAll('[data-thumb]')]) {
    const path = slot.dataset.thumb;
    if (path === undefined) continue; // another pass took it
    delete slot.dataset.thumb;
    if (slot.dataset.cmp !== undefined) {
      const gi = Number(slot.dataset.cmp);
      slot.classList.add('dup-thumb-click');
      slot.addEventListener('click', (e) => {
        e.preventDefault(); // the row's label must not toggle its checkbox
        openCompare(gi);
      });
    }
    let img = null;
    try {
      img = imageFrom(await invoke('image_thumb', { path, max: 160 }));
    } catch (_) {
      img = null;
    }
    if (img) slot.replaceChildren(img);
    else slot.classList.add('dup-thumb-fail');
  }
}

function openCompare(groupIndex) {
  const g = dupeGroups[groupIndex];
  const overlay = $('cmp-overlay');
  const grid = $('cmp-grid');
  if (!g || !overlay || !grid) return;
  const isLatest = compareOpenings.start();
  const files = (Array.isArray(g.files) ? g.files : []).filter(Boolean);
  setText('cmp-meta', `${files.length} look-alikes · ${formatBytes(g.wasted)} reclaimable if you keep one`);
  grid.replaceChildren();
  const pixels = files.map(() => 0);
  files.forEach((f, k) => {
    const card = elem('div', 'cmp-card');
    card.dataset.idx = String(k);
    const preview = elem('div', 'cmp-img');
    preview.append(elem('span', 'cmp-spin', 'Loading…'));
    const info = elem('div', 'cmp-info');
    const name = elem('b', 'cmp-name', f.name);
    name.title = f.path;
    const line = elem('div', 'muted small');
    const dim = elem('span', 'cmp-dim', '—');
    line.append(dim, ` · ${formatBytes(f.size)}`);
    if (k === 0) line.append(' · ', elem('span', 'cmp-best', 'largest'));
    info.append(name, line);
    const keep = elem('button', 'btn-primary cmp-keep', 'Keep this one');
    keep.type = 'button';
    keep.dataset.idx = String(k);
    keep.addEventListener('click', () => keepCompared(files, k));
    card.append(preview, info, keep);
    grid.append(card);

    invoke('image_dims', { path: f.path })
      .then((d) => {
        if (!isLatest() || !Array.isArray(d)) return;
        const w = Number(d[0]) || 0;
        const h = Number(d[1]) || 0;
        pixels[k] = w * h;
        dim.textContent = `${w}×${h}`;
        flagBestResolution(grid, pixels);
      })
      .catch(ignoreFailure);
    invoke('image_thumb', { path: f.path, max: 480 })
      .then((uri) => imageFrom(uri))
      .catch(() => null)
      .then((img) => {
        if (!isLatest()) return;
        preview.replaceChildren(img || elem('span', 'muted small', 'Preview unavailable'));
      });
  });
  overlay.classList.remove('hidden');
}

// The card with the most pixels known so far; the first on ties, none while all are unknown.
function flagBestResolution(grid, dims) {
  let best = -1;
  dims.forEach((px, i) => {
    if (px > 0 && (best < 0 || px > dims[best])) best = i;
  });
  grid.querySelectorAll('.cmp-card').forEach((card, i) => card.classList.toggle('cmp-card-best', i === best));
}

function keepCompared(files, k) {
  const boxes = [...document.querySelectorAll('.chk-dup')];
  files.forEach((f, i) => {
    const box = boxes.find((b) => b.dataset.path === f.path);
    if (box) box.checked = i !== k;
  });
  updateDupesButton();
  closeCompare();
  toast(`Keeping ${files[k].name} — the rest are selected to remove.`, 'success');
}

function closeCompare() {
  $('cmp-overlay').classList.add('hidden');
}

function tickedDupes() {
  return [...document.querySelectorAll('.chk-dup:checked')];
}

function updateDupesButton() {
  const ticked = tickedDupes();
  const size = ticked.reduce((acc, c) => acc + (Number(c.dataset.size) || 0), 0);
  const btn = $('dupes-clean');
  btn.disabled = ticked.length === 0;
  btn.textContent = ticked.length > 0
    ? `Move ${formatNumber(ticked.length)} copy(ies) · ${formatBytes(size)}`
    : 'Move to Trash';
}

function autoSelectDupes() {
  for (const group of $('dupes-list').querySelectorAll('.dup-group')) {
    group.querySelectorAll('.chk-dup').forEach((box, i) => {
      box.checked = i > 0;
    });
  }
  updateDupesButton();
}

async function cleanDupes() {
  const ticked = tickedDupes();
  if (ticked.length === 0) return;
  if (!confirmAction(`Move ${formatNumber(ticked.length)} copy(ies) to the Trash?`)) return;
  const btn = $('dupes-clean');
  btn.disabled = true;
  btn.textContent = 'Moving to Trash…';
  let moved;
  try {
    moved = await invoke('move_to_trash', { paths: ticked.map((c) => c.dataset.path) });
  } catch (err) {
    toast(errorText(err), 'error');
    updateDupesButton();
    return;
  }
  toast(`${formatNumber(moved)} copy(ies) moved to Trash. Empty the Trash to reclaim the space.`, 'success');
  for (const c of ticked) {
    const row = c.closest('.file-row');
    if (row) row.remove();
  }
  updateDupesButton();
}

function rescanDupes() {
  $('dupes-results').classList.add('hidden');
  $('dupes-hero').classList.remove('hidden');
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
    // an earlier load's preview note would speak of items that are gone
    const box = $('trash-items');
    if (box) box.replaceChildren(trashNote('The Trash is empty. 🎉'));
  }
  renderUndo();
}

redraw.trash = loadTrash;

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
  redraw.trash();
}

/* ---------- Mail attachments, simulators and device backups ---------- */
let mailScan = null;
let simList = [];
let backupList = [];
const listRemoving = new Set(); // action buttons whose removal is pending

// The three views share one shape: hero, loading line, results with a ticked-row total.
function listViewStart(prefix) {
  $(`${prefix}-hero`).classList.add('hidden');
  $(`${prefix}-loading`).classList.remove('hidden');
  $(`${prefix}-results`).classList.add('hidden');
}

function listViewFailed(prefix, message) {
  $(`${prefix}-loading`).classList.add('hidden');
  $(`${prefix}-hero`).classList.remove('hidden');
  toast(message, 'error');
}

// A list view's scan: the loading line while it runs, then { answer }; null after the error
// toast ("<failText>: <error>") when the call failed.
async function listViewScan(prefix, command, failText) {
  listViewStart(prefix);
  let answer;
  try {
    answer = await invoke(command);
  } catch (err) {
    listViewFailed(prefix, `${failText}: ${errorText(err)}`);
    return null;
  }
  $(`${prefix}-loading`).classList.add('hidden');
  return { answer };
}

// An empty list: its line shown, the total 0 and the action off with its idle label.
function listViewEmpty(prefix, actionId, idleText) {
  $(`${prefix}-list`).replaceChildren();
  $(`${prefix}-empty`).classList.remove('hidden');
  setText(`${prefix}-total`, '0');
  $(actionId).disabled = true;
  $(actionId).textContent = idleText;
}

// The ticked checkboxes of a list: their rows' indexes and summed data-size.
function tickedRows(listId, boxClass) {
  const boxes = [...$(listId).querySelectorAll(`.${boxClass}:checked`)];
  const idxs = boxes
    .map((b) => b.closest('.clean-cat'))
    .filter((row) => row)
    .map((row) => Number(row.dataset.idx));
  const bytes = boxes.reduce((sum, b) => sum + (Number(b.dataset.size) || 0), 0);
  return { n: boxes.length, bytes, idxs };
}

// The figure and the action button of a list view from its selection.
function showListTotal(totalId, btnId, sel, pickedText, idleText) {
  setText(totalId, sel.n > 0 ? `${formatNumber(sel.n)} · ${formatBytes(sel.bytes)}` : '0');
  const btn = $(btnId);
  btn.disabled = sel.n === 0 || listRemoving.has(btnId);
  btn.textContent = sel.n > 0 ? pickedText : idleText;
}

// Runs a removal with its action button held disabled, then the view's fresh scan.
async function removeThen(btnId, work, rescan) {
  listRemoving.add(btnId);
  $(btnId).disabled = true;
  try {
    await work();
  } finally {
    listRemoving.delete(btnId);
  }
  rescan();
}

// The simulator and backup lists: the results shown, then the empty line or one row per item
// (`rowOf(item, idx)`) and the total of the ticked ones.
function renderListRows(prefix, items, actionId, idleText, rowOf, updateTotal) {
  $(`${prefix}-results`).classList.remove('hidden');
  if (items.length === 0) {
    listViewEmpty(prefix, actionId, idleText);
    return;
  }
  $(`${prefix}-empty`).classList.add('hidden');
  $(`${prefix}-list`).replaceChildren(...items.map(rowOf));
  updateTotal();
}

// One list row: a label carrying the item's index, its unticked checkbox, icon, main and size.
function listRow(idx, boxClass, size, icon, main, onChange) {
  const row = elem('label', 'clean-cat');
  row.dataset.idx = String(idx);
  const chk = elem('input', boxClass);
  chk.type = 'checkbox';
  chk.dataset.size = String(Number(size) || 0);
  chk.addEventListener('change', onChange);
  row.append(chk, elem('span', 'clean-ic', icon), main, elem('span', 'clean-size', formatBytes(size)));
  return row;
}

function mainBlock(title, line) {
  const main = elem('div', 'clean-main');
  main.append(elem('b', '', title), line);
  return main;
}

function pickedItems(list, idxs) {
  return idxs.map((i) => (Number.isInteger(i) ? list[i] : undefined)).filter((item) => item);
}

function sizeOf(items) {
  return items.reduce((sum, item) => sum + (Number(item.size) || 0), 0);
}

// "/Users/name" becomes "~" and 36-character id folders "…"; Windows paths are shown whole.
function shortMailPath(p) {
  const path = String(p || '');
  if (path.includes('\\')) return path;
  return tildePath(path).replace(/\/[0-9A-F-]{36}(?=\/)/g, '/…');
}

async function runMailScan() {
  const scan = await listViewScan('mail', 'mail_attachments', 'Could not read Mail attachments');
  if (!scan) return;
  const answer = scan.answer;
  mailScan = answer && typeof answer === 'object' ? answer : { total: 0, count: 0, files: [] };
  renderMail();
}

function renderMail() {
  const list = $('mail-list');
  const files = mailScan && Array.isArray(mailScan.files) ? mailScan.files : [];
  const selall = $('mail-selall');
  if (files.length === 0) {
    listViewEmpty('mail', 'mail-clear', 'Move to Trash');
    selall.disabled = true;
    selall.textContent = 'Select all';
    $('mail-results').classList.remove('hidden');
    return;
  }
  $('mail-empty').classList.add('hidden');
  selall.disabled = false;
  selall.textContent = 'Select all';
  const rows = [];
  const count = Number(mailScan.count) || 0;
  if (count > files.length) {
    rows.push(elem('p', 'muted small', `Showing the ${formatNumber(files.length)} biggest of ${formatNumber(count)} attachments · ${formatBytes(mailScan.total)} total.`));
  }
  files.forEach((f, idx) => {
    const where = elem('div', 'muted small', shortMailPath(f && f.path));
    where.title = String((f && f.path) || '');
    rows.push(listRow(idx, 'chk-mail', f && f.size, '📎', mainBlock(f && f.name, where), updateMailTotal));
  });
  list.replaceChildren(...rows);
  updateMailTotal();
  $('mail-results').classList.remove('hidden');
}

function updateMailTotal() {
  const sel = tickedRows('mail-list', 'chk-mail');
  showListTotal('mail-total', 'mail-clear', sel,
    `Move ${formatNumber(sel.n)} · ${formatBytes(sel.bytes)} to Trash`, 'Move to Trash');
}

function toggleSelectAllMail() {
  const boxes = [...$('mail-list').querySelectorAll('.chk-mail')];
  const all = boxes.every((b) => b.checked);
  for (const b of boxes) b.checked = !all;
  $('mail-selall').textContent = all ? 'Select all' : 'Select none';
  updateMailTotal();
}

async function clearMail() {
  const files = mailScan && Array.isArray(mailScan.files) ? mailScan.files : [];
  const picked = pickedItems(files, tickedRows('mail-list', 'chk-mail').idxs);
  if (picked.length === 0) return;
  if (!confirmAction(`Move ${formatNumber(picked.length)} Mail attachment(s) — ${formatBytes(sizeOf(picked))} — to the Trash?\n\n` +
    'Quit Mail first. Only the local cached copies are removed; IMAP accounts re-download them on demand. Everything stays recoverable in the Trash.')) {
    return;
  }
  await removeThen('mail-clear', async () => {
    try {
      const moved = await invoke('move_to_trash', { paths: picked.map((f) => f.path) });
      toast(`Moved ${formatNumber(moved)} attachment(s) to the Trash.`, 'success');
    } catch (err) {
      toast(`Could not move attachments: ${errorText(err)}`, 'error');
    }
  }, runMailScan);
}

// Start-up of a view reachable only when its list is not empty now: shows its sidebar item and
// answers the list; null when the list is empty or cannot be read.
async function listAtStart(command, navId) {
  let list;
  try {
    list = await invoke(command);
  } catch (_) {
    return null;
  }
  if (!Array.isArray(list) || list.length === 0) return null;
  const item = $(navId);
  if (item) item.classList.remove('hidden');
  return list;
}

async function initSimulators() {
  const list = await listAtStart('list_simulators', 'nav-simulators');
  if (!list) return;
  simList = list;
  wire('sim-scan', () => runSimScan());
  wire('sim-rescan', () => runSimScan());
  wire('sim-delete', () => deleteSims());
}

// From a last-booted date: "never used", "used today", "used 3d ago", …; unreadable → "".
function simLastUsed(lastBooted) {
  if (!lastBooted) return 'never used';
  const then = Date.parse(lastBooted);
  if (!Number.isFinite(then)) return '';
  const d = Math.floor((Date.now() - then) / 86400000);
  if (d <= 0) return 'used today';
  if (d === 1) return 'used yesterday';
  if (d < 30) return `used ${d}d ago`;
  if (d < 365) return `used ${Math.floor(d / 30)}mo ago`;
  return `used ${Math.floor(d / 365)}y ago`;
}

async function runSimScan() {
  const scan = await listViewScan('sim', 'list_simulators', 'Could not read Simulators');
  if (!scan) return;
  simList = Array.isArray(scan.answer) ? scan.answer : [];
  renderSims();
}

function renderSims() {
  renderListRows('sim', simList, 'sim-delete', 'Delete selected', (sim, idx) => {
    const booted = !!sim && sim.state === 'Booted';
    const line = elem('div', 'muted small', `${(sim && sim.os) || ''} · ${simLastUsed(sim && sim.last_booted)}`);
    if (booted) line.append(' · ', elem('b', '', 'running'));
    if (sim && sim.available === false) line.append(' · unavailable');
    const row = listRow(idx, 'chk-sim', sim && sim.size, '📱', mainBlock(sim && sim.name, line), updateSimTotal);
    if (booted) {
      row.classList.add('disabled');
      row.title = 'Quit the Simulator app to delete this one';
      row.querySelector('.chk-sim').disabled = true;
    }
    return row;
  }, updateSimTotal);
}

function updateSimTotal() {
  const sel = tickedRows('sim-list', 'chk-sim');
  showListTotal('sim-total', 'sim-delete', sel,
    `Delete ${formatNumber(sel.n)} · free ${formatBytes(sel.bytes)}`, 'Delete selected');
}

async function deleteSims() {
  const picked = pickedItems(simList, tickedRows('sim-list', 'chk-sim').idxs);
  if (picked.length === 0) return;
  const size = sizeOf(picked);
  const names = picked.map((sim) => `${sim.name} (${sim.os})`).join(', ');
  if (!confirmAction(`Permanently delete ${formatNumber(picked.length)} Simulator(s) — ${formatBytes(size)}?\n\n${names}\n\n` +
    "This can't be undone (Simulators have no Trash). Apps and data on them are removed; the device types stay available and Xcode re-creates fresh copies on demand.")) {
    return;
  }
  await removeThen('sim-delete', async () => {
    try {
      const n = await invoke('delete_simulators', { udids: picked.map((sim) => String(sim.udid || '')) });
      toast(`Deleted ${formatNumber(n)} Simulator(s) — freed ${formatBytes(size)}.`, 'success');
    } catch (err) {
      toast(`Could not delete: ${errorText(err)}`, 'error');
    }
  }, runSimScan);
}

async function initBackups() {
  const list = await listAtStart('list_ios_backups', 'nav-backups');
  if (!list) return;
  backupList = list;
  wire('bk-scan', () => runBackupScan());
  wire('bk-rescan', () => runBackupScan());
  wire('bk-clear', () => clearBackups());
}

// A backup's date in the user's locale; an unreadable one as it came.
function bkDate(lastBackup) {
  if (!lastBackup) return 'date unknown';
  const t = Date.parse(lastBackup);
  if (!Number.isFinite(t)) return String(lastBackup);
  return new Date(t).toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
}

async function runBackupScan() {
  const scan = await listViewScan('bk', 'list_ios_backups', 'Could not read backups');
  if (!scan) return;
  backupList = Array.isArray(scan.answer) ? scan.answer : [];
  renderBackups();
}

function renderBackups() {
  renderListRows('bk', backupList, 'bk-clear', 'Move to Trash', (b, idx) => {
    const line = elem('div', 'muted small', `Last backup ${bkDate(b && b.last_backup)}${b && b.encrypted ? ' · 🔒 encrypted' : ''}`);
    return listRow(idx, 'chk-bk', b && b.size, '📱', mainBlock(b && b.device, line), updateBackupTotal);
  }, updateBackupTotal);
}

function updateBackupTotal() {
  const sel = tickedRows('bk-list', 'chk-bk');
  showListTotal('bk-total', 'bk-clear', sel,
    `Move ${formatNumber(sel.n)} · ${formatBytes(sel.bytes)} to Trash`, 'Move to Trash');
}

async function clearBackups() {
  const picked = pickedItems(backupList, tickedRows('bk-list', 'chk-bk').idxs);
  if (picked.length === 0) return;
  const names = picked.map((b) => `${b.device} (${bkDate(b.last_backup)})`).join(', ');
  if (!confirmAction(`Move ${formatNumber(picked.length)} iOS backup(s) — ${formatBytes(sizeOf(picked))} — to the Trash?\n\n${names}\n\n` +
    "Make sure you're keeping a recent backup of each device. This doesn't affect the iPhone/iPad itself, and stays recoverable in the Trash until you empty it.")) {
    return;
  }
  await removeThen('bk-clear', async () => {
    try {
      const moved = await invoke('move_to_trash', { paths: picked.map((b) => b.path) });
      toast(`Moved ${formatNumber(moved)} backup(s) to the Trash.`, 'success');
    } catch (err) {
      toast(`Could not move backups: ${errorText(err)}`, 'error');
    }
  }, runBackupScan);
}

/* ---------- Performance ---------- */
const PERF_MODULES = [
  { id: 'memory', icon: '🧠', title: 'Memory', sub: 'RAM usage, pressure & swap' },
  { id: 'cpu', icon: '🔥', title: 'CPU usage', sub: 'Apps using the most processor now' },
  { id: 'login', icon: '🚀', title: 'Login Items', sub: 'What launches at startup' },
  { id: 'disk', icon: '💾', title: 'Disk space', sub: 'Free space on your startup disk' },
  { id: 'uptime', icon: '⏱️', title: 'Uptime', sub: 'Time since your last restart' },
  { id: 'speedup', icon: '🧰', title: 'Quick speed-ups', sub: 'Safe one-click maintenance' },
];

// The quick speed-ups of this platform; `id` is the argument of run_tool.
const PERF_TOOLS = [
  { id: 'flush_dns', label: 'Flush DNS cache', desc: 'Fixes stale network lookups' },
  { id: 'restart_explorer', label: 'Restart Explorer', desc: 'Fixes a frozen taskbar or desktop' },
  { id: 'clear_thumbnails', label: 'Rebuild thumbnails', desc: 'Fixes broken file preview thumbnails' },
  { id: 'purge_clipboard', label: 'Clear clipboard', desc: "Drops whatever's held in memory" },
];

const SWAP_NOTE_BYTES = 512 * 1024 * 1024;

// Scores out of 100 share one scale with the Protection report.
function perfLevel(score) {
  if (score >= 85) return 'good';
  if (score >= 60) return 'warn';
  return 'bad';
}

// Built once per page life, so the last run's cards survive leaving the view.
function renderPerfShell() {
  const box = $('perf-modules');
  if (!box || box.children.length > 0) return;
  for (const m of PERF_MODULES) {
    const card = elem('div', 'prot-card');
    card.id = `perf-${m.id}`;
    const head = elem('div', 'prot-card-head');
    const tx = elem('div', 'prot-card-tx');
    tx.append(elem('b', '', m.title), elem('div', 'muted small', m.sub));
    const badge = elem('span', 'prot-badge', '—');
    badge.id = `perf-${m.id}-badge`;
    head.append(elem('span', 'prot-ic', m.icon), tx, badge);
    const body = elem('div', 'prot-card-body');
    body.id = `perf-${m.id}-body`;
    body.append(elem('p', 'muted small prot-idle', 'Run a scan to check this.'));
    card.append(head, body);
    box.append(card);
  }
}

function setPerfBadge(id, text, kind) {
  const badge = $(`perf-${id}-badge`);
  if (!badge) return;
  badge.className = kind ? `prot-badge ${kind}` : 'prot-badge';
  badge.textContent = String(text);
}

function perfBody(id, ...children) {
  const body = $(`perf-${id}-body`);
  if (body) body.replaceChildren(...children);
  return body;
}

function perfErr(id, e) {
  setPerfBadge(id, 'error', 'bad');
  perfBody(id, elem('p', 'muted small prot-idle', errorText(e)));
}

// A report row: a bold title, a muted line under it and the parts at its right.
function perfRow(title, line, ...right) {
  const row = elem('div', 'prot-row');
  const main = elem('div', 'prot-row-main');
  main.append(elem('b', '', title));
  if (line !== undefined) main.append(elem('div', 'muted small', line));
  row.append(main, ...right);
  return row;
}

function perfProcRows(list) {
  return list.slice(0, 5).map((p) => perfRow(p && p.name, `PID ${p && p.pid}`,
    elem('span', 'prot-row-size', p && p.value)));
}

async function runPerformance() {
  // one run at a time: the Run button stays off until it ends
  await whileBusy($('perf-run'), async () => {
    renderPerfShell();
    $('perf-summary').classList.remove('hidden');
    for (const m of PERF_MODULES) {
      setPerfBadge(m.id, '…', 'scanning');
      perfBody(m.id, elem('p', 'muted small prot-idle', 'Checking…'));
    }
    const ring = $('perf-score');
    setText('perf-score-num', '…');
    ring.dataset.level = '';
    setText('perf-score-title', `Checking your ${DEVICE_NAME}…`);
    setText('perf-score-sub', 'Reading live performance metrics locally.');
    startStageProgress('[id^="perf-"][id$="-badge"]', $('perf-score-title'), 'Checking');

    let penalty = 0;
    let top = { cpu: [], mem: [] };
    try {
      const answer = await invoke('top_processes');
      top = {
        cpu: Array.isArray(answer && answer.cpu) ? answer.cpu : [],
        mem: Array.isArray(answer && answer.mem) ? answer.mem : [],
      };
    } catch (_) {
      // no lists: the memory card shows no users and the CPU card reads "Idle"
    }

    try {
      const mem = await invoke('memory_status');
      if (mem && mem.pressure === 'High') penalty += 25;
      else if (mem && mem.pressure === 'Elevated') penalty += 10;
      renderPerfMemory(mem, top.mem);
    } catch (e) {
      perfErr('memory', e);
    }

    try {
      renderPerfProc('cpu', top.cpu);
    } catch (e) {
      perfErr('cpu', e);
    }

    try {
      const items = await invoke('list_startup_items');
      const list = Array.isArray(items) ? items : [];
      penalty += Math.max(0, list.length - 8) * 2;
      renderPerfLogin(list);
    } catch (e) {
      perfErr('login', e);
    }

    try {
      const d = await invoke('disk_usage');
      const free = 100 - (Number(d && d.percent) || 0);
      if (free < 10) penalty += 20;
      else if (free < 20) penalty += 8;
      renderPerfDisk(d);
    } catch (e) {
      perfErr('disk', e);
    }

    try {
      const u = await invoke('uptime_info');
      const days = Number(u && u.days) || 0;
      if (days >= 14) penalty += 15;
      else if (days >= 7) penalty += 6;
      renderPerfUptime(u);
    } catch (e) {
      perfErr('uptime', e);
    }

    try {
      renderPerfSpeedup();
    } catch (e) {
      perfErr('speedup', e);
    }
    stopStageProgress();

    const score = Math.max(0, 100 - penalty);
    setText('perf-score-num', score);
    ring.dataset.level = perfLevel(score);
    const well = score >= 85;
    setText('perf-score-title', well ? `Your ${DEVICE_NAME} is running well` : 'A few things can speed it up');
    setText('perf-score-sub', well
      ? 'No major performance bottlenecks right now.'
      : 'Review the cards below — nothing was changed automatically.');
    const card = $('card-perf');
    if (card) card.textContent = `${score}/100`;
  }, { busy: 'Scanning…', after: 'Re-scan' });
}

function renderPerfMemory(mem, topMem) {
  const pressure = String((mem && mem.pressure) || '');
  let kind = 'bad';
  if (pressure === 'Normal') kind = 'good';
  else if (pressure === 'Elevated') kind = 'warn';
  setPerfBadge('memory', pressure, kind);
  const chip = elem('span', mem && mem.ok === true ? 'prot-status ok' : 'prot-status warn', pressure);
  const parts = [perfRow(`${formatBytes(mem && mem.used)} used`,
    `of ${formatBytes(mem && mem.total)} · ${formatBytes(mem && mem.swap_used)} swapped to disk`, chip)];
  if ((Number(mem && mem.swap_used) || 0) > SWAP_NOTE_BYTES) {
    parts.push(elem('p', 'muted small prot-idle',
      '⚠️ Heavy swapping slows things down — quitting big apps or restarting frees memory.'));
  }
  const users = Array.isArray(topMem) ? topMem : [];
  if (users.length > 0) {
    parts.push(elem('div', 'muted small prot-idle', 'Biggest memory users'), ...perfProcRows(users));
  }
  perfBody('memory', ...parts);
}

// The leading decimal number of a figure such as "92.5%".
function leadingNumber(text) {
  const m = /^\s*(\d+(?:\.\d+)?)/.exec(String(text ?? ''));
  return m ? Number(m[1]) : 0;
}

function renderPerfProc(id, list) {
  const rows = Array.isArray(list) ? list : [];
  if (rows.length === 0) {
    setPerfBadge(id, 'Idle', 'neutral');
    perfBody(id, elem('div', 'prot-clean', 'Nothing is working hard right now.'));
    return;
  }
  const first = rows[0] && rows[0].value;
  setPerfBadge(id, first, leadingNumber(first) > 80 ? 'warn' : 'neutral');
  perfBody(id, ...perfProcRows(rows));
}

function renderPerfLogin(items) {
  const list = Array.isArray(items) ? items : [];
  if (list.length === 0) {
    setPerfBadge('login', 'None', 'neutral');
    perfBody('login', elem('div', 'prot-clean', '✓ Nothing launches automatically at login.'));
    return;
  }
  setPerfBadge('login', formatNumber(list.length), list.length > 8 ? 'warn' : 'neutral');
  const rows = list.map((item) => {
    const login = item && item.kind === 'login';
    const btn = elem('button', 'btn-ghost perf-disable', 'Disable');
    const row = perfRow(item && item.name, login ? 'Login item' : 'Background agent', btn);
    row.querySelector('.prot-row-main .muted').title = String((item && item.path) || '');
    row.prepend(elem('span', 'prot-ic-sm', login ? '🚀' : '⚙️'));
    btn.addEventListener('click', () => disableStartup(item, row));
    return row;
  });
  perfBody('login', ...rows);
}

function renderPerfDisk(d) {
  const percent = Number(d && d.percent) || 0;
  const free = 100 - percent;
  let kind = 'good';
  if (free < 10) kind = 'bad';
  else if (free < 20) kind = 'warn';
  setPerfBadge('disk', `${free}% free`, kind);
  const chip = elem('span', free < 20 ? 'prot-status warn' : 'prot-status ok', `${percent}% full`);
  const parts = [perfRow(`${formatBytes(d && d.free)} free`,
    `${formatBytes(d && d.used)} used of ${formatBytes(d && d.total)}`, chip)];
  if (free < 20) {
    parts.push(elem('p', 'muted small prot-idle',
      `Low free space can slow your ${DEVICE_NAME} down. Use Cleanup, Large Files and Duplicates to recover room.`));
  }
  perfBody('disk', ...parts);
}

function renderPerfUptime(u) {
  const days = Number(u && u.days) || 0;
  const hours = Number(u && u.hours) || 0;
  const label = days > 0 ? `${days}d ${hours}h` : `${hours}h`;
  const ok = !!(u && u.ok === true);
  setPerfBadge('uptime', label, ok ? 'good' : 'warn');
  const parts = [perfRow(`Up for ${label}`, ok
    ? 'A recent restart keeps things snappy.'
    : "It's been a while — a restart clears memory and caches.")];
  if (!ok) parts.push(elem('p', 'muted small prot-idle', `Tip: restarting weekly keeps your ${DEVICE_NAME} responsive.`));
  perfBody('uptime', ...parts);
}

function renderPerfSpeedup() {
  setPerfBadge('speedup', formatNumber(PERF_TOOLS.length), 'neutral');
  const rows = PERF_TOOLS.map((tool) => {
    const btn = elem('button', 'btn-ghost perf-tool', 'Run');
    btn.dataset.tool = tool.id;
    btn.addEventListener('click', () => runPerfTool(tool.id, btn));
    return perfRow(tool.label, tool.desc, btn);
  });
  perfBody('speedup', ...rows);
}

async function runPerfTool(id, btn) {
  await whileBusy(btn, () => invoke('run_tool', { id }).then((text) => toast(text, 'success'), reportFailure()),
    { busy: 'Running…', after: 'Run' });
}

async function disableStartup(item, row) {
  const name = String((item && item.name) || '');
  const verb = item && item.kind === 'login' ? 'Remove from login items' : 'Disable and move to Trash';
  if (!confirmAction(`${verb}: “${name}”?`)) return;
  const btn = row.querySelector('.perf-disable');
  btn.disabled = true;
  btn.textContent = 'Disabling…';
  try {
    await invoke('disable_startup_item', {
      kind: String(item.kind ?? ''), name, path: String(item.path ?? ''),
    });
    toast(`“${name}” disabled.`, 'success');
    row.remove();
  } catch (err) {
    toast(errorText(err), 'error');
    btn.disabled = false;
    btn.textContent = 'Disable';
  }
}

/* ---------- Activity Monitor and Focus ---------- */
const MONITOR_INTERVAL_MS = 2500;
let monitorTimer = null;
let monitorPaused = false;
let focusState = null;

// Process ids as the back end takes them: unsigned 32-bit integers, nothing else.
function cleanPids(pids) {
  return (Array.isArray(pids) ? pids : []).filter((p) => Number.isInteger(p) && p >= 0 && p <= 4294967295);
}

function memPercent(used, total) {
  const t = Number(total) || 0;
  return t > 0 ? Math.round(((Number(used) || 0) / t) * 100) : 0;
}

function barWidth(id, percent) {
  const el = $(id);
  if (el) el.style.width = `${clamp(percent, 0, 100)}%`;
}

// An entry's picture when the back end has one (an inline image), else the generic tile.
function procIcon(entry, genericClass) {
  if (entry && typeof entry.icon === 'string' && entry.icon.startsWith('data:image/')) {
    const img = elem('img', 'mon-appicon');
    img.alt = '';
    img.src = entry.icon;
    return img;
  }
  return elem('span', genericClass, '⚙️');
}

function startMonitor() {
  refreshMonitor();
  const pause = $('mon-pause');
  if (pause && pause.dataset.wired !== '1') {
    pause.dataset.wired = '1';
    pause.addEventListener('click', () => {
      monitorPaused = !monitorPaused;
      applyMonitorMode();
      if (!monitorPaused) refreshMonitor();
    });
  }
  applyMonitorMode();
}

function applyMonitorMode() {
  if (monitorTimer !== null) {
    clearInterval(monitorTimer);
    monitorTimer = null;
  }
  const pause = $('mon-pause');
  if (monitorPaused) {
    if (pause) pause.textContent = '▶ Resume live';
    return;
  }
  if (pause) pause.textContent = '⏸ Pause';
  monitorTimer = setInterval(refreshMonitor, MONITOR_INTERVAL_MS);
}

function stopMonitor() {
  if (monitorTimer !== null) {
    clearInterval(monitorTimer);
    monitorTimer = null;
  }
}

async function refreshMonitor() {
  let m;
  try {
    m = await invoke('system_monitor');
  } catch (_) {
    return; // the last figures stay; the next tick tries again
  }
  if (!m) return;
  const cpu = Math.round(Number(m.cpu) || 0);
  setText('mon-cpu', `${cpu}%`);
  barWidth('mon-cpu-fill', cpu);
  const pct = memPercent(m.mem_used, m.mem_total);
  setText('mon-mem', `${pct}%`);
  barWidth('mon-mem-fill', pct);
  setText('mon-mem-sub', `${formatBytes(m.mem_used)} of ${formatBytes(m.mem_total)}`);
  const procs = Array.isArray(m.procs) ? m.procs : [];
  setText('mon-count', `All processes · ${formatNumber(procs.length)}`);

  const rows = [];
  for (const p of procs) {
    if (!p) continue;
    const pids = Array.isArray(p.pids) ? p.pids : [];
    const row = elem('div', 'mon-row');
    const proc = elem('div', 'mon-proc');
    proc.append(elem('b', '', p.name),
      elem('div', 'muted small', pids.length > 1 ? `${formatNumber(pids.length)} processes` : `PID ${pids[0] ?? ''}`));
    row.append(procIcon(p, 'mon-appicon mon-appicon-generic'), proc);
    const cpuLoad = Number(p.cpu) || 0;
    if (cpuLoad > 0) row.append(elem('span', 'mon-metric', `${cpuLoad.toFixed(1)}% CPU`));
    row.append(elem('span', 'mon-metric', formatBytes(p.mem)));
    const quit = elem('button', 'btn-ghost sm mon-kill', 'Quit');
    quit.addEventListener('click', () => forceQuitProc(p, quit));
    row.append(quit);
    rows.push(row);
  }
  const list = $('mon-list');
  if (list) list.replaceChildren(...rows);
}

async function forceQuitProc(p, btn) {
  const name = String((p && p.name) || '');
  if (!confirmAction(`Force quit "${name}"?\n\nUnsaved work in that app will be lost.`)) return;
  if (btn) btn.disabled = true;
  try {
    await invoke('force_quit', { pids: cleanPids(p && p.pids) });
  } catch (_) {
    if (btn) btn.disabled = false;
    toast(`Couldn't quit "${name}" — it may be a protected system process.`, 'error');
    return;
  }
  toast(`Force quit "${name}".`, 'success');
  refreshMonitor();
}

// One reading of the heavy background apps; the answer, or null when it failed.
async function runFocusScan() {
  $('focus-hero').classList.add('hidden');
  $('focus-results').classList.add('hidden');
  $('focus-loading').classList.remove('hidden');
  let answer;
  try {
    answer = await invoke('focus_state');
  } catch (err) {
    $('focus-loading').classList.add('hidden');
    $('focus-hero').classList.remove('hidden');
    toast(`Could not read running apps: ${errorText(err)}`, 'error');
    return null;
  }
  focusState = answer && typeof answer === 'object' ? answer : { cpu: 0, mem_used: 0, mem_total: 0, apps: [] };
  $('focus-loading').classList.add('hidden');
  renderFocus(focusState);
  return focusState;
}

function renderFocus(s) {
  const cpu = Math.round(Number(s.cpu) || 0);
  setText('focus-cpu', `${cpu}%`);
  barWidth('focus-cpu-fill', cpu);
  setText('focus-mem', `${formatBytes(s.mem_used)} of ${formatBytes(s.mem_total)}`);
  barWidth('focus-mem-fill', memPercent(s.mem_used, s.mem_total));
  const list = $('focus-list');
  const apps = Array.isArray(s.apps) ? s.apps : [];
  if (apps.length === 0) {
    list.replaceChildren(elem('p', 'muted center-note',
      `No heavy background apps — your ${DEVICE_NAME} is already lean. 🎉`));
    $('focus-quit').disabled = true;
    setText('focus-total', '0');
    $('focus-results').classList.remove('hidden');
    return;
  }
  const rows = apps.map((a, idx) => {
    const row = elem('label', 'clean-cat');
    row.dataset.idx = String(idx);
    const box = elem('input', 'chk-focus');
    box.type = 'checkbox';
    box.dataset.mem = String(Number(a && a.mem) || 0);
    box.addEventListener('change', () => updateFocusTotal());
    const main = elem('div', 'clean-main');
    const count = Array.isArray(a && a.pids) ? a.pids.length : 0;
    main.append(elem('b', '', a && a.name),
      elem('div', 'muted small', `${formatNumber(count)} process(es) · ${Math.round(Number(a && a.cpu) || 0)}% CPU`));
    row.append(box, procIcon(a, 'clean-ic'), main, elem('span', 'clean-size', formatBytes(a && a.mem)));
    return row;
  });
  list.replaceChildren(...rows);
  updateFocusTotal();
  $('focus-results').classList.remove('hidden');
}

function updateFocusTotal() {
  const ticked = [...$('focus-list').querySelectorAll('.chk-focus')].filter((b) => b.checked);
  const bytes = ticked.reduce((sum, b) => sum + (Number(b.dataset.mem) || 0), 0);
  const btn = $('focus-quit');
  if (ticked.length > 0) {
    setText('focus-total', `${formatNumber(ticked.length)} · ${formatBytes(bytes)}`);
    btn.textContent = `Close ${formatNumber(ticked.length)} · free ~${formatBytes(bytes)}`;
  } else {
    setText('focus-total', '0');
    btn.textContent = 'Close selected';
  }
  btn.disabled = ticked.length === 0;
}

async function closeFocusApps() {
  const idxs = [...$('focus-list').querySelectorAll('.clean-cat')]
    .filter((row) => row.querySelector('.chk-focus').checked)
    .map((row) => Number(row.dataset.idx));
  if (idxs.length === 0 || !focusState) return;
  const apps = Array.isArray(focusState.apps) ? focusState.apps : [];
  const picked = idxs.map((i) => apps[i]).filter((a) => a);
  const names = picked.map((a) => a.name).join(', ');
  const pids = picked.flatMap((a) => cleanPids(a.pids));
  if (!confirmAction(`Close ${formatNumber(picked.length)} app(s) to free memory?\n\n${names}\n\n` +
    'Tolvaris asks them to quit gracefully — if an app has unsaved work it will prompt you to save. Nothing is force-killed.')) {
    return;
  }
  const before = Number(focusState.mem_used) || 0;
  $('focus-quit').disabled = true;
  try {
    const n = await invoke('focus_quit', { pids });
    await wait(1500); // time for the programs to close
    toast(`Asked ${formatNumber(n)} app(s) to close.`, 'success');
  } catch (err) {
    toast(`Could not close apps: ${errorText(err)}`, 'error');
  }
  const after = await runFocusScan();
  const now = after ? Number(after.mem_used) || 0 : 0;
  const freed = now > 0 ? Math.max(0, before - now) : 0;
  if (freed > 0) toast(`Freed ${formatBytes(freed)}.`, 'success');
}

/* ---------- Applications ---------- */
let allApps = [];
let appsFilter = 'all';

function wireAppsFilters() {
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
// Only the latest leftovers search draws its answer.
const orphanSearches = latestCalls();

const APP_AGE_FILTERS = { d30: 30, d60: 60, d90: 90, unused: 180 };
const AGE_TEXT = { d30: '30+ days', d60: '60+ days', d90: '90+ days', unused: '6+ months' };
const APP_PICK_DAYS = 90;
const APP_PICK_BYTES = 500 * 1024 * 1024;
const APP_DAY_MS = 86400000;

async function listApps() {
  const hero = $('apps-hero');
  const loading = $('apps-loading');
  const results = $('apps-results');
  hero.classList.add('hidden');
  results.classList.add('hidden');
  loading.classList.remove('hidden');

  await beginScan();
  const label = $('apps-progress');
  startProgress((prog) => {
    label.textContent = progressText('Listing apps', prog, 'apps', 'apps');
  });
  let apps;
  try {
    apps = await invoke('list_apps');
  } catch (err) {
    stopProgress();
    loading.classList.add('hidden');
    hero.classList.remove('hidden');
    toast(errorText(err), 'error');
    return;
  }
  cacheProgress('apps');
  stopProgress();
  loading.classList.add('hidden');
  results.classList.remove('hidden');
  renderApps(apps);
}

// Also the Smart Scan review's way in: it shows the results itself.
function renderApps(apps) {
  allApps = Array.isArray(apps) ? apps.filter((a) => a && typeof a === 'object') : [];
  applyAppsFilter();
}

// Whole days since the date's local midnight, or null when the date is unknown.
function daysSinceUsed(lastUsed) {
  const text = String(lastUsed ?? '').trim();
  if (text === '' || /unknown|never/i.test(text)) return null;
  const parts = text.split('-');
  if (parts.length < 3) return null;
  const nums = parts.map((p) => (p.trim() === '' ? NaN : Number(p)));
  if (nums.some((n) => !Number.isFinite(n))) return null;
  const then = new Date(nums[0], nums[1] - 1, nums[2]).getTime();
  if (!Number.isFinite(then)) return null;
  return Math.max(0, Math.floor((Date.now() - then) / APP_DAY_MS));
}

function notUsedLabel(lastUsed) {
  const days = daysSinceUsed(lastUsed) ?? 0;
  if (days < 45) return `Not used for ${days} days`;
  const months = Math.floor(days / 30);
  if (months < 24) return `Not used for ${months} ${plural(months, 'month', 'months')}`;
  const years = Math.floor(days / 365);
  return `Not used for ${years} ${plural(years, 'year', 'years')}`;
}

function appsNote(text) {
  return elem('p', 'muted center-note', text);
}

function applyAppsFilter() {
  const list = $('apps-list');
  const orphans = $('apps-orphans');
  if (appsFilter === 'leftovers') {
    list.classList.add('hidden');
    orphans.classList.remove('hidden');
    loadOrphans();
    return;
  }
  orphans.classList.add('hidden');
  list.classList.remove('hidden');

  const aged = allApps.map((app) => ({ app, days: daysSinceUsed(app.last_used) }));
  let kept;
  const minDays = tableEntry(APP_AGE_FILTERS, appsFilter);
  if (minDays !== undefined) {
    kept = aged.filter((a) => a.days !== null && a.days >= minDays).sort((a, b) => b.days - a.days);
    const total = kept.reduce((acc, a) => acc + (Number(a.app.size) || 0), 0);
    const reclaim = total > 0 ? ` · ${formatBytes(total)} reclaimable` : '';
    setText('apps-count', `${formatNumber(kept.length)} apps not used in ${AGE_TEXT[appsFilter]}${reclaim}`);
  } else {
    // today and unknown rank alike, then the biggest first
    const rank = (a) => (a.days === null || a.days === 0 ? -1 : a.days);
    kept = aged.sort((a, b) => rank(b) - rank(a) || (Number(b.app.size) || 0) - (Number(a.app.size) || 0));
    setText('apps-count', `${formatNumber(kept.length)} apps · stalest first`);
  }

  if (kept.length === 0) {
    list.replaceChildren(appsNote(minDays !== undefined
      ? `No apps unused for ${AGE_TEXT[appsFilter]} — nice. 🎉`
      : 'No apps found.'));
    return;
  }
  const rows = [];
  for (const { app, days } of kept) rows.push(appRow(app, days), elem('div', 'app-leftovers hidden'));
  list.replaceChildren(...rows);
}

function appRow(app, days) {
  const row = elem('div', 'app-row');
  let icon;
  // only inline pictures: the page loads nothing from elsewhere
  if (typeof app.icon === 'string' && app.icon.startsWith('data:image/')) {
    icon = elem('img', 'app-icon-img');
    icon.alt = '';
    icon.src = app.icon;
  } else {
    icon = elem('span', 'app-ic', '📦');
  }
  const main = elem('div', 'app-main');
  const name = elem('div', 'app-name', app.name ?? '');
  if (days !== null && days >= 30) {
    name.append(' ', elem('span', 'risk-pill med app-age', notUsedLabel(app.last_used)));
  }
  if (days !== null && days >= APP_PICK_DAYS && (Number(app.size) || 0) >= APP_PICK_BYTES) {
    row.classList.add('app-row-pick');
    name.append(' ', elem('span', 'risk-pill low app-pick', '🎯 top pick — big & unused'));
  }
  const used = String(app.last_used ?? '');
  const usage = used === '' || /unknown/i.test(used) ? 'usage unknown' : `last used ${used}`;
  const where = app.bundle_id || app.path || '';
  main.append(name, elem('div', 'app-bid', `${where} · ${usage}`));
  const uninstall = elem('button', 'btn-ghost app-uninstall', 'Uninstall');
  uninstall.addEventListener('click', () => uninstallWindowsApp(app, uninstall));
  row.append(icon, main, elem('span', 'app-size', formatBytes(app.size)), uninstall);
  return row;
}

// Starts the program's own uninstaller; its row stays until the next Refresh.
async function uninstallWindowsApp(app, btn) {
  const id = String(app.bundle_id ?? '');
  if (id === '') {
    toast('This app has no registry uninstaller entry.', 'error');
    return;
  }
  if (!confirmAction(`Uninstall “${app.name ?? ''}”?\n\n` +
    "This launches Windows' uninstaller for the app — follow its prompts to finish. It may ask for administrator permission.")) return;
  await whileBusy(btn, () => invoke('uninstall_windows_app', { id })
    .then((text) => toast(text, 'success'), reportFailure()));
}

function orphansNote(text) {
  return elem('p', 'muted center-note', text);
}

async function loadOrphans() {
  const panel = $('apps-orphans');
  const isLatest = orphanSearches.start();
  const note = orphansNote('Looking for leftover files from removed apps…');
  note.id = 'orphans-progress';
  panel.replaceChildren(note);

  await beginScan();
  if (!isLatest()) return;
  startProgress((prog) => {
    const el = $('orphans-progress');
    if (el) el.textContent = progressText('Looking for leftovers', prog, 'orphans', 'checked');
  });
  let items;
  try {
    items = await invoke('find_orphans');
  } catch (err) {
    if (!isLatest()) return;
    stopProgress();
    panel.replaceChildren(orphansNote(errorText(err)));
    return;
  }
  if (!isLatest()) return;
  cacheProgress('orphans');
  stopProgress();
  const found = Array.isArray(items) ? items.filter((i) => i && typeof i === 'object') : [];
  if (found.length === 0) {
    panel.replaceChildren(orphansNote('✓ No orphaned app files found.'));
    return;
  }
  renderOrphans(panel, found);
}

function renderOrphans(panel, found) {
  const total = found.reduce((acc, i) => acc + (Number(i.size) || 0), 0);
  const lead = elem('p', 'muted orphans-lead',
    `${formatNumber(found.length)} leftover item(s) from apps you no longer have · ${formatBytes(total)}. Review before removing.`);
  const why = elem('div', 'scan-why');
  why.innerHTML = whyHtml(WHY.orphans); // fixed markup around an escaped text
  wireWhyToggles(why);
  const files = elem('div', 'orphan-files');
  for (const item of found) {
    const row = elem('label', 'file-row');
    const chk = elem('input', 'chk-orphan');
    chk.type = 'checkbox';
    chk.dataset.path = String(item.path ?? '');
    chk.dataset.size = String(Number(item.size) || 0);
    chk.addEventListener('change', () => updateOrphanButtons());
    const name = elem('span', 'fname', item.name ?? '');
    name.title = String(item.path ?? '');
    row.append(chk, name, elem('span', 'fsize', formatBytes(item.size)));
    files.append(row);
  }
  const actions = elem('div', 'results-actions');
  const allLabel = elem('label', 'chk');
  const all = elem('input');
  all.type = 'checkbox';
  all.id = 'orphan-all';
  all.addEventListener('change', () => {
    for (const c of files.querySelectorAll('.chk-orphan')) c.checked = all.checked;
    updateOrphanButtons();
  });
  allLabel.append(all, ' Select all');
  const trash = elem('button', 'btn-ghost', 'Move to Trash');
  trash.id = 'orphan-trash';
  trash.disabled = true;
  trash.addEventListener('click', () => trashOrphans());
  const clean = elem('button', 'btn-primary', 'Free up space');
  clean.id = 'orphan-clean';
  clean.disabled = true;
  clean.addEventListener('click', () => cleanOrphans());
  actions.append(allLabel, elem('span', 'spacer'), trash, clean);
  panel.replaceChildren(lead, why, files, actions);
}

function tickedOrphans() {
  return [...$('apps-orphans').querySelectorAll('.chk-orphan:checked')];
}

function updateOrphanButtons() {
  const ticked = tickedOrphans();
  const size = ticked.reduce((acc, c) => acc + (Number(c.dataset.size) || 0), 0);
  const clean = $('orphan-clean');
  const trash = $('orphan-trash');
  if (!clean || !trash) return;
  clean.disabled = ticked.length === 0;
  trash.disabled = ticked.length === 0;
  clean.textContent = ticked.length > 0 ? `Free up ${formatBytes(size)}` : 'Free up space';
}

function setOrphanButtonsBusy() {
  for (const id of ['orphan-clean', 'orphan-trash']) {
    const b = $(id);
    if (b) b.disabled = true;
  }
}

async function cleanOrphans() {
  const paths = tickedOrphans().map((c) => c.dataset.path);
  if (paths.length === 0) return;
  if (!confirmAction(`Permanently remove ${formatNumber(paths.length)} leftover item(s) from apps you no longer have?\n\n` +
    "This frees the space now (doesn't go to the Trash).")) return;
  setOrphanButtonsBusy();
  let answer;
  try {
    answer = await invoke('delete_paths', { paths });
  } catch (err) {
    toast(errorText(err), 'error');
    updateOrphanButtons();
    return;
  }
  const removed = Number(Array.isArray(answer) && answer[0]) || 0;
  const freed = Number(Array.isArray(answer) && answer[1]) || 0;
  recordFreed(freed);
  toast(`Freed ${formatBytes(freed)} — removed ${formatNumber(removed)} leftover(s).`, 'success');
  loadOrphans();
}

async function trashOrphans() {
  const paths = tickedOrphans().map((c) => c.dataset.path);
  if (paths.length === 0) return;
  if (!confirmAction(`Move ${formatNumber(paths.length)} leftover item(s) to the Trash? (Empty the Trash to reclaim the space.)`)) return;
  setOrphanButtonsBusy();
  let moved;
  try {
    moved = await invoke('move_to_trash', { paths });
  } catch (err) {
    toast(errorText(err), 'error');
    updateOrphanButtons();
    return;
  }
  toast(`${formatNumber(moved)} item(s) moved to Trash.`, 'success');
  loadOrphans();
}

/* ---------- Updates ---------- */
// The last answered list; an updated entry stays in it, marked done, so the rows keep their places.
let softwareUpdates = [];
// An answer of a check overtaken by a newer one is dropped.
const updateChecks = latestCalls();
const systemChecks = latestCalls();
let updatingAll = false;
// The row drawn for each entry, so "Update all" can take away the ones it installed.
const updateRows = new WeakMap();

function updatesNote(text) {
  return elem('p', 'muted center-note', text);
}

const pendingUpdates = () => softwareUpdates.filter((u) => !u.done);

async function loadSoftwareUpdates() {
  const isLatest = updateChecks.start();
  const list = $('updates-list');
  const rescan = $('updates-rescan');
  setText('updates-count', 'Checking for updates…');
  list.replaceChildren(updatesNote('Asking your package manager…'));
  $('updates-all').disabled = true;
  rescan.disabled = true;
  let answer;
  try {
    answer = await invoke('software_updates');
  } catch (err) {
    if (!isLatest()) return;
    rescan.disabled = false;
    setText('updates-count', errorText(err));
    list.replaceChildren();
    return;
  }
  if (!isLatest()) return;
  rescan.disabled = false;
  softwareUpdates = (Array.isArray(answer) ? answer : [])
    .filter((u) => u && typeof u === 'object')
    .map((u) => ({ ...u, done: false }));
  renderSoftwareUpdates();
  loadSystemUpdates();
}

function renderSoftwareUpdates() {
  const list = $('updates-list');
  const all = $('updates-all');
  const pending = pendingUpdates();
  if (pending.length === 0) {
    setText('updates-count', 'Everything is up to date 🎉');
    list.replaceChildren(updatesNote('No outdated apps found by your package manager.'));
    all.disabled = true;
    return;
  }
  setText('updates-count', `${formatNumber(pending.length)} ${plural(pending.length, 'update', 'updates')} available`);
  all.disabled = updatingAll;
  const rows = [];
  for (const entry of pending) {
    const row = elem('div', 'upd-row');
    const main = elem('div', 'upd-main');
    const versions = elem('div', 'muted small');
    versions.append(`${entry.current ?? ''} → `, elem('b', '', entry.available ?? ''), ` · ${entry.manager ?? ''}`);
    main.append(elem('b', '', entry.name ?? ''), versions);
    const btn = elem('button', 'btn-primary sm upd-btn', 'Update');
    const i = softwareUpdates.indexOf(entry);
    btn.addEventListener('click', () => updateOne(i, btn));
    row.append(main, btn);
    updateRows.set(entry, row);
    rows.push(row);
  }
  list.replaceChildren(...rows);
}

// One update; the entry is taken now, so a check that replaces the list meanwhile marks nothing else.
async function updateOne(i, btn) {
  const entry = softwareUpdates[i];
  if (!entry || entry.done) return;
  btn.disabled = true;
  btn.textContent = 'Updating…';
  try {
    await invoke('update_software', { id: String(entry.id ?? ''), manager: String(entry.manager ?? '') });
  } catch (err) {
    toast(`Couldn't update ${entry.name ?? ''}: ${errorText(err)}`, 'error');
    btn.disabled = false;
    btn.textContent = 'Update';
    return;
  }
  toast(`Updated ${entry.name ?? ''}.`, 'success');
  entry.done = true;
  const row = btn.closest('.upd-row');
  if (row) row.remove();
  if (pendingUpdates().length === 0) renderSoftwareUpdates();
}

async function updateAllSoftware() {
  const pending = pendingUpdates();
  if (pending.length === 0 || updatingAll) return;
  if (!confirmAction(`Update all ${formatNumber(pending.length)} app(s) now?`)) return;
  const all = $('updates-all');
  updatingAll = true;
  all.disabled = true;
  all.textContent = 'Updating…';
  let count = 0;
  for (const entry of pending) {
    // a row updated on its own meanwhile is not installed twice
    if (entry.done) continue;
    try {
      await invoke('update_software', { id: String(entry.id ?? ''), manager: String(entry.manager ?? '') });
    } catch (_) {
      continue; // the final toast counts the successes; the list shows what is left
    }
    count += 1;
    entry.done = true;
    const row = updateRows.get(entry);
    if (row) row.remove();
  }
  updatingAll = false;
  all.textContent = 'Update all';
  toast(`Updated ${formatNumber(count)} app(s).`, 'success');
  renderSoftwareUpdates();
}

async function loadSystemUpdates() {
  const isLatest = systemChecks.start();
  const list = $('sysupd-list');
  setText('sysupd-count', 'Checking system & drivers…');
  list.replaceChildren();
  setText('sysupd-open', isMac() ? 'Open Software Update' : 'Open Windows Update');
  let items;
  try {
    items = await invoke('system_updates');
  } catch (_) {
    if (isLatest()) setText('sysupd-count', 'System update check unavailable.');
    return;
  }
  if (!isLatest()) return;
  const found = Array.isArray(items) ? items.filter((i) => i && typeof i === 'object') : [];
  if (found.length === 0) {
    setText('sysupd-count', 'System & drivers are up to date ✓');
    return;
  }
  const n = found.length;
  const d = found.filter((i) => i.kind === 'driver').length;
  const drivers = d > 0 ? ` · ${formatNumber(d)} driver` : '';
  setText('sysupd-count', `${formatNumber(n)} system${drivers} ${plural(n, 'update', 'updates')}`);
  const rows = found.map((item) => {
    const driver = item.kind === 'driver';
    const row = elem('div', 'upd-row');
    const main = elem('div', 'upd-main');
    main.append(elem('b', '', item.name ?? ''), elem('div', 'muted small', item.detail || (driver ? 'Driver' : 'System')));
    row.append(main, elem('span', 'risk-pill low', driver ? 'driver' : 'system'));
    return row;
  });
  list.replaceChildren(...rows);
}

/* ---------- PC Care and Startup ---------- */
let regOrphans = [];

const STARTUP_KIND_LABEL = {
  agent: 'Launch agent',
  login: 'Login item',
  startup: 'Startup app',
  task: 'Scheduled task',
};

async function initWinMaint() {
  let windows = false;
  try {
    windows = (await invoke('is_windows')) === true;
  } catch (_) {
    windows = false;
  }
  if (!windows) return;
  $('nav-winmaint').classList.remove('hidden');
  setText('health-cap', 'PC Health');
  wire('wm-update-clean', async (e) => {
    if (!confirmAction('Clear the Windows Update download cache?\n\n' +
      "Windows re-downloads anything it still needs. You'll be asked for admin permission.")) return;
    await runWinTool(e.currentTarget, 'clean_win_updates');
    loadWinMaintStatus();
  });
  wire('wm-component-clean', (e) => {
    if (!confirmAction('Run component store cleanup (DISM)?\n\n' +
      'This can take several minutes and needs admin permission. It removes superseded Windows update files.')) return;
    runWinTool(e.currentTarget, 'win_component_cleanup');
  });
  wire('wm-reg-scan', () => scanRegistry());
  wire('wm-reg-selall', () => toggleSelectAllReg());
  wire('wm-reg-clean', () => cleanRegistry());
}

async function loadWinMaintStatus() {
  let s;
  try {
    s = await invoke('win_maint_status');
  } catch (_) {
    return;
  }
  if (!s || s.supported !== true) return;
  const bytes = Number(s.update_cache) || 0;
  setText('wm-update-size', bytes > 0 ? formatBytes(bytes) : 'Empty');
  $('wm-update-clean').disabled = bytes === 0;
}

async function runWinTool(btn, cmd) {
  await whileBusy(btn, () => invoke(cmd).then((text) => toast(text, 'success'), reportFailure()),
    { busy: 'Working…' });
}

async function scanRegistry() {
  const btn = $('wm-reg-scan');
  btn.disabled = true;
  btn.textContent = 'Scanning…';
  let list;
  try {
    list = await invoke('scan_registry_orphans');
  } catch (err) {
    toast(errorText(err), 'error');
    btn.disabled = false;
    btn.textContent = 'Scan';
    return;
  }
  regOrphans = Array.isArray(list) ? list.filter((o) => o && typeof o === 'object') : [];
  btn.disabled = false;
  btn.textContent = 'Rescan';
  renderRegistry();
}

// "HKEY_LOCAL_MACHINE\SOFTWARE\…" shown as "…\SOFTWARE\…".
function shortRegistryKey(key) {
  return String(key).replace(/^HKEY_[A-Z_]+\\/, '…\\');
}

function renderRegistry() {
  $('wm-reg-results').classList.remove('hidden');
  const list = $('wm-reg-list');
  const selall = $('wm-reg-selall');
  if (regOrphans.length === 0) {
    list.replaceChildren();
    $('wm-reg-empty').classList.remove('hidden');
    setText('wm-reg-total', '0');
    $('wm-reg-clean').disabled = true;
    selall.disabled = true;
    return;
  }
  $('wm-reg-empty').classList.add('hidden');
  selall.disabled = false;
  selall.textContent = 'Select all';
  const rows = regOrphans.map((o, idx) => {
    const row = elem('label', 'clean-cat');
    row.dataset.idx = String(idx);
    const box = elem('input', 'chk-reg');
    box.type = 'checkbox';
    box.addEventListener('change', () => updateRegTotal());
    const main = elem('div', 'clean-main');
    const key = elem('div', 'muted small', shortRegistryKey(o.key ?? ''));
    key.title = String(o.key ?? '');
    main.append(elem('b', '', o.name || '(unnamed)'), elem('div', 'muted small', o.publisher || 'Unknown publisher'), key);
    row.append(box, elem('span', 'clean-ic', '🧩'), main);
    return row;
  });
  list.replaceChildren(...rows);
  updateRegTotal();
}

function updateRegTotal() {
  const n = [...$('wm-reg-list').querySelectorAll('.chk-reg')].filter((b) => b.checked).length;
  setText('wm-reg-total', formatNumber(n));
  $('wm-reg-clean').disabled = n === 0;
}

function toggleSelectAllReg() {
  const boxes = [...$('wm-reg-list').querySelectorAll('.chk-reg')];
  const all = boxes.length > 0 && boxes.every((b) => b.checked);
  for (const b of boxes) b.checked = !all;
  $('wm-reg-selall').textContent = all ? 'Select all' : 'Select none';
  updateRegTotal();
}

async function cleanRegistry() {
  const idxs = [...$('wm-reg-list').querySelectorAll('.clean-cat')]
    .filter((row) => row.querySelector('.chk-reg').checked)
    .map((row) => Number(row.dataset.idx));
  if (idxs.length === 0) return;
  const keys = idxs.map((i) => regOrphans[i] && regOrphans[i].key)
    .filter((k) => typeof k === 'string' && k !== '');
  const what = keys.length === 1 ? 'entry' : 'entries';
  if (!confirmAction(`Back up and remove ${formatNumber(keys.length)} orphaned registry ${what}?\n\n` +
    "Every key is exported to your Desktop (Tolvaris-Registry-Backup) before removal. You'll be asked for admin permission. " +
    "This is for tidiness only — it won't speed up your PC.")) return;
  $('wm-reg-clean').disabled = true;
  try {
    toast(await invoke('clean_registry_orphans', { keys }), 'success');
  } catch (err) {
    toast(errorText(err), 'error');
  }
  await scanRegistry();
}

function startupNote(text) {
  return elem('p', 'muted center-note', text);
}

async function loadStartup() {
  const count = $('startup-count');
  const list = $('startup-list');
  const rescan = $('startup-rescan');
  count.textContent = 'Reading startup items…';
  list.replaceChildren(startupNote('Scanning what launches at startup…'));
  rescan.disabled = true;
  let entries;
  try {
    entries = await invoke('startup_entries');
  } catch (err) {
    rescan.disabled = false;
    count.textContent = errorText(err);
    list.replaceChildren();
    return;
  }
  rescan.disabled = false;
  const items = Array.isArray(entries) ? entries.filter((e) => e && typeof e === 'object') : [];
  if (items.length === 0) {
    count.textContent = 'No startup items found.';
    list.replaceChildren(startupNote('Nothing launches at startup.'));
    return;
  }
  const on = items.filter((e) => e.enabled === true).length;
  count.textContent = `${formatNumber(items.length)} startup item(s) · ${formatNumber(on)} enabled`;
  const rows = items.map((item) => {
    const row = elem('div', 'upd-row');
    const main = elem('div', 'upd-main');
    const kind = String(item.kind ?? '');
    const label = tableEntry(STARTUP_KIND_LABEL, kind) ?? kind;
    main.append(elem('b', '', item.name), elem('div', 'muted small', item.detail ? `${label} · ${item.detail}` : label));
    const sw = elem('label', 'switch');
    const toggle = elem('input', 'startup-toggle');
    toggle.type = 'checkbox';
    toggle.checked = item.enabled === true;
    toggle.addEventListener('change', () => toggleStartup(item, toggle));
    sw.append(toggle, elem('span', 'switch-ui'));
    row.append(main, sw);
    return row;
  });
  list.replaceChildren(...rows);
}

async function toggleStartup(item, toggle) {
  const enable = toggle.checked;
  const name = String(item.name ?? '');
  if (!enable && !confirmAction(`Turn off "${name}" at startup?\n\nReversible — you can turn it back on here.`)) {
    toggle.checked = true;
    return;
  }
  await whileBusy(toggle, async () => {
    try {
      await invoke('set_startup_enabled', { kind: String(item.kind ?? ''), id: String(item.id ?? ''), enable });
      item.enabled = enable;
      toast(`"${name}" ${enable ? 'will' : "won't"} launch at startup.`, 'success');
    } catch (err) {
      revertFailure(toggle, !enable)(err);
    }
  });
}

/* ---------- Protection ---------- */
// The cards in screen (and report) order. The run order differs: App Trust runs last.
const PROT_MODULES = [
  { id: 'threats', icon: '\u{1F6E1}\uFE0F', title: 'Threat Scan', sub: 'Known adware & unwanted software' },
  { id: 'security', icon: '✅', title: 'Security Checkup', sub: 'Windows protection settings' },
  { id: 'sharing', icon: '📡', title: 'Sharing & Remote Access', sub: 'SSH, screen sharing, guest & auto-login' },
  { id: 'wifi', icon: '📶', title: 'Wi-Fi & VPN', sub: 'Wireless encryption & VPN status' },
  { id: 'hijacks', icon: '🧭', title: 'System Hijacks', sub: 'Hosts file, proxy, DNS & profiles' },
  { id: 'persistence', icon: '\u2699\uFE0F', title: 'Startup & Persistence', sub: 'Launch agents & daemons, with signing' },
  { id: 'scripts', icon: '📜', title: 'Scripts & Cron', sub: 'Shell startup, cron & odd support folders' },
  { id: 'appsafety', icon: '🔏', title: 'App Trust', sub: 'Unsigned or Gatekeeper-blocked apps' },
  { id: 'sysext', icon: '🧬', title: 'System Extensions', sub: 'Kernel & system extensions (deep access)' },
  { id: 'integrity', icon: '🧪', title: 'Browser & Certificates', sub: 'Search hijack & rogue root certificates' },
  { id: 'permissions', icon: '🔒', title: 'App Permissions', sub: 'What apps were actually granted' },
  { id: 'network', icon: '🌐', title: 'Network', sub: `What's listening on your ${DEVICE_NAME}` },
  { id: 'extensions', icon: '🧩', title: 'Browser Extensions', sub: 'Risk-scored browser extensions' },
  { id: 'downloads', icon: '📥', title: 'Recent Downloads', sub: 'Downloaded apps & files, with origin' },
  { id: 'backup', icon: '\u{1F5C4}\uFE0F', title: 'Time Machine', sub: 'Backup status (ransomware resilience)' },
  { id: 'privacy', icon: '🧽', title: 'Privacy', sub: 'Browser caches & traces' },
];


function asList(value) {
  return Array.isArray(value) ? value.filter((v) => v !== null && typeof v === 'object') : [];
}

function failingCheck(row) {
  return row.ok !== true;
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
  return `<div class="prot-card" id="prot-${m.id}">` +
    '<div class="prot-card-head">' +
    `<span class="prot-ic">${m.icon}</span>` +
    `<div class="prot-card-tx"><b>${escapeHtml(m.title)}</b><div class="muted small">${escapeHtml(m.sub)}</div></div>` +
    `<span class="prot-badge" id="prot-${m.id}-badge">—</span>` +
    '</div>' +
    `<div class="prot-card-body" id="prot-${m.id}-body"><p class="muted small prot-idle">Run a scan to check this.</p></div>` +
    '</div>';
}

const PROT_PROACTIVE_HTML =
  '<div class="prot-proactive" id="prot-proactive">' +
  '<div class="prot-proactive-head"><span class="prot-ic">🔔</span><div class="prot-card-tx"><b>Proactive protection</b>' +
  "<div class=\"muted small\">Get alerted to new startup items — the live watch runs while Tolvaris is open, the weekly check even when it's closed. 100% local.</div></div></div>" +
  '<label class="prot-toggle"><input type="checkbox" id="prot-watch"><div class="prot-row-main"><b>Watch for new startup items</b>' +
  '<div class="muted small">Notifies you the moment something adds itself to startup (while Tolvaris is open).</div></div></label>' +
  '<label class="prot-toggle"><input type="checkbox" id="prot-weekly"><div class="prot-row-main"><b>Weekly background check</b>' +
  '<div class="muted small">Installs a weekly launchd check that alerts you to new startup items — even when the app is closed.</div></div></label>' +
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
function renderProtectionShell() {
  const box = $('prot-modules');
  if (!box || box.children.length > 0) return;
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
  box.innerHTML = whyHtml(reason);
  return box;
}

function revealButton(path) {
  const btn = elem('button', 'btn-ghost prot-persist-reveal', 'Reveal');
  btn.dataset.path = String(path ?? '');
  btn.addEventListener('click', () => invoke('reveal_path', { path: btn.dataset.path }).catch(ignoreFailure));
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
  return protRow([
    protMark(ok),
    protMain(r.label, [], [r.detail ?? '']),
    elem('span', `prot-status ${ok ? 'ok' : 'warn'}`, r.status ?? ''),
    button,
  ]);
}

// ---- Scan run
const PROT_STEPS = [
  { id: 'threats', command: 'scan_threats', issues: (l) => 3 * asList(l).length, render: (a) => renderThreats(a) },
  { id: 'security', command: 'security_checkup', issues: (l) => countIf(asList(l), failingCheck), render: (a) => renderSecurity(a) },
  { id: 'sharing', command: 'sharing_audit', issues: (l) => 2 * countIf(asList(l), failingCheck), render: (a) => renderChecklist('sharing', a, true) },
  { id: 'wifi', command: 'wifi_audit', issues: (l) => countIf(asList(l), failingCheck), render: (a) => renderChecklist('wifi', a, false) },
  { id: 'hijacks', command: 'system_hijacks', issues: (l) => 2 * countIf(asList(l), failingCheck), render: (a) => renderHijacks(a) },
  {
    id: 'persistence', command: 'persistence_audit',
    issues: (l) => 2 * countIf(asList(l), (i) => i.signing === 'unsigned' || i.suspicious === true),
    render: (a) => renderPersistence(a),
  },
  { id: 'scripts', command: 'script_persistence', issues: (l) => 2 * countIf(asList(l), (i) => i.suspicious === true), render: (a) => renderScripts(a) },
  { id: 'sysext', command: 'system_extensions', issues: () => 0, render: (a) => renderSysExt(a) },
  { id: 'integrity', command: 'integrity_audit', issues: (l) => 2 * countIf(asList(l), failingCheck), render: (a) => renderChecklist('integrity', a, false) },
  { id: 'permissions', load: () => loadPermissions(), issues: () => 0, render: (a) => (a.granted ? renderGranted(a.granted) : renderPermissions(a.declared)) },
  { id: 'network', command: 'network_listeners', issues: (l) => countIf(asList(l), (i) => i.risky === true), render: (a) => renderNetwork(a) },
  {
    id: 'extensions', command: 'browser_extensions',
    issues: (l) => asList(l).reduce((n, f) => n + (f.flagged === true ? 3 : f.risk === 'high' ? 1 : 0), 0),
    render: (a) => renderExtensions(a),
  },
  { id: 'downloads', command: 'recent_downloads', issues: () => 0, render: (a) => renderDownloads(a) },
  { id: 'backup', command: 'timemachine_audit', issues: (l) => countIf(asList(l), failingCheck), render: (a) => renderChecklist('backup', a, false) },
  {
    id: 'privacy', command: 'scan_privacy', issues: () => 0,
    render: (a) => {
      shared.protPrivacyResult = a;
      renderProtPrivacy(a);
    },
  },
  { id: 'appsafety', command: 'app_trust', issues: (l) => 2 * asList(l).length, render: (a) => renderAppTrust(a) },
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

function scoreLevel(score) {
  if (score >= 85) return 'good';
  if (score >= 60) return 'warn';
  return 'bad';
}

async function runProtection() {
  // one scan at a time: the Run button stays off until it ends
  await whileBusy($('prot-run'), async () => {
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
      for (const step of PROT_STEPS) {
        try {
          const answer = step.load ? await step.load() : await invoke(step.command);
          issues += step.issues(answer);
          step.render(answer);
        } catch (err) {
          protError(step.id, err);
        }
      }
      stopStageProgress();

      const score = Math.max(0, 100 - 6 * issues);
      setText('prot-score-num', score);
      $('prot-score').dataset.level = scoreLevel(score);
      if (issues === 0) {
        setText('prot-score-title', `Your ${DEVICE_NAME} looks protected`);
        setText('prot-score-sub', 'No threats found and your security settings look good.');
      } else {
        setText('prot-score-title', `${issues} item(s) need your attention`);
        setText('prot-score-sub', 'Review the cards below — nothing was changed automatically.');
      }
    } finally {
      stopStageProgress();
      ensureExportButton();
    }
  }, { busy: 'Scanning…', after: 'Re-scan' });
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
    const pills = t.signed === false ? [protPill('unsigned', 'high')] : t.signed === true ? [protPill('signed', 'low')] : [];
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
  return moveCardItem(btn, `Move “${btn.dataset.name}” to the Trash?\n${btn.dataset.path}`,
    'Threat moved to Trash (reversible).', "Couldn't remove — it may be protected by the system.");
}

// ---- Security Checkup
const HARDENABLE = new Set(['firewall', 'gatekeeper', 'updates']);

function renderSecurity(items) {
  const list = asList(items);
  const body = protBody('security');
  const w = countIf(list, failingCheck);
  setProtBadge('security', w > 0 ? `${w} to fix` : 'All good', w > 0 ? 'warn' : 'good');
  const fixable = list.filter((r) => failingCheck(r) && HARDENABLE.has(r.key)).map((r) => r.key);
  const parts = [];
  if (fixable.length > 1) {
    const all = elem('div', 'harden-all-row');
    const go = elem('button', 'btn-primary sm', '\u{1F6E1} Harden my Mac');
    go.id = 'harden-all';
    go.addEventListener('click', () => runHarden(fixable, go));
    all.append(elem('span', 'muted small', `Tolvaris can turn on ${fixable.length} of these for you.`), go);
    parts.push(all);
  }
  for (const r of list) {
    let button = null;
    if (failingCheck(r)) {
      if (HARDENABLE.has(r.key)) {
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
  body.replaceChildren(...list.map((r) => checkRow(r, withSettings && failingCheck(r) ? settingsButton(r.key) : null)));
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
  setProtBadge('extensions', h > 0 ? `${h} high-risk` : String(list.length), h > 0 ? 'warn' : 'neutral');
  if (list.length === 0) {
    body.replaceChildren(protClean('No browser extensions found.'));
    return;
  }
  const rows = list.map((f) => {
    const level = RISK_LEVELS.has(f.risk) ? f.risk : '';
    const pill = elem('span', level ? `risk-pill ${level}` : 'risk-pill', f.flagged === true ? 'malicious' : `${f.risk ?? ''} risk`);
    const reasons = Array.isArray(f.reasons) && f.reasons.length > 0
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
  return moveCardItem(btn,
    `Remove the extension “${btn.dataset.name}”?\nIts files move to the Trash. Quit the browser first so it doesn't restore them.`,
    'Extension moved to Trash (reversible).', "Couldn't remove — the browser may have it locked.");
}

// ---- Privacy
function renderProtPrivacy(result) {
  const cats = asList(result && result.categories);
  const body = protBody('privacy');
  if (!body) return;
  const total = cats.reduce((s, c) => s + (Number(c.size) || 0), 0);
  setProtBadge('privacy', total !== 0 ? formatBytes(total) : 'Clean', total !== 0 ? 'warn' : 'good');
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
    return protRow([box, protMain(c.label, [], [`${formatNumber(c.count)} location(s)`]), protSize(c.size)], 'label');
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
  const keys = new Set([...body.querySelectorAll('input.chk-priv')].filter((b) => b.checked).map((b) => b.dataset.key));
  const paths = [];
  for (const c of asList(result.categories)) {
    if (!keys.has(String(c.key ?? ''))) continue;
    for (const f of asList(c.files)) {
      if (typeof f.path === 'string') paths.push(f.path);
    }
  }
  if (paths.length === 0) return;
  if (!confirmAction(`Permanently clear ${formatNumber(paths.length)} browser trace location(s)?\n\n` +
    'Removed for good (not just moved to Trash — that would leave the traces recoverable). Your browsers rebuild these caches automatically.')) return;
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
  try {
    weekly.checked = (await invoke('weekly_check_status')) === true;
  } catch (_) {
    // stays as drawn
  }
  setupAdblockToggle();
  setupMalware();

  watch.addEventListener('change', () => {
    const on = watch.checked;
    // a refused change leaves the box as the user set it
    whileBusy(watch, () => invoke('set_realtime_monitor', { enabled: on }).then(() => {
      localStorage.setItem(WATCH_KEY, on ? '1' : '0');
      toast(on ? 'Watching for new startup items.' : 'Startup watch turned off.', 'success');
    }, reportFailure()));
  });
  weekly.addEventListener('change', () => {
    const on = weekly.checked;
    whileBusy(weekly, () => invoke(on ? 'enable_weekly_check' : 'disable_weekly_check').then(() => {
      toast(on ? 'Weekly background check scheduled.' : 'Weekly check removed.', 'success');
    }, revertFailure(weekly, !on)));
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
  setText('adblock-sub', on
    ? `Blocking ${count} ad/tracker domains system-wide.`
    : `Block ${count} ad, tracker & telemetry domains across every browser and app — no extension needed.`);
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
    open.addEventListener('click', () => invoke('open_security_settings', { pane: 'firewall' }).catch(ignoreFailure));
    actions.replaceChildren(open);
  }
}

// One scan; the scan buttons stay usable, and the last scan to end stays shown.
async function runMalwareScan(folder) {
  const out = $('malware-results');
  if (!out) return;
  const where = folder || 'your Downloads';
  out.replaceChildren(elem('p', 'muted small', `Scanning ${where} against the signature database… this can take a while.`));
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
  out.replaceChildren(head, ...list.map((f) => protRow([protMark(false), protMain(f.threat, [], [f.file ?? ''])])));
}

// ---- Security report
const REPORT_STYLE = [
  ['body', 'font:14px/1.5 -apple-system,Segoe UI,sans-serif;color:#1d2330;max-width:820px;margin:40px auto;padding:0 24px'],
  ['h1', 'font-size:26px;margin:0 0 4px'],
  ['.meta', 'color:#697; margin-bottom:24px'],
  ['.ring', 'display:inline-block;font-size:34px;font-weight:800;color:#2563eb'],
  ['section', 'border:1px solid #e6e9f0;border-radius:12px;padding:14px 16px;margin:12px 0'],
  ['h2', 'font-size:15px;margin:0 0 8px;display:flex;align-items:center;gap:8px'],
  ['.b', 'font-size:11px;font-weight:700;color:#fff;background:#2563eb;border-radius:999px;padding:2px 9px'],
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
  const title = ($('prot-score-title') ? $('prot-score-title').textContent : '') || 'Protection report';
  const style = REPORT_STYLE.map(([sel, decl]) => `${sel}{${decl}}`).join('') + '@media print{body{margin:0}}';
  const sections = PROT_MODULES.map((m) => {
    const badge = $(`prot-${m.id}-badge`);
    const badgeText = badge ? badge.textContent.trim() : '';
    return `<section><h2>${escapeHtml(`${m.icon} ${m.title}`)} <span class="b">${escapeHtml(badgeText)}</span></h2>` +
      `<pre>${escapeHtml(cardReportText(m.id))}</pre></section>`;
  });
  return '<!doctype html>\n<html><head><meta charset="utf-8"><title>Tolvaris Security Report</title>' +
    `<style>${style}</style></head><body>` +
    '<h1>Tolvaris — Security &amp; Privacy Report</h1>' +
    `<div class="meta">Generated ${escapeHtml(when)} · 100% on-device · Protection score <span class="ring">${escapeHtml(score)}</span>/100 — ${escapeHtml(title)}</div>` +
    sections.join('') +
    "<p class=\"meta\">Tip: use your browser's Print → “Save as PDF” to keep a PDF copy.</p>" +
    '</body></html>\n';
}

async function exportReport() {
  const btn = $('prot-export');
  const html = buildReport();
  await whileBusy(btn, async () => {
    const path = await invoke('save_security_report', { html });
    toast('Report saved to Desktop — opening it now.', 'success');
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
  'Camera', 'Microphone', 'Screen Recording', 'Accessibility control', 'Full Disk Access',
  'Input Monitoring', 'Keystroke injection', 'App automation',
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
  setProtBadge('persistence', text, fresh.size > 0 || review > 0 ? 'warn' : list.length > 0 ? 'neutral' : 'good');
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ No third-party startup items found.'));
    return;
  }
  body.replaceChildren(...list.map((i) => {
    const [level, label] = tableEntry(SIGN_PILL, i.signing) || SIGN_PILL.unknown;
    const pills = [protPill(label, level)];
    if (i.suspicious === true) pills.push(protPill('suspicious location', 'high'));
    if (fresh.has(persistKey(i))) pills.push(protPill('new since last scan', 'high'));
    const target = i.program ? i.program : i.path;
    return protRow([
      protMain(i.name, pills, [{ text: `${i.location ?? ''} · ${target ?? ''}`, tip: target }]),
      revealButton(i.path),
    ]);
  }));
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
  body.replaceChildren(...list.map((i) => protRow([
    protIcon('📜'),
    protMain(i.source, [i.suspicious === true ? protPill('suspicious', 'high') : protPill('info', 'low')],
      [{ text: i.detail ?? '', tip: i.detail }]),
    i.path ? revealButton(i.path) : null,
  ])));
}

function renderSysExt(items) {
  const list = asList(items);
  const body = protBody('sysext');
  setProtBadge('sysext', list.length > 0 ? String(list.length) : 'None', list.length > 0 ? 'neutral' : 'good');
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ No third-party kernel or system extensions loaded.'));
    return;
  }
  body.replaceChildren(
    elem('p', 'muted small prot-note', 'These run with deep system access. Keep only the ones you recognize.'),
    ...list.map((i) => protRow([protIcon('🧬'), protMain(i.name, [protPill(i.kind ?? '', 'med')], [i.detail ?? ''])])),
  );
}

function renderAppTrust(items) {
  const list = asList(items);
  const body = protBody('appsafety');
  setProtBadge('appsafety', list.length > 0 ? `${list.length} flagged` : 'All trusted', list.length > 0 ? 'warn' : 'good');
  if (list.length === 0) {
    body.replaceChildren(protClean('✓ Every installed app is signed and trusted by Gatekeeper.'));
    return;
  }
  body.replaceChildren(...list.map((a) => protRow([
    protIcon('🔏'),
    protMain(a.name, [protPill('untrusted', 'high')], [{ text: a.reason ?? '', tip: a.path }]),
    revealButton(a.path),
  ])));
}

function permChips(names, markSensitive) {
  const box = elem('div', 'prot-perms');
  for (const n of Array.isArray(names) ? names : []) {
    const name = String(n);
    box.append(elem('span', markSensitive && SENSITIVE_PERMS.has(name) ? 'perm-chip danger' : 'perm-chip', name));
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
  body.replaceChildren(...list.slice(0, 50).map((a) => protRow([protMain(a.name, [], []), permChips(a.perms, false)])));
}

function renderGranted(items) {
  const list = asList(items);
  const body = protBody('permissions');
  const s = countIf(list, (g) => g.sensitive === true);
  setProtBadge('permissions', s > 0 ? `${s} sensitive` : `${list.length} apps`, s > 0 ? 'warn' : 'neutral');
  body.replaceChildren(
    elem('p', 'muted small prot-note', 'Permissions your apps were actually granted (read live from macOS).'),
    ...list.slice(0, 80).map((g) => protRow([
      protMain(g.name, [], [{ text: g.client ?? '', tip: g.client }]),
      permChips(g.services, true),
    ])),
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
    note.append(elem('b', '', e), " service(s) are reachable from your network — make sure that's intentional.");
    parts.push(note);
  }
  for (const l of list) {
    const pill = l.exposed === true ? protPill('exposed', l.risky === true ? 'high' : 'med') : protPill('local only', 'low');
    const lines = [];
    if (l.service) lines.push(l.service);
    lines.push(`PID ${l.pid ?? ''}`);
    parts.push(protRow([protMain(l.name, [pill], lines), elem('span', 'prot-row-size', `port ${l.port ?? ''}`)]));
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
  body.replaceChildren(...list.map((d) => {
    const lines = [];
    if (d.origin) {
      lines.push({ text: `from ${originHost(d.origin)}${d.source ? ` · via ${d.source}` : ''}`, tip: d.origin });
    } else if (d.source) {
      lines.push(`downloaded via ${d.source}`);
    }
    lines.push(`${downloadAge(d.days)} · ${d.kind ?? ''}`);
    return protRow([
      protMain(d.name, d.risky === true ? [protPill('installer', 'med')] : [], lines),
      protSize(d.size),
      revealButton(d.path),
    ]);
  }));
}
