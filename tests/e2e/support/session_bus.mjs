// A private D-Bus session bus for one test, and waiting for a name on it.
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

/** Debian's python, which has the D-Bus modules (python3-dbus, python3-gi, python3-dbusmock). */
export const python = '/usr/bin/python3';

/** Starts a session bus of its own; answers `{address, close}`. */
export async function startSessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((resolve, reject) => {
    daemon.on('error', reject);
    daemon.on('exit', (code) => reject(new Error(`dbus-daemon ended with ${code}`)));
    createInterface({ input: daemon.stdout }).once('line', (line) => resolve(line.trim()));
  });
  return {
    address,
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    close() {
      daemon.kill();
    },
  };
}

/** Whether `name` has an owner on the bus at `address`. */
export function nameHasOwner(address, name) {
  const answer = execFileSync('gdbus', [
    'call', '--address', address, '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.NameHasOwner', name,
  ]).toString();
  return answer.includes('true');
}
