// Browser-test harness: starts the test bridge with a fixture home under the build tree, drives
// Debian's Chromium headless through playwright-core, and collects console errors and policy
// violations. Every test file uses it:
//
//   const { test } = require('node:test');
//   const { startSession, skipReason } = require('./harness');
//   test('does a thing', { skip: skipReason() }, async () => {
//     const s = await startSession({ name: 'my-view' });
//     try { await s.open('cleanup'); ... s.assertClean(); } finally { await s.close(); }
//   });
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');

const ROOT = path.resolve(__dirname, '..', '..');
const CHROMIUM = process.env.TOLVARIS_E2E_CHROMIUM || '/usr/bin/chromium';
const WORK = process.env.TOLVARIS_E2E_WORK || path.join(ROOT, 'build', 'e2e-work');
const BRIDGE =
  process.env.TOLVARIS_E2E_BRIDGE || path.join(ROOT, 'build', 'tests', 'tolvaris_test_bridge');
const CSP_FILE = path.join(ROOT, 'config', 'csp.txt');
// The page's policy as the shell sends it, for runs before the shell's settings exist.
const DEFAULT_CSP =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; " +
  "script-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'";

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

// How long any wait holds before the test fails. A wait is there to catch a hang, not to time
// the page: on a loaded machine a scan or a fake program may take many seconds.
const PATIENCE = 60000;

// Sizes of the main window: its initial size and its minimum size.
const LARGE = { width: 1430, height: 1000 };
const SMALL = { width: 960, height: 720 };

let skipNoted = false;
// Why the browser tests cannot run here, or null. Prints the marker that ctest reads as a skip.
function skipReason() {
  let reason = null;
  if (!fs.existsSync(CHROMIUM)) reason = `no browser at ${CHROMIUM}`;
  else if (!fs.existsSync(path.join(__dirname, 'node_modules', 'playwright-core'))) {
    reason = 'playwright-core is not installed (npm install in tests/e2e)';
  } else if (!fs.existsSync(BRIDGE)) reason = `no test bridge at ${BRIDGE}`;
  if (reason && !skipNoted) {
    skipNoted = true;
    console.log(`E2E-SKIP: ${reason}`);
  }
  return reason || false;
}

let sessionCount = 0;
const ORIGINAL_TMP = require('node:os').tmpdir();

// Scratch folder of Playwright and Chromium. Chromium puts a socket in it, and socket paths
// are limited to 107 bytes: a short folder under the build tree, else a private folder in the
// system's temporary folder (removed at the end).
function scratchDir() {
  const near = path.join(WORK, `s${process.pid}`);
  if (near.length <= 60) {
    fs.rmSync(near, { recursive: true, force: true });
    fs.mkdirSync(near, { recursive: true });
    return near;
  }
  return fs.mkdtempSync(path.join(ORIGINAL_TMP, 'tolvaris-e2e-'));
}

// Starting Chromium costs about a second and a half, a fresh context a tenth of that: one
// browser serves every session of a test file, each session gets its own context, and the
// browser ends with the file (or starts again if it went away).
let browserLaunch = null;
let browserScratch = null;
function sharedBrowser() {
  if (!browserLaunch) {
    const { chromium } = require('playwright-core');
    browserScratch = scratchDir();
    process.env.TMPDIR = browserScratch;
    const browserHome = path.join(browserScratch, 'home');
    fs.mkdirSync(browserHome, { recursive: true });
    const launch = chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_ARGS,
      env: { ...process.env, HOME: browserHome, TMPDIR: browserScratch },
    });
    browserLaunch = launch;
    launch.then(
      (b) =>
        b.on('disconnected', () => {
          if (browserLaunch === launch) browserLaunch = null;
        }),
      () => {
        if (browserLaunch === launch) browserLaunch = null;
      },
    );
  }
  return browserLaunch;
}

async function closeBrowser() {
  const launch = browserLaunch;
  browserLaunch = null;
  if (launch)
    await launch.then(
      (b) => b.close(),
      () => {},
    );
  if (browserScratch) {
    try {
      fs.rmSync(browserScratch, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    } catch (e) {
      console.log(`# left ${browserScratch} behind: ${e.code || e.message}`);
    }
    browserScratch = null;
  }
}
// The harness is loaded at the top of a test file, so this runs once all its tests are done.
require('node:test').after(closeBrowser);

function makeHome(dir) {
  const home = path.join(dir, 'home');
  const local = path.join(home, 'AppData', 'Local');
  const roaming = path.join(home, 'AppData', 'Roaming');
  const temp = path.join(local, 'Temp');
  const data = path.join(home, '.local', 'share');
  for (const p of [local, roaming, temp, data]) fs.mkdirSync(p, { recursive: true });
  return { home, local, roaming, temp, data };
}

// Fake outside programs first on PATH, as in the unit tests (tests/fakes/fake-program): each
// prints what the scenario folder says and logs its call.
function makeFakes(dir, programs) {
  const bin = path.join(dir, 'fakes', 'bin');
  const scenario = path.join(dir, 'fakes', 'scenario');
  fs.mkdirSync(bin, { recursive: true });
  fs.mkdirSync(scenario, { recursive: true });
  for (const p of programs)
    fs.symlinkSync(path.join(ROOT, 'tests', 'fakes', 'fake-program'), path.join(bin, p));
  let rules = 0;
  return {
    env: { PATH: `${bin}:${process.env.PATH || '/usr/bin:/bin'}`, TOLVARIS_FAKE_DIR: scenario },
    // What `program` prints (and its exit code) when no rule of printsWhen applies.
    prints(program, out, exitCode = 0, err = '') {
      fs.writeFileSync(path.join(scenario, `${program}.out`), out);
      fs.writeFileSync(path.join(scenario, `${program}.exit`), String(exitCode));
      if (err) fs.writeFileSync(path.join(scenario, `${program}.err`), err);
    },
    // When `needle` appears in the joined arguments, print `out` instead.
    printsWhen(program, needle, out, exitCode = 0) {
      const file = `${program}.m${rules++}`;
      fs.writeFileSync(path.join(scenario, file), out);
      fs.appendFileSync(
        path.join(scenario, `${program}.match`),
        `${needle}\t${file}\t${exitCode}\n`,
      );
    },
    // The user declines the administrator prompt; `error` is what Start-Process prints then
    // (English when empty). The fake goes on as Windows PowerShell 5.1 does.
    declinesPrompt(error = '') {
      fs.writeFileSync(path.join(scenario, 'powershell.declined'), error);
    },
    // Every call so far, in order: [program, ...arguments]. A PowerShell script shows as its
    // caller wrote it, without the UTF-8 output line the runner puts in front of every one
    // (rawCalls() keeps it).
    calls() {
      const utf8 = '[Console]::OutputEncoding = [Text.UTF8Encoding]::new($false); ';
      return this.rawCalls().map((c) =>
        c[0] === 'powershell' && c.length === 4 && c[3].startsWith(utf8)
          ? [...c.slice(0, 3), c[3].slice(utf8.length)]
          : c,
      );
    },
    // Every call as it was made.
    rawCalls() {
      const callDir = path.join(scenario, 'calls');
      if (!fs.existsSync(callDir)) return [];
      return fs
        .readdirSync(callDir)
        .sort()
        .map((f) => {
          const parts = fs.readFileSync(path.join(callDir, f), 'utf8').split('\0');
          parts.pop();
          return parts;
        });
    },
  };
}

function startBridge(dir, home, extraEnv) {
  let csp = CSP_FILE;
  if (!fs.existsSync(csp)) {
    csp = path.join(dir, 'csp.txt');
    fs.writeFileSync(csp, DEFAULT_CSP + '\n');
  }
  const env = {
    ...process.env,
    USERPROFILE: home.home,
    HOME: home.home,
    LOCALAPPDATA: home.local,
    APPDATA: home.roaming,
    TMP: home.temp,
    TEMP: home.temp,
    TMPDIR: home.temp,
    XDG_DATA_HOME: home.data,
    ...extraEnv,
  };
  const hook = path.join(__dirname, 'page', 'test_hook.js');
  const child = spawn(BRIDGE, ['--ui', path.join(ROOT, 'ui'), '--csp', csp, '--test-hook', hook], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const stderr = [];
  child.stderr.on('data', (d) => stderr.push(d.toString()));
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('test bridge did not start')), PATIENCE);
    child.on('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`test bridge exited (${code}): ${stderr.join('')}`));
    });
    child.stdout.on('data', (d) => {
      out += d.toString();
      const m = out.match(/TOLVARIS_BRIDGE_URL (\S+)/);
      if (m) {
        clearTimeout(timer);
        resolve({ child, url: m[1], stderr });
      }
    });
  });
}

// Starts a bridge on a fresh fixture home and a fresh browser context (of the file's one browser)
// on the page. Options: name (folder and screenshot prefix), viewport ({width,height}, default
// the window's initial size), fakes (names of outside programs to fake, first on PATH; script
// them with session.fakes), env (extra environment for the back end), prepare(home, fakes) (fill
// the fixture home before the back end starts), onboarded (default true: the first-run welcome is
// marked done beforehand so it does not cover the views; pass false to see it), clock (default
// true: the page's timers run on page.clock; false leaves them on the browser's own), motion
// (default false: the system asks for reduced motion, so the dashboard's endless decoration does
// not keep a core drawing frames; true for a test about motion).
async function startSession(options = {}) {
  const name = options.name || 'session';
  const dir = path.join(WORK, `${name}-${process.pid}-${++sessionCount}`);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const home = makeHome(dir);
  const fakes = makeFakes(dir, options.fakes || []);
  if (options.prepare) await options.prepare(home, fakes);
  const bridge = await startBridge(dir, home, {
    ...(options.fakes ? fakes.env : {}),
    ...(options.env || {}),
  });
  const token = new URL(bridge.url).searchParams.get('token');
  const origin = new URL(bridge.url).origin;

  let context;
  try {
    const browser = await sharedBrowser();
    context = await browser.newContext({
      viewport: options.viewport || LARGE,
      reducedMotion: options.motion ? 'no-preference' : 'reduce',
    });
    context.setDefaultTimeout(PATIENCE);
  } catch (e) {
    bridge.child.removeAllListeners('exit');
    bridge.child.kill('SIGKILL');
    throw e;
  }
  const page = await context.newPage();
  // The page's timers run on the test's clock: it follows real time until the test takes it
  // over (page.clock.pauseAt, runFor, fastForward).
  if (options.clock !== false) await page.clock.install();

  const consoleErrors = [];
  const cspViolations = [];
  page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    const text = msg.text();
    if (/Content Security Policy|Refused to/i.test(text)) cspViolations.push(text);
    else consoleErrors.push(text);
  });
  page.on('pageerror', (err) => consoleErrors.push(String(err && err.stack ? err.stack : err)));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`Content Security Policy violation: ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  // Keeps each toast the page shows, so a test can see one that has already gone.
  await page.addInitScript(() => {
    window.__e2eToasts = [];
    window.__e2eToastLog = []; // {text, cls} of each toast shown

    document.addEventListener('DOMContentLoaded', () => {
      const el = document.getElementById('toast');
      if (!el) return;
      new MutationObserver(() => {
        if (el.classList.contains('hidden')) return;
        window.__e2eToasts.push(el.textContent);
        window.__e2eToastLog.push({ text: el.textContent, cls: el.className });
      }).observe(el, { childList: true, characterData: true, subtree: true, attributes: true });
    });
  });
  if (options.onboarded !== false) {
    await page.addInitScript(() => {
      if (window.localStorage.getItem('tolvaris.onboarded') === null && !window.__e2eOnboardSet) {
        window.localStorage.setItem('tolvaris.onboarded', '1');
      }
    });
  }

  const control = async (body) => {
    const res = await fetch(origin + '/__control', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Tolvaris-Token': token },
      body: JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`control ${body.op}: ${text}`);
    return text ? JSON.parse(text) : null;
  };

  const session = {
    page,
    context,
    home,
    dir,
    fakes,
    url: bridge.url,
    consoleErrors,
    cspViolations,
    control,
    // Sends a back-end event to the page, as the tray does.
    emit: (event, payload) => control({ op: 'emit', event, payload }),
    // What the folder picker answers from now on: a path, null (cancelled) or {error: text}.
    setFolder: (answer) =>
      control(
        answer && typeof answer === 'object'
          ? { op: 'folder', error: answer.error }
          : { op: 'folder', path: answer },
      ),
    // Makes a command count `steps` items on the progress state (stopping on cancel) before it
    // runs; steps 0 turns it back to normal.
    slow: (command, steps = 40, stepMs = 50) =>
      control({ op: 'slow', command, steps, step_ms: stepMs }),
    // Keeps every call of `command` waiting before it runs, until release(command): for a test
    // that looks at the page while an answer is awaited, however loaded the machine.
    hold: (command) => control({ op: 'hold', command }),
    release: (command) => control({ op: 'release', command }),
    // Waits until `done()` holds, running the page's clock on by `step` ms each time no command
    // is under way (the progress polls aside): the page's own waits (a stage's least time, a
    // toast) pass at once, and a command still working is never timed out by the jump.
    async runClockUntil(done, { step = 250, timeout = 120000 } = {}) {
      await eventually(async () => {
        if (await done()) return true;
        const { commands } = await control({ op: 'calls' });
        if (commands.every((c) => c.name === 'scan_progress' || c.asked === c.answered)) {
          await page.clock.runFor(step);
        }
        return false;
      }, timeout);
    },
    // Answers `command` with `value` in place of the back end (or fails it with {error: text});
    // answer(command) alone gives it back to the back end. For answers this machine cannot give
    // (the Windows programs are absent), not for the command under test.
    answer: (command, value) =>
      control(
        value === undefined
          ? { op: 'answer', command }
          : value &&
              typeof value === 'object' &&
              !Array.isArray(value) &&
              Object.keys(value).length === 1 &&
              'error' in value
            ? { op: 'answer', command, error: value.error }
            : { op: 'answer', command, value },
      ),
    // Window operations, picker titles and tray readout that the page asked for so far.
    calls: () => control({ op: 'calls' }),
    // How often the page asked for `command` and got its answer so far, as the bridge counts.
    async callCount(command) {
      const c = (await control({ op: 'calls' })).commands.find((x) => x.name === command);
      return c ? { asked: c.asked, answered: c.answered } : { asked: 0, answered: 0 };
    },
    // Waits until the page has asked for `command` `n` times in all (its answers may be pending).
    async whenAsked(command, n = 1, timeout = 120000) {
      await eventually(async () => (await session.callCount(command)).asked >= n, timeout, 100);
    },
    // Waits until `n` calls of `command` in all have been answered.
    async whenAnswered(command, n = 1, timeout = 120000) {
      await eventually(async () => (await session.callCount(command)).answered >= n, timeout, 100);
    },
    // How often the page called `command` once no call of it is under way: the count is the
    // same, with every call answered, over half a second. A test that says "nothing was asked"
    // checks this count, not the page after a pause.
    async settledCalls(command, timeout = PATIENCE) {
      const count = () => session.callCount(command);
      let last = await count();
      let since = Date.now();
      const end = Date.now() + timeout;
      while (Date.now() < end) {
        await new Promise((r) => setTimeout(r, 100));
        const now = await count();
        if (now.asked !== last.asked || now.answered !== last.answered) {
          last = now;
          since = Date.now();
        } else if (now.asked === now.answered && Date.now() - since >= 500) {
          return now.asked;
        }
      }
      throw new Error(`calls of ${command} did not settle`);
    },
    // Every toast text shown since the page loaded, in order.
    toasts: () => page.evaluate(() => window.__e2eToasts || []),
    // The last toast shown, {text, cls}, or null: still there even if it has hidden again, as a
    // toast may on a loaded machine before the test looks.
    lastToast: () => page.evaluate(() => (window.__e2eToastLog || []).at(-1) || null),
    // Stops the page's clock a second ahead of its own time. The clock goes on while the call
    // travels: on a loaded machine that moment may have passed by the time it arrives, and then
    // it is aimed again.
    async pauseClock() {
      for (let attempt = 1; ; attempt++) {
        try {
          await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
          return;
        } catch (e) {
          if (attempt === 10 || !/fast-forward to the past/.test(String(e))) throw e;
        }
      }
    },
    async load() {
      await page.goto(bridge.url, { waitUntil: 'load' });
      await page.waitForFunction(() => typeof window.tolvarisTest === 'object');
    },
    // Clicks the sidebar item of a view and waits until its section is shown.
    async open(view) {
      await page.click(`.nav-item[data-view="${view}"]`);
      await page.waitForSelector(`#view-${view}.active`);
    },
    // The toast's text while it is shown, else ''.
    toastText: () =>
      page.evaluate(() => {
        const el = document.getElementById('toast');
        return el && !el.classList.contains('hidden') ? el.textContent : '';
      }),
    // Waits until a toast of exactly `text` (and, when given, of `kind`) has been shown since the
    // toast the last wait took: one that came and went before the wait began counts too, so a
    // test slow to look on a loaded machine misses nothing. Each toast is taken once, so a second
    // wait for the same text needs a second toast.
    async waitForToast(text, kind) {
      const cls = kind ? `toast ${kind}` : null;
      await eventually(() =>
        page.evaluate(
          ({ text, cls }) => {
            const log = window.__e2eToastLog || [];
            for (let i = window.__e2eToastTaken || 0; i < log.length; i++) {
              if (log[i].text === text && (!cls || log[i].cls === cls)) {
                window.__e2eToastTaken = i + 1;
                return true;
              }
            }
            return false;
          },
          { text, cls },
        ),
      );
    },
    // What does not fit in the active view (the Smart Scan pane while it shows): elements whose
    // visible part passes the main area's right edge ("past-edge"), text running out of its own
    // box ("spills"), text cut off by a clipping box that does not scroll ("cut"), and text under
    // a shown round Scan button ("under-button").
    // Each fault: {kind, what, text}.
    layoutFaults: () => page.evaluate(layoutFaultsInPage),
    // Ends the page's running entrances (a view's fade-in, a toast's slide), so a test measures
    // the places they end in without waiting for them; endless motion goes on as it was.
    finishEntrances: () =>
      page.evaluate(() => {
        for (const a of document.getAnimations()) {
          const timing = a.effect && a.effect.getComputedTiming();
          if (timing && Number.isFinite(timing.endTime) && a.playState !== 'finished') a.finish();
        }
      }),
    // Only with TOLVARIS_E2E_SCREENSHOTS=1: drawing a PNG costs time and checks nothing.
    async screenshot(file) {
      if (!process.env.TOLVARIS_E2E_SCREENSHOTS) return null;
      await session.finishEntrances();
      const shots = path.join(WORK, 'screenshots');
      fs.mkdirSync(shots, { recursive: true });
      const out = path.join(shots, file.endsWith('.png') ? file : `${file}.png`);
      await page.screenshot({ path: out });
      return out;
    },
    errorLog() {
      const p = path.join(home.home, '.tolvaris', 'logs', 'errors.log');
      return fs.existsSync(p) ? fs.readFileSync(p, 'utf8') : '';
    },
    // No console error and no policy violation so far.
    assertClean() {
      assert.deepEqual(cspViolations, [], 'policy violations');
      assert.deepEqual(consoleErrors, [], 'console errors');
    },
    async close() {
      await context.close().catch(() => {});
      bridge.child.removeAllListeners('exit');
      // Wait for the bridge to end, so no work of it is still writing into the fixture; the
      // fake programs it started may outlive it by a moment, hence the retries below.
      const ended = new Promise((resolve) => {
        if (bridge.child.exitCode !== null || bridge.child.signalCode !== null) resolve();
        else bridge.child.once('exit', resolve);
      });
      bridge.child.kill('SIGTERM');
      const killer = setTimeout(() => bridge.child.kill('SIGKILL'), 5000);
      await ended;
      clearTimeout(killer);
      // Removing the fixture is tidying, not part of any test: a folder that is still
      // being written to stays behind under the build tree.
      const remove = (p) => {
        try {
          fs.rmSync(p, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
        } catch (e) {
          console.log(`# left ${p} behind: ${e.code || e.message}`);
        }
      };
      // TOLVARIS_E2E_KEEP=1 keeps the fixture home and the browser profile for a look afterwards
      if (!process.env.TOLVARIS_E2E_KEEP) remove(dir);
    },
  };
  await session.load();
  return session;
}

// Runs in the page: the layout faults of the active view (see session.layoutFaults).
function layoutFaultsInPage() {
  const TOLERANCE = 1;
  const main = document.getElementById('main');
  const pane = document.getElementById('smart-scan-experience');
  const root =
    pane && !pane.classList.contains('hidden') ? pane : document.querySelector('.view.active');
  if (!main || !root) return [];
  const mainBox = main.getBoundingClientRect();
  const edge = mainBox.left + main.clientLeft + main.clientWidth; // inside its scroll bar

  const describe = (el) => {
    const id = el.id ? `#${el.id}` : '';
    const cls =
      typeof el.className === 'string' && el.className.trim()
        ? `.${el.className.trim().split(/\s+/).join('.')}`
        : '';
    return `${el.tagName.toLowerCase()}${id}${cls}`;
  };
  const shown = (el) => {
    for (let a = el; a && a !== document.documentElement; a = a.parentElement) {
      const cs = getComputedStyle(a);
      if (cs.display === 'none' || cs.visibility === 'hidden' || Number(cs.opacity) === 0)
        return false;
    }
    return el.getClientRects().length > 0;
  };
  // The part of a box left visible by the clipping boxes from `start` outwards, up to the main
  // area (which scrolls, and would hide what passes its edge). `scrollingOnly`: only boxes that
  // scroll count, so text cut by a box that does not scroll is left to the "cut" check.
  const visiblePart = (start, box, scrollingOnly) => {
    const r = { left: box.left, right: box.right, top: box.top, bottom: box.bottom };
    for (let a = start; a && a !== main; a = a.parentElement) {
      const cs = getComputedStyle(a);
      const scrolls = (v) => v === 'auto' || v === 'scroll';
      const ab = a.getBoundingClientRect();
      if (cs.overflowX !== 'visible' && (!scrollingOnly || scrolls(cs.overflowX))) {
        r.left = Math.max(r.left, ab.left);
        r.right = Math.min(r.right, ab.right);
      }
      if (cs.overflowY !== 'visible' && (!scrollingOnly || scrolls(cs.overflowY))) {
        r.top = Math.max(r.top, ab.top);
        r.bottom = Math.min(r.bottom, ab.bottom);
      }
    }
    return r.right - r.left > 0.5 && r.bottom - r.top > 0.5 ? r : null;
  };
  const textRects = (node) => {
    const range = document.createRange();
    range.selectNodeContents(node);
    return [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5);
  };
  const snippet = (t) => t.replace(/\s+/g, ' ').trim().slice(0, 60);

  const faults = [];
  for (const el of root.querySelectorAll('*')) {
    if (!shown(el)) continue;
    const seen = visiblePart(el.parentElement, el.getBoundingClientRect(), false);
    if (seen && seen.right > edge + TOLERANCE) {
      faults.push({ kind: 'past-edge', what: describe(el), text: snippet(el.textContent || '') });
    }
  }
  // text cut by a clipping box that does not scroll: the box hides it for good
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const texts = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.textContent.trim() !== '' && shown(n.parentElement)) texts.push(n);
  }
  for (const n of texts) {
    const el = n.parentElement;
    const own = getComputedStyle(el);
    const elBox = el.getBoundingClientRect();
    for (const r of textRects(n)) {
      const seen = visiblePart(el, r, false);
      if (seen && seen.right > edge + TOLERANCE) {
        faults.push({ kind: 'past-edge', what: describe(el), text: snippet(n.textContent) });
        break;
      }
      // text running out of its own box, over whatever lies beside it
      if (
        seen &&
        own.display !== 'inline' &&
        own.overflowX === 'visible' &&
        seen.right > elBox.right + TOLERANCE
      ) {
        faults.push({ kind: 'spills', what: describe(el), text: snippet(n.textContent) });
        break;
      }
    }
    // an ellipsis is the box's own way of saying there is more
    if (own.textOverflow === 'ellipsis' && own.overflowX !== 'visible') continue;
    for (const r of textRects(n)) {
      const inScroll = visiblePart(el, r, true);
      if (!inScroll) continue;
      const seen = visiblePart(el, r, false);
      const lost =
        !seen ||
        seen.right < inScroll.right - TOLERANCE ||
        seen.left > inScroll.left + TOLERANCE ||
        seen.bottom < inScroll.bottom - TOLERANCE ||
        seen.top > inScroll.top + TOLERANCE;
      if (lost) {
        faults.push({ kind: 'cut', what: describe(el), text: snippet(n.textContent) });
        break;
      }
    }
  }
  // text under a round Scan button that shows (the dashboard's dock, a view hero's button)
  const buttons = [
    ...document.querySelectorAll('#dash-dock .action-btn'),
    ...root.querySelectorAll('.action-dock .action-btn'),
  ].filter(shown);
  for (const btn of buttons) {
    const b = btn.getBoundingClientRect();
    const cx = (b.left + b.right) / 2;
    const cy = (b.top + b.bottom) / 2;
    const radius = b.width / 2;
    for (const n of texts) {
      if (btn.contains(n)) continue;
      for (const r of textRects(n)) {
        const seen = visiblePart(n.parentElement, r, false);
        if (!seen) continue;
        const dx = Math.max(seen.left - cx, 0, cx - seen.right);
        const dy = Math.max(seen.top - cy, 0, cy - seen.bottom);
        if (dx * dx + dy * dy < radius * radius) {
          faults.push({
            kind: 'under-button',
            what: describe(n.parentElement),
            text: snippet(n.textContent),
          });
          break;
        }
      }
    }
  }
  return faults;
}

// Polls `fn` until it returns a truthy value (or throws its last failure after `timeout` ms).
async function eventually(fn, timeout = PATIENCE, interval = 50) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw last || new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, interval));
  }
}

// The next confirm or alert the page shows: accepted or dismissed; answers its message.
function nextDialog(page, accept) {
  return new Promise((resolve) => {
    page.once('dialog', async (d) => {
      const msg = d.message();
      if (accept) await d.accept();
      else await d.dismiss();
      resolve(msg);
    });
  });
}

// A file of `size` bytes that takes no disk space (a hole), with its folders: for the size limits
// of the scans.
function sparse(file, size) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, '');
  fs.truncateSync(file, size);
}

module.exports = {
  startSession,
  skipReason,
  eventually,
  nextDialog,
  sparse,
  LARGE,
  SMALL,
  ROOT,
  WORK,
};
