// The barcode and QR-code reader, a chunk of its own that the camera scanner loads at first use.
// Its WebAssembly file ships with the page; the package's own default would fetch it from the web.

import { prepareZXingModule, readBarcodes, type ReaderOptions } from 'zxing-wasm/reader';
import readerWasm from 'zxing-wasm/reader/zxing_reader.wasm?url';

const READER: ReaderOptions = {
  formats: ['QRCode', 'EAN13', 'EAN8', 'UPCA', 'UPCE', 'Code128', 'Code39'],
  tryHarder: true,
  maxNumberOfSymbols: 1,
};

let prepared = false;

function prepareReader(): void {
  if (prepared) return;
  prepareZXingModule({ overrides: { locateFile: (path: string, prefix: string) => (path.endsWith('.wasm') ? readerWasm : prefix + path) } });
  prepared = true;
}

/** The text of the first code found in the picture, or null when it holds none. */
export async function decodeImageData(image: ImageData): Promise<string | null> {
  prepareReader();
  const [found] = await readBarcodes(image, READER);
  return found && found.isValid && found.text !== '' ? found.text : null;
}
