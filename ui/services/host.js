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
      if (DISK_CHANGING_COMMANDS.has(command)) noteDiskChanged();
      return answer;
    },
    (err) => {
      throw errorText(err);
    },
  );
}

// Commands that free space or fill the Trash: the figures of what can be freed follow them.
const DISK_CHANGING_COMMANDS = new Set([
  'delete_paths',
  'move_to_trash',
  'empty_trash',
  'run_smart_care',
  'restore_removals',
  'delete_simulators',
]);
export const DISK_CHANGED_EVENT = 'tolvaris:disk-changed';

// Tells every view that listens that files were removed or moved; a burst of calls in one turn
// of the page's work is told once.
let diskChangeQueued = false;
function noteDiskChanged() {
  if (diskChangeQueued) return;
  diskChangeQueued = true;
  queueMicrotask(() => {
    diskChangeQueued = false;
    document.dispatchEvent(new CustomEvent(DISK_CHANGED_EVENT));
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
