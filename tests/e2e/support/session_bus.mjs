// A private D-Bus session bus for one test, and waiting for a name on it.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

/** Debian's python, which has the D-Bus modules (python3-dbus, python3-gi, python3-dbusmock). */
export const python = '/usr/bin/python3';

/** A session bus's configuration that starts no service when a name is asked for. */
function busWithoutServices() {
  const file = join(mkdtempSync(join(tmpdir(), 'corvantile-bus-')), 'session.conf');
  writeFileSync(file, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=${tmpdir()}</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
`);
  return file;
}

/**
 * Starts a session bus of its own; answers `{address, env, close}`. `env`: more variables for the
 * bus and the services it starts (a test's HOME, so that they keep their files there);
 * `services: false`: it starts none.
 */
export async function startSessionBus({ env = {}, services = true } = {}) {
  const config = services ? ['--session'] : [`--config-file=${busWithoutServices()}`];
  const daemon = spawn('dbus-daemon', [...config, '--nofork', '--print-address=1'], {
    env: { ...process.env, ...env },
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
