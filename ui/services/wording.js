// The wording: why an erase is safe, the device's name and the static texts in their Windows
// wording.
import { escapeHtml } from './format.js';

// Why an erase is safe, per kind of item; shown behind a "why" toggle.
export const WHY = {
  privacy:
    "These are cached web files and browsing traces your browsers rebuild automatically — and clearing them is exactly what improves your privacy. History, bookmarks, saved passwords and open tabs live elsewhere and aren't touched.",
  orphans:
    "These are support files (caches, preferences, saved state) left behind by apps you've already removed. With no app left to use them, they only take up space — removing them is safe.",
  dupes:
    'These are extra, byte-for-byte identical copies — one copy is always kept. They move to the Trash, so you can restore anything until you empty it.',
  similar:
    'These photos look the same to the eye — resizes, re-saves or burst frames — matched by a visual fingerprint, not by exact bytes. Tolvaris keeps the largest (highest-quality) one and only the others move to the Trash, so review the group and restore anything until you empty it.',
  large:
    'Nothing here is deleted permanently — the items you pick move to the Trash, so you can put them back anytime. You decide exactly what goes.',
  space:
    'Items you remove here move to the Trash (recoverable). These are your own files and folders, so review before removing — nothing leaves your Trash until you empty it.',
  threats:
    "These match signatures of known adware / unwanted software. They're moved to the Trash (not erased outright), so you can restore them if you ever disagree.",
  extensions:
    "Removing an extension moves its files to the Trash — reversible. Your browser keeps working; quit it first so it doesn't reinstall the extension.",
};

// The reassurance toggle: a button and its hidden text, the reason escaped.
export function whyHtml(reason) {
  return (
    '<button type="button" class="why-safe">Why is it safe to erase?</button>' +
    `<div class="why-text">${escapeHtml(reason)}</div>`
  );
}

export function wireWhyToggles(container) {
  if (!container) return;
  for (const btn of container.querySelectorAll('.why-safe')) {
    btn.addEventListener('click', (e) => {
      // inside a row label: keep the click from toggling the row's checkbox
      e.preventDefault();
      e.stopPropagation();
      const text = btn.nextElementSibling;
      if (!text) return;
      const open = text.classList.toggle('open');
      btn.textContent = open ? 'Hide' : 'Why is it safe to erase?';
    });
  }
}

export function isMac() {
  return String(navigator.platform || '')
    .toLowerCase()
    .includes('mac');
}

export const DEVICE_NAME = isMac() ? 'Mac' : 'PC';

// Static texts in their Windows wording (text, markup, tooltip or classes). Each rewrite takes the
// first match; none is skipped.
const WINDOWS_WORDING = [
  ['#health-cap', 'text', 'PC Health'],
  [
    '.dash-lead',
    'text',
    'Tolvaris finds and removes clutter, protects your privacy and keeps your PC running beautifully.',
  ],
  [
    '#view-cleanup .hero-desc',
    'text',
    "Deep clean for Windows: caches, logs and build junk that pile up and eat gigabytes. Free up space instantly — or move it to the Recycle Bin if you'd rather keep it reversible. Your apps rebuild it on their own.",
  ],
  [
    '#view-cleanup .hero-bullets',
    'html',
    '<li><span class="hb-ic">🗂️</span> App &amp; browser caches</li>' +
      '<li><span class="hb-ic">🛠️</span> Dev tool caches (npm, NuGet, Cargo…)</li>' +
      '<li><span class="hb-ic">⚡</span> Frees space now, not just the Recycle Bin</li>',
  ],
  [
    '#view-privacy .hero-desc',
    'html',
    'Clear the trail your browsers leave behind — <b>browsing history, cookies and saved form data</b> across Chrome, Edge, Firefox and Brave. Everything goes to the <b>Recycle Bin</b> (reversible), never a permanent delete.',
  ],
  [
    '#view-focus .hero-desc',
    'html',
    'Quiet your PC for gaming or focused work. Tolvaris surfaces the <b>heavy background apps</b> — you pick which to close and reclaim their RAM and CPU. <b>No fake FPS tricks</b>: it simply frees what you choose, and asks apps to quit gracefully so unsaved work is safe.',
  ],
  ['#prot-score-sub', 'text', 'Run a scan to check your PC.'],
  ['#perf-score-sub', 'text', 'Run a scan to check your PC.'],
  [
    '#view-performance .prot-intro p.muted',
    'html',
    "See what's slowing your PC down — heavy apps, memory pressure, startup load, disk space and more. <b>100% on-device.</b>",
  ],
  ['#view-mail h2', 'text', 'Outlook Attachments'],
  [
    '#view-mail .hero-desc',
    'html',
    'Outlook keeps a <b>local copy</b> of every attachment you open — these pile up into gigabytes in its cache. Tolvaris finds the biggest ones so you can reclaim the space. They go to the <b>Recycle Bin</b> (reversible), and Outlook re-extracts them from the message on demand — your emails stay intact.',
  ],
  [
    '#view-mail .hero-bullets',
    'html',
    '<li><span class="hb-ic">📎</span> Biggest attachments first</li>' +
      '<li><span class="hb-ic">📥</span> Re-opened from the email</li>' +
      '<li><span class="hb-ic">↩️</span> Reversible via Recycle Bin</li>',
  ],
  ['#mail-empty', 'text', '✓ No large cached Outlook attachments found.'],
  ['#bk-empty', 'text', '✓ No iOS backups found on this PC.'],
  [
    '#view-settings .section-head p.muted',
    'text',
    'Preferences for this PC. Stored locally on your device.',
  ],
  // Static texts that name the Mac, macOS, Finder or Time Machine elsewhere on the page.
  [
    '#reclaim-banner',
    'title',
    'Regenerable junk and the Trash you can free without touching your files.',
  ],
  // No check has run before the first Smart Scan or Protection scan: no verdict yet.
  ['#card-protection', 'text', '—'],
  ['#card-protection', 'class', 'sc-val'],
  ['#card-protection-sub', 'text', 'Run a Smart Scan to check your protection'],
  [
    '#view-backups .hero-desc',
    'html',
    'Every time you back up an iPhone or iPad to this PC, a full copy is stored locally — <b>tens of gigabytes</b> that stack up as old backups are kept forever. Tolvaris lists each backup by <b>device, date and size</b> so you can remove the ones you no longer need. They go to the <b>Trash</b> (reversible).',
  ],
  [
    '#view-updates .section-head p.muted',
    'text',
    'Outdated apps found by your system package manager. No third-party update database — Tolvaris defers to winget.',
  ],
  [
    '.sysupd-note',
    'text',
    "System & driver updates come from Windows Update, the system's own trusted updater — so drivers are Microsoft-signed and nothing is force-installed.",
  ],
  [
    '#view-startup .section-head p.muted',
    'text',
    'Control what launches when your PC starts. Turning items off is reversible.',
  ],
  [
    '#set-autotrash-note',
    'text',
    "Let the system automatically remove items that have sat in the Trash for over a month. Flips Windows' own built-in switch (Storage Sense) — no background task of ours.",
  ],
  ['#onboard-lead', 'text', 'Free up space and lock down your PC — the safe way.'],
  ['#onboard-local', 'text', 'Nothing you scan ever leaves your PC. No accounts, no uploads.'],
];

export function localizeForWindows() {
  for (const [selector, kind, content] of WINDOWS_WORDING) {
    const el = document.querySelector(selector);
    if (!el) continue;
    // eslint-disable-next-line no-restricted-syntax -- fixed markup of the page itself
    if (kind === 'html') el.innerHTML = content;
    else if (kind === 'title') el.title = content;
    else if (kind === 'class') el.className = content;
    else el.textContent = content;
  }
}
