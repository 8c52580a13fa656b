// Certificate authorities and host certificates made with openssl at test time, for the test
// servers (test_server.mjs) that the program must reach over TLS. Nothing here is committed: each
// test run makes its own, valid for two days.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const days = '2';
const curve = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

function subjectNames(hosts) {
  return hosts.map((host) => (/^[\d.]+$|:/.test(host) ? `IP:${host}` : `DNS:${host}`)).join(',');
}

/**
 * A self-signed server certificate, as printers and cameras make their own: `{key, cert, keyFile,
 * certFile, remove}`. Each call makes a new key, so two calls for one host show two certificates.
 */
export function selfSignedCertificate({ hosts = ['127.0.0.1'], name = hosts[0] } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-self-signed-'));
  const keyFile = join(folder, 'host.key');
  const certFile = join(folder, 'host.crt');
  openssl(['req', '-x509', ...curve, '-keyout', keyFile, '-out', certFile, '-days', days, '-subj', `/CN=${name}`,
    '-addext', `subjectAltName=${subjectNames(hosts)}`], folder);
  return {
    keyFile,
    certFile,
    key: readFileSync(keyFile, 'utf8'),
    cert: readFileSync(certFile, 'utf8'),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

/**
 * A new certificate authority in a folder of its own: `{folder, certFile, cert, issue, remove}`.
 * `certFile` is the PEM file a client trusts (the program reads it from CORVANTILE_TEST_CA).
 * `issue({hosts, name})` makes a server certificate for the IP addresses and host names in
 * `hosts` (default 127.0.0.1 and localhost), signed by this authority: `{key, cert, keyFile,
 * certFile}`, the PEM texts ready for `startTestServer({tls})`.
 */
export function certificateAuthority({ name = 'Corvantile Test Authority' } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-ca-'));
  const keyFile = join(folder, 'ca.key');
  const certFile = join(folder, 'ca.crt');
  openssl(['req', '-x509', ...curve, '-keyout', keyFile, '-out', certFile, '-days', days, '-subj', `/CN=${name}`,
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], folder);
  let issued = 0;
  return {
    folder,
    certFile,
    cert: readFileSync(certFile, 'utf8'),
    issue({ hosts = ['127.0.0.1', 'localhost'], name: hostName = hosts[0] } = {}) {
      issued += 1;
      const base = join(folder, `host-${issued}`);
      writeFileSync(`${base}.ext`, `subjectAltName=${subjectNames(hosts)}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
      openssl(['req', ...curve, '-keyout', `${base}.key`, '-out', `${base}.csr`, '-subj', `/CN=${hostName}`], folder);
      openssl(['x509', '-req', '-in', `${base}.csr`, '-CA', certFile, '-CAkey', keyFile, '-CAcreateserial',
        '-out', `${base}.crt`, '-days', days, '-extfile', `${base}.ext`], folder);
      return {
        keyFile: `${base}.key`,
        certFile: `${base}.crt`,
        key: readFileSync(`${base}.key`, 'utf8'),
        cert: readFileSync(`${base}.crt`, 'utf8'),
      };
    },
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}
