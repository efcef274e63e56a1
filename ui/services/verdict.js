// The one protection verdict of the dashboard: from what the security checkup reported and the
// browser traces the Privacy view lists, written by whichever check ran last (the Smart Scan's
// protection stage or a Protection scan).
import { $ } from './dom.js';
import { formatBytes, formatNumber } from './format.js';

function listOf(value) {
  return Array.isArray(value) ? value.filter((v) => v !== null && typeof v === 'object') : [];
}

// A checkup row that needs attention: not on, and not a state that could not be read.
export function failingCheck(row) {
  return row.ok !== true && row.status !== 'Unknown';
}

export function traceBytes(traces) {
  if (!traces || typeof traces !== 'object') return 0;
  return listOf(traces.categories).reduce((s, c) => s + (Number(c.size) || 0), 0);
}

// {metric, detail, protected}: `attention` is the weighted count of what needs attention (the
// checkup's failing rows, or a Protection scan's issues), `traces` the trace scan's answer.
// "Protected" only when neither needs anything.
export function protectionVerdict(attention, traces) {
  const n = Number(attention) || 0;
  const s = traceBytes(traces);
  if (n > 0) {
    return {
      metric: 'Needs attention',
      detail:
        `${formatNumber(n)} item(s) need your attention` +
        (s > 0 ? ` · ${formatBytes(s)} of browser traces` : ''),
      protected: false,
    };
  }
  if (s > 0) {
    return {
      metric: formatBytes(s),
      detail: `${formatNumber(traces.file_count)} browser traces to review`,
      protected: false,
    };
  }
  return { metric: 'Protected', detail: 'No browser traces need attention', protected: true };
}

// The verdict of the Smart Scan's protection stage: its answer holds the checkup's rows and the
// trace scan's answer; an unreadable answer fails the stage.
export function stageVerdict(answer) {
  if (!answer || typeof answer !== 'object' || !Array.isArray(answer.checkup)) {
    throw new Error('unreadable answer');
  }
  const failing = listOf(answer.checkup).filter(failingCheck).length;
  return protectionVerdict(failing, answer.traces);
}

// The dashboard's Protection card.
export function showProtectionVerdict(verdict) {
  const value = $('card-protection');
  if (value) {
    value.textContent = verdict.metric;
    value.className = verdict.protected ? 'sc-val good' : 'sc-val';
  }
  const sub = $('card-protection-sub');
  if (sub) sub.textContent = verdict.detail;
}
