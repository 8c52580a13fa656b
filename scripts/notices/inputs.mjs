// Everything the notices are made from is read through one reader, so the notices can name a
// digest of all of it: the same inputs give the same digest and the same bytes. The reader also
// keeps the files all of it came from, so that a later build can tell that none changed.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, statSync } from 'node:fs';

/** Labels name paths below `root` relative to it, so a copy of the tree elsewhere digests the same. */
export function inputReader(root) {
  const hash = createHash('sha256');
  const sources = new Set();
  const note = (label, bytes) => {
    hash.update(`${label.replaceAll(`${root}/`, '')}\0${bytes.length}\0`);
    hash.update(bytes);
  };
  return {
    /** A file's bytes. */
    bytes(path) {
      const bytes = readFileSync(path);
      note(`file ${path}`, bytes);
      sources.add(path);
      return bytes;
    },
    text(path) {
      return this.bytes(path).toString('utf8');
    },
    /**
     * What a program prints, or the part of it that `keep` takes (only that part counts as read).
     * `from` names the files whose change can change it. A failure stops the build with its
     * message, unless `allowFailure`.
     */
    run(program, args, { allowFailure = false, keep = (output) => output, from = [] } = {}) {
      let output;
      try {
        output = execFileSync(program, args, { encoding: 'utf8', maxBuffer: 256 * 1024 * 1024, stdio: ['ignore', 'pipe', 'pipe'] });
      } catch (error) {
        if (!allowFailure || typeof error.stdout !== 'string') throw error;
        output = error.stdout;
      }
      const kept = keep(output);
      note(`run ${program} ${args.join(' ')}`, Buffer.from(kept));
      for (const path of from) sources.add(path);
      return kept;
    },
    /** The first 16 hexadecimal digits of the SHA-256 of everything read so far. */
    digest() {
      return hash.copy().digest('hex').slice(0, 16);
    },
    /** The files everything read so far came from. */
    sources() {
      return [...sources].sort();
    },
  };
}

/** Each file's size and modification time, or null for one that is not there. */
export function fileStamps(paths) {
  return Object.fromEntries(
    paths.map((path) => {
      const stat = statSync(path, { bigint: true, throwIfNoEntry: false });
      return [path, stat ? `${stat.size} ${stat.mtimeNs}` : null];
    }),
  );
}

/** Whether every file of the stamps kept by an earlier run is as it was then. */
export function unchanged(stamps) {
  const now = fileStamps(Object.keys(stamps));
  return Object.entries(stamps).every(([path, stamp]) => now[path] === stamp);
}
