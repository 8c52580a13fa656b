// The update package scripts/package makes from the build: the install folder's files with their
// modes and the install mark, signed so that minisign verifies it with the key's public half.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { signingKeys } from '../support/update_packages.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const version = readFileSync(join(root, 'CMakeLists.txt'), 'utf8').match(/project\(corvantile VERSION ([^ )]+)/)[1];

describe('scripts/package', () => {
  it('zips the install folder with the mark, and signs it', () => {
    const keys = signingKeys();
    const out = mkdtempSync(join(tmpdir(), 'corvantile-package-'));
    const made = execFileSync(join(root, 'scripts', 'package'), [keys.secretFile, '--out', out], { encoding: 'utf8' }).trim();
    assert.equal(made, join(out, `corvantile-${version}-linux-${execFileSync('uname', ['-m'], { encoding: 'utf8' }).trim()}.zip`));

    const listing = execFileSync('zipinfo', ['-l', made], { encoding: 'utf8' }).split('\n').filter((line) => /^[-dl]/.test(line));
    const entries = Object.fromEntries(listing.map((line) => [line.split(/\s+/).at(-1), line.slice(0, 10)]));
    assert.deepEqual(entries, {
      'corvantile': '-rwxr-xr-x',
      'corvantile.install': '-rw-r--r--',
      'OPEN-CASCADE-NOTICE.txt': '-rw-r--r--',
      'THIRD-PARTY-NOTICES.txt': '-rw-r--r--',
      'occt/': 'drwxr-xr-x',
      'occt/LGPL-2.1.txt': '-rw-r--r--',
      'occt/OCCT-EXCEPTION-1.0.txt': '-rw-r--r--',
      'occt/occt-import-js.js': '-rw-r--r--',
      'occt/occt-import-js.wasm': '-rw-r--r--',
    });
    assert.equal(execFileSync('unzip', ['-p', made, 'corvantile.install'], { encoding: 'utf8' }), `${version}\n`);
    assert.deepEqual(execFileSync('unzip', ['-p', made, 'corvantile'], { maxBuffer: 1 << 30 }), readFileSync(join(root, 'build', 'corvantile')));
    execFileSync('minisign', ['-V', '-p', keys.publicFile, '-m', made], { stdio: 'ignore' });
  });
});
