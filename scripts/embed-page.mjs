// Packs the built page folder for the program: each file Brotli-compressed, the compressed files
// one after another in a binary file that the assembler includes into the program (.incbin), and
// a small C++ source with each file's place in it and the "'sha256-…'" hash of every script file
// for the policy header. Outputs whose bytes did not change are left alone, so nothing is compiled
// again. The depfile names every file read and the two notices, which are written into the folder
// after the program is first built.
//   node scripts/embed-page.mjs DIST SOURCE BINARY DEPFILE
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

import { filesBelow, writeWhenChanged } from './same-bytes.mjs';

const [dist, source, binary, depfile] = process.argv.slice(2);
const NOTICES = ['notices/THIRD-PARTY-NOTICES.txt', 'notices/OPEN-CASCADE-NOTICE.txt'];

// The STEP engine's files beside the page are for the browser edition; the program serves its own
// copy from the resource folder.
const paths = filesBelow(dist).filter((path) => !path.startsWith(`occt${sep}`));
let offset = 0;
const files = paths.map((path) => {
  const key = '/' + path.split(sep).join('/');
  const bytes = readFileSync(join(dist, path));
  const stored = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });
  const hash = key.endsWith('.js') ? `'sha256-${createHash('sha256').update(bytes).digest('base64')}'` : null;
  const file = { key, size: bytes.length, stored, offset, hash };
  offset += stored.length;
  return file;
});
if (!files.some((file) => file.key === '/index.html')) {
  console.error(`embed-page: ${dist} has no index.html; build the page first`);
  process.exit(1);
}

const streams = [
  '.section .rodata.corvantile_page,"a"',
  '.balign 16',
  '.globl corvantile_page_streams',
  '.hidden corvantile_page_streams',
  '.type corvantile_page_streams, @object',
  'corvantile_page_streams:',
  `.incbin ${JSON.stringify(binary)}`,
  `.size corvantile_page_streams, ${offset}`,
  '.previous',
].join('\n');

const text = `// Generated from the built page; do not edit.
#include "context/page_files.h"

// The files' Brotli streams, one after another.
asm(${JSON.stringify(`${streams}\n`)});
extern "C" const std::uint8_t corvantile_page_streams[];

namespace context {
namespace {
const PageFile files[] = {
${files.map((file) => `  {${JSON.stringify(file.key)}, {corvantile_page_streams + ${file.offset}, ${file.stored.length}}, ${file.size}},`).join('\n')}
};
const std::string_view script_hashes[] = {
${files.filter((file) => file.hash).map((file) => `  ${JSON.stringify(file.hash)},`).join('\n')}
};
const PageFiles page{files, script_hashes};
}  // namespace

const PageFiles& embedded_page() { return page; }

}  // namespace context
`;

const escape = (path) => path.replace(/([ #\\])/g, '\\$1').replaceAll('$', '$$$$');
const read = [...new Set([...paths, ...NOTICES].map((path) => join(dist, path)))];
writeWhenChanged(binary, Buffer.concat(files.map((file) => file.stored)));
writeWhenChanged(source, text);
writeWhenChanged(depfile, `${escape(source)}: ${read.map(escape).join(' \\\n  ')}\n`);
