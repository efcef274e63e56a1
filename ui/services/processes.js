// Running programs as the Activity Monitor and Focus views show them: process ids, memory shares,
// bar widths and pictures.
import { $, clamp, elem } from './dom.js';

// Process ids as the back end takes them: unsigned 32-bit integers, nothing else.
export function cleanPids(pids) {
  return (Array.isArray(pids) ? pids : []).filter(
    (p) => Number.isInteger(p) && p >= 0 && p <= 4294967295,
  );
}

// The processor load of a system_monitor answer, in whole percent.
export function cpuPercent(monitor) {
  return Math.round(Number(monitor && monitor.cpu) || 0);
}

export function memPercent(used, total) {
  const t = Number(total) || 0;
  return t > 0 ? Math.round(((Number(used) || 0) / t) * 100) : 0;
}

export function barWidth(id, percent) {
  const el = $(id);
  if (el) el.style.width = `${clamp(percent, 0, 100)}%`;
}

// An entry's picture when the back end has one (an inline image), else the generic tile.
export function procIcon(entry, genericClass) {
  if (entry && typeof entry.icon === 'string' && entry.icon.startsWith('data:image/')) {
    const img = elem('img', 'mon-appicon');
    img.alt = '';
    img.src = entry.icon;
    return img;
  }
  return elem('span', genericClass, '⚙️');
}
