import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative } from 'node:path';

import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

import { watModules } from './watModules.mjs';

const { version } = JSON.parse(readFileSync(join(import.meta.dirname, 'package.json'), 'utf8')) as { version: string };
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

/** A bare stylesheet import names a package: "tailwindcss/theme.css". */
const cssPackageImports = (css: string) =>
  [...css.matchAll(/@import\s+(?:url\()?\s*['"]([^'"]+)['"]/g)].map((match) => match[1]!).filter((path) => !/^[./]|^[a-z]+:/.test(path));

/**
 * Writes the paths (relative to this folder) of every module and stylesheet of a package that the
 * page and its workers ship, for the open-source notices. A helper of the bundler ("\0vite/…")
 * counts as a module of its package. The file is left alone when the list is the same, so the
 * notices are not made again.
 */
function shippedModuleList(outFile: string) {
  const shipped = new Set<string>();
  const collect: Plugin = {
    name: 'shipped-module-list',
    apply: 'build',
    generateBundle(_, bundle) {
      for (const output of Object.values(bundle)) {
        if (output.type !== 'chunk') continue;
        for (const id of output.moduleIds) {
          const path = id.startsWith('\0') ? `node_modules/${id.slice(1)}` : relative(import.meta.dirname, id.replace(/\?.*$/, ''));
          if (path.startsWith('node_modules/')) shipped.add(path);
          else if (path.endsWith('.css')) for (const spec of cssPackageImports(readFileSync(id, 'utf8'))) shipped.add(`node_modules/${spec}`);
        }
      }
    },
  };
  const write: Plugin = {
    name: 'shipped-module-list-write',
    apply: 'build',
    closeBundle() {
      const text = `${JSON.stringify([...shipped].sort(), null, 2)}\n`;
      if (existsSync(outFile) && readFileSync(outFile, 'utf8') === text) return;
      mkdirSync(dirname(outFile), { recursive: true });
      writeFileSync(outFile, text);
    },
  };
  return { collect, write };
}

const shippedModules = shippedModuleList(join(import.meta.dirname, '..', 'build', 'page-modules.json'));

// `vite build --mode checks` builds only the test page of the geometry pipeline and the print
// watch's pictures, for chromium.
export default defineConfig(({ mode }) => ({
  base: './',
  define: { __APP_VERSION__: JSON.stringify(version) },
  plugins: [watModules(), react(), tailwindcss(), ...(mode === 'checks' ? [] : [stepEngineFiles(), shippedModules.collect, shippedModules.write])],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    ...(mode === 'checks' ? { rollupOptions: { input: { checks: join(import.meta.dirname, 'geometry-checks.html') } } } : {}),
  },
  worker: { format: 'es', plugins: () => [watModules(), ...(mode === 'checks' ? [] : [shippedModules.collect])] },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    globalSetup: ['src/printing/testing/slicedCube.setup.mjs'],
  },
}));
