// Debian's mosquitto as a printer in LAN mode: TLS on port 8883 of a loopback address of its own,
// a certificate made with openssl, no anonymous clients, the user "bblp" with the access code as
// its password. Reports go out by mosquitto_pub; what the program publishes is watched by
// mosquitto_sub.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir, userInfo } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { selfSignedCertificate } from './certificates.mjs';
import { randomLoopbackHost } from './test_server.mjs';

export const mqttPort = 8883;

async function waitUntil(check, what, ms = 10000) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/**
 * Starts a broker: `{host, certFile, publish(topic, payload), watch(topic), log(), stop(), start(), close()}`.
 * `certificate` is one from selfSignedCertificate for `host`, made here when not given.
 */
export async function startBroker({ code = '12345678', host, certificate } = {}) {
  for (let tries = 0; ; tries += 1) {
    const chosen = host ?? randomLoopbackHost();
    try {
      return await brokerAt(chosen, code, certificate);
    } catch (error) {
      // Another run holds this address's port: take another one.
      if (host || tries > 8 || !/could not bind/.test(error.message)) throw error;
    }
  }
}

async function brokerAt(host, code, given) {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-broker-'));
  const certificate = given ?? selfSignedCertificate({ hosts: [host] });
  const passwords = join(folder, 'passwords');
  execFileSync('mosquitto_passwd', ['-b', '-c', passwords, 'bblp', code], { stdio: 'ignore' });
  const logFile = join(folder, 'broker.log');
  const config = join(folder, 'mosquitto.conf');
  writeFileSync(config, [
    `listener ${mqttPort} ${host}`,
    `certfile ${certificate.certFile}`,
    `keyfile ${certificate.keyFile}`,
    'tls_version tlsv1.2',
    'allow_anonymous false',
    `password_file ${passwords}`,
    'persistence false',
    // Run as root (as CI does), the broker would otherwise take the mosquitto user, which cannot
    // read this folder.
    `user ${userInfo().username}`,
    'connection_messages true',
    'log_type all',
    `log_dest file ${logFile}`,
    'message_size_limit 0',
    // A client that reads slower than reports come still gets every one (the benchmark counts them).
    'max_queued_messages 0',
    '',
  ].join('\n'));
  writeFileSync(logFile, '');
  const watchers = [];
  let broker = null;

  const log = () => readFileSync(logFile, 'utf8');
  const clientArgs = ['-h', host, '-p', String(mqttPort), '--cafile', certificate.certFile, '-u', 'bblp', '-P', code];

  async function start() {
    const offset = log().length;
    const child = spawn('mosquitto', ['-c', config], { stdio: ['ignore', 'ignore', 'pipe'] });
    let ended = false;
    child.on('exit', () => { ended = true; });
    broker = child;
    await waitUntil(() => ended || /Opening ipv[46] listen socket on port/.test(log().slice(offset)), 'the broker start');
    if (ended || /Error/.test(log().slice(offset))) {
      throw new Error(`the broker could not bind ${host}:${mqttPort}: ${log().slice(offset)}`);
    }
  }

  async function stop() {
    if (!broker) return;
    const child = broker;
    broker = null;
    const exited = new Promise((resolve) => child.on('exit', resolve));
    child.kill('SIGTERM');
    await exited;
  }

  await start();
  return {
    host,
    certFile: certificate.certFile,
    log,
    start,
    stop,
    /** Publishes `payload` (text or a Buffer) to `topic` and waits until it has gone. */
    publish(topic, payload) {
      const data = Buffer.isBuffer(payload) ? payload : Buffer.from(payload);
      execFileSync('mosquitto_pub', [...clientArgs, '-t', topic, '-s'], { input: data, stdio: ['pipe', 'ignore', 'pipe'] });
    },
    /** Watches `topic`: `{messages, next(match?, ms?), close()}`; each message a text. */
    async watch(topic) {
      const child = spawn('mosquitto_sub', [...clientArgs, '-t', topic], { stdio: ['ignore', 'pipe', 'ignore'] });
      const messages = [];
      createInterface({ input: child.stdout }).on('line', (line) => messages.push(line));
      const watcher = {
        messages,
        async next(match = () => true, ms = 10000) {
          let found;
          await waitUntil(() => (found = messages.find(match)) !== undefined, `a message on ${topic}`, ms);
          messages.splice(messages.indexOf(found), 1);
          return found;
        },
        close: () => child.kill('SIGTERM'),
      };
      watchers.push(watcher);
      // mosquitto_sub is subscribed once the broker logs its SUBSCRIBE.
      const before = (log().match(/Received SUBSCRIBE/g) ?? []).length;
      await waitUntil(() => (log().match(/Received SUBSCRIBE/g) ?? []).length > before, 'the watcher subscription');
      return watcher;
    },
    async close() {
      for (const watcher of watchers) watcher.close();
      await stop();
      if (!given) certificate.remove();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
