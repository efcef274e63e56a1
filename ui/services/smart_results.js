// The Smart Scan's results: each stage's summary of its answer, the stages' answers as the last
// scan left them (shared.smartScanResults), what they add up to, and the scan history. The Smart
// Scan, Smart Care and the browser tests read them here; nothing here draws.
import { formatBytes, formatNumber } from './format.js';
import { shared } from './state.js';
import { stageVerdict, traceBytes } from './verdict.js';
import { DEVICE_NAME, isMac } from './wording.js';

export const HISTORY_KEY = 'tolvaris.history';
const HISTORY_LIMIT = 20;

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

// A groups stage's figure: the bytes its groups waste and how many there are, or its "none".
function groupsSummary(answer, [one, many], where, none) {
  const groups = smartGroups(answer);
  const wasted = smartSum(groups, 'wasted');
  const count = groups.length;
  return wasted > 0
    ? {
        metric: formatBytes(wasted),
        detail: `${formatNumber(count)} ${count === 1 ? one : many} ${where}`,
      }
    : none;
}

export const SMART_SUMMARIES = {
  cleanup(a) {
    const safe = smartSafeCategories(a);
    const s = smartSum(safe, 'size');
    return s > 0
      ? {
          metric: formatBytes(s),
          detail: `${formatNumber(smartSum(safe, 'count'))} files ready to review`,
        }
      : { metric: '0 B', detail: 'Your caches are already tidy' };
  },
  protection(a) {
    if (!isMac()) return stageVerdict(a);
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
    return {
      metric: `${formatNumber(a.length)} apps`,
      detail: `${formatBytes(f)} measured on this ${DEVICE_NAME}`,
    };
  },
  clutter(a) {
    return groupsSummary(a, ['duplicate group', 'duplicate groups'], 'across your files', {
      metric: 'No copies',
      detail: 'No identical personal files found',
    });
  },
  lookalikes(a) {
    return groupsSummary(a, ['look-alike set', 'look-alike sets'], 'in your photos', {
      metric: 'No look-alikes',
      detail: 'No look-alike photos found',
    });
  },
};

// The stage's answer, or null when it has none or failed.
export function smartAnswer(stageId) {
  const entry = shared.smartScanResults[stageId];
  return entry && entry.error === undefined ? entry.answer : null;
}

// The browser traces the protection stage found.
function protectionBytes(answer) {
  return isMac() ? smartSum(answer.categories, 'size') : traceBytes(answer.traces);
}

// Bytes that can be reviewed: the safe junk and the protection categories plus the clutter's
// wasted bytes.
export function smartOpportunity() {
  const cleanup = smartAnswer('cleanup');
  const protection = smartAnswer('protection');
  const clutter = smartAnswer('clutter');
  return (
    (cleanup ? smartSum(smartSafeCategories(cleanup), 'size') : 0) +
    (protection ? protectionBytes(protection) : 0) +
    (clutter ? smartSum(clutter.groups, 'wasted') : 0)
  );
}

// The extra copies of every duplicate group: all files but the first, in answer order.
export function smartDuplicatePaths() {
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

// The kept scans, newest first; a missing or unreadable list is none.
export function loadHistory() {
  try {
    const list = JSON.parse(localStorage.getItem(HISTORY_KEY));
    return Array.isArray(list) ? list : [];
  } catch (_) {
    return [];
  }
}

// Keeps the scan that just ended (finished or stopped) at the head of the history.
export function recordHistory(stopped) {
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
