// Everything the notices are made from is read through one reader, so the notices can name a
// digest of all of it: the same inputs give the same digest and the same bytes.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';

/** Labels name paths below `root` relative to it, so a copy of the tree elsewhere digests the same. */
export function inputReader(root) {
  const hash = createHash('sha256');
  const note = (label, bytes) => {
    hash.update(`${label.replaceAll(`${root}/`, '')}\0${bytes.length}\0`);
    hash.update(bytes);
  };
  return {
    /** A file's bytes. */
    bytes(path) {
      const bytes = readFileSync(path);
      note(`file ${path}`, bytes);
      return bytes;
    },
    text(path) {
      return this.bytes(path).toString('utf8');
    },
    /**
     * What a program prints, or the part of it that `keep` takes (only that part counts as read).
     * A failure stops the build with its message, unless `allowFailure`.
     */
    run(program, args, { allowFailure = false, keep = (output) => output } = {}) {
      let output;
      try {
        output = execFileSync(program, args, { encoding: 'utf8', maxBuffer: 256 * 1024 * 1024, stdio: ['ignore', 'pipe', 'pipe'] });
      } catch (error) {
        if (!allowFailure || typeof error.stdout !== 'string') throw error;
        output = error.stdout;
      }
      const kept = keep(output);
      note(`run ${program} ${args.join(' ')}`, Buffer.from(kept));
      return kept;
    },
    /** The first 16 hexadecimal digits of the SHA-256 of everything read so far. */
    digest() {
      return hash.copy().digest('hex').slice(0, 16);
    },
  };
}
