// Start-up: wires every view's buttons and starts the page once the document is parsed.
import { emptyTrash } from '../services/common.js';
import { $, wire } from '../services/dom.js';
import { ignoreFailure, invoke, reportFailure } from '../services/host.js';
import { prefs } from '../services/prefs.js';
import { HISTORY_KEY } from '../services/smart_results.js';
import { cancelScan } from '../services/progress.js';
import { isMac, localizeForWindows } from '../services/wording.js';
import { closeFocusApps, runFocusScan } from '../views/focus.js';
import { listApps, wireAppsFilters } from '../views/apps.js';
import { cleanCleanup, cleanupToTrash, loadCleanup } from '../views/cleanup.js';
import { loadDisk } from '../views/dashboard.js';
import {
  autoSelectDupes,
  cleanDupes,
  closeCompare,
  findDupes,
  rescanDupes,
} from '../views/duplicates.js';
import { setupScanViews } from '../views/large_files.js';
import { initBackups } from '../views/backups.js';
import { clearMail, runMailScan, toggleSelectAllMail } from '../views/mail.js';
import { initSimulators } from '../views/simulators.js';
import { initWinMaint } from '../views/pc_care.js';
import { loadStartup } from '../views/startup_items.js';
import { runPerformance } from '../views/performance.js';
import { clearPrivacy, runPrivacyScan } from '../views/privacy.js';
import { runProtection, WATCH_KEY } from '../views/protection.js';
import { setupSettings } from '../views/settings.js';
import { closeHistory, openHistory } from '../views/smart_care.js';
import { closeSmartScanExperience, handleSmartDockAction } from '../views/smart_scan.js';
import { scanSpace } from '../views/space_map.js';
import { renderTools } from '../views/tools.js';
import { renderUndo } from '../views/trash.js';
import { loadSoftwareUpdates, updateAllSoftware } from '../views/updates.js';
import { setupMotionRest } from './motion.js';
import { setupChrome, setupNav, setupTrayNav, setupWindowControls } from './navigation.js';
import { checkDiskAccess, setupDiskAccess, setupOnboarding } from './onboarding.js';
import { reportPageErrors, startQuarantineWatch } from './watchers.js';

function wireViewButtons() {
  const rows = [
    ['smart-scan', () => handleSmartDockAction()],
    ['smart-scan-back', () => closeSmartScanExperience(true)],
    ['cleanup-scan', () => loadCleanup()],
    [
      'cleanup-rescan',
      () => {
        $('cleanup-results').classList.add('hidden');
        $('cleanup-hero').classList.remove('hidden');
      },
    ],
    ['cleanup-clean', () => cleanCleanup()],
    ['cleanup-trash', () => cleanupToTrash()],
    ['privacy-scan', () => runPrivacyScan()],
    [
      'privacy-rescan',
      () => {
        $('privacy-results').classList.add('hidden');
        $('privacy-hero').classList.remove('hidden');
      },
    ],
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
    [
      'undo-clear',
      () => {
        if (
          !window.confirm(
            'Clear the recently-removed list? Items stay in the Trash — this only hides the Undo shortcuts.',
          )
        )
          return;
        invoke('clear_removals')
          .catch(ignoreFailure)
          .then(() => renderUndo());
      },
    ],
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
    [
      'history-clear',
      () => {
        localStorage.removeItem(HISTORY_KEY);
        openHistory();
      },
    ],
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

/* ---------- Overlays and the keyboard ----------
 * Whatever shows an overlay (a button, the welcome at start-up), the overlay takes the focus,
 * keeps Tab inside its panel and closes on Escape through its own close button; once hidden it
 * gives the focus back to what had it before. The page behind is inert meanwhile. */
const OVERLAY_CLOSERS = {
  'history-overlay': 'history-close',
  'fda-overlay': 'fda-close',
  'cmp-overlay': 'cmp-close',
  'onboard-overlay': 'onboard-skip',
};
const overlayOpeners = new Map();

function openOverlays() {
  return Object.keys(OVERLAY_CLOSERS)
    .map((id) => $(id))
    .filter((o) => o && !o.classList.contains('hidden'));
}

function focusableIn(root) {
  const sel = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';
  return [...root.querySelectorAll(sel)].filter(
    (el) => !el.disabled && el.getClientRects().length > 0,
  );
}

function overlayShown(overlay) {
  const active = document.activeElement;
  // an overlay opened from another one (welcome → guide) hands the first opener on
  const from = active && active.closest && active.closest('.history-overlay');
  overlayOpeners.set(overlay.id, from ? (overlayOpeners.get(from.id) ?? null) : active);
  const panel = overlay.querySelector('.history-panel') || overlay;
  if (!panel.hasAttribute('tabindex')) panel.tabIndex = -1;
  overlay.setAttribute('role', 'dialog');
  overlay.setAttribute('aria-modal', 'true');
  const heading = panel.querySelector('h3');
  if (heading) {
    heading.id ||= `${overlay.id}-title`;
    overlay.setAttribute('aria-labelledby', heading.id);
  }
  // the close button first: the least a stray Enter can do
  const closer = $(OVERLAY_CLOSERS[overlay.id]);
  const items = focusableIn(panel);
  (items.includes(closer) ? closer : items[0] || panel).focus();
}

function overlayHidden(overlay) {
  const opener = overlayOpeners.get(overlay.id);
  overlayOpeners.delete(overlay.id);
  if (openOverlays().length > 0) return;
  if (opener && opener.isConnected && typeof opener.focus === 'function') opener.focus();
}

function syncPageInert() {
  const covered = openOverlays().length > 0;
  // the style sheet stills the page behind by this class (cheaper to match than a :has())
  document.body.classList.toggle('overlay-open', covered);
  for (const id of ['window-root', 'dash-dock']) {
    const el = $(id);
    if (el) el.inert = covered;
  }
}

function setupOverlayKeyboard() {
  for (const id of Object.keys(OVERLAY_CLOSERS)) {
    const overlay = $(id);
    if (!overlay) continue;
    let wasHidden = overlay.classList.contains('hidden');
    new MutationObserver(() => {
      const hidden = overlay.classList.contains('hidden');
      if (hidden === wasHidden) return;
      wasHidden = hidden;
      syncPageInert();
      if (hidden) overlayHidden(overlay);
      else overlayShown(overlay);
    }).observe(overlay, { attributes: true, attributeFilter: ['class'] });
    if (!wasHidden) {
      syncPageInert();
      overlayShown(overlay);
    }
  }
  document.addEventListener('keydown', (e) => {
    const open = openOverlays();
    if (open.length === 0) return;
    const overlay = open[open.length - 1];
    if (e.key === 'Escape') {
      e.preventDefault();
      const close = $(OVERLAY_CLOSERS[overlay.id]);
      if (close) close.click();
      return;
    }
    if (e.key !== 'Tab') return;
    const panel = overlay.querySelector('.history-panel') || overlay;
    const items = focusableIn(panel);
    if (items.length === 0) {
      e.preventDefault();
      panel.focus();
      return;
    }
    const first = items[0];
    const last = items[items.length - 1];
    const inside = panel.contains(document.activeElement);
    if (
      e.shiftKey &&
      (!inside || document.activeElement === first || document.activeElement === panel)
    ) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && (!inside || document.activeElement === last)) {
      e.preventDefault();
      first.focus();
    }
  });
}

// The views not shown at start come out of their template, in their place, before anything
// looks for them: the page's first drawing only had Smart Care to style and lay out.
function placeLaterViews() {
  const later = $('later-views');
  if (later) later.replaceWith(later.content);
}

function startUp() {
  placeLaterViews();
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
  setupOverlayKeyboard();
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
