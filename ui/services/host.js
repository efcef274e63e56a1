// The shell's page interface: back-end calls, the three ways a view treats a failed call, and the
// folder picker.
import { toast } from './toast.js';

// The shell's page interface. Without it nothing of the page can work, so stop here.
export const HOST = window.tolvarisHost;
if (!HOST || typeof HOST.invoke !== 'function') {
  throw new Error('Tolvaris page interface is missing');
}

// Calls a back-end command; fulfilled with its JSON answer, rejected with its error text.
export function invoke(command, args) {
  const call = args === undefined ? HOST.invoke(command) : HOST.invoke(command, args);
  return Promise.resolve(call).then(
    (answer) => {
      const event = CHANGE_EVENTS.get(command);
      if (event) noteChanged(event);
      return answer;
    },
    (err) => {
      throw errorText(err);
    },
  );
}

// The figures of what can be freed follow the commands that free space or fill the Trash; the
// startup figures (the health score's startup load, the Smart Scan's startup count) follow a
// switch.
export const DISK_CHANGED_EVENT = 'tolvaris:disk-changed';
export const STARTUP_CHANGED_EVENT = 'tolvaris:startup-changed';
const CHANGE_EVENTS = new Map([
  ['delete_paths', DISK_CHANGED_EVENT],
  ['move_to_trash', DISK_CHANGED_EVENT],
  ['empty_trash', DISK_CHANGED_EVENT],
  ['run_smart_care', DISK_CHANGED_EVENT],
  ['restore_removals', DISK_CHANGED_EVENT],
  ['delete_simulators', DISK_CHANGED_EVENT],
  ['set_startup_enabled', STARTUP_CHANGED_EVENT],
]);

// Tells every view that listens that something changed; a burst of calls in one turn of the
// page's work is told once per kind.
const changesQueued = new Set();
function noteChanged(event) {
  if (changesQueued.has(event)) return;
  changesQueued.add(event);
  queueMicrotask(() => {
    changesQueued.delete(event);
    document.dispatchEvent(new CustomEvent(event));
  });
}

// The text of a rejection, as it comes.
export function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

// The three ways a view treats a failed call, as `.catch` handlers:
// reported — an error toast with the text as it comes, behind an optional prefix;
export const reportFailure =
  (prefix = '') =>
  (err) => {
    toast(prefix + errorText(err), 'error');
  };
// ignored — probes and fire-and-forget calls;
export const ignoreFailure = () => undefined;
// reverted — the switch that asked for the change is put back, then the error toast.
export const revertFailure =
  (input, previous, prefix = '') =>
  (err) => {
    input.checked = previous;
    toast(prefix + errorText(err), 'error');
  };

// The folder picker: the chosen path, or null when cancelled or failed.
export async function pickFolder(title) {
  try {
    const chosen = await HOST.openFolder({ title });
    return typeof chosen === 'string' && chosen !== '' ? chosen : null;
  } catch (err) {
    toast(errorText(err), 'error');
    return null;
  }
}
