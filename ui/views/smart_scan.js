// Smart Scan: six read-only checks, one card each, and their review.
// An orchestrator: it runs other views' scans and hands their answers to those views, so it
// imports views (Smart Care, Cleanup, Protection, Performance, Applications, Duplicates).
import { hasFullDisk } from '../services/disk_access.js';
import { $, clamp, elem, latestCalls, setText, wait, withTimeout } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, ignoreFailure, invoke, STARTUP_CHANGED_EVENT } from '../services/host.js';
import { activateView } from '../services/navigate.js';
import { beginScan, cancelScan, startProgress, stopProgress } from '../services/progress.js';
import {
  currentDockMode,
  setSmartDockMode,
  setSmartTexts,
  smartCards,
} from '../services/smart_pane.js';
import {
  recordHistory,
  SMART_SUMMARIES,
  smartAnswer,
  smartOpportunity,
} from '../services/smart_results.js';
import { shared } from '../services/state.js';
import { toast } from '../services/toast.js';
import { showProtectionVerdict } from '../services/verdict.js';
import { DEVICE_NAME, isMac, WHY } from '../services/wording.js';
import { renderApps, whenAppsRelisted } from './apps.js';
import { loadCleanup } from './cleanup.js';
import { renderDupes } from './duplicates.js';
import { runPerformance } from './performance.js';
import { renderProtectionShell, renderProtPrivacy, renderSecurity } from './protection.js';
import { runSmartCare } from './smart_care.js';

// The Windows protection stage: the checkup's rows and the browser traces, read one after the
// other.
async function readProtection() {
  const checkup = await invoke('security_checkup');
  const traces = await invoke('privacy_traces');
  return { checkup, traces };
}

// Six read-only checks, one card each, in run order. The icons are fixed markup of the page.
const SMART_SCAN_STAGES = [
  {
    id: 'cleanup',
    title: 'Cleanup',
    activeTitle: `Finding what your ${DEVICE_NAME} no longer needs…`,
    subtitle: 'Reviewing application caches and diagnostic logs.',
    accent: '#37e6be',
    rgb: '55, 230, 190',
    command: 'scan_cleanup',
    fullDisk: false,
    icon: '<path d="M4 7h16"/><path d="M9 7V4.5h6V7"/><path d="M6 7l1 13h10l1-13"/><path d="M10 11v5M14 11v5"/>',
  },
  {
    id: 'protection',
    title: 'Protection',
    // On Windows the verdict comes from the security checkup and the Privacy view's trace scan.
    activeTitle: isMac()
      ? 'Checking browser traces…'
      : 'Checking security settings and browser traces…',
    subtitle: isMac()
      ? 'Looking locally for rebuildable browser cache data.'
      : 'Reading Windows protection settings and the traces your browsers keep.',
    accent: '#fb69c7',
    rgb: '251, 105, 199',
    command: isMac() ? 'scan_privacy' : null,
    run: isMac() ? null : readProtection,
    fullDisk: false,
    icon: '<path d="M12 3 5 6v5c0 4.5 3 8 7 10 4-2 7-5.5 7-10V6Z"/><path d="m9 12 2.2 2.2L15.5 10"/>',
  },
  {
    id: 'performance',
    title: 'Performance',
    activeTitle: 'Reading startup activity…',
    subtitle: 'Checking what launches automatically when you sign in.',
    accent: '#ff9e5d',
    rgb: '255, 158, 93',
    command: 'startup_entries',
    fullDisk: false,
    icon:
      '<path d="M14.5 4.5c2.7-.9 4.6-.9 5 0 .4 1-.1 3.3-1.2 5.6L13 15.4 8.6 11l5.9-6.5Z"/>' +
      '<path d="M8.6 11 5.4 10l2.4-3.2 3.6.2"/><path d="m13 15.4 1 3.2 3.2-2.4-.2-3.6"/>' +
      '<path d="M6.5 15.5c-1.5.6-2.2 2-2.5 4 2-.3 3.4-1 4-2.5"/>',
  },
  {
    id: 'applications',
    title: 'Applications',
    activeTitle: 'Building your app inventory…',
    subtitle: 'Measuring installed apps and their local footprint.',
    accent: '#718cff',
    rgb: '113, 140, 255',
    command: 'list_apps',
    fullDisk: false,
    icon:
      '<rect x="4" y="4" width="7" height="7" rx="2"/><rect x="13" y="4" width="7" height="7" rx="2"/>' +
      '<rect x="4" y="13" width="7" height="7" rx="2"/><rect x="13" y="13" width="7" height="7" rx="2"/>',
  },
  {
    id: 'clutter',
    title: 'My Clutter',
    activeTitle: 'Comparing your personal files…',
    subtitle: 'Checking Desktop, Documents, Downloads, Movies, Music and Pictures by content.',
    accent: '#4dd9ff',
    rgb: '77, 217, 255',
    command: 'scan_personal_duplicates',
    fullDisk: true,
    icon:
      '<rect x="8" y="3.5" width="11" height="14" rx="2"/>' +
      '<path d="M16 17.5v1a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2v-10a2 2 0 0 1 2-2h1"/>',
  },
  {
    id: 'lookalikes',
    title: 'Look-alike photos',
    activeTitle: 'Comparing your photos visually…',
    subtitle: 'Finding resized, re-saved and burst-shot photos in Pictures, Desktop and Downloads.',
    accent: '#a877ff',
    rgb: '168, 119, 255',
    command: 'scan_personal_similar',
    fullDisk: true,
    icon:
      '<rect x="3.5" y="7" width="14" height="13" rx="2"/><path d="M7 3.5h11.5a2 2 0 0 1 2 2V16"/>' +
      '<path d="m3.5 16.5 4-4 3.5 3.5 2-2 4.5 4.5"/><circle cx="13" cy="11" r="1.4"/>',
  },
];
const SMART_STAGE_TIMEOUT_MS = 180000;
const SMART_STAGE_MIN_MS = 720;
const SMART_FAILED = { metric: 'Skipped', detail: 'This check could not finish safely.' };
const smartScanRuns = latestCalls();
let smartScanStopRequested = false;

function smartCard(stageId) {
  return document.querySelector(`#smart-stage-grid [data-smart-stage="${stageId}"]`);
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
  top.append(
    elem('span', 'smart-card-index', `0${index + 1}`),
    elem('span', 'smart-card-state', 'Waiting'),
  );

  const visual = elem('div', 'smart-card-visual');
  visual.setAttribute('aria-hidden', 'true');
  const icon = elem('span', 'smart-card-icon');
  // eslint-disable-next-line no-restricted-syntax -- fixed markup of the page
  icon.innerHTML = `<svg class="line-icon" viewBox="0 0 24 24">${stage.icon}</svg>`;
  visual.append(
    elem('span', 'smart-card-orbit orbit-one'),
    elem('span', 'smart-card-orbit orbit-two'),
    icon,
  );

  const copy = elem('div', 'smart-card-copy');
  copy.append(
    elem('h3', 'smart-card-title', stage.title),
    elem('div', 'smart-card-metric', 'Ready'),
    elem('p', 'smart-card-note', stage.subtitle),
  );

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
  dots.replaceChildren(
    ...SMART_SCAN_STAGES.map((stage, i) => {
      const dot = elem('span', 'smart-stage-dot');
      dot.dataset.smartDot = stage.id;
      dot.setAttribute('role', 'img');
      dot.setAttribute('aria-label', `${i + 1}. ${stage.title}`);
      return dot;
    }),
  );
}

function resetSmartScanUI() {
  renderSmartScanShell();
  $('smart-scan-experience').classList.remove(
    'is-summary',
    'is-stopped',
    'is-running',
    'is-run-complete',
  );
  const n = SMART_SCAN_STAGES.length;
  setSmartTexts(
    `SYSTEM CARE · 1 OF ${n}`,
    `Preparing your ${DEVICE_NAME}…`,
    `${n} real checks. One clear plan.`,
    'Nothing is removed during this scan.',
  );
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
  setSmartTexts(
    `SYSTEM CARE · ${index + 1} OF ${SMART_SCAN_STAGES.length}`,
    stage.activeTitle,
    stage.subtitle,
    stage.id === 'clutter'
      ? 'Duplicate contents are read only to calculate a private BLAKE3 fingerprint.'
      : `Processing locally on this ${DEVICE_NAME}. No data leaves your device.`,
  );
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
    if (isMac()) {
      setText('card-protection', summary.metric);
      setText('card-protection-sub', summary.detail);
    } else showProtectionVerdict(summary);
  } else if (stageId === 'performance') {
    setText('card-perf', summary.metric);
  }
}

// A finished check's figures follow the actions that change them: its card and the dashboard's
// card show the new reading.
function refreshSmartStage(stageId, answer) {
  const entry = shared.smartScanResults[stageId];
  if (!entry || entry.error !== undefined) return;
  const summary = SMART_SUMMARIES[stageId](answer);
  shared.smartScanResults[stageId] = { answer, summary };
  const card = smartCard(stageId);
  if (card && card.classList.contains('is-complete')) {
    card.querySelector('.smart-card-metric').textContent = summary.metric;
    card.querySelector('.smart-card-note').textContent = summary.detail;
  }
  applySmartResult(stageId, answer, summary);
}

whenAppsRelisted((apps) => refreshSmartStage('applications', apps));
const startupRereads = latestCalls();
document.addEventListener(STARTUP_CHANGED_EVENT, () => {
  if (!smartAnswer('performance')) return;
  const isLatest = startupRereads.start();
  invoke('startup_entries')
    .then((entries) => {
      if (isLatest()) refreshSmartStage('performance', entries);
    })
    .catch(ignoreFailure);
});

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
    const metric = document.querySelector(
      '#smart-stage-grid .smart-stage-card.is-active .smart-card-metric',
    );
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
      answer = await withTimeout(
        stage.run ? stage.run() : invoke(stage.command),
        SMART_STAGE_TIMEOUT_MS,
        stage.title,
      );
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
  if (opportunity > 0)
    subtitle = `${formatBytes(opportunity)} can be reviewed — nothing has been removed.`;
  else if (errors > 0)
    subtitle = `${formatNumber(completed)} checks completed. ${formatNumber(errors)} could not finish.`;
  setSmartTexts(
    stopped
      ? `SCAN PAUSED · ${formatNumber(completed)} ${completed === 1 ? 'CHECK' : 'CHECKS'} READY`
      : 'SMART SCAN COMPLETE',
    stopped ? 'Here’s what we found before stopping.' : `Your ${DEVICE_NAME} has a clear plan.`,
    subtitle,
    stopped
      ? 'Use Scan to start again, or review any completed card.'
      : 'Run cleans every safe recommendation at once. Performance and apps remain review-only.',
  );

  smartCards().forEach((card, i) => {
    card.style.order = String(i);
    const entry = shared.smartScanResults[card.dataset.smartStage];
    card
      .querySelector('.smart-card-action')
      .classList.toggle('hidden', !entry || entry.error !== undefined);
  });

  const icon = $('status-ic');
  if (icon) icon.textContent = '✨';
  setText('status-title', stopped ? 'Smart Scan paused' : 'Smart Scan complete');
  setText(
    'status-sub',
    opportunity > 0
      ? `Found ${formatBytes(opportunity)} to review across your ${DEVICE_NAME}.`
      : `${formatNumber(completed)} care checks completed.`,
  );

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
  setText(
    'smart-scan-footnote',
    'Finishing the current local check, then the scan will stop safely.',
  );
}

export function handleSmartDockAction() {
  const mode = currentDockMode();
  if (mode === 'scanning') requestSmartScanStop();
  else if (mode === 'run') runSmartCare();
  else if (mode === 'done') closeSmartScanExperience(true);
  else if (mode === 'scan') smartScan();
}

// Leaves the Smart Scan pane; false when it must stay (a Smart Care run is moving items).
export function closeSmartScanExperience(restoreCare) {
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

export function reviewSmartStage(stageId) {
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
    const traces = isMac() ? answer : answer.traces;
    shared.protPrivacyResult = traces;
    show('prot-summary', true);
    if (!isMac()) renderSecurity(answer.checkup);
    renderProtPrivacy(traces);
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
