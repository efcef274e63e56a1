// Start-up: wires every view's buttons and starts the page once the document is parsed.
import { emptyTrash } from '../services/common.js';
import { $, wire } from '../services/dom.js';
import { ignoreFailure, invoke, reportFailure } from '../services/host.js';
import { prefs } from '../services/prefs.js';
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
import { closeHistory, HISTORY_KEY, openHistory } from '../views/smart_care.js';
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
