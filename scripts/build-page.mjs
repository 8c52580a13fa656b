// Builds the page with Vite into a staging folder, then brings the page folder up to it: a file
// whose bytes did not change keeps its time, and the notices that scripts/notices.mjs writes into
// the folder stay. Last it writes the list of the folder's files with their SHA-256, only when
// that list changed: the build's embedding of the page waits on it.
//   node scripts/build-page.mjs DIST STAGING LIST
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join, sep } from 'node:path';

import { filesBelow, mirrorFolder, writeWhenChanged } from './same-bytes.mjs';

const [dist, staging, list] = process.argv.slice(2);
const desktop = join(dirname(dirname(new URL(import.meta.url).pathname)), 'desktop');

const { build } = await import(join(desktop, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
await build({ root: desktop, logLevel: 'warn', build: { outDir: staging, emptyOutDir: true } });
mirrorFolder(staging, dist, (path) => path.startsWith(`notices${sep}`));

const digest = (path) => createHash('sha256').update(readFileSync(join(dist, path))).digest('hex');
const built = filesBelow(staging);
writeWhenChanged(list, `${JSON.stringify(Object.fromEntries(built.map((path) => [path.split(sep).join('/'), digest(path)])), null, 2)}\n`);
