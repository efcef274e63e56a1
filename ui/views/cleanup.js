// Cleanup: junk categories and build junk, freed for good or moved to the Trash.
import { recordFreed, tableEntry } from '../services/common.js';
import { $, elem, setText } from '../services/dom.js';
import { formatBytes, formatNumber, plural, tildePath } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { progressText, runScan } from '../services/progress.js';
import { toast } from '../services/toast.js';
import { DEVICE_NAME, whyHtml, wireWhyToggles } from '../services/wording.js';

let cleanupReport = null;
let devJunk = [];

const CLEAN_ICONS = {
  'user-caches': '🗂️',
  logs: '📋',
  'browser-caches': '🌐',
  xcode: '🛠️',
  'xcode-archives': '📦',
  'downloads-old': '📥',
  'ios-ipsw': '📲',
  'old-screenshots': '🖼️',
  'dev-caches': '📦',
  'app-store': '⬇️',
  'mail-downloads': '✉️',
  creative: '🎨',
  'photo-video': '🎬',
  gaming: '🎮',
  communication: '💬',
  temp: '🧹',
  'windows-caches': '🪟',
  office: '📄',
  productivity: '📝',
  'music-production': '🎹',
  'gamedev-3d': '🧊',
  'data-ai': '🤖',
  'dev-ide': '🧑\u200d💻',
  'dev-heavy': '🐳',
  'ios-backups': '📱',
  installers: '📀',
};

const SAFE_WHY = {
  'user-caches':
    'Caches are temporary copies apps keep so they load faster. Each app recreates its own the next time you open it. Your documents, settings and logins are never stored here.',
  logs: "Logs are plain-text diagnostic files apps write for troubleshooting. Deleting them doesn't change how anything works — it just clears old records.",
  'browser-caches':
    'This is cached web content (images, scripts) your browser re-downloads automatically as you browse. Your history, bookmarks, saved passwords and open tabs live elsewhere and are untouched.',
  xcode:
    "DerivedData, device-support and simulator caches are intermediate files Xcode makes while building. Xcode rebuilds them on your next build — your projects and source code aren't touched.",
  'xcode-archives':
    "Archived builds of your shipped apps. They let Xcode symbolicate crash reports for versions on the App Store, so they're NOT auto-selected and go to the Trash (not deleted). Keep the archives for versions you still support; prune the rest.",
  'downloads-old':
    "Disk images (.dmg), installers (.pkg) and archives (.zip…) in your Downloads you last opened more than a month ago — normally leftovers after installing or unzipping. These are your files, so they're never auto-selected and always go to the Trash (recoverable). Skip anything you still want.",
  'ios-ipsw':
    'Full iPhone/iPad restore images (.ipsw) left behind after updating or restoring a device — several GB each. Apple re-downloads the right one whenever you next restore, so removing them is safe. Never auto-selected; moved to the Trash.',
  'old-screenshots':
    "Screenshots saved to your Desktop more than a month ago. These are your own files, so Tolvaris never selects them for you — review and send only the ones you don't want to the Trash (recoverable).",
  'dev-caches':
    "Package managers (npm, Homebrew, Gradle, pip, Cargo…) keep downloaded copies to install faster. They simply re-download what they need next time. Your code and projects aren't touched.",
  'app-store':
    'Leftover installer and update download caches from the App Store and macOS updates. The system re-fetches anything it actually needs.',
  'mail-downloads':
    'Cached copies of email attachments for quick preview. The real attachments stay safely inside your emails.',
  creative:
    "Media/preview caches from Adobe, Figma, Sketch, Affinity and Blender. They're regenerated the moment you reopen a project — your actual documents, layers and exports are never stored here.",
  'photo-video':
    'Render and preview caches from DaVinci Resolve, Lightroom, Capture One and Motion. Your photos, footage and edits stay exactly where they are — these previews rebuild on demand.',
  gaming:
    "Shader and launcher caches from Steam, Epic, Battle.net and Minecraft. Your installed games and save files aren't touched — shaders simply recompile the next time you play.",
  communication:
    'Caches from Slack, Teams, Discord, Zoom, Telegram and Spotify. Your messages, shared files and playlists live in your account/the cloud — the app just re-downloads what it shows.',
  temp: 'Temporary working files Windows and apps create and then forget about. Anything still needed is recreated on the spot — nothing you saved is here.',
  'windows-caches':
    "Windows' own Internet cache, thumbnail cache and update-delivery cache. Windows rebuilds them automatically as you browse, open folders and update.",
  office:
    'Caches from Microsoft Office, OneDrive and Dropbox. Your documents and the synced copies in the cloud are untouched — only the local scratch cache is cleared.',
  productivity:
    'Caches from note apps like Notion, Obsidian and Evernote. Your notes and vaults live in their own data stores (and the cloud) — this only clears preview/cache data.',
  'music-production':
    'Waveform and app caches from Logic Pro, Ableton and FL Studio. Your projects, samples and recordings are never stored here — these previews regenerate on demand.',
  'gamedev-3d':
    "Global asset and shader caches from Unity and Unreal Engine. Your projects and assets aren't touched — the engine rebuilds these caches the next time you open a project.",
  'data-ai':
    'Conda/pip package caches and notebook checkpoints. Safe to remove, but off by default because re-downloading big ML packages can take a while.',
  'dev-ide':
    "Index and cache data your editor keeps to feel fast — JetBrains, VS Code, Cursor, Android Studio. Your projects, settings and extensions aren't stored here; the IDE rebuilds the index on next open.",
  'dev-heavy':
    'Big but re-downloadable: Ollama models, Android emulators & SDK images, the Docker disk image, Go/Rust module downloads. Off by default because these free a lot of space but take time to re-fetch or rebuild. Your source code is never here.',
  'ios-backups':
    "Local iPhone/iPad backups and downloaded iOS update files — often tens of GB. Off by default and moved to the Trash (recoverable). Keep your most recent backup; only clear old ones you don't need as a safety net.",
  installers:
    'Disk images and setup packages you already ran — the app is installed, so the installer is just clutter. Moved to the Trash (recoverable) and re-downloadable anytime. Off by default since they sit among your own files.',
};

const DEVJUNK_ICON = {
  'node_modules (JS deps)': '📦',
  'target (Rust build)': '🦀',
  'DerivedData (Xcode)': '🛠️',
};

const DEVJUNK_WHY =
  "This is build output your tools generate from your source code. A normal rebuild (flutter clean & build, npm install, cargo build…) recreates it exactly. Your source code, git history and configuration are never touched — that's why it's off by default and you choose what to remove.";

export async function loadCleanup() {
  devJunk = [];
  const label = $('cleanup-progress');
  const scan = await runScan({
    call: () => invoke('scan_cleanup'),
    key: 'cleanup',
    render: (prog) => {
      label.textContent = progressText('Measuring caches & logs', prog, 'cleanup', 'files');
    },
    screens: {
      hero: $('cleanup-hero'),
      loading: $('cleanup-loading'),
      results: $('cleanup-results'),
    },
  });
  if (!scan) return;
  const report = scan.answer;
  cleanupReport = report;
  renderCleanup(report);

  const section = $('cleanup-devjunk');
  section.replaceChildren(
    elem(
      'p',
      'muted small',
      '🔍 Scanning your projects for build junk (node_modules, target, build…)',
    ),
  );
  try {
    const items = await invoke('scan_dev_junk');
    devJunk = Array.isArray(items) ? items : [];
    renderDevJunk();
  } catch (_) {
    section.replaceChildren();
  }
}

function renderCleanup(report) {
  const cats = $('cleanup-cats');
  cats.replaceChildren();
  const list = Array.isArray(report && report.categories) ? report.categories : [];
  if (list.length === 0) {
    cats.append(
      elem('p', 'muted center-note', `Nothing to clean — your ${DEVICE_NAME} is already tidy. 🎉`),
    );
    setText('cleanup-total', '0 B');
    $('cleanup-clean').disabled = true;
    $('cleanup-trash').disabled = true;
    $('cleanup-results').classList.remove('hidden');
    return;
  }
  for (const c of list) {
    const row = elem('label', 'clean-cat');
    row.dataset.key = c.key;
    const chk = elem('input', 'chk-cat');
    chk.type = 'checkbox';
    chk.checked = c.safe === true;
    chk.dataset.size = String(Number(c.size) || 0);
    chk.addEventListener('change', updateCleanupTotal);
    const main = elem('div', 'clean-main');
    main.append(
      elem('b', '', c.label),
      elem('div', 'muted small', c.description),
      elem('div', 'muted small clean-count', `${formatNumber(c.count)} item(s)`),
    );
    const why =
      tableEntry(SAFE_WHY, c.key) ||
      `Regenerable data your ${DEVICE_NAME} recreates automatically.`;
    // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
    main.insertAdjacentHTML('beforeend', whyHtml(why));
    row.append(
      chk,
      elem('span', 'clean-ic', tableEntry(CLEAN_ICONS, c.key) || '📁'),
      main,
      elem('span', 'clean-size', formatBytes(c.size)),
    );
    cats.append(row);
  }
  wireWhyToggles(cats);
  updateCleanupTotal();
  $('cleanup-results').classList.remove('hidden');
}

function renderDevJunk() {
  const section = $('cleanup-devjunk');
  section.replaceChildren();
  if (devJunk.length === 0) return;
  const total = devJunk.reduce((acc, d) => acc + (Number(d && d.size) || 0), 0);
  const head = elem('div', 'results-head');
  const headTx = elem('div');
  headTx.append(
    elem('h3', '', 'Project build junk'),
    elem(
      'p',
      'muted small',
      `${formatNumber(devJunk.length)} regenerable artifact(s) across your projects · ${formatBytes(total)}. Rebuilt by your tools (npm install, cargo build…). Off by default — pick what to free.`,
    ),
  );
  head.append(headTx);
  section.append(head);
  for (const d of devJunk) {
    const row = elem('label', 'clean-cat');
    row.dataset.devjunk = '1';
    const chk = elem('input', 'chk-devjunk');
    chk.type = 'checkbox';
    chk.dataset.path = d.path;
    chk.dataset.size = String(Number(d.size) || 0);
    chk.addEventListener('change', updateCleanupTotal);
    const main = elem('div', 'clean-main');
    const where = elem('div', 'muted small', tildePath(d.path));
    where.title = d.path;
    main.append(elem('b', '', d.kind), where);
    // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
    main.insertAdjacentHTML('beforeend', whyHtml(DEVJUNK_WHY));
    row.append(
      chk,
      elem('span', 'clean-ic', tableEntry(DEVJUNK_ICON, d.kind) || '🧱'),
      main,
      elem('span', 'clean-size', formatBytes(d.size)),
    );
    section.append(row);
  }
  wireWhyToggles(section);
  updateCleanupTotal();
}

function tickedCleanupBoxes() {
  return [
    ...$('cleanup-cats').querySelectorAll('.chk-cat:checked'),
    ...$('cleanup-devjunk').querySelectorAll('.chk-devjunk:checked'),
  ];
}

function updateCleanupTotal() {
  const ticked = tickedCleanupBoxes();
  const total = ticked.reduce((acc, c) => acc + (Number(c.dataset.size) || 0), 0);
  setText('cleanup-total', formatBytes(total));
  const none = ticked.length === 0 || total === 0;
  const clean = $('cleanup-clean');
  clean.disabled = none;
  $('cleanup-trash').disabled = none;
  clean.textContent = ticked.length > 0 ? `Free up ${formatBytes(total)}` : 'Free up space';
}

// The selection: safe categories are deleted, the others and build junk go to the Trash.
function selectedCleanupPaths() {
  const keys = [];
  for (const chk of $('cleanup-cats').querySelectorAll('.chk-cat:checked')) {
    const row = chk.closest('.clean-cat');
    if (row) keys.push(row.dataset.key);
  }
  const cats =
    cleanupReport && Array.isArray(cleanupReport.categories)
      ? cleanupReport.categories.filter((c) => keys.includes(c.key))
      : [];
  const safePaths = [];
  const reviewPaths = [];
  for (const c of cats) {
    const paths = Array.isArray(c.paths) ? c.paths : [];
    (c.safe === true ? safePaths : reviewPaths).push(...paths);
  }
  const devPaths = [...$('cleanup-devjunk').querySelectorAll('.chk-devjunk:checked')].map(
    (c) => c.dataset.path,
  );
  const trashPaths = [...reviewPaths, ...devPaths];
  return { keys, safePaths, trashPaths, paths: [...safePaths, ...trashPaths] };
}

export async function cleanCleanup() {
  if (!cleanupReport) return;
  const { keys, safePaths, trashPaths } = selectedCleanupPaths();
  if (safePaths.length === 0 && trashPaths.length === 0) return;
  const n = safePaths.length + trashPaths.length;
  const k = keys.length;
  const note =
    trashPaths.length > 0
      ? `${formatNumber(safePaths.length)} regenerable item(s) are freed for good; ${formatNumber(trashPaths.length)} review item(s) go to the Trash instead (reversible), because they may hold data you'd want back.`
      : "These are caches and build files — your apps rebuild them automatically. This does NOT go to the Trash (that wouldn't free space).";
  if (
    !confirmAction(
      `Clean ${formatNumber(n)} item(s) from ${k} ${plural(k, 'category', 'categories')} now?\n\n${note}`,
    )
  )
    return;

  const btn = $('cleanup-clean');
  btn.disabled = true;
  btn.textContent = 'Freeing up space…';
  let removed = 0;
  let freed = 0;
  let moved = 0;
  try {
    if (safePaths.length > 0) {
      const answer = await invoke('delete_paths', { paths: safePaths });
      removed = Number(Array.isArray(answer) && answer[0]) || 0;
      freed = Number(Array.isArray(answer) && answer[1]) || 0;
      recordFreed(freed);
    }
    if (trashPaths.length > 0) {
      moved = Number(await invoke('move_to_trash', { paths: trashPaths })) || 0;
    }
  } catch (err) {
    toast(errorText(err), 'error');
    updateCleanupTotal();
    return;
  }
  const parts = [];
  if (freed !== 0)
    parts.push(
      `freed ${formatBytes(freed)} (${formatNumber(removed)} ${plural(removed, 'item', 'items')})`,
    );
  if (moved !== 0) parts.push(`${formatNumber(moved)} moved to the Trash`);
  toast(parts.length > 0 ? `Done — ${parts.join(' · ')}.` : 'Nothing to clean.', 'success');
  loadCleanup();
}

export async function cleanupToTrash() {
  if (!cleanupReport) return;
  const { keys, paths } = selectedCleanupPaths();
  if (paths.length === 0) return;
  const k = keys.length;
  if (
    !confirmAction(
      `Move ${formatNumber(paths.length)} item(s) from ${k} ${plural(k, 'category', 'categories')} to the Trash?\n\nReversible — but space is only freed once you empty the Trash.`,
    )
  )
    return;
  const btn = $('cleanup-trash');
  btn.disabled = true;
  btn.textContent = 'Moving to Trash…';
  try {
    const moved = await invoke('move_to_trash', { paths });
    toast(
      `${formatNumber(moved)} item(s) moved to Trash. Empty the Trash to reclaim the space.`,
      'success',
    );
    loadCleanup();
  } catch (err) {
    toast(errorText(err), 'error');
    updateCleanupTotal();
  } finally {
    btn.textContent = 'Move to Trash';
  }
}
