// A printer on the test's own network: an OctoPrint, PrusaLink or Moonraker server on a random
// loopback address, answering the paths the program asks each of them for the way their documented
// HTTP interfaces do, with a print whose state the test sets and the printer's own actions change,
// and faults on request. Built on test_server.mjs, which logs every request whole.
import { randomLoopbackHost, startTestServer } from './test_server.mjs';

/** The states a test sets; each type writes them in its own words. */
const stateWords = {
  octoprint: { printing: 'Printing', paused: 'Paused', idle: 'Operational', error: 'Error' },
  prusalink: { printing: 'PRINTING', paused: 'PAUSED', idle: 'IDLE', error: 'ERROR' },
  moonraker: { printing: 'printing', paused: 'paused', idle: 'standby', error: 'error' },
};

/** The smallest pictures that begin as a JPEG and a PNG do. */
export const jpegPicture = Buffer.from('ffd8ffe000104a46494600010100000100010000ffd9', 'hex');
export const pngPicture = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');

/**
 * The faults a test can ask for on a path (`fault(path, name)`), or any reply of test_server.mjs:
 *   close         the connection closes before the answer's head
 *   cut           the head and half of the real answer, then the connection closes
 *   stall         no answer ever
 *   stallBetween  the head and half of the real answer, then nothing more
 *   badJson       200 with JSON cut off in the middle
 *   html          200 with a web server's HTML page
 *   redirect      302 to another path of the same server
 *   hugeLength    a head announcing 2 GiB, a kilobyte of it, then nothing more
 *   endless       200 with a chunked body that never ends
 */
function faultReply(name, real, origin, path) {
  const length = Buffer.byteLength(real.body ?? '');
  switch (name) {
    case 'close': return { drop: true };
    case 'cut': return { ...real, cutShort: Math.floor(length / 2) };
    case 'stall': return { stall: true };
    case 'stallBetween': return { ...real, stall: Math.floor(length / 2) };
    case 'badJson': return { headers: { 'content-type': 'application/json' }, body: '{"state": "Printing", "job": {"file": ' };
    case 'html': return { headers: { 'content-type': 'text/html' }, body: '<!doctype html><html><body><h1>It works!</h1></body></html>' };
    case 'redirect': return { redirect: `${origin}/moved${path}` };
    case 'hugeLength': return { headers: { 'content-length': String(2 * 1024 ** 3) }, body: Buffer.alloc(1024, 0x20), stall: 1024 };
    case 'endless': return { endless: true, headers: { 'content-type': 'application/json' } };
    default: return name;
  }
}

function json(value, status = 200) {
  return { status, headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) };
}

/** The fields and files of a multipart/form-data body: `{fields: {name: text}, files: {name: {filename, bytes}}}`. */
export function readMultipart(body, contentType = '') {
  const boundary = /boundary="?([^";]+)"?/.exec(contentType)?.[1];
  const form = { fields: {}, files: {} };
  if (!boundary) return form;
  const delimiter = Buffer.from(`--${boundary}`);
  let at = body.indexOf(delimiter);
  while (at >= 0) {
    const start = at + delimiter.length;
    if (body.subarray(start, start + 2).toString() === '--') break;
    const next = body.indexOf(delimiter, start);
    if (next < 0) break;
    const part = body.subarray(start + 2, next - 2); // after CRLF, before CRLF
    const headEnd = part.indexOf('\r\n\r\n');
    const head = part.subarray(0, headEnd).toString();
    const content = part.subarray(headEnd + 4);
    const name = /name="([^"]*)"/.exec(head)?.[1];
    const filename = /filename="([^"]*)"/.exec(head)?.[1];
    if (name !== undefined && filename !== undefined) form.files[name] = { filename, bytes: Buffer.from(content) };
    else if (name !== undefined) form.fields[name] = content.toString();
    at = next;
  }
  return form;
}

/** The paths of each type, given the printer: a reply for the request, or undefined (404). */
const interfaces = {
  octoprint(printer, request) {
    const { print } = printer;
    const active = print.state === 'printing' || print.state === 'paused';
    if (request.method === 'GET' && request.path === '/api/version') return json({ api: '0.1', server: '1.10.2', text: 'OctoPrint 1.10.2' });
    if (request.method === 'GET' && request.path === '/api/job') {
      const file = print.file ? { name: print.file, path: print.file, display: print.file, origin: 'local', size: 4096 } : { name: null, path: null, display: null, origin: null, size: null };
      return json({
        job: { file, estimatedPrintTime: print.file ? 1800 : null, filament: null, lastPrintTime: null, user: print.file ? '_api' : null },
        progress: { completion: print.file ? print.progress : null, filepos: null, printTime: active ? 600 : null, printTimeLeft: active ? 1200 : null, printTimeLeftOrigin: active ? 'estimate' : null },
        state: print.stateText ?? stateWords.octoprint[print.state],
        ...(print.state === 'error' ? { error: print.error ?? 'Printer reported an error' } : {}),
      });
    }
    if (request.method === 'POST' && request.path === '/api/job') {
      const command = JSON.parse(request.body.toString() || '{}');
      if (command.command === 'pause' && command.action === 'pause' && print.state === 'printing') printer.setPrint({ state: 'paused' });
      else if (command.command === 'pause' && command.action === 'resume' && print.state === 'paused') printer.setPrint({ state: 'printing' });
      else if (command.command === 'cancel' && active) printer.setPrint({ state: 'idle', stateText: undefined });
      else return { status: 409, body: 'Printer is not operational or not printing' };
      return { status: 204 };
    }
    if (request.method === 'POST' && request.path === '/api/files/local') {
      const form = readMultipart(request.body, request.headers['content-type']);
      const file = form.files.file;
      if (!file) return { status: 400, body: 'No file to upload and no folder to create' };
      const print = form.fields.print === 'true';
      printer.uploads.push({ name: file.filename, bytes: file.bytes, print });
      if (print) printer.setPrint({ state: 'printing', file: file.filename, progress: 0 });
      return {
        ...json({ done: true, files: { local: { name: file.filename, origin: 'local', path: file.filename, refs: { resource: `${printer.origin}/api/files/local/${file.filename}` } } } }, 201),
        headers: { 'content-type': 'application/json', location: `${printer.origin}/api/files/local/${file.filename}` },
      };
    }
    if (request.method === 'GET' && request.path === '/webcam/') return { headers: { 'content-type': 'image/jpeg' }, body: jpegPicture };
    return undefined;
  },

  prusalink(printer, request) {
    const { print } = printer;
    const active = print.state === 'printing' || print.state === 'paused';
    if (request.method === 'GET' && request.path === '/api/version') return json({ api: '2.0.0', server: '2.1.2', original: 'PrusaLink I3MK3S', text: 'PrusaLink' });
    const state = print.stateText ?? stateWords.prusalink[print.state];
    const jobId = printer.jobId;
    if (request.method === 'GET' && request.path === '/api/v1/status') {
      return json({
        storage: { path: '/usb/', name: 'usb', read_only: false },
        printer: { state, temp_bed: 60, target_bed: 60, temp_nozzle: 215, target_nozzle: 215, axis_z: 2.4, flow: 100, speed: 100, fan_hotend: 3200, fan_print: 5000 },
        ...(print.file ? { job: { id: jobId, progress: print.progress, time_remaining: active ? 1200 : 0, time_printing: 600 } } : {}),
      });
    }
    if (request.method === 'GET' && request.path === '/api/v1/job') {
      if (!print.file) return { status: 204 };
      return json({
        id: jobId, state, progress: print.progress, time_remaining: active ? 1200 : 0, time_printing: 600,
        file: { refs: { download: `/usb/${print.file}` }, name: print.file.toUpperCase().slice(0, 8), display_name: print.file, path: '/usb', size: 4096, m_timestamp: 1700000000 },
      });
    }
    const action = /^\/api\/v1\/job\/(\d+)(?:\/(pause|resume))?$/.exec(request.path);
    if (action && (request.method === 'PUT' || request.method === 'DELETE')) {
      if (Number(action[1]) !== jobId || !print.file) return { status: 404 };
      const [, , verb] = action;
      if (request.method === 'PUT' && verb === 'pause' && print.state === 'printing') printer.setPrint({ state: 'paused' });
      else if (request.method === 'PUT' && verb === 'resume' && print.state === 'paused') printer.setPrint({ state: 'printing' });
      else if (request.method === 'DELETE' && !verb && active) printer.setPrint({ state: 'idle', stateText: 'STOPPED' });
      else return { status: 409 };
      return { status: 204 };
    }
    const upload = /^\/api\/v1\/files\/([^/]+)\/(.+)$/.exec(request.path);
    if (upload && request.method === 'PUT') {
      const name = decodeURIComponent(upload[2]);
      if (printer.uploads.some((each) => each.name === name) && request.headers.overwrite !== '?1') return { status: 409 };
      const print = request.headers['print-after-upload'] === '?1';
      printer.uploads.push({ name, bytes: request.body, print, contentType: request.headers['content-type'] });
      if (print) {
        printer.jobId += 1;
        printer.setPrint({ state: 'printing', file: name, progress: 0, stateText: undefined });
      }
      return { status: 201 };
    }
    if (request.method === 'GET' && request.path === '/api/v1/cameras/snap') return { headers: { 'content-type': 'image/png' }, body: pngPicture };
    return undefined;
  },

  moonraker(printer, request) {
    const { print } = printer;
    const active = print.state === 'printing' || print.state === 'paused';
    if (request.method === 'GET' && request.path === '/server/info') {
      return json({ result: { klippy_connected: true, klippy_state: 'ready', components: ['file_manager', 'octoprint_compat'], moonraker_version: 'v0.8.0' } });
    }
    // Its OctoPrint compatibility answers OctoPrint's version path too.
    if (request.method === 'GET' && request.path === '/api/version') return json({ server: '1.5.0', api: '0.1', text: 'OctoPrint (Moonraker v0.8.0)' });
    if (request.method === 'GET' && request.path === '/printer/objects/query') {
      const asked = new URLSearchParams(request.target.split('?')[1] ?? '');
      const objects = {
        print_stats: { filename: print.file ?? '', total_duration: 600, print_duration: 540, filament_used: 1234.5, state: print.stateText ?? stateWords.moonraker[print.state], message: print.state === 'error' ? (print.error ?? 'Heater extruder not heating at expected rate') : '', info: { total_layer: null, current_layer: null } },
        virtual_sdcard: { file_path: print.file ? `/home/pi/printer_data/gcodes/${print.file}` : null, progress: (print.progress ?? 0) / 100, is_active: print.state === 'printing', file_position: 2048, file_size: 4096 },
      };
      const status = Object.fromEntries([...asked.keys()].filter((name) => name in objects).map((name) => [name, objects[name]]));
      return json({ result: { eventtime: 12345.678, status } });
    }
    const verb = /^\/printer\/print\/(pause|resume|cancel)$/.exec(request.path)?.[1];
    if (verb && request.method === 'POST') {
      if (verb === 'pause' && print.state === 'printing') printer.setPrint({ state: 'paused' });
      else if (verb === 'resume' && print.state === 'paused') printer.setPrint({ state: 'printing' });
      else if (verb === 'cancel' && active) printer.setPrint({ state: 'idle', stateText: 'cancelled' });
      else return json({ error: { code: 400, message: `Cannot ${verb}: the printer is ${print.state}`, traceback: '' } }, 400);
      return json({ result: 'ok' });
    }
    if (request.method === 'POST' && request.path === '/server/files/upload') {
      const form = readMultipart(request.body, request.headers['content-type']);
      const file = form.files.file;
      if (!file) return json({ error: { code: 400, message: 'No file to upload', traceback: '' } }, 400);
      const print = form.fields.print === 'true';
      printer.uploads.push({ name: file.filename, bytes: file.bytes, print, root: form.fields.root });
      if (print) printer.setPrint({ state: 'printing', file: file.filename, progress: 0, stateText: undefined });
      return json({ item: { path: file.filename, root: form.fields.root ?? 'gcodes', modified: 1700000000, size: file.bytes.length, permissions: 'rw' }, print_started: print, print_queued: false, action: 'create_file' }, 201);
    }
    if (request.method === 'GET' && request.path === '/webcam/') return { headers: { 'content-type': 'image/jpeg' }, body: jpegPicture };
    return undefined;
  },
};

/** How each type turns a missing or wrong key away. */
const refusals = {
  octoprint: () => ({ status: 403, body: 'Invalid API key' }),
  prusalink: () => ({ status: 401, body: 'Unauthorized' }),
  moonraker: () => json({ error: { code: 401, message: 'Unauthorized', traceback: '' } }, 401),
};

/**
 * Starts a printer: `{type, origin, host, port, url(path), requests, uploads, print, setPrint, fault,
 * clearFaults, close}`.
 *   type   "octoprint", "prusalink" or "moonraker"
 *   tls    `{key, cert}` for https (certificates.mjs' selfSignedCertificate), plain http without
 *   host   a loopback address (default: a random 127.0.0.x); `port` 0 for a free one
 *   key    the API key it asks for in X-Api-Key; none: it asks for none
 *   cors   answers a page's preflight and lets any origin read its answers (the browser edition)
 *   print  where it starts: `{state: "idle" | "printing" | "paused" | "error", file, progress, stateText, error}`
 * `uploads` lists each file it took: `{name, bytes, print, …}`. `fault(path, name)` answers every
 * later request of `path` (its part before "?", or "*" for all) with the fault (see faultReply) until
 * `clearFaults()`.
 */
export async function startPrinterServer({ type, tls, host = randomLoopbackHost(), port = 0, key = null, cors = false, print = { state: 'idle' } } = {}) {
  const faults = new Map();
  const printer = {
    type,
    uploads: [],
    print: { file: null, progress: null, ...print },
    jobId: 7,
    setPrint(fields) {
      printer.print = { ...printer.print, ...fields };
    },
    fault(path, name) {
      faults.set(path, name);
    },
    clearFaults() {
      faults.clear();
    },
  };
  const corsHeaders = cors ? { 'access-control-allow-origin': '*' } : {};
  const answer = (request) => {
    if (cors && request.method === 'OPTIONS') {
      return { status: 204, headers: { ...corsHeaders, 'access-control-allow-methods': 'GET, POST, PUT, DELETE', 'access-control-allow-headers': 'X-Api-Key, Content-Type, Print-After-Upload', 'access-control-max-age': '0' } };
    }
    const real = key !== null && request.headers['x-api-key'] !== key ? refusals[type]() : (interfaces[type](printer, request) ?? { status: 404, body: 'Not Found' });
    const fault = faults.get(request.path) ?? faults.get('*');
    const reply = fault === undefined ? real : faultReply(fault, real, printer.origin, request.path);
    return { ...reply, headers: { ...corsHeaders, ...reply.headers } };
  };
  const server = await startTestServer({ tls, host, port, otherwise: answer });
  return Object.assign(printer, {
    origin: server.origin,
    host,
    port: Number(new URL(server.origin).port),
    url: server.url,
    requests: server.requests,
    close: server.close,
  });
}
