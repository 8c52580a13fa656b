// Drives build/command-harness: one JSON request per line in, answers and events as lines out.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
export const harnessPath = join(root, 'build', 'command-harness');

/** Every file below `folder` whose bytes hold `text`. */
export function filesHolding(folder, text) {
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    const path = join(entry.parentPath ?? entry.path, entry.name);
    if (entry.isFile() && readFileSync(path).includes(text)) found.push(path);
  }
  return found;
}

/** A fresh HOME with its XDG folders, as a new computer would have. */
export function freshHome(prefix = 'corvantile-') {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const env = {
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'),
  };
  for (const folder of Object.values(env)) mkdirSync(folder, { recursive: true });
  return env;
}

/**
 * Starts the harness. Every call carries an id that its answer brings back, so calls may overlap;
 * a harness that brings back no id (an older build) has its answers matched in the order they
 * come. Events are collected in `events`, and each dialog shown ({kind, title, suggested,
 * filters}) in `dialogs`.
 * `dialogs`: the scripted dialog answers (a list), written to a file named by CORVANTILE_TEST_DIALOGS.
 * `wrapper`: a command line the harness runs under (`['prlimit', '--as=…', '--']`); `program`: a
 * copy of the harness to run instead (an installed update replaces the folder it is in).
 * What the harness writes to standard error (its log) goes on to the test's and is kept in `log()`.
 * When an installed update ends it, the harness names the program it would start: `restarted`.
 */
export function startHarness({ env = freshHome(), dialogs, extraEnv = {}, wrapper = [], program = harnessPath } = {}) {
  const childEnv = { ...process.env, ...env, ...extraEnv };
  if (dialogs) {
    const file = join(env.HOME, 'dialogs.json');
    writeFileSync(file, JSON.stringify(dialogs));
    childEnv.CORVANTILE_TEST_DIALOGS = file;
  }
  const [command, ...args] = [...wrapper, program];
  const child = spawn(command, args, { env: childEnv, stdio: ['pipe', 'pipe', 'pipe'] });
  const log = [];
  child.stderr.on('data', (chunk) => {
    log.push(chunk);
    process.stderr.write(chunk);
  });
  let restarted = null;
  const events = [];
  const shownDialogs = [];
  const waiting = new Map();
  const eventWaiters = [];
  const eventListeners = new Set();
  let nextId = 1;
  createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if ('event' in message) {
      events.push(message);
      for (const waiter of eventWaiters.splice(0)) waiter();
      for (const listener of [...eventListeners]) listener(message);
      return;
    }
    if ('dialog' in message) {
      shownDialogs.push(message.dialog);
      return;
    }
    if ('restart' in message) {
      restarted = message.restart;
      return;
    }
    const id = 'id' in message ? message.id : waiting.keys().next().value;
    const resolve = waiting.get(id);
    waiting.delete(id);
    delete message.id;
    resolve?.(message);
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));

  function send(request) {
    return new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, resolve);
      child.stdin.write(JSON.stringify({ ...request, id }) + '\n');
    });
  }

  return {
    env,
    events,
    /** The harness's process id (it names the program's temporary files). */
    pid: child.pid,
    dialogs: shownDialogs,
    /** The harness's standard error so far. */
    log: () => Buffer.concat(log).toString(),
    /** The program an installed update would have started, or null. */
    get restarted() {
      return restarted;
    },
    /** Resolves with the exit code when the harness has ended. */
    exited,
    /** `{ok}`, `{bytes_base64}` or `{err}` of one JSON call. */
    call: (cmd, args = {}) => send({ cmd, args }),
    /** Any request line, as an object (malformed ones included). */
    request: send,
    /** A raw-body call. */
    callBytes: (cmd, bytes, headers = {}) => send({ cmd, body_base64: Buffer.from(bytes).toString('base64'), headers }),
    /** Calls `listener` with each event line from now on ({event, payload}); answers how to stop. */
    onEvent(listener) {
      eventListeners.add(listener);
      return () => eventListeners.delete(listener);
    },
    /** Waits until an event named `name` has arrived (or `timeoutMs` passed) and answers it. */
    async nextEvent(name, timeoutMs = 10000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = events.find((event) => event.event === name && !event.seen);
        if (found) {
          found.seen = true;
          return found;
        }
        const left = deadline - Date.now();
        if (left <= 0) throw new Error(`no "${name}" event within ${timeoutMs} ms`);
        await new Promise((resolve) => {
          eventWaiters.push(resolve);
          setTimeout(resolve, Math.min(left, 200));
        });
      }
    },
    async close() {
      child.stdin.end();
      return exited;
    },
  };
}
