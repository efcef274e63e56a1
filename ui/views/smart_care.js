// Smart Care run and scan history.
// An orchestrator: it acts on the Smart Scan's answers (services/smart_results.js) and refreshes
// the dashboard, so it imports that view.
import { recordFreed } from '../services/common.js';
import { $, elem, setText } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { beginScan } from '../services/progress.js';
import { setSmartDockMode, setSmartTexts, smartCards } from '../services/smart_pane.js';
import { loadHistory, smartDuplicatePaths } from '../services/smart_results.js';
import { shared } from '../services/state.js';
import { toast } from '../services/toast.js';
import { DEVICE_NAME } from '../services/wording.js';
import { loadDisk } from './dashboard.js';

// The stages Smart Care acts on; the browser traces of the protection stage are only reviewed.
const SMART_AUTOMATIC = ['cleanup', 'clutter'];

function markSmartRunState(state, report = null) {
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
      // a stage the run did nothing for keeps its findings and its Review button
      const acted = done && smartRunActed(id, report);
      const earlier = card.classList.contains('is-run-complete');
      card.classList.toggle('is-running', running);
      if (running) {
        button.disabled = true;
        stateText.textContent = 'Running';
        continue;
      }
      // a later run that did nothing leaves what an earlier one did
      if (!acted && earlier) {
        stateText.textContent = 'Cleaned';
        continue;
      }
      button.disabled = !!acted;
      card.classList.toggle('is-run-complete', !!acted);
      stateText.textContent = acted ? 'Cleaned' : 'Complete';
      if (acted) {
        card.querySelector('.smart-card-metric').textContent = acted.metric;
        card.querySelector('.smart-card-note').textContent = acted.note;
        button.classList.add('hidden');
      }
    } else {
      button.disabled = running;
      stateText.textContent = running ? 'Review only' : 'Review';
    }
  }
}

// What the run did for one automatic stage, from its report; null when it did nothing there.
function smartRunActed(id, report) {
  if (id === 'clutter') {
    const moved = Number(report && report.moved) || 0;
    return moved > 0
      ? { metric: `${formatNumber(moved)} moved`, note: 'Copies moved to the Trash' }
      : null;
  }
  const deleted = Number(report && report.deleted) || 0;
  return deleted > 0 ? { metric: formatBytes(report.freed), note: 'Freed for good' } : null;
}

// The footnote names only what the run did: caches freed, copies moved, or neither.
function smartCareFootnote(report) {
  const deleted = Number(report && report.deleted) || 0;
  const moved = Number(report && report.moved) || 0;
  if (deleted > 0 && moved > 0)
    return 'Caches were freed for good. Duplicate copies are in the Trash — restore any anytime.';
  if (moved > 0) return 'Duplicate copies are in the Trash — restore any anytime.';
  if (deleted > 0) return 'Regenerable caches were freed — your apps rebuild them automatically.';
  return 'Nothing needed removing, so nothing was changed.';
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

export async function runSmartCare() {
  if (shared.smartRunRunning || shared.smartScanRunning) return;
  if (
    !confirmAction(
      'Run all safe Smart Care recommendations now?\n\n' +
        'Regenerable caches & logs are freed for good (your apps rebuild them automatically). ' +
        'Any duplicate copies go to the Trash, so they stay recoverable.',
    )
  )
    return;

  const pane = $('smart-scan-experience');
  shared.smartRunRunning = true;
  setSmartDockMode('running');
  pane.classList.add('is-running');
  setSmartTexts(
    'RUNNING SMART CARE',
    'Taking care of everything safe…',
    'Freeing caches & logs and tidying extra duplicate copies.',
    'Caches are freed for good; duplicates go to the Trash. Performance and applications are never changed automatically.',
  );
  markSmartRunState('running');

  let report;
  try {
    // clears a cancel flag an earlier stop left set, which would end the run at once
    await beginScan();
    report = await invoke('run_smart_care', { duplicatePaths: smartDuplicatePaths() });
  } catch (err) {
    shared.smartRunRunning = false;
    pane.classList.remove('is-running');
    setSmartTexts(
      null,
      'Smart Care needs another try.',
      'No permanent deletion occurred. Review the message and try Run again.',
      errorText(err),
    );
    markSmartRunState('ready');
    setSmartDockMode('run');
    toast(errorText(err), 'error');
    return;
  }

  shared.smartRunRunning = false;
  pane.classList.remove('is-running');
  pane.classList.add('is-run-complete');
  const freed = Number(report && report.freed) || 0;
  const { parts } = smartCareParts(report);
  setSmartTexts(
    'SMART CARE COMPLETE',
    `${formatBytes(freed)} freed.`,
    parts.length > 0 ? `${parts.join(' · ')}.` : `Your ${DEVICE_NAME} was already tidy.`,
    smartCareFootnote(report),
  );
  if (freed > 0) recordFreed(freed);
  markSmartRunState('done', report);
  setSmartDockMode('done');

  // The junk card and the banner are read again after the run (they follow every removal); the
  // protection card keeps what the scan found, as the run does not touch browser traces.
  setText('status-title', 'Smart Care complete');
  setText('status-sub', `${formatBytes(freed)} freed.`);
  loadDisk();
  toast(`Smart Care complete — ${formatBytes(freed)} freed.`, 'success');
}

function historyRow(entry) {
  const row = elem('div', 'hist-row');
  const when = elem('div', 'hist-when');
  const at = new Date(entry.at);
  when.textContent = Number.isNaN(at.getTime()) ? String(entry.at ?? '') : at.toLocaleString();
  if (entry.stopped === true) when.append(elem('span', 'hist-tag', 'paused'));
  const op = Number(entry.opportunity) || 0;
  const text = (key) => String(entry[key] ?? '—');
  row.append(
    when,
    elem('div', 'hist-op', op > 0 ? `${formatBytes(op)} reviewable` : 'All tidy'),
    elem(
      'div',
      'hist-stages muted small',
      `🧽 ${text('cleanup')} · 🛡️ ${text('protection')} · 🚀 ${text('performance')} · ` +
        `📦 ${text('applications')} · 🧩 ${text('clutter')}`,
    ),
  );
  return row;
}

export function openHistory() {
  const list = loadHistory().filter((e) => e !== null && typeof e === 'object');
  const box = $('history-list');
  if (list.length === 0) {
    box.replaceChildren(
      elem('p', 'muted center-note', 'No scans yet. Run a Smart Scan to build your history.'),
    );
  } else {
    box.replaceChildren(...list.map(historyRow));
  }
  $('history-overlay').classList.remove('hidden');
}

export function closeHistory() {
  $('history-overlay').classList.add('hidden');
}
