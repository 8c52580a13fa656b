import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

const engineFolder = dirname(createRequire(import.meta.url).resolve('occt-import-js'));

/**
 * The STEP engine's two files under occt/ beside the built page, where the browser edition finds
 * them; the desktop program serves them from its own resource folder instead.
 */
function stepEngineFiles(): Plugin {
  return {
    name: 'step-engine-files',
    apply: 'build',
    generateBundle() {
      for (const name of ['occt-import-js.js', 'occt-import-js.wasm']) {
        this.emitFile({ type: 'asset', fileName: `occt/${name}`, source: readFileSync(join(engineFolder, name)) });
      }
    },
  };
}

// `vite build --mode checks` builds only the test page of the geometry pipeline, for chromium.
export default defineConfig(({ mode }) => ({
  base: './',
  plugins: [react(), tailwindcss(), ...(mode === 'checks' ? [] : [stepEngineFiles()])],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    ...(mode === 'checks' ? { rollupOptions: { input: { checks: join(import.meta.dirname, 'geometry-checks.html') } } } : {}),
  },
  worker: { format: 'es' },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
}));
