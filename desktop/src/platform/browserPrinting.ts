// The browser edition's printing module: printer keys and camera addresses live in this tab's memory
// and are gone at the next load, and requests go from the page straight to the printer, which must
// let the page's origin read its answers. The caps and time limits are the desktop program's.

import { joinBytes } from './bytes';
import { firstStreamPicture, isPicture, MOST_CAMERA_PICTURE_BYTES, streamBoundary } from './cameraStream';
import { CAMERA_TEXT, PRINTER_TEXT } from './edition';
import { PrinterError } from './printerError';
import type { PrinterKeyState, PrinterRequest, PrinterTarget, PrintingMember } from './types';

const MOST_ANSWER_BYTES = 8 * 1024 * 1024;
const MOST_PICTURE_BYTES = 16 * 1024 * 1024;
const USUAL_TIME_LIMIT_MS = 120_000;
const PICTURE_TIME_LIMIT_MS = 10_000;
/** The key comes from this module alone; the rest belongs to the browser. */
const DROPPED_HEADERS = new Set(['x-api-key', 'host', 'content-length', 'transfer-encoding', 'connection']);


/** A stream path the printer's own address can take: beginning with "/", naming no other place. */
export function usableStreamPath(path: string | undefined): path is string {
  return path !== undefined && path.startsWith('/') && !path.includes('://');
}

/** The answer's body, stopped as soon as it passes `most` bytes (or announces more). */
async function readCapped(response: Response, most: number, tooLarge: string, reader = response.body?.getReader()): Promise<Uint8Array> {
  const announced = Number(response.headers.get('content-length') ?? NaN);
  if (announced > most) {
    await reader?.cancel();
    throw new PrinterError('other', tooLarge);
  }
  if (!reader) return new Uint8Array();
  const chunks: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.length;
    if (length > most) {
      await reader.cancel();
      throw new PrinterError('other', tooLarge);
    }
    chunks.push(value);
  }
  return joinBytes(chunks, length);
}

/** One picture from a camera address: its answer whole, or its stream's first whole JPEG part. */
async function cameraPicture(fetchAnswer: typeof fetch, address: string): Promise<Uint8Array> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), PICTURE_TIME_LIMIT_MS);
  let response: Response;
  try {
    response = await fetchAnswer(address, { signal: controller.signal, credentials: 'omit', redirect: 'error' });
  } catch {
    clearTimeout(timer);
    throw new Error(CAMERA_TEXT.noAnswer(CAMERA_TEXT.browserCannotReach));
  }
  try {
    if (response.status < 200 || response.status > 299) throw new Error(CAMERA_TEXT.noAnswer(CAMERA_TEXT.answeredStatus(response.status)));
    const boundary = streamBoundary(response.headers.get('content-type') ?? '');
    const reader = response.body?.getReader();
    if (boundary === null || !reader) {
      const picture = await readCapped(response, MOST_CAMERA_PICTURE_BYTES, CAMERA_TEXT.pictureTooLarge, reader);
      if (!isPicture(picture)) throw new Error(CAMERA_TEXT.notAStream);
      return picture;
    }
    try {
      return await firstStreamPicture(reader, boundary);
    } finally {
      void reader.cancel().catch(() => {});
    }
  } catch (error) {
    if (controller.signal.aborted) throw new Error(CAMERA_TEXT.noAnswer(CAMERA_TEXT.browserCannotReach));
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

interface SavedKey {
  url: string;
  key: string;
}

/** A new module; `fetchAnswer` stands in for the browser's fetch in tests. */
export function createBrowserPrinting(fetchAnswer: typeof fetch = (input, init) => fetch(input, init)): PrintingMember {
  const keys = new Map<string, SavedKey>();
  const cameras = new Map<string, string>();

  async function exchange(printer: PrinterTarget, request: PrinterRequest, most: number, tooLarge: string) {
    const headers = new Headers();
    for (const [name, value] of Object.entries(request.headers ?? {})) if (!DROPPED_HEADERS.has(name.toLowerCase())) headers.set(name, value);
    const saved = keys.get(printer.id);
    if (saved && saved.url === printer.url) headers.set('X-Api-Key', saved.key);
    const limit = request.timeoutMs || USUAL_TIME_LIMIT_MS;
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, limit);
    try {
      const response = await fetchAnswer(printer.url + request.path, {
        method: request.method,
        headers,
        body: (request.body ?? undefined) as string | Uint8Array<ArrayBuffer> | undefined,
        signal: controller.signal,
        credentials: 'omit',
      });
      return { status: response.status, body: await readCapped(response, most, tooLarge) };
    } catch (error) {
      if (error instanceof PrinterError) throw error;
      if (timedOut) throw new PrinterError('timeout', PRINTER_TEXT.timedOut(limit));
      throw new PrinterError('other', PRINTER_TEXT.browserCannotReach);
    } finally {
      clearTimeout(timer);
    }
  }

  return {
    async saveKey(printer, key) {
      if (key === '') keys.delete(printer.id);
      else keys.set(printer.id, { url: printer.url, key });
    },
    async keyState(printer): Promise<PrinterKeyState> {
      const saved = keys.get(printer.id);
      if (!saved) return 'none';
      return saved.url === printer.url ? 'saved' : 'otherAddress';
    },
    async forgetKey(printer) {
      keys.delete(printer.id);
    },
    async snapshot(printer, path) {
      const answer = await exchange(printer, { method: 'GET', path, timeoutMs: PICTURE_TIME_LIMIT_MS }, MOST_PICTURE_BYTES, PRINTER_TEXT.pictureTooLarge);
      const picture = answer.status >= 200 && answer.status < 300 && isPicture(answer.body);
      if (!picture) throw new Error(PRINTER_TEXT.notAPicture);
      return answer.body;
    },
    async saveCameraAddress(printer, address) {
      if (address === '') cameras.delete(printer.id);
      else if (!/^https?:\/\/./i.test(address)) throw new Error(CAMERA_TEXT.addressRefused);
      else cameras.set(printer.id, address);
    },
    async cameraAddressSaved(printer) {
      return cameras.has(printer.id);
    },
    async cameraFrame(printer, streamPath) {
      const address = cameras.get(printer.id) ?? (usableStreamPath(streamPath) ? printer.url + streamPath : null);
      if (address === null) throw new Error('none');
      return cameraPicture(fetchAnswer, address);
    },
    find: () => Promise.reject(new Error(PRINTER_TEXT.browserCannotFind)),
    transport: {
      send: (printer, request) => exchange(printer, request, MOST_ANSWER_BYTES, PRINTER_TEXT.answerTooLarge),
    },
  };
}
