// Drives the real program (build/corvantile-test) in its real window over W3C WebDriver, through
// WebKitWebDriver. Run under Xvfb and a session bus (scripts/test does); a window manager (openbox)
// is started here once per test process.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { freshHome } from '../harness/harness.mjs';

export { freshHome };

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
export const programPath = join(root, 'build', 'corvantile-test');
// Starts the program and records its pid and exit status in CORVANTILE_RUN_FOLDER.
const launcher = join(root, 'tests', 'e2e', 'desktop', 'run-program.sh');
export const pageOrigin = 'corvantile://localhost';
/** The folder the test build serves under `${pageOrigin}/test/` (override with extraEnv.CORVANTILE_TEST_PAGES). */
export const testPages = join(root, 'tests', 'e2e', 'desktop', 'pages');

// The W3C key under which an element reference comes back.
const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

let windowManager;

function startWindowManager() {
  if (windowManager || !process.env.DISPLAY) return;
  windowManager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  windowManager.on('error', () => {});
  windowManager.unref();
  process.on('exit', () => windowManager.kill());
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * A loopback web server answering every request with `body` of `contentType`, as any other local
 * program could run one. Answers `{origin, requests, close}`; `requests` lists the paths asked for.
 */
export function startLoopbackServer(contentType, body) {
  const requests = [];
  const server = createHttpServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'content-type': contentType });
    response.end(body);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({ origin: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() }),
    ),
  );
}

/** Polls `check` until it answers something truthy and answers that; throws `message` at the deadline. */
export async function waitFor(check, { timeoutMs = 15000, intervalMs = 50, message = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`waited ${timeoutMs} ms for ${message}` + (lastError ? `: ${lastError.message}` : ''));
    }
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ''}`.trim());
    this.error = value?.error;
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json().catch(() => ({}));
  if (!response.ok) throw new WebDriverError(response.status, answer.value);
  return answer.value;
}

// Scripts go to WebDriver as function bodies; a function is sent as its source, called with `arguments`.
function scriptBody(script) {
  return typeof script === 'function' ? `return (${script}).apply(null, arguments);` : script;
}

function asyncScriptBody(script) {
  if (typeof script !== 'function') return script;
  return `const done = arguments[arguments.length - 1];
Promise.resolve().then(() => (${script}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
  .then((value) => done({ ok: value === undefined ? null : value }), (error) => done({ err: String(error) }));`;
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

/** One WebKitWebDriver serving one session of the program. */
async function openSession({ env, dialogs, extraEnv, program: programFile }) {
  const port = await freePort();
  const run = mkdtempSync(join(tmpdir(), 'corvantile-run-'));
  const childEnv = {
    ...process.env,
    CORVANTILE_PROGRAM: programFile,
    CORVANTILE_RUN_FOLDER: run,
    CORVANTILE_TEST_PAGES: testPages,
    ...env,
    ...extraEnv,
    CORVANTILE_AUTOMATION: '1',
    CORVANTILE_CONSOLE: '1',
  };
  if (dialogs) {
    const file = join(env.HOME, 'dialogs.json');
    writeFileSync(file, JSON.stringify(dialogs));
    childEnv.CORVANTILE_TEST_DIALOGS = file;
  }
  const output = [];
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: childEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  for (const stream of [driver.stdout, driver.stderr]) stream.on('data', (chunk) => output.push(chunk.toString()));
  const driverExited = new Promise((resolve) => driver.on('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(() => request(base, 'GET', '/status').then((status) => status.ready), {
    message: 'WebKitWebDriver to listen',
  });
  let session;
  try {
    session = await request(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: launcher, args: [] },
          timeouts: { script: 60000, pageLoad: 60000 },
        },
      },
    });
  } catch (error) {
    driver.kill();
    await driverExited;
    throw new Error(`${error.message}\n${output.join('')}`);
  }
  const prefix = `/session/${session.sessionId}`;
  const program = Number(readFileSync(join(run, 'pid'), 'utf8'));
  const status = () => existsSync(join(run, 'status')) && Number(readFileSync(join(run, 'status'), 'utf8'));
  /** Closes the window as a user would, waits for the program to end, then ends the driver. */
  async function closeOnce() {
    await request(base, 'DELETE', `${prefix}/window`).catch(() => {});
    const ended = await waitFor(() => existsSync(join(run, 'status')), {
      timeoutMs: 20000,
      message: 'the program to end',
    }).catch(() => false);
    if (!ended) signal(program, 'SIGKILL');
    await request(base, 'DELETE', prefix).catch(() => {});
    driver.kill();
    await driverExited;
    const code = status();
    rmSync(run, { recursive: true, force: true });
    if (!ended) throw new Error('the program did not end when its window was closed');
    return code;
  }
  let closed;
  return {
    output,
    program,
    command: (method, path, body) => request(base, method, prefix + path, body),
    /**
     * Answers the program's exit status once it has ended; throws when it had to be killed. A
     * second call answers as the first did, so a test's own close after a failed restart reports
     * nothing new.
     */
    close() {
      closed ??= closeOnce();
      return closed;
    },
  };
}

/**
 * Starts the program in its real window and opens a WebDriver session on its one web view.
 * `env`: HOME and XDG_* (default: a fresh one); `dialogs`: scripted file dialog answers;
 * `extraEnv`: more variables for the program; `program`: a copy of the test build to run instead
 * (one in a marked install folder, for an update to replace). The page's console goes to `output()`.
 * An empty library would open the setup guide over everything: unless `setupGuide` is true, the
 * guide counts as finished (`cn_setup_done` "1") and the page is loaded again before this answers.
 */
export async function startDesktop({ env = freshHome(), dialogs, extraEnv = {}, program = programPath, setupGuide = false } = {}) {
  startWindowManager();
  mkdirSync(env.HOME, { recursive: true });
  let session = await openSession({ env, dialogs, extraEnv, program });

  const desktop = {
    env,
    /** What WebKitWebDriver and the program wrote (including the page's console). */
    output: () => session.output.join(''),
    /** Runs `script` (a function, or a function body using `arguments`) in the page; answers its value. */
    executeScript: (script, ...args) => session.command('POST', '/execute/sync', { script: scriptBody(script), args }),
    /**
     * Runs an async function in the page and answers what its promise resolves to; a rejection
     * throws with its text. A string is sent as is (its last argument is the callback).
     */
    async executeAsyncScript(script, ...args) {
      const answer = await session.command('POST', '/execute/async', { script: asyncScriptBody(script), args });
      if (typeof script !== 'function') return answer;
      if ('err' in answer) throw new Error(answer.err);
      return answer.ok;
    },
    /** Calls a native command through the page's shell internals: `{ok}` or `{err}` (the error text). */
    invoke: (name, args = {}) =>
      session.command('POST', '/execute/async', {
        script: `const done = arguments[2];
window.__CORVANTILE_INTERNALS__.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (err) => done({ err: String(err) }));`,
        args: [name, args],
      }),
    /** Polls a page condition (a function run in the page) until it is truthy; answers its value. */
    waitForPage: (script, options = {}) => waitFor(() => desktop.executeScript(script), options),
    /** The address the view shows. */
    url: () => session.command('GET', '/url'),
    /** Navigates the view and waits for the load. */
    navigate: (url) => session.command('POST', '/url', { url }),
    title: () => session.command('GET', '/title'),
    /**
     * The program's window as the X server shows it, as PNG bytes; written to `path` too when given.
     * (WebDriver's own screenshot comes back blank under Xvfb.)
     */
    async screenshot(path) {
      await desktop.painted();
      const png = execFileSync('import', ['-window', desktop.windows()[0], 'png:-'], { maxBuffer: 64 << 20 });
      if (path) writeFileSync(path, png);
      return png;
    },
    /** The program's visible X windows (ids), the main window first; dialogs come after it. */
    windows() {
      try {
        const found = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(session.program), '--name', '.']);
        return found.toString().trim().split('\n');
      } catch {
        return []; // xdotool fails when it finds none
      }
    },
    /** Waits until the page has drawn two more frames. */
    painted: () =>
      desktop.executeAsyncScript(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))),
    /** The pid of the running program. */
    pid: () => session.program,
    /** Finds one element by CSS selector; answers its WebDriver reference. */
    async find(selector) {
      const element = await session.command('POST', '/element', { using: 'css selector', value: selector });
      return element[elementKey];
    },
    click: (element) => session.command('POST', `/element/${element}/click`, {}),
    /** Focuses the element and types the text into it as key presses ("\uE007" is Enter, "\uE014" the right arrow). */
    type: (element, text) => session.command('POST', `/element/${element}/value`, { text }),
    /**
     * Presses the keys together as WebDriver key actions, where the page has its focus: each goes
     * down in order and comes up in reverse ("\uE009" is Control, "\uE008" Shift, "\uE00A" Alt).
     */
    pressKeys: (...keys) =>
      session.command('POST', '/actions', {
        actions: [
          {
            type: 'key',
            id: 'keyboard',
            actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.toReversed().map((value) => ({ type: 'keyUp', value }))],
          },
        ],
      }),
    /** Ends the program and starts it again with the same HOME (and the same dialogs and env). */
    async restart() {
      const code = await session.close();
      if (code !== 0) throw new Error(`the program ended with status ${code} when its window was closed`);
      session = await openSession({ env, dialogs, extraEnv, program });
    },
    /** Closes the window, waits for the program to end and answers its exit status. */
    close: () => session.close(),
  };
  const loaded = () => desktop.waitForPage(() => document.readyState === 'complete', { message: 'the page to load' });
  await loaded();
  if (!setupGuide) {
    await desktop.executeScript(() => localStorage.setItem('cn_setup_done', '1'));
    await desktop.navigate(await desktop.url());
    await loaded();
  }
  return desktop;
}
