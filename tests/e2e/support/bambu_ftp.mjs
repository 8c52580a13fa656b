// Debian's vsftpd as a printer in LAN mode takes files: implicit TLS on port 990 of a loopback
// address of its own, the user "bblp" with the access code as its password. The user exists only
// in a mount namespace made for the server (unshare -m), over copies of /etc/passwd and
// /etc/shadow, so no account is made on the machine. Commands are logged, passwords not.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { appendFileSync, chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { selfSignedCertificate } from './certificates.mjs';
import { randomLoopbackHost } from './test_server.mjs';

export const ftpsPort = 990;

async function waitUntil(check, what, ms = 10000) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/**
 * Starts the server: `{host, certFile, files, log(), received(name), restart(options), kill(), close()}`.
 * `maxRate`: bytes a second it takes (vsftpd's local_max_rate), 0 for no limit; `host`: its address,
 * a random loopback one unless given.
 */
export async function startFtpPrinter({ code = '12345678', maxRate = 0, host: given = null } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-ftp-'));
  chmodSync(folder, 0o755);
  const files = join(folder, 'files');
  const empty = join(folder, 'empty');
  mkdirSync(files, { mode: 0o777 });
  chmodSync(files, 0o777);
  mkdirSync(empty);
  copyFileSync('/etc/passwd', join(folder, 'passwd'));
  copyFileSync('/etc/shadow', join(folder, 'shadow'));
  appendFileSync(join(folder, 'passwd'), `bblp:x:4242:4242::${files}:/bin/bash\n`);
  const hash = execFileSync('openssl', ['passwd', '-6', code], { encoding: 'utf8' }).trim();
  appendFileSync(join(folder, 'shadow'), `bblp:${hash}:19000:0:99999:7:::\n`);
  const logFile = join(folder, 'vsftpd.log');
  writeFileSync(logFile, '');
  let host = given;
  let certificate = null;
  let server = null;

  async function start({ rate = maxRate, newCertificate = false } = {}) {
    for (let tries = 0; ; tries += 1) {
      const chosen = host ?? randomLoopbackHost();
      // Whatever already listens there would answer the start's probe in this server's place.
      if (host) await waitUntil(() => !probe(chosen), `${chosen}:${ftpsPort} coming free`);
      else if (probe(chosen)) {
        if (tries > 8) throw new Error('no free loopback address for the FTP server');
        continue;
      }
      if (!certificate || newCertificate) {
        certificate?.remove();
        certificate = selfSignedCertificate({ hosts: [chosen] });
      }
      const config = join(folder, 'vsftpd.conf');
      // vsftpd's own cipher list holds none an OpenSSL 3 client offers at TLS 1.2.
      writeFileSync(config, [
        'listen=YES', `listen_address=${chosen}`, `listen_port=${ftpsPort}`, 'background=NO',
        'anonymous_enable=NO', 'local_enable=YES', 'write_enable=YES', `local_root=${files}`,
        'ssl_enable=YES', 'implicit_ssl=YES', `rsa_cert_file=${certificate.certFile}`, `rsa_private_key_file=${certificate.keyFile}`,
        'force_local_logins_ssl=YES', 'force_local_data_ssl=YES', 'ssl_ciphers=HIGH', 'pasv_enable=YES', 'seccomp_sandbox=NO',
        `secure_chroot_dir=${empty}`, 'log_ftp_protocol=YES', 'xferlog_enable=YES', 'xferlog_std_format=NO',
        `vsftpd_log_file=${logFile}`, `local_max_rate=${rate}`, '',
      ].join('\n'));
      const script = `mount --bind ${folder}/passwd /etc/passwd && mount --bind ${folder}/shadow /etc/shadow && exec vsftpd ${config}`;
      const child = spawn('unshare', ['-m', 'sh', '-c', script], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
      let errors = '';
      let ended = false;
      child.stderr.on('data', (chunk) => (errors += chunk));
      child.on('exit', () => (ended = true));
      // Listening once a connection is taken.
      await waitUntil(() => ended || probe(chosen), 'the FTP server start');
      if (!ended) {
        host = chosen;
        server = child;
        return;
      }
      if (host || tries > 8 || !/Address already in use|could not bind/i.test(errors)) throw new Error(`vsftpd did not start: ${errors}`);
    }
  }

  const hasExited = (child) => child.exitCode !== null || child.signalCode !== null;

  function probe(address) {
    try {
      execFileSync('bash', ['-c', `exec 3<>/dev/tcp/${address}/${ftpsPort}`], { stdio: 'ignore', timeout: 1000 });
      return true;
    } catch {
      return false;
    }
  }

  async function kill() {
    if (!server) return;
    const child = server;
    server = null;
    const exited = hasExited(child) ? Promise.resolve() : new Promise((resolve) => child.on('exit', resolve));
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
    // A session that had left the group goes too: every vsftpd of this test's configuration.
    spawnSync('pkill', ['-KILL', '-f', join(folder, 'vsftpd.conf')]);
    await exited;
  }

  await start();
  return {
    get host() {
      return host;
    },
    /** Its certificate's file, as a client's trusted one. */
    get certFile() {
      return certificate.certFile;
    },
    files,
    log: () => readFileSync(logFile, 'utf8'),
    /** The names in the folder the printer stores files in. */
    names: () => readdirSync(files),
    received: (name) => readFileSync(join(files, name)),
    /** Starts again, with another rate or certificate. */
    async restart(options) {
      await kill();
      await start(options);
    },
    kill,
    async close() {
      await kill();
      certificate?.remove();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
