// The browser tests' one way into the page: the state they read and the functions they call.
// The page itself never uses it and the program does not carry it: the test bridge serves it
// beside the page, after the page's own script, so its imports name the page's modules by the
// paths the page is served under. A module's names are otherwise its own.
import { recordFreed } from '/services/common.js';
import { hasFullDisk, pathIsProtected } from '/services/disk_access.js';
import { withTimeout } from '/services/dom.js';
import { escapeHtml, formatBytes, formatNumber, timeAgo } from '/services/format.js';
import { invoke, pickFolder } from '/services/host.js';
import { activateView } from '/services/navigate.js';
import { confirmAction, prefs, savePrefs } from '/services/prefs.js';
import {
  beginScan,
  cacheProgress,
  cancelScan,
  formatDuration,
  progressCompact,
  progressText,
  startProgress,
  startStageProgress,
  stopProgress,
  stopStageProgress,
} from '/services/progress.js';
import { smartDuplicatePaths } from '/services/smart_results.js';
import { shared } from '/services/state.js';
import { toast } from '/services/toast.js';
import { DEVICE_NAME, isMac } from '/services/wording.js';
import {
  currentSimilarThreshold,
  findSimilarImages,
  setSimilarFolder,
  similarLabel,
} from '/views/duplicates.js';
import { runPerformance } from '/views/performance.js';
import { exportReport, runProtection } from '/views/protection.js';
import { runSmartCare } from '/views/smart_care.js';
import { closeSmartScanExperience, reviewSmartStage } from '/views/smart_scan.js';
import { renderTools } from '/views/tools.js';
import { checkDiskAccess } from '/shell/onboarding.js';
import { pollQuarantine } from '/shell/watchers.js';

window.tolvarisTest = Object.freeze({
  // services
  invoke,
  prefs,
  savePrefs,
  confirmAction,
  toast,
  pickFolder,
  escapeHtml,
  withTimeout,
  formatBytes,
  formatNumber,
  formatDuration,
  timeAgo,
  isMac,
  DEVICE_NAME,
  // navigation, progress, disk access and watchers
  activateView,
  beginScan,
  cancelScan,
  startProgress,
  stopProgress,
  cacheProgress,
  progressText,
  progressCompact,
  startStageProgress,
  stopStageProgress,
  hasFullDisk,
  checkDiskAccess,
  pathIsProtected,
  pollQuarantine,
  // views
  recordFreed,
  closeSmartScanExperience,
  reviewSmartStage,
  smartDuplicatePaths,
  runSmartCare,
  renderTools,
  similarLabel,
  findSimilarImages,
  runPerformance,
  runProtection,
  exportReport,
  get smartScanResults() {
    return shared.smartScanResults;
  },
  get similarThreshold() {
    return currentSimilarThreshold();
  },
  set similarFolder(folder) {
    setSimilarFolder(folder);
  },
});
