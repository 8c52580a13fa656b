import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

import { describe, expect, it, vi } from 'vitest';

import { decodeImageData } from './barcodeScan';
import { code128Picture, noisePicture, qrPicture } from './testing/codePictures';

const wasmFile = createRequire(import.meta.url).resolve('zxing-wasm/reader/zxing_reader.wasm');
const fetched: string[] = [];

// The page serves the reader's WebAssembly itself; here it comes from the package's folder.
vi.stubGlobal('fetch', (url: string | URL) => {
  fetched.push(String(url));
  return Promise.resolve(new Response(readFileSync(wasmFile), { headers: { 'Content-Type': 'application/wasm' } }));
});

describe('reading a code from a picture', () => {
  it.each([
    ['a QR code', qrPicture('SPOOL-42 · Galaxy Black'), 'SPOOL-42 · Galaxy Black'],
    ['a Code 128 bar code', code128Picture('PLA-0001'), 'PLA-0001'],
    ['noise', noisePicture(), null],
  ])('reads %s', async (_, picture, text) => {
    expect(await decodeImageData(picture as unknown as ImageData)).toBe(text);
  });

  it('loads its WebAssembly from the page, never from the web', () => {
    expect(fetched.length).toBeGreaterThan(0);
    for (const url of fetched) expect(url).toMatch(/^\/[^:]*zxing_reader[^/]*\.wasm$/);
  });
});
