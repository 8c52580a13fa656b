// Writes that leave a file alone when it already holds the bytes, so its time stays and nothing
// built from it is built again.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';

/** Writes `bytes` (a Buffer or a text) to `path` unless the file holds them already; true when written. */
export function writeWhenChanged(path, bytes) {
  const wanted = typeof bytes === 'string' ? Buffer.from(bytes) : bytes;
  if (existsSync(path) && readFileSync(path).equals(wanted)) return false;
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, wanted);
  return true;
}

/** The files below `folder` (none when it is not there), as paths relative to it, in name order. */
export function filesBelow(folder) {
  const walk = (at) =>
    readdirSync(at, { withFileTypes: true })
      .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
      .flatMap((entry) => (entry.isDirectory() ? walk(join(at, entry.name)) : [relative(folder, join(at, entry.name))]));
  return existsSync(folder) ? walk(folder) : [];
}

/** Removes the folders below `folder` that hold nothing. */
function removeEmptyFolders(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (!entry.isDirectory()) continue;
    const path = join(folder, entry.name);
    removeEmptyFolders(path);
    if (readdirSync(path).length === 0) rmSync(path, { recursive: true });
  }
}

/**
 * Makes `to` hold the files of `from`: a file with the same bytes is left as it is, a changed or
 * new one written, and one `from` lacks removed unless `kept` says to keep it (given its path
 * relative to `to`). Answers the paths written and removed.
 */
export function mirrorFolder(from, to, kept = () => false) {
  const wanted = filesBelow(from);
  const written = wanted.filter((path) => writeWhenChanged(join(to, path), readFileSync(join(from, path))));
  const present = new Set(wanted);
  const removed = filesBelow(to).filter((path) => !present.has(path) && !kept(path));
  for (const path of removed) rmSync(join(to, path));
  if (existsSync(to)) removeEmptyFolders(to);
  return { written, removed };
}
