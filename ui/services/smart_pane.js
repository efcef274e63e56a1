// The Smart Scan pane's parts that the Smart Scan and the Smart Care run both change: the dock
// button's mode, the pane's four texts and the stage cards.
import { $, setText } from './dom.js';

const SMART_DOCK_MODES = {
  scan: {
    label: 'Scan',
    arrow: '→',
    name: 'Start Smart Scan',
    tip: 'Start Smart Scan',
    run: false,
    busy: false,
  },
  scanning: {
    label: 'Scanning',
    arrow: null,
    name: 'Stop Smart Scan',
    tip: 'Stop after the current check',
    run: false,
    busy: false,
  },
  stopping: {
    label: 'Stopping',
    arrow: '…',
    name: 'Stopping Smart Scan',
    tip: 'Finishing the current check',
    run: false,
    busy: true,
  },
  run: {
    label: 'Run',
    arrow: '→',
    name: 'Run all recommended care tasks',
    tip: 'Run all recommended care tasks',
    run: true,
    busy: false,
  },
  running: {
    label: 'Running',
    arrow: '…',
    name: 'Running recommended care tasks',
    tip: 'Moving reviewed items to the Trash',
    run: true,
    busy: true,
  },
  done: {
    label: 'Done',
    arrow: '✓',
    name: 'Smart Care complete',
    tip: 'Return to Smart Care',
    run: true,
    busy: false,
  },
};

let smartDockMode = 'scan';

// The dock button's mode now: what a press of it does.
export function currentDockMode() {
  return smartDockMode;
}

// The stage cards, in the pane's order.
export function smartCards() {
  return Array.from(document.querySelectorAll('#smart-stage-grid .smart-stage-card'));
}

// The dock button in one of its modes; `progress` is the percentage that scanning shows.
export function setSmartDockMode(mode, progress = 0) {
  const look = SMART_DOCK_MODES[mode] || SMART_DOCK_MODES.scan;
  smartDockMode = SMART_DOCK_MODES[mode] ? mode : 'scan';
  const dock = $('dash-dock');
  const btn = $('smart-scan');
  if (!dock || !btn) return;
  dock.dataset.action = smartDockMode;
  for (const m of Object.keys(SMART_DOCK_MODES))
    dock.classList.toggle(`mode-${m}`, m === smartDockMode && m !== 'scan');
  btn.setAttribute('aria-label', look.name);
  btn.title = look.tip;
  btn.disabled = look.busy;
  const label = btn.querySelector('.action-label');
  if (label) label.textContent = look.label;
  const arrow = btn.querySelector('.scan-arrow');
  if (arrow)
    arrow.textContent = look.arrow === null ? `${Math.round(Number(progress) || 0)}%` : look.arrow;
  const scanIcon = btn.querySelector('.dock-scan-icon');
  const runIcon = btn.querySelector('.dock-run-icon');
  if (scanIcon) scanIcon.classList.toggle('hidden', look.run);
  if (runIcon) runIcon.classList.toggle('hidden', !look.run);
}

// The pane's four texts; null leaves one as it is.
export function setSmartTexts(kicker, title, subtitle, footnote) {
  if (kicker !== null) setText('smart-scan-kicker', kicker);
  if (title !== null) setText('smart-scan-title', title);
  if (subtitle !== null) setText('smart-scan-subtitle', subtitle);
  if (footnote !== null) setText('smart-scan-footnote', footnote);
}
