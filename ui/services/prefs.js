// The page's own preferences, kept in its local storage, and the confirmation they govern.

// Preferences: three switches, each on by default; unknown stored keys are carried along.
export const PREFS_KEY = 'tolvaris.prefs';
export const prefs = readPrefs();

function readPrefs() {
  const out = { confirm: true, notify: true, accent: true };
  try {
    const stored = JSON.parse(localStorage.getItem(PREFS_KEY));
    if (stored !== null && typeof stored === 'object' && !Array.isArray(stored)) {
      Object.assign(out, stored);
    }
  } catch (_) {
    // unreadable: the defaults stand, and the next save overwrites it
  }
  return out;
}

export function savePrefs() {
  localStorage.setItem(PREFS_KEY, JSON.stringify(prefs));
}

// Asks before an action unless the confirmation preference is off.
export function confirmAction(msg) {
  if (!prefs.confirm) return true;
  return window.confirm(msg);
}
