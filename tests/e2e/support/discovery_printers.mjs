// The hosts a printer search meets, for the native tests of the probe: on one port of several
// random 127.x.y.z addresses, a printer of each kind and each way a host can fail to be one.
// Prints one line of JSON, {port, hosts: {case: address}}, and serves until ended, or for 2 minutes.
import { startPrinterServer } from './printer_server.mjs';
import { startTestServer } from './test_server.mjs';

const json = (value) => ({ headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) });
const octoprintVersion = json({ api: '0.1', server: '1.10.2', text: 'OctoPrint 1.10.2' });

/** Each case: a printer of printer_server.mjs, or the routes of a test server. */
const cases = {
  octoprint: { printer: { type: 'octoprint' } },
  moonraker: { printer: { type: 'moonraker' } },
  prusalink: { printer: { type: 'prusalink' } },
  lowerCase: { routes: { '/api/version': json({ text: 'octoprint 1.10.2' }) } },
  unauthorized: { printer: { type: 'prusalink', key: 'secret' } },
  forbidden: { printer: { type: 'octoprint', key: 'secret' } },
  html: { printer: { type: 'octoprint' }, fault: 'html' },
  badJson: { printer: { type: 'octoprint' }, fault: 'badJson' },
  tooLarge: { routes: { '/api/version': json({ text: 'OctoPrint 1.10.2', padding: 'x'.repeat(64 * 1024 + 1 - 40) }) } },
  redirect: { routes: { '/api/version': { redirect: '/moved', status: 302 }, '/moved': octoprintVersion } },
  silent: { routes: {}, otherwise: { stall: true } },
  trickle: { routes: { '/api/version': { ...octoprintVersion, trickle: 100 }, '/server/info': { stall: true } } },
  reset: { routes: {}, otherwise: { reset: true } },
};

const base = `127.${1 + Math.floor(Math.random() * 254)}.${Math.floor(Math.random() * 256)}`;
let port = 0;
const hosts = {};
let last = 0;
for (const [name, { printer, fault, routes, otherwise }] of Object.entries(cases)) {
  const host = `${base}.${(last += 1)}`;
  const server = printer ? await startPrinterServer({ ...printer, host, port }) : await startTestServer({ host, port, routes, otherwise });
  if (fault) server.fault('*', fault);
  port = Number(new URL(server.origin).port);
  hosts[name] = host;
}
console.log(JSON.stringify({ port, hosts }));
setTimeout(() => process.exit(0), 120000);
