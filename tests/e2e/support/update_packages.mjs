// What the update tests stand up in place of a release: minisign key pairs and signatures made at
// test time, update packages (ZIPs of an install folder), the feed's record, an install folder
// holding a copy of a program and the install mark, and a snapshot of a folder tree to compare.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const { zipSync } = createRequire(join(root, 'desktop', 'package.json'))('fflate');

export const installMark = 'corvantile.install';
export const platformKey = `linux-${process.arch === 'arm64' ? 'aarch64' : 'x86_64'}`;

/** A minisign key pair without a password: `{secretFile, publicFile, publicBase64}`. */
export function signingKeys() {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-keys-'));
  const publicFile = join(folder, 'key.pub');
  const secretFile = join(folder, 'key.sec');
  execFileSync('minisign', ['-G', '-W', '-p', publicFile, '-s', secretFile], { stdio: 'ignore' });
  return { secretFile, publicFile, publicBase64: readFileSync(publicFile).toString('base64') };
}

/**
 * Signs the bytes with `keys`: the Base64 of the ".minisig" file, as the feed carries it.
 * `legacy` signs the bytes themselves (minisign -l) instead of their hash; `comment` is the trusted comment.
 */
export function signature(bytes, keys, { legacy = false, comment = 'corvantile test package' } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-sign-'));
  const file = join(folder, 'package.zip');
  writeFileSync(file, bytes);
  execFileSync('minisign', ['-S', ...(legacy ? ['-l'] : []), '-s', keys.secretFile, '-m', file, '-t', comment], { stdio: 'ignore' });
  return readFileSync(`${file}.minisig`).toString('base64');
}

/** A ".minisig" file (as Base64) with its trusted comment changed after signing. */
export function withEditedComment(signatureBase64, comment) {
  const lines = Buffer.from(signatureBase64, 'base64').toString().split('\n');
  lines[2] = `trusted comment: ${comment}`;
  return Buffer.from(lines.join('\n')).toString('base64');
}

/**
 * A ZIP of entries `{name, data, mode}`: `mode` the Unix mode with its file type (0o100755 a
 * program, 0o40755 a folder whose name ends in "/", 0o120777 a link whose data is its target).
 */
export function zipPackage(entries) {
  const files = {};
  for (const { name, data = '', mode = 0o100644 } of entries)
    files[name] = [Buffer.from(data), { os: 3, attrs: (mode << 16) >>> 0 }];
  return Buffer.from(zipSync(files, { level: 1 }));
}

/** The stub program of a test package: a shell script that writes its arguments to $CORVANTILE_STUB_RECORD. */
export const stubProgram = '#!/bin/sh\nprintf "started with %d arguments: %s\\n" "$#" "$*" > "$CORVANTILE_STUB_RECORD"\n';

/** The entries of a good package of `version`: the stub, the mark, a notice and an engine folder. */
export function packageEntries(version) {
  return [
    { name: 'corvantile', data: stubProgram, mode: 0o100755 },
    { name: installMark, data: `${version}\n` },
    { name: 'THIRD-PARTY-NOTICES.txt', data: `notices of ${version}\n` },
    { name: 'occt/', mode: 0o40755 },
    { name: 'occt/occt-import-js.js', data: `// engine of ${version}\n` },
  ];
}

/** The feed's record offering `version` with a package at `url` signed by `signatureBase64`. */
export function feedRecord({ version, notes, url, signature: signed, platform = platformKey }) {
  const record = { version };
  if (notes !== undefined) record.notes = notes;
  record.platforms = url === undefined ? {} : { [platform]: { url, signature: signed } };
  return JSON.stringify(record);
}

/**
 * An install folder `<parent>/app` holding a copy of `program` under `name`, the install mark of
 * `version` and a resource file, as a released program is installed: `{parent, folder, program}`.
 */
export function installedCopy(program, { name = 'corvantile', version = '0.6.2', mark = true } = {}) {
  const parent = mkdtempSync(join(tmpdir(), 'corvantile-install-'));
  const folder = join(parent, 'app');
  mkdirSync(join(folder, 'occt'), { recursive: true });
  copyFileSync(program, join(folder, name));
  execFileSync('chmod', ['755', join(folder, name)]);
  if (mark) writeFileSync(join(folder, installMark), `${version}\n`);
  writeFileSync(join(folder, 'occt', 'occt-import-js.js'), '// the installed engine\n');
  return { parent, folder, program: join(folder, name) };
}

/** Every entry below `folder`, links as links: path → `{mode, bytes}` (a file's SHA-256, a link's target). */
export function snapshot(folder) {
  const entries = {};
  const walk = (relative) => {
    for (const name of readdirSync(join(folder, relative)).sort()) {
      const path = relative ? `${relative}/${name}` : name;
      const facts = lstatSync(join(folder, path));
      const mode = (facts.mode & 0o170777).toString(8);
      if (facts.isSymbolicLink()) entries[path] = { mode, bytes: readlinkSync(join(folder, path)) };
      else if (facts.isDirectory()) {
        entries[path] = { mode };
        walk(path);
      } else entries[path] = { mode, bytes: createHash('sha256').update(readFileSync(join(folder, path))).digest('hex') };
    }
  };
  walk('');
  return entries;
}
