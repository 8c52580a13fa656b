// Vitest's global set-up: slices the 20 mm cube once per run, for the tests that read its G-code
// or build files around it (`slicedCube.ts` hands them the bytes).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { slicedCube } from '../../../../tests/e2e/support/slicedFiles.mjs';

export default function setup({ provide }) {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-cube-'));
  slicedCube(folder);
  provide('slicedCubeFolder', folder);
  return () => rmSync(folder, { recursive: true, force: true });
}
