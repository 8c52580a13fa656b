// Two network namespaces of the test's own joined by a veth pair: the program's side with lo up and
// 10.77.0.1 (a /24 unless told), and a printers' side holding the given addresses of that subnet. Needs root and
// iproute2. Nothing is sent on this machine's own networks.
import { execFileSync, spawn } from 'node:child_process';
import { readlinkSync } from 'node:fs';
import { createInterface } from 'node:readline';

const ip = (...args) => execFileSync('ip', args, { stdio: ['ignore', 'ignore', 'pipe'] });

/** Why namespaces cannot be made here, or null when they can. */
export function namespacesUnavailable() {
  if (process.getuid?.() !== 0) return 'making network namespaces needs root';
  try {
    execFileSync('ip', ['-V'], { stdio: 'ignore' });
  } catch {
    return 'ip (iproute2) is not installed';
  }
  return null;
}

/** The namespace this test run started in, as /proc names it: "net:[4026531840]". */
export const runNamespace = readlinkSync('/proc/self/ns/net');

/**
 * Makes the pair: `{program, printers, exec(args), inPrinters(args), remove()}`; `program` and
 * `printers` are the namespaces' names, `exec` the command line prefix that runs in the program's.
 */
export function startNamespaces(printerAddresses, { prefixLength = 24 } = {}) {
  const tag = `cvt${process.pid}x${Math.floor(Math.random() * 1e6)}`;
  const program = `${tag}-app`;
  const printers = `${tag}-net`;
  ip('netns', 'add', program);
  ip('netns', 'add', printers);
  try {
    ip('link', 'add', 'veth-app', 'netns', program, 'type', 'veth', 'peer', 'name', 'veth-net', 'netns', printers);
    ip('-n', program, 'address', 'add', `10.77.0.1/${prefixLength}`, 'dev', 'veth-app');
    for (const address of printerAddresses) ip('-n', printers, 'address', 'add', `${address}/${prefixLength}`, 'dev', 'veth-net');
    for (const [space, link] of [[program, 'veth-app'], [printers, 'veth-net'], [program, 'lo'], [printers, 'lo']]) ip('-n', space, 'link', 'set', link, 'up');
  } catch (error) {
    removeNamespaces(program, printers);
    throw error;
  }
  return {
    program,
    printers,
    exec: ['ip', 'netns', 'exec', program],
    remove: () => removeNamespaces(program, printers),
  };
}

function removeNamespaces(...names) {
  for (const name of names) {
    try {
      ip('netns', 'delete', name);
    } catch {
      // already gone
    }
  }
}

/**
 * Runs tests/e2e/support/namespace_printers.mjs in the printers' namespace with `printers`
 * ([{type, host, port, key}]); resolves once they listen: `{stop()}`.
 */
export function startPrintersIn(namespace, printers) {
  const child = spawn('ip', ['netns', 'exec', namespace, process.execPath, new URL('./namespace_printers.mjs', import.meta.url).pathname, JSON.stringify(printers)], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const stopped = new Promise((resolve) => child.on('exit', resolve));
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the namespace's printers ended with ${code}`)));
    createInterface({ input: child.stdout }).once('line', () =>
      resolve({
        stop() {
          child.stdin.end();
          return stopped;
        },
      }),
    );
  });
}
