// The disk-access banner and guide, and the first-run onboarding.
import { $ } from '../services/dom.js';
import { ignoreFailure, invoke, reportFailure } from '../services/host.js';
import { toast } from '../services/toast.js';
import { isMac } from '../services/wording.js';

const FDA_ACK_KEY = 'tolvaris.fdaAck';
const ONBOARDED_KEY = 'tolvaris.onboarded';

export async function checkDiskAccess() {
  const banner = $('fda-banner');
  if (!banner) return false;
  let status;
  try {
    status = await invoke('access_status');
  } catch (_) {
    banner.classList.add('hidden');
    return false;
  }
  if (!status.relevant) {
    banner.classList.add('hidden');
    return !!status.full_disk;
  }
  // Another platform's build: the banner says whether access is granted.
  const granted = !!status.full_disk;
  banner.classList.toggle('ok', granted);
  $('fda-ack').classList.toggle('hidden', !granted);
  $('fda-open').classList.toggle('hidden', granted);
  banner.classList.toggle('hidden', granted && localStorage.getItem(FDA_ACK_KEY) === '1');
  return granted;
}

async function checkDiskAccessLoud() {
  if (await checkDiskAccess()) {
    $('fda-overlay').classList.add('hidden');
    // Windows has no such permission: nothing to celebrate
    if (isMac()) toast('Full Disk Access is on — no more folder pop-ups. 🎉', 'success');
  } else {
    toast(
      'Almost there — if you already turned the switch ON, click “Reopen Tolvaris” to activate it.',
      'error',
    );
    $('fda-overlay').classList.remove('hidden');
  }
}

function openDiskAccessSettings() {
  invoke('open_disk_access_settings')
    .then(() => {
      // Windows has no such setting and nothing opens: say so instead of claiming it did.
      if (isMac())
        toast('System Settings opened — turn ON the switch next to Tolvaris.', 'success');
      else toast('Nothing to turn on: Windows already lets Tolvaris read your folders.', 'info');
    })
    .catch(reportFailure());
}

export function setupDiskAccess() {
  const guide = $('fda-overlay');
  $('fda-open').addEventListener('click', () => guide.classList.remove('hidden'));
  $('fda-recheck').addEventListener('click', () => checkDiskAccessLoud());
  $('fda-recheck2').addEventListener('click', () => checkDiskAccessLoud());
  $('fda-open2').addEventListener('click', () => openDiskAccessSettings());
  const restart = $('fda-restart');
  if (restart) restart.addEventListener('click', () => invoke('relaunch').catch(ignoreFailure));
  $('fda-close').addEventListener('click', () => guide.classList.add('hidden'));
  $('fda-ack').addEventListener('click', () => {
    localStorage.setItem(FDA_ACK_KEY, '1');
    $('fda-banner').classList.add('hidden');
  });
}

export function setupOnboarding() {
  const overlay = $('onboard-overlay');
  const finish = () => {
    localStorage.setItem(ONBOARDED_KEY, '1');
    overlay.classList.add('hidden');
  };
  $('onboard-skip').addEventListener('click', finish);
  $('onboard-fda').addEventListener('click', () => {
    finish();
    $('fda-overlay').classList.remove('hidden');
  });
  // Windows reads the folders without a permission: the welcome has no step to grant one
  if (!isMac()) {
    for (const el of overlay.querySelectorAll('.onboard-fda-step')) el.remove();
    $('onboard-skip').textContent = 'Get started';
  }
  if (localStorage.getItem(ONBOARDED_KEY) === null) overlay.classList.remove('hidden');
}
