// An update of 100 MiB installed through the harness, from update_install to the new program's
// start, beside the same work by hand: `curl -o` of the package, `minisign -V` and `unzip`. Both
// fetch from one HTTPS test server on the loopback address; median of 5 runs after one warm-up.
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { freshHome, harnessPath, startHarness } from '../tests/e2e/harness/harness.mjs';
import { certificateAuthority } from '../tests/e2e/support/certificates.mjs';
import { startTestServer } from '../tests/e2e/support/test_server.mjs';
import { feedRecord, installedCopy, packageEntries, signature, signingKeys, zipPackage } from '../tests/e2e/support/update_packages.mjs';
import { median, sized, timed } from './timing.mjs';

// The test server answers from this process, so the tools run without blocking it.
const run = promisify(execFile);
const SIZE = (Number(process.env.CORVANTILE_BENCH_MIB) || sized(100, 1)) << 20;
const RUNS = sized(5, 1);
const AIM = 1.5;

const authority = certificateAuthority();
const keys = signingKeys();
const bytes = zipPackage([...packageEntries('0.6.3'), { name: 'occt/occt-import-js.wasm', data: randomBytes(SIZE) }]);
const signed = signature(bytes, keys);
const server = await startTestServer({ tls: authority.issue(), routes: { '/package.zip': { body: bytes } } });
server.route('/updates/linux.json', { body: feedRecord({ version: '0.6.3', url: server.url('/package.zip'), signature: signed }) });
const scratch = mkdtempSync(join(tmpdir(), 'corvantile-bench-update-'));

/** Runs `program` and resolves once it has written its record. */
function startStub(program, record) {
  return new Promise((resolve, reject) => {
    const stub = spawn(program, [], { env: { ...process.env, CORVANTILE_STUB_RECORD: record }, stdio: 'ignore' });
    stub.on('error', reject);
    stub.on('exit', () => (existsSync(record) ? resolve() : reject(new Error('the stub wrote no record'))));
  });
}

async function installRun() {
  const copy = installedCopy(harnessPath, { name: 'command-harness' });
  const env = freshHome();
  const { ms } = await timed(async () => {
    const harness = startHarness({
      program: copy.program,
      env,
      extraEnv: { CORVANTILE_TEST_UPDATE_FEED: server.url('/updates/linux.json'), CORVANTILE_TEST_UPDATE_PUBKEY: keys.publicBase64, CORVANTILE_TEST_CA: authority.certFile },
    });
    void harness.call('update_install');
    await harness.exited;
    if (!harness.restarted) throw new Error(`the update was not installed: ${harness.log()}`);
    await startStub(harness.restarted, join(env.HOME, 'record'));
  });
  rmSync(copy.parent, { recursive: true, force: true });
  rmSync(env.HOME, { recursive: true, force: true });
  return ms;
}

async function byHandRun() {
  const folder = mkdtempSync(join(scratch, 'hand-'));
  const file = join(folder, 'package.zip');
  writeFileSync(`${file}.minisig`, Buffer.from(signed, 'base64'));
  const { ms } = await timed(async () => {
    await run('curl', ['-s', '--cacert', authority.certFile, '-o', file, server.url('/package.zip')]);
    await run('minisign', ['-V', '-q', '-p', keys.publicFile, '-m', file]);
    await run('unzip', ['-q', file, '-d', join(folder, 'app')]);
  });
  rmSync(folder, { recursive: true, force: true });
  return ms;
}

try {
  await installRun();
  await byHandRun();
  const install = [];
  const byHand = [];
  for (let run = 0; run < RUNS; run += 1) {
    install.push(await installRun());
    byHand.push(await byHandRun());
  }
  const ours = median(install);
  const reference = median(byHand);
  console.log(`update install of a ${SIZE >> 20} MiB package over HTTPS on the loopback address, median of ${RUNS} (aim: within ${AIM}×)`);
  console.log(`  reference: curl -o + minisign -V + unzip         ${reference.toFixed(0).padStart(6)} ms`);
  console.log(`  update_install to the new program's start         ${ours.toFixed(0).padStart(6)} ms  (${(ours / reference).toFixed(2)}×)`);
} finally {
  await server.close();
  rmSync(scratch, { recursive: true, force: true });
  authority.remove();
}
