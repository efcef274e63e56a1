// Navigation and the window's own chrome: view switching with each view's loading hook, the
// title bar's buttons and the tray's way in.
import { $ } from '../services/dom.js';
import { HOST, ignoreFailure } from '../services/host.js';
import { activateView, viewOpener } from '../services/navigate.js';
import { prefs } from '../services/prefs.js';
import { toast } from '../services/toast.js';
import { startMonitor, stopMonitor } from '../views/activity_monitor.js';
import { appsViewShown } from '../views/apps.js';
import { loadDisk } from '../views/dashboard.js';
import { populateDupePresets } from '../views/duplicates.js';
import { populateLargePresets } from '../views/large_files.js';
import { loadWinMaintStatus } from '../views/pc_care.js';
import { loadStartup } from '../views/startup_items.js';
import { renderPerfShell } from '../views/performance.js';
import { renderProtectionShell } from '../views/protection.js';
import { loadSettings } from '../views/settings.js';
import { closeSmartScanExperience } from '../views/smart_scan.js';
import { loadStorage } from '../views/storage.js';
import { loadTrash } from '../views/trash.js';
import { loadSoftwareUpdates } from '../views/updates.js';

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
  apps: () => appsViewShown(),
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

export function setupNav() {
  for (const item of document.querySelectorAll('.nav-item')) {
    item.addEventListener('click', () => activateView(item.dataset.view));
  }
  for (const el of document.querySelectorAll('[data-go]')) {
    el.addEventListener('click', () => activateView(el.dataset.go));
  }
}

export function setupWindowControls() {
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

export function setupTrayNav() {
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

export function setupChrome() {
  $('title-bell').addEventListener('click', () => {
    toast("You're all caught up — no new notifications.", 'success');
  });
  $('title-avatar').addEventListener('click', () => activateView('settings'));
}
