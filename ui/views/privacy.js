// Privacy: browsers' traces.
import { $, elem, setText } from '../services/dom.js';
import { formatBytes, formatNumber } from '../services/format.js';
import { errorText, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';
import { whyHtml, wireWhyToggles } from '../services/wording.js';

let privacyReport = null;
let privacyClearing = false; // a move is pending: ticking rows must not re-enable Clear

const PRIVACY_ICONS = { history: '🕓', cookies: '🍪', formdata: '📝' };

const PRIVACY_WHY = {
  history:
    'Your list of visited pages and downloads. Bookmarks are stored separately and stay untouched.',
  cookies:
    'Sign-in sessions and site preferences. Clearing signs you out of websites; passwords are never touched.',
  formdata: 'Saved autofill entries (names, addresses, search terms). Regenerated as you browse.',
};

// The trace kind, told by the end of the category key; anything unknown counts as form data.
function privacyKind(key) {
  const k = String(key || '');
  if (k.endsWith('-history')) return 'history';
  if (k.endsWith('-cookies')) return 'cookies';
  return 'formdata';
}

export async function runPrivacyScan() {
  const hero = $('privacy-hero');
  const loading = $('privacy-loading');
  hero.classList.add('hidden');
  loading.classList.remove('hidden');
  $('privacy-results').classList.add('hidden');
  let report;
  try {
    report = await invoke('privacy_traces');
  } catch (err) {
    loading.classList.add('hidden');
    hero.classList.remove('hidden');
    toast(`Could not read browser data: ${errorText(err)}`, 'error');
    return;
  }
  privacyReport = report;
  loading.classList.add('hidden');
  renderPrivacy(report);
}

function renderPrivacy(report) {
  const cats = $('privacy-cats');
  const empty = $('privacy-empty');
  const list = Array.isArray(report && report.categories) ? report.categories : [];
  if (list.length === 0) {
    cats.replaceChildren();
    empty.classList.remove('hidden');
    setText('privacy-total', '0');
    $('privacy-clear').disabled = true;
    $('privacy-results').classList.remove('hidden');
    return;
  }
  empty.classList.add('hidden');
  const rows = list.map((c) => {
    const kind = privacyKind(c && c.key);
    const row = elem('label', 'clean-cat');
    row.dataset.key = String(c && c.key);
    const chk = elem('input', 'chk-priv');
    chk.type = 'checkbox';
    chk.dataset.size = String(Number(c && c.size) || 0);
    chk.addEventListener('change', updatePrivacyTotal);
    const main = elem('div', 'clean-main');
    main.append(
      elem('b', '', c && c.label),
      elem('div', 'muted small clean-count', `${formatNumber(c && c.count)} file(s)`),
    );
    // eslint-disable-next-line no-restricted-syntax -- fixed markup around an escaped text
    main.insertAdjacentHTML('beforeend', whyHtml(PRIVACY_WHY[kind]));
    row.append(
      chk,
      elem('span', 'clean-ic', PRIVACY_ICONS[kind]),
      main,
      elem('span', 'clean-size', formatBytes(c && c.size)),
    );
    return row;
  });
  cats.replaceChildren(...rows);
  wireWhyToggles(cats);
  updatePrivacyTotal();
  $('privacy-results').classList.remove('hidden');
}

function updatePrivacyTotal() {
  const ticked = [...$('privacy-cats').querySelectorAll('.chk-priv:checked')];
  const bytes = ticked.reduce((sum, c) => sum + (Number(c.dataset.size) || 0), 0);
  const n = ticked.length;
  setText('privacy-total', n > 0 ? `${formatNumber(n)} · ${formatBytes(bytes)}` : '0');
  const btn = $('privacy-clear');
  btn.disabled = n === 0 || privacyClearing;
  btn.textContent = n > 0 ? `Clear ${formatNumber(n)} to Trash` : 'Clear to Trash';
}

export async function clearPrivacy() {
  const keys = [...$('privacy-cats').querySelectorAll('.chk-priv:checked')]
    .map((c) => c.closest('.clean-cat'))
    .filter((row) => row)
    .map((row) => row.dataset.key);
  if (keys.length === 0) return;
  const all =
    privacyReport && Array.isArray(privacyReport.categories) ? privacyReport.categories : [];
  const chosen = all.filter((c) => c && keys.includes(String(c.key)));
  const paths = chosen.flatMap((c) =>
    (Array.isArray(c.files) ? c.files : [])
      .map((f) => f && f.path)
      .filter((p) => typeof p === 'string' && p !== ''),
  );
  if (paths.length === 0) return;
  const browsers = [...new Set(chosen.map((c) => String(c.label || '').split(' — ')[0]))].join(
    ', ',
  );
  if (
    !confirmAction(
      `Move ${formatNumber(paths.length)} privacy file(s) to the Trash?\n\n` +
        `This clears the selected traces for: ${browsers}.\n\n` +
        "Close those browsers first. You'll be signed out of websites and history will be cleared. Bookmarks and passwords are not affected — and everything stays recoverable in the Trash.",
    )
  ) {
    return;
  }
  privacyClearing = true;
  $('privacy-clear').disabled = true;
  try {
    const moved = await invoke('move_to_trash', { paths });
    toast(`Cleared ${formatNumber(moved)} privacy file(s) to the Trash.`, 'success');
  } catch (err) {
    toast(`Could not clear traces: ${errorText(err)}`, 'error');
  }
  privacyClearing = false;
  runPrivacyScan();
}
