// Tools: one card per utility.
import { emptyTrash } from '../services/common.js';
import { $, elem } from '../services/dom.js';
import { errorText, invoke } from '../services/host.js';
import { confirmAction } from '../services/prefs.js';
import { toast } from '../services/toast.js';

// One card per utility, in card order. Emptying the Recycle Bin is the Trash view's own emptying.
const TOOLS = [
  {
    id: 'flush_dns',
    icon: '🌐',
    name: 'Flush DNS cache',
    desc: 'Reset the system DNS resolver cache.',
  },
  {
    id: 'clear_thumbnails',
    icon: '🖼\uFE0F',
    name: 'Rebuild thumbnails',
    desc: 'Clear the thumbnail cache; Explorer rebuilds it.',
  },
  {
    id: 'restart_explorer',
    icon: '🗂\uFE0F',
    name: 'Restart Explorer',
    desc: 'Relaunch the taskbar, desktop & File Explorer.',
  },
  {
    id: 'purge_clipboard',
    icon: '📋',
    name: 'Clear clipboard',
    desc: 'Wipe whatever is currently copied.',
  },
  {
    id: 'flush_font_cache',
    icon: '🔤',
    name: 'Clear font cache',
    desc: 'Fix garbled or missing fonts in apps.',
  },
  {
    id: 'wipe_free_space',
    icon: '🧯',
    name: 'Wipe free space',
    desc: "Overwrite free space so previously-deleted files can't be recovered.",
  },
  {
    id: 'empty_trash',
    icon: '🗑\uFE0F',
    name: 'Empty Recycle Bin',
    desc: 'Permanently remove items in the Recycle Bin.',
    danger: true,
  },
];

const WIPE_QUESTION =
  'Wipe free space now?\n\n' +
  "This overwrites unused disk space so previously-deleted files can't be recovered. On Windows it can take a while; your own files aren't touched.";

export function renderTools() {
  const grid = $('tools-grid');
  if (!grid || grid.children.length > 0) return;
  for (const tool of TOOLS) {
    const card = elem('button', tool.danger ? 'tool-card danger' : 'tool-card');
    card.type = 'button';
    card.dataset.tool = tool.id;
    card.append(
      elem('span', 'tool-ic', tool.icon),
      elem('span', 'tool-name', tool.name),
      elem('span', 'tool-desc', tool.desc),
      elem('span', 'tool-run', 'Run'),
    );
    card.addEventListener('click', () => runTool(tool, card));
    grid.append(card);
  }
}

async function runTool(tool, card) {
  if (tool.id === 'empty_trash') {
    emptyTrash();
    return;
  }
  const question = tool.id === 'wipe_free_space' ? WIPE_QUESTION : `Run “${tool.name}”?`;
  if (!confirmAction(question)) return;

  const label = card.querySelector('.tool-run');
  // The card is off while its call runs, so a tool never runs twice at once; only the latest
  // run puts the card back at rest.
  const run = (Number(card.dataset.run) || 0) + 1;
  card.dataset.run = String(run);
  card.disabled = true;
  card.classList.add('running');
  label.textContent = 'Running…';
  try {
    const text =
      tool.id === 'wipe_free_space'
        ? await invoke('wipe_free_space')
        : await invoke('run_tool', { id: tool.id });
    toast(text, 'success');
    label.textContent = 'Done ✓';
  } catch (err) {
    toast(errorText(err), 'error');
    label.textContent = 'Run';
  }
  card.disabled = false;
  setTimeout(() => {
    if (card.dataset.run !== String(run)) return;
    card.classList.remove('running');
    label.textContent = 'Run';
  }, 1600);
}
