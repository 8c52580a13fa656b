// This computer's keyring for one test: a session bus of the test's own with gnome-keyring on it,
// keeping its files in the test's HOME, in the state the test asks for.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { python, startSessionBus } from './session_bus.mjs';

const keyringFile = (home) => join(home.XDG_DATA_HOME, 'keyrings', 'login.keyring');

async function waitUntil(check, what) {
  for (let tries = 0; !check(); tries += 1) {
    if (tries > 200) throw new Error(`${what} did not happen within 10 s`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Owns the keyring's name and never answers: every call to it waits.
const silentService = `
import dbus, sys, time
bus = dbus.bus.BusConnection(sys.argv[1])
bus.request_name('org.freedesktop.secrets')
print('ready', flush=True)
time.sleep(3600)
`;

/**
 * Starts a keyring for `home` (freshHome's variables): `{env, lookup(attributes), search(attributes),
 * lock(), close()}`; `env` holds the bus's address for the program.
 *   "unlocked"  gnome-keyring, unlocked with a password of the test's
 *   "absent"    a bus on which no keyring runs or can be started
 *   "silent"    a keyring that never answers
 * `lock()` locks the unlocked keyring's login collection, as the desktop does when it locks.
 */
export async function startKeyring(home, { state = 'unlocked' } = {}) {
  const bus = await startSessionBus({ env: home, services: state === 'unlocked' });
  const env = { ...process.env, ...home, ...bus.env };
  let silent;
  if (state === 'unlocked') {
    execFileSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], { env, input: 'PASS', stdio: ['pipe', 'ignore', 'ignore'] });
    await waitUntil(() => existsSync(keyringFile(home)) && statSync(keyringFile(home)).size > 0, 'the login keyring');
  } else if (state === 'silent') {
    silent = spawn(python, ['-c', silentService, bus.address], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    await new Promise((resolve) => createInterface({ input: silent.stdout }).once('line', resolve));
  }
  const secretTool = (args) => {
    try {
      return execFileSync('secret-tool', args, { env, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
    } catch {
      return null;
    }
  };
  const pairs = (attributes) => Object.entries(attributes).flat();
  return {
    env: bus.env,
    /** The secret of the entry with these attributes, or null. */
    lookup: (attributes) => secretTool(['lookup', ...pairs(attributes)]),
    /** secret-tool's listing of every entry with these attributes, secrets included (it writes the attributes to standard error). */
    search(attributes) {
      const listed = spawnSync('secret-tool', ['search', '--all', ...pairs(attributes)], { env });
      return `${listed.stdout}${listed.stderr}`;
    },
    lock() {
      execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
        '--method', 'org.freedesktop.Secret.Service.Lock', "['/org/freedesktop/secrets/collection/login']"], { env, stdio: 'ignore' });
    },
    close() {
      silent?.kill();
      bus.close(); // the keyring ends with its bus
    },
  };
}
