// The one toast: every message to the user goes through it.
import { $ } from './dom.js';
import { prefs } from './prefs.js';

// The one toast. With notifications off only errors show.
let toastTimer = null;
export function toast(message, kind = '') {
  if (!prefs.notify && kind !== 'error') return;
  const el = $('toast');
  if (!el) return;
  el.textContent = String(message);
  el.className = kind ? `toast ${kind}` : 'toast';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.add('hidden'), 3400);
}
