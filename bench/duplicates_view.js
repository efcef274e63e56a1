#!/usr/bin/env node
// How quick the Duplicates view stays with a big answer. Starts the test bridge and headless
// Chromium through the browser tests' harness, answers find_duplicates with a synthetic list of
// groups (4 files each, most wasted first, as the back end sorts them) and measures in the page:
//   answer → results    from the last byte of the answer to the first frame that shows groups
//   select extras       a click on "Select extras (keep 1 each)" to the next frame
//   tick                the worst of 5 clicks on a row's checkbox to the next frame
//   wheel scroll        frames while the list scrolls 160 px a frame for 2 s, from the top
//   thumb drag          frames while it jumps to a random place every frame for 1 s, as when
//                       the scroll bar's thumb is dragged
//   page alone          the wheel scroll again over an empty box as high as the list: what the
//                       rest of the page costs per frame (load on the machine included)
//   move                a canned move_to_trash answer to the redrawn list
// Goals: results ≤ 500 ms, select extras ≤ 200 ms, tick ≤ 50 ms, no frame over 50 ms.
//
//   cmake --build build -j4 --target tolvaris_test_bridge
//   (cd tests/e2e && npm ci)                      # playwright-core, once
//   node bench/duplicates_view.js [GROUPS ...]    # default: 5000 50000
// TOLVARIS_E2E_BRIDGE, TOLVARIS_E2E_WORK and TOLVARIS_E2E_CHROMIUM choose another build tree or
// browser, as for the browser tests.
'use strict';

const path = require('node:path');
const { startSession, skipReason } = require(path.join(__dirname, '..', 'tests', 'e2e', 'harness.js'));

const FILES_PER_GROUP = 4;
const FOLDER = '/bench/photos';

// Groups of FILES_PER_GROUP identical files, sizes falling so the list is ordered by waste.
function syntheticGroups(count) {
  const groups = [];
  for (let g = 0; g < count; g += 1) {
    const size = 4096 + (count - g) * 1013;
    const files = [];
    for (let k = 0; k < FILES_PER_GROUP; k += 1) {
      const name = `IMG_${String(g).padStart(6, '0')}${k === 0 ? '' : ` (${k})`}.jpg`;
      files.push({ path: `${FOLDER}/album-${g % 97}/${name}`, name, size });
    }
    groups.push({ size, wasted: size * (FILES_PER_GROUP - 1), files });
  }
  return groups;
}

async function measure(count) {
  const s = await startSession({ name: `bench-dupes-${count}` });
  try {
    const page = s.page;
    await s.answer('find_duplicates', syntheticGroups(count));
    await s.setFolder(FOLDER);
    await s.open('dupes');
    // In the page: resolves with the time once the frame that follows now has been produced.
    await page.evaluate(() => {
      window.__benchFrame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(performance.now()))));
    });
    // The moment results show: the first frame after the list holds a group.
    await page.evaluate(() => {
      window.__benchShown = new Promise((resolve) => {
        const results = document.getElementById('dupes-results');
        const seen = () => !results.classList.contains('hidden') && document.querySelector('#dupes-list .dup-group');
        new MutationObserver((_, obs) => {
          if (!seen()) return;
          obs.disconnect();
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
        }).observe(document.getElementById('view-dupes'), { subtree: true, childList: true, attributes: true });
      });
    });
    await page.click('#dupes-pick');
    const shown = await page.evaluate(() => window.__benchShown);
    // The answer's arrival: the biggest command answer the page fetched.
    const answered = await page.evaluate(() => performance.getEntriesByType('resource')
      .filter((e) => e.name.includes('/__invoke'))
      .reduce((a, b) => (b.encodedBodySize > (a ? a.encodedBodySize : -1) ? b : a), null));
    const results = shown - answered.responseEnd;
    const answerMB = answered.encodedBodySize / 1e6;
    const elements = await page.evaluate(() => document.querySelectorAll('#dupes-list *').length);

    const clickToFrame = (selector) => page.evaluate(async (sel) => {
      await window.__benchFrame();
      const t0 = performance.now();
      document.querySelector(sel).click();
      return (await window.__benchFrame()) - t0;
    }, selector);

    const selectExtras = await clickToFrame('#dupes-autoselect');
    const button = await page.textContent('#dupes-clean');
    let tick = 0;
    for (let i = 0; i < 5; i += 1) {
      tick = Math.max(tick, await clickToFrame(`#dupes-list .chk-dup`));
    }

    // Frames while scrolling: the gap between one animation frame and the next. Each phase
    // starts from the top of the list.
    const scrollPhase = (kind, ms) => page.evaluate(([how, duration]) => new Promise((resolve) => {
      const main = document.getElementById('main');
      main.scrollTop = 0;
      const longTasks = [];
      const observer = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) longTasks.push(e.duration);
      });
      observer.observe({ type: 'longtask', buffered: false });
      const gaps = [];
      let seed = 7;
      const random = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed / 2147483648;
      };
      let start = 0;
      let last = 0;
      const step = (now) => {
        if (start === 0) start = now;
        else gaps.push(now - last);
        last = now;
        const max = main.scrollHeight - main.clientHeight;
        if (how === 'wheel') main.scrollTop = Math.min(max, main.scrollTop + 160);
        else main.scrollTop = Math.floor(random() * max);
        if (now - start < duration) requestAnimationFrame(step);
        else {
          observer.disconnect();
          gaps.sort((x, y) => x - y);
          resolve({
            frames: gaps.length,
            worst: gaps[gaps.length - 1] || 0,
            p95: gaps[Math.floor(gaps.length * 0.95)] || 0,
            longTasks: longTasks.length,
          });
        }
      };
      requestAnimationFrame(() => requestAnimationFrame(step));
    }), [kind, ms]);
    const wheel = await scrollPhase('wheel', 2000);
    const drag = await scrollPhase('jump', 1000);
    // The same scrolling over an empty box of the list's height: what the page costs without it.
    await page.evaluate(() => {
      const rows = document.querySelector('#dupes-list .dup-window');
      const stand = document.createElement('div');
      stand.id = 'bench-stand-in';
      stand.style.height = `${rows.offsetHeight}px`;
      rows.replaceWith(stand);
      window.__benchRows = rows;
    });
    const alone = await scrollPhase('wheel', 2000);
    await page.evaluate(() => document.getElementById('bench-stand-in').replaceWith(window.__benchRows));

    // Move to Trash with a canned answer: the copies ticked by Select extras, all "moved".
    await page.evaluate(() => {
      document.getElementById('main').scrollTop = 0;
      tolvarisTest.prefs.confirm = false;
    });
    await clickToFrame('#dupes-autoselect');
    const moving = Number((await page.textContent('#dupes-clean')).match(/^Move ([\d,]+)/)[1].replace(/,/g, ''));
    await s.answer('move_to_trash', moving);
    const moved = await page.evaluate(async () => {
      const btn = document.getElementById('dupes-clean');
      const before = performance.getEntriesByType('resource').length;
      btn.click();
      await new Promise((resolve) => {
        const check = () => (btn.textContent !== 'Moving to Trash…' ? resolve() : setTimeout(check, 5));
        check();
      });
      const done = await window.__benchFrame();
      const entries = performance.getEntriesByType('resource').slice(before).filter((e) => e.name.includes('/__invoke'));
      const answer = entries.reduce((a, b) => (b.responseEnd > (a ? a.responseEnd : 0) ? b : a), null);
      return done - (answer ? answer.responseEnd : done);
    });
    const wasted = await page.textContent('#dupes-wasted');
    s.assertClean();
    return { count, answerMB, elements, results, selectExtras, button, tick, wheel, drag, alone, moving, moved, wasted };
  } finally {
    await s.close();
  }
}

async function main() {
  const reason = skipReason();
  if (reason) {
    console.error(`cannot run: ${reason}`);
    process.exit(2);
  }
  const counts = process.argv.slice(2).map(Number).filter((n) => n > 0);
  const ms = (v) => `${Math.round(v)} ms`;
  for (const count of counts.length ? counts : [5000, 50000]) {
    const r = await measure(count);
    console.log(`${formatCount(r.count)} groups (${formatCount(r.count * FILES_PER_GROUP)} files, answer ${r.answerMB.toFixed(1)} MB, ${formatCount(r.elements)} list elements drawn)`);
    console.log(`  answer → results   ${ms(r.results)}   (goal ≤ 500 ms)`);
    console.log(`  select extras      ${ms(r.selectExtras)}   (goal ≤ 200 ms)  → "${r.button}"`);
    console.log(`  tick (worst of 5)  ${ms(r.tick)}   (goal ≤ 50 ms)`);
    const frames = (f) => `worst frame ${ms(f.worst)}, 95% within ${ms(f.p95)} (${f.frames} frames, ${f.longTasks} long task(s))`;
    console.log(`  wheel scroll, 2 s  ${frames(r.wheel)}   (goal ≤ 50 ms)`);
    console.log(`  thumb drag, 1 s    ${frames(r.drag)}   (goal ≤ 50 ms)`);
    console.log(`  page alone, 2 s    ${frames(r.alone)}   (wheel scroll over an empty box as high as the list)`);
    console.log(`  move ${formatCount(r.moving)} copies    answer → redrawn ${ms(r.moved)}; wasted now ${r.wasted}`);
  }
}

function formatCount(n) {
  return Number(n).toLocaleString('en-US');
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
