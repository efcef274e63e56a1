// Disk access as the views consult it: the probe, protected folders and the skipped-folders note.
import { $ } from './dom.js';
import { invoke } from './host.js';

export async function hasFullDisk() {
  try {
    const s = await invoke('access_status');
    return !s.relevant || !!s.full_disk;
  } catch (_) {
    return true; // a failing probe never blocks a scan
  }
}

export function pathIsProtected(p) {
  if (!p) return true;
  return /(^|\/)(desktop|documents|downloads|pictures)\/?$/i.test(String(p));
}

export async function applyFdaWarn(container, what) {
  if (!container) return;
  for (const old of container.querySelectorAll(':scope > .fda-warn')) old.remove();
  if (await hasFullDisk()) return;
  const warn = document.createElement('div');
  warn.className = 'fda-warn';
  const text = document.createElement('span');
  text.textContent = `Some folders were skipped — grant Full Disk Access to see all of ${what}.`;
  const btn = document.createElement('button');
  btn.className = 'fda-warn-btn';
  btn.textContent = 'Show me how';
  btn.addEventListener('click', () => $('fda-overlay').classList.remove('hidden'));
  warn.append(text, btn);
  container.prepend(warn);
}
