// Simulators: the developer tools' device simulators and their sizes.
import { elem, wire } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import {
  listAtStart,
  listRow,
  listViewScan,
  mainBlock,
  pickedItems,
  removeThen,
  renderListRows,
  showListTotal,
  sizeOf,
  tickedRows,
} from '../services/list_views.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';

let simList = [];
export async function initSimulators() {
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
  renderListRows(
    'sim',
    simList,
    'sim-delete',
    'Delete selected',
    (sim, idx) => {
      const booted = !!sim && sim.state === 'Booted';
      const line = elem(
        'div',
        'muted small',
        `${(sim && sim.os) || ''} · ${simLastUsed(sim && sim.last_booted)}`,
      );
      if (booted) line.append(' · ', elem('b', '', 'running'));
      if (sim && sim.available === false) line.append(' · unavailable');
      const row = listRow(
        idx,
        'chk-sim',
        sim && sim.size,
        '📱',
        mainBlock(sim && sim.name, line),
        updateSimTotal,
      );
      if (booted) {
        row.classList.add('disabled');
        row.title = 'Quit the Simulator app to delete this one';
        row.querySelector('.chk-sim').disabled = true;
      }
      return row;
    },
    updateSimTotal,
  );
}

function updateSimTotal() {
  const sel = tickedRows('sim-list', 'chk-sim');
  showListTotal(
    'sim-total',
    'sim-delete',
    sel,
    `Delete ${formatNumber(sel.n)} · free ${formatBytes(sel.bytes)}`,
    'Delete selected',
  );
}

async function deleteSims() {
  const picked = pickedItems(simList, tickedRows('sim-list', 'chk-sim').idxs);
  if (picked.length === 0) return;
  const size = sizeOf(picked);
  const names = picked.map((sim) => `${sim.name} (${sim.os})`).join(', ');
  if (
    !confirmAction(
      `Permanently delete ${formatNumber(picked.length)} Simulator(s) — ${formatBytes(size)}?\n\n${names}\n\n` +
        "This can't be undone (Simulators have no Trash). Apps and data on them are removed; the device types stay available and Xcode re-creates fresh copies on demand.",
    )
  ) {
    return;
  }
  await removeThen(
    'sim-delete',
    async () => {
      try {
        const n = await invoke('delete_simulators', {
          udids: picked.map((sim) => String(sim.udid || '')),
        });
        toast(`Deleted ${formatNumber(n)} Simulator(s) — freed ${formatBytes(size)}.`, 'success');
      } catch (err) {
        toast(`Could not delete: ${errorText(err)}`, 'error');
      }
    },
    runSimScan,
  );
}
