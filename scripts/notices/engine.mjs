// The STEP engine beside the program: its line in the notices, the licence texts in its folder,
// and the Open CASCADE notice, written once for occt-import-js 0.0.23 and filled in with the
// engine files' sizes and digests and the build's settings.
import { createHash } from 'node:crypto';
import { join } from 'node:path';

import { crlf, section, textLines } from './texts.mjs';

export const ENGINE_KIND = 'WebAssembly engine, separate file beside the app';
const NOTICE_WRITTEN_FOR = '0.0.23';

const here = new URL('.', import.meta.url).pathname;

/** The engine's two licence texts, as the occt folder holds them. */
export function engineLicenseFiles(read) {
  return [
    { name: 'LGPL-2.1.txt', text: read.text('/usr/share/common-licenses/LGPL-2.1') },
    { name: 'OCCT-EXCEPTION-1.0.txt', text: read.text(join(here, 'OCCT-EXCEPTION-1.0.txt')) },
  ];
}

/** The engine as one package of the notices. */
export function enginePackage(read, desktopFolder, licenseFiles) {
  const manifest = JSON.parse(read.text(join(desktopFolder, 'node_modules', 'occt-import-js', 'package.json')));
  if (manifest.version !== NOTICE_WRITTEN_FOR) {
    throw new Error(`notices: the Open CASCADE notice was written for occt-import-js ${NOTICE_WRITTEN_FOR}, not ${manifest.version}; write it again`);
  }
  return {
    name: 'Open CASCADE Technology',
    version: `7.6.1, in occt-import-js ${manifest.version}`,
    kind: ENGINE_KIND,
    license: 'LGPL-2.1 WITH OCCT-exception-1.0',
    source: 'https://github.com/kovacsv/occt-import-js',
    authors: null,
    files: licenseFiles,
  };
}

/** The Open CASCADE notice, with the sizes and SHA-256 of the engine files in `engineFolder`. */
export function openCascadeNotice(read, engineFolder, settings, licenseFiles) {
  const facts = { makerSite: settings.makerSite, offerContact: settings.offerContact };
  for (const [name, key] of [['occt-import-js.wasm', 'wasm'], ['occt-import-js.js', 'js']]) {
    const bytes = read.bytes(join(engineFolder, name));
    facts[`${key}Size`] = String(bytes.length);
    facts[`${key}Sha256`] = createHash('sha256').update(bytes).digest('hex');
  }
  const template = read.text(join(here, 'open-cascade-notice.txt'));
  const filled = template.replace(/\{\{(\w+)\}\}/g, (_, key) => {
    if (!(key in facts)) throw new Error(`notices: the Open CASCADE notice names no setting ${key}`);
    return facts[key];
  });
  const [lgpl, exception] = licenseFiles;
  return crlf([
    ...textLines(filled),
    ...section('OPEN CASCADE EXCEPTION', textLines(exception.text)),
    ...section('GNU LESSER GENERAL PUBLIC LICENSE, VERSION 2.1', textLines(lgpl.text)),
  ]);
}
