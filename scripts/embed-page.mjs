// Packs the built page folder into a C++ source: each file Brotli-compressed, plus the
// "'sha256-…'" hash of every script file for the policy header.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const [dist, output] = process.argv.slice(2);

function walk(folder) {
  return readdirSync(folder)
    .sort()
    .flatMap((name) => {
      const path = join(folder, name);
      return statSync(path).isDirectory() ? walk(path) : [path];
    });
}

function bytesLiteral(bytes) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 24) lines.push(Array.from(bytes.subarray(i, i + 24)).join(','));
  return lines.join(',\n');
}

// The STEP engine's files beside the page are for the browser edition; the program serves its own
// copy from the resource folder.
const files = walk(dist).filter((path) => !relative(dist, path).startsWith(`occt${sep}`)).map((path) => {
  const key = '/' + relative(dist, path).split(sep).join('/');
  const bytes = readFileSync(path);
  const stored = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  });
  const hash = key.endsWith('.js') ? `'sha256-${createHash('sha256').update(bytes).digest('base64')}'` : null;
  return { key, size: bytes.length, stored, hash };
});
if (!files.some((file) => file.key === '/index.html')) {
  console.error(`embed-page: ${dist} has no index.html; build the page first`);
  process.exit(1);
}

const source = `// Generated from the built page; do not edit.
#include "context/page_files.h"

namespace context {
namespace {
${files.map((file, i) => `alignas(16) const std::uint8_t stored_${i}[] = {\n${bytesLiteral(file.stored)}};`).join('\n')}
const PageFile files[] = {
${files.map((file, i) => `  {${JSON.stringify(file.key)}, stored_${i}, ${file.size}},`).join('\n')}
};
const std::string_view script_hashes[] = {
${files.filter((file) => file.hash).map((file) => `  ${JSON.stringify(file.hash)},`).join('\n')}
};
const PageFiles page{files, script_hashes};
}  // namespace

const PageFiles& embedded_page() { return page; }

}  // namespace context
`;
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, source);
