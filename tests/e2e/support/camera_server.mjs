// A network camera on the test's own network: on a random loopback address, over http or https,
// it serves `/snapshot` (one JPEG) and `/stream` (an MJPEG stream of numbered JPEGs at a set rate,
// parts with or without Content-Length), and faults on request. Each picture is a JPEG made by
// `convert` with a comment "frame N" after its first marker, so a test can tell which one it got.
import { execFileSync } from 'node:child_process';
import { createServer as createHttp } from 'node:http';
import { createServer as createHttps } from 'node:https';

import { selfSignedCertificate } from './certificates.mjs';
import { randomLoopbackHost } from './test_server.mjs';

const BOUNDARY = 'cvframe';
export const pngPicture = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010806000000', 'hex');

/** A JPEG of `width`×`height` from `convert`, of its picture `fill` (a gradient unless told). */
export function jpegOf(width = 64, height = 48, fill = 'gradient:navy-orange') {
  return execFileSync('convert', ['-size', `${width}x${height}`, fill, 'jpeg:-']);
}

/** Sixteen flat grey JPEGs of `width`×`height`, level 8, 24, … 248: frame N is picture N mod 16. */
export function greyJpegs(width, height) {
  return Array.from({ length: 16 }, (_, at) => execFileSync('convert', ['-size', `${width}x${height}`, `xc:rgb(${at * 16 + 8},${at * 16 + 8},${at * 16 + 8})`, '-quality', '90', 'jpeg:-']));
}

/** The picture with "frame N" as a JPEG comment after its SOI marker. */
export function numbered(jpeg, n) {
  const comment = Buffer.from(`frame ${n}`);
  const segment = Buffer.alloc(4);
  segment.writeUInt16BE(0xfffe, 0);
  segment.writeUInt16BE(comment.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), segment, comment, jpeg.subarray(2)]);
}

/** The N of a numbered picture, or null. */
export function frameNumber(bytes) {
  const found = /frame (\d+)/.exec(Buffer.from(bytes).subarray(0, 64).toString('latin1'));
  return found ? Number(found[1]) : null;
}

function partHead(length) {
  return `--${BOUNDARY}\r\nContent-Type: image/jpeg\r\n${length === null ? '' : `Content-Length: ${length}\r\n`}\r\n`;
}

/**
 * The faults of `/fault/NAME`, each an MJPEG stream:
 *   huge          a part announcing 2 GiB
 *   unlabelled17  a part of 17 MiB without Content-Length
 *   bigHead       a part head of 9 KiB
 *   longBoundary  a boundary line of 300 bytes
 *   pngPart       a PNG part, then the usual stream
 *   closeMid      half a part, then the connection closes
 *   stall         the answer's head, then nothing for 20 seconds
 */
function fault(name, response, jpeg, stream) {
  const head = () => response.writeHead(200, { 'Content-Type': `multipart/x-mixed-replace; boundary=${BOUNDARY}` });
  switch (name) {
    case 'huge':
      head();
      response.write(`${partHead(2 * 1024 ** 3)}`);
      response.write(jpeg);
      return;
    case 'unlabelled17': {
      head();
      response.write(partHead(null));
      response.write(jpeg);
      const mib = Buffer.alloc(1024 * 1024, 0x55);
      let sent = 0;
      const more = () => {
        while (sent < 17 && !response.destroyed) {
          sent++;
          if (!response.write(mib)) return void response.once('drain', more);
        }
      };
      return more();
    }
    case 'bigHead':
      head();
      response.write(`--${BOUNDARY}\r\nX-Padding: ${'x'.repeat(9 * 1024)}\r\n\r\n`);
      return;
    case 'longBoundary':
      head();
      response.write(`--${BOUNDARY}${'x'.repeat(300)}\r\n`);
      return;
    case 'pngPart':
      head();
      response.write(partHead(pngPicture.length));
      response.write(pngPicture);
      response.write('\r\n');
      return stream();
    case 'closeMid':
      head();
      response.write(partHead(jpeg.length));
      response.write(jpeg.subarray(0, jpeg.length >> 1));
      return void setTimeout(() => response.socket?.destroy(), 50);
    case 'stall':
      head();
      return void setTimeout(() => response.end(), 20_000);
    default:
      response.writeHead(404);
      response.end();
  }
}

/**
 * Starts the camera: `{origin, host, port, streamUrl, snapshotUrl, sent(), openConnections(),
 * requests, showPicture(jpeg), close()}`; `showPicture` switches what the later pictures show. `fps` is the stream's rate; `withLength` whether parts carry their length;
 * `cors` lets any page's origin read the answers, as a browser tab needs; with `greys` the pictures
 * are flat grey, frame N at level (N mod 16) × 16 + 8, so a page can tell them apart by a pixel.
 */
export async function startCameraServer({ tls = false, fps = 30, withLength = true, width = 64, height = 48, host = randomLoopbackHost(), auth, cors = false, greys = false } = {}) {
  let jpeg = jpegOf(width, height);
  const grey = greys ? greyJpegs(width, height) : null;
  const sockets = new Set();
  const timers = new Set();
  const requests = [];
  let frame = 0;
  let closed = 0;
  const sentAt = new Map();

  const nextFrame = () => {
    frame++;
    sentAt.set(frame, Date.now());
    return numbered(grey ? grey[frame % 16] : jpeg, frame);
  };

  const handler = (request, response) => {
    requests.push({ method: request.method, url: request.url, authorization: request.headers.authorization ?? null });
    if (cors) response.setHeader('Access-Control-Allow-Origin', '*');
    response.on('close', () => closed++);
    if (auth && request.headers.authorization !== `Basic ${Buffer.from(auth).toString('base64')}`) {
      response.writeHead(401, { 'WWW-Authenticate': 'Basic realm="camera"' });
      return void response.end();
    }
    const stream = () => {
      if (!response.headersSent) response.writeHead(200, { 'Content-Type': `multipart/x-mixed-replace; boundary="${BOUNDARY}"`, 'Cache-Control': 'no-cache' });
      const timer = setInterval(() => {
        if (response.destroyed) return void (clearInterval(timer), timers.delete(timer));
        const picture = nextFrame();
        response.write(partHead(withLength ? picture.length : null));
        response.write(picture);
        response.write('\r\n');
      }, 1000 / fps);
      timers.add(timer);
      response.on('close', () => (clearInterval(timer), timers.delete(timer)));
    };
    const path = request.url.split('?')[0];
    if (path === '/snapshot') {
      const picture = nextFrame();
      response.writeHead(200, { 'Content-Type': 'image/jpeg', 'Content-Length': picture.length });
      return void response.end(picture);
    }
    if (path === '/stream') return stream();
    if (path.startsWith('/fault/')) return fault(path.slice('/fault/'.length), response, numbered(jpeg, 0), stream);
    response.writeHead(404);
    response.end();
  };

  const server = tls ? createHttps(selfSignedCertificate({ hosts: [host] }), handler) : createHttp(handler);
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  server.on('secureConnection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, host, resolve));
  const { port } = server.address();
  const origin = `${tls ? 'https' : 'http'}://${host}:${port}`;
  return {
    origin,
    host,
    port,
    streamUrl: `${origin}/stream`,
    snapshotUrl: `${origin}/snapshot`,
    requests,
    showPicture(picture) {
      jpeg = picture;
    },
    /** The number of the newest picture sent, and when each was sent (Date.now()). */
    sent: () => frame,
    sentAt,
    openConnections: () => [...sockets].filter((socket) => !socket.destroyed).length,
    /** How many of `requests` have had their answer end or break off. */
    closedRequests: () => closed,
    async close() {
      for (const timer of timers) clearInterval(timer);
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
