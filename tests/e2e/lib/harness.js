// Starts the real program through WebKitWebDriver, one driver process per launch, so that each launch
// gets its own XDG folders (the driver's environment is what the program inherits).
import { spawn, execFile, execFileSync } from 'node:child_process';
import { createWriteStream, mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, existsSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { after } from 'node:test';
import { Builder, Capabilities } from 'selenium-webdriver';

const here = path.dirname(fileURLToPath(import.meta.url));
export const BINARY = path.resolve(process.env.TARNWICK_BINARY || path.join(here, '../../../build/tarnwick'));
export const PAGE_ORIGIN = 'tarnwick://localhost';
const LOG_DIR = process.env.E2E_LOG_DIR || os.tmpdir();
const DRIVER = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';

// Every wait is bounded; the message says what was waited for.
export async function waitFor(what, probe, { timeout = 10000, interval = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) {
      const detail = last instanceof Error ? `: ${last.message}` : last === undefined ? '' : ` (last: ${JSON.stringify(last)})`;
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${detail}`);
    }
    await sleep(interval);
  }
}

export function withTimeout(what, promise, ms) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

export function run(cmd, args, { timeout = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { timeout }, (err, stdout, stderr) => {
      if (err && err.code !== 1) reject(new Error(`${cmd} ${args.join(' ')} failed: ${err.message} ${stderr}`));
      else resolve({ code: err ? 1 : 0, stdout });
    });
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The data, config and home folders of one simulated user; several launches may share one.
export class Profile {
  constructor(name) {
    this.root = mkdtempSync(path.join(os.tmpdir(), `tarnwick-e2e-${name}-`));
    this.name = name;
    this.env = {
      XDG_DATA_HOME: path.join(this.root, 'data'),
      XDG_CONFIG_HOME: path.join(this.root, 'config'),
      XDG_CACHE_HOME: path.join(this.root, 'cache'),
      HOME: path.join(this.root, 'home'),
    };
    for (const dir of Object.values(this.env)) mkdirSync(dir, { recursive: true });
    // Tests never reach the real update endpoint: every profile starts with automatic checks off.
    this.storeSetting('automatic_update_checks', 'false');
  }

  // A file outside the notes folder, as a user's own file; answers its path.
  localFile(name, content) {
    const dir = path.join(this.root, 'local');
    mkdirSync(dir, { recursive: true });
    const file = path.join(dir, name);
    writeFileSync(file, content);
    return file;
  }

  // Writes a setting into the profile's database, as a run of the program would have left it.
  storeSetting(key, value) {
    const dataDir = path.join(this.env.XDG_DATA_HOME, 'app.tarnwick.Tarnwick');
    mkdirSync(dataDir, { recursive: true });
    const seed = 'import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); ' +
      'c.execute("CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at INTEGER NOT NULL)"); ' +
      'c.execute("INSERT OR REPLACE INTO app_settings VALUES (?, ?, 0)", (sys.argv[2], sys.argv[3])); c.commit()';
    execFileSync('python3', ['-c', seed, path.join(dataDir, 'tarnwick.sqlite3'), key, value]);
  }

  get windowStateFile() {
    return path.join(this.env.XDG_DATA_HOME, 'app.tarnwick.Tarnwick', '.window-state.json');
  }

  readWindowState() {
    try {
      return JSON.parse(readFileSync(this.windowStateFile, 'utf8'));
    } catch (e) {
      return { unreadable: e.message };
    }
  }

  remove() {
    rmSync(this.root, { recursive: true, force: true });
  }
}

// Processes of a process group whose command line starts with the program.
function programPids(pgid) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== pgid || fields[0] === 'Z') continue;
      const argv = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      let exe = '';
      try { exe = readlinkSync(`/proc/${entry}/exe`); } catch { /* gone */ }
      if (exe === BINARY || argv.slice(0, 2).includes(BINARY)) pids.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return pids;
}

let launchCount = 0;

// One running program: its driver process, its WebDriver session and its log.
export class Launch {
  // `args`: further command-line arguments of the program (files to open, for example).
  static async start(profile, { attempts = 3, args = [] } = {}) {
    if (!existsSync(BINARY)) throw new Error(`no program at ${BINARY} (set TARNWICK_BINARY)`);
    const errors = [];
    for (let i = 1; i <= attempts; i++) {
      const launch = new Launch(profile, args);
      try {
        await launch.open();
        return launch;
      } catch (e) {
        errors.push(`attempt ${i}: ${e.message}`);
        await launch.stop();
      }
    }
    throw new Error(`could not start a session with ${BINARY}:\n${errors.join('\n')}`);
  }

  constructor(profile, args = []) {
    this.profile = profile;
    this.args = args;
    this.logFile = path.join(LOG_DIR, `launch-${++launchCount}-${profile.name}.log`);
    this.driver = null;
  }

  async open() {
    this.port = await freePort();
    const log = createWriteStream(this.logFile, { flags: 'a' });
    this.proc = spawn(DRIVER, [`--port=${this.port}`], {
      env: { ...process.env, ...this.profile.env },
      detached: true,  // own process group: the program and its web processes end with it
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.proc.stdout.pipe(log);
    this.proc.stderr.pipe(log);
    this.exited = new Promise((resolve) => this.proc.on('exit', resolve));
    await waitFor(`WebKitWebDriver on port ${this.port}`, async () => {
      if (this.proc.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${this.proc.exitCode}`);
      const res = await fetch(`http://127.0.0.1:${this.port}/status`);
      return res.ok;
    }, { timeout: 10000 });
    const caps = new Capabilities({
      browserName: 'Tarnwick',
      'webkitgtk:browserOptions': { binary: BINARY, args: ['--automation', ...this.args] },
    });
    try {
      this.driver = await withTimeout('new WebDriver session',
        new Builder().usingServer(`http://127.0.0.1:${this.port}`).withCapabilities(caps).build(), 20000);
    } catch (e) {
      throw new Error(`${e.message}\n--- ${this.logFile}:\n${this.logTail()}`);
    }
    await this.driver.manage().setTimeouts({ script: 10000, pageLoad: 15000, implicit: 0 });
    await waitFor('the page to finish loading with the bridge key injected', () => this.driver.executeScript(
      'return document.readyState === "complete" && !!window.__TARNWICK__ && location.href'), { timeout: 15000 });
  }

  logTail(lines = 30) {
    try {
      return readFileSync(this.logFile, 'utf8').split('\n').slice(-lines).join('\n');
    } catch {
      return '(no log)';
    }
  }

  programPids() {
    return this.proc ? programPids(this.proc.pid) : [];
  }

  // Waits for the program to end by itself (after its window closed).
  async waitForProgramExit(timeout = 15000) {
    await waitFor('the program to exit after its window closed', () => this.programPids().length === 0, { timeout });
  }

  async stop() {
    if (this.driver) {
      await withTimeout('deleting the WebDriver session', this.driver.quit(), 10000).catch(() => {});
      this.driver = null;
    }
    if (!this.proc || this.proc.exitCode !== null) return;
    const signal = (sig) => { try { process.kill(-this.proc.pid, sig); } catch { /* already gone */ } };
    signal('SIGTERM');
    const ended = await withTimeout('driver exit', this.exited, 5000).then(() => true, () => false);
    if (!ended) signal('SIGKILL');
    // The program may outlive the driver in the same group.
    if (this.programPids().length) signal('SIGKILL');
  }
}

// The page's main element's data attributes (document path, language, dirty state, ...).
export const mainData = (driver) =>
  driver.executeScript('const m = document.querySelector("main"); return m && { ...m.dataset };');

// One bridge call from the page. `key`: "page" (the injected key), "none" or "wrong"; `mode`: fetch mode;
// `raw`: the body as the text the core sent (the WebDriver road does not keep the order of object fields).
// An error answer's kind, where the core names one, comes as `errorKind`.
export async function call(driver, command, args = {}, { key = 'page', mode = 'cors', raw = false } = {}) {
  return driver.executeAsyncScript(function (command, args, key, mode, raw, done) {
    const headers = { 'Content-Type': 'application/json' };
    if (key === 'page') headers['Tarnwick-Invoke-Key'] = window.__TARNWICK__.invokeKey;
    if (key === 'wrong') headers['Tarnwick-Invoke-Key'] = '0000000000000000000' + (window.__TARNWICK__.invokeKey[19] === 'a' ? 'b' : 'a');
    fetch('ipc://localhost/' + encodeURIComponent(command), { method: 'POST', mode, headers, body: JSON.stringify(args) })
      .then(async (r) => {
        if (r.type === 'opaque') return done({ opaque: true });
        const text = await r.text();
        let body = text;
        if (!raw) try { body = JSON.parse(text); } catch { /* not JSON: keep the text */ }
        // A cross-origin answer hides its Access-Control-Allow-Origin; that the page can read it at all is
        // the proof that it named the page's origin.
        const errorKind = r.headers.get('Tarnwick-Error-Kind');
        done(errorKind === null ? { status: r.status, body } : { status: r.status, body, errorKind });
      }, (e) => done({ error: String(e) }));
  }, command, args, key, mode, raw);
}

// A call whose answer is not awaited (the window may close before it answers). The call starts after the
// script has returned, so WebDriver still gets its answer from a page that is about to go.
export async function fire(driver, command, args = {}) {
  await driver.executeScript(function (command, args) {
    setTimeout(() => fetch('ipc://localhost/' + encodeURIComponent(command), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Tarnwick-Invoke-Key': window.__TARNWICK__.invokeKey },
      body: JSON.stringify(args),
    }).catch(() => {}), 50);
  }, command, args);
}

// X11 side: the program's visible top-level window and the popup windows on the screen.
export async function visibleWindows(name = '^Tarnwick$') {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', name]);
  return stdout.split('\n').filter(Boolean);
}

// The visible top-level window of one launch: keys sent through the X keyboard to a window that is gone (a
// window of an earlier launch still on the screen) are lost without an error.
export function windowOf(app) {
  return waitFor('the launch\'s window on the screen', async () => {
    for (const pid of app.programPids()) {
      const { stdout } = await run('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '^Tarnwick$']);
      const ids = stdout.split('\n').filter(Boolean);
      if (ids.length) return ids[ids.length - 1];
    }
    return false;
  });
}

// Viewable menus on the screen: override-redirect children of the root window typed as menus (tooltips, which
// hovering the page may show, are not).
export async function menuWindows() {
  const { stdout } = await run('xwininfo', ['-root', '-children']);
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+)\s/gm)].map((m) => m[1]);
  const menus = [];
  for (const id of ids) {
    const info = await run('xwininfo', ['-id', id]).catch(() => null);
    if (!info || !/Map State: IsViewable/.test(info.stdout) || !/Override Redirect State: yes/.test(info.stdout)) continue;
    const type = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE']).catch(() => null);
    if (type && /_NET_WM_WINDOW_TYPE_\w*MENU/.test(type.stdout)) menus.push(`${id} ${type.stdout.trim()}`);
  }
  return menus;
}

// Starts the program on a profile and waits until the shell and the editor are up; `launches` keeps every
// running program so that the file's `after` can stop what a failed test left.
export async function launchReady(profile, launches, { args = [] } = {}) {
  const app = await Launch.start(profile, { args });
  launches.push(app);
  await waitFor('the shell and the editor', () =>
    app.driver.executeScript('return !!document.querySelector("[data-testid=status-bar]") && !!document.querySelector(".cm-content")'),
  { timeout: 15000 });
  return app;
}

export async function stopLaunch(app, launches) {
  await app.stop();
  launches.splice(launches.indexOf(app), 1);
}

// The programs and profiles a test file creates, stopped and removed after its last test, also when a test
// failed half-way.
export function cleanedUpAfterAll() {
  const launches = [];
  const profiles = [];
  const newProfile = (name) => {
    const profile = new Profile(name);
    profiles.push(profile);
    return profile;
  };
  after(async () => {
    for (const app of launches) await app.stop();
    for (const profile of profiles) profile.remove();
  });
  return { launches, profiles, newProfile };
}
