// A WebAssembly module written in the text format (`*.wat`) imports as its bytes: the default export
// is a Uint8Array, ready for `new WebAssembly.Module`. Used by the page's build, its tests and the
// harness's page imports, so no compiled module is kept in the tree.
import { readFile } from 'node:fs/promises';

import initWabt from 'wabt';

/** The features the page's modules may use. */
const FEATURES = { simd: true };

/** The module's bytes; a fault in the text fails the build with wabt's message. */
async function compileWat(path) {
  const wabt = await initWabt();
  const module = wabt.parseWat(path, await readFile(path, 'utf8'), FEATURES);
  try {
    module.validate();
    return module.toBinary({}).buffer;
  } finally {
    module.destroy();
  }
}

/** The bundler plugin. */
export function watModules() {
  return {
    name: 'wat-modules',
    enforce: 'pre',
    async load(id) {
      if (!id.endsWith('.wat')) return null;
      const bytes = await compileWat(id);
      return `export default new Uint8Array([${bytes.join(',')}]);\n`;
    },
  };
}
