// A device on the network watching this PC's camera share: one GET of an address, or the first
// pictures of its `/stream`.
import { request } from 'node:http';

/** GET of `url`: `{status, type, cache, body}`; rejects when nothing listens there. */
export function getOnce(url) {
  return new Promise((resolve, reject) => {
    request(url, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () =>
        resolve({ status: response.statusCode, type: response.headers['content-type'], cache: response.headers['cache-control'], body: Buffer.concat(chunks) }),
      );
    })
      .on('error', reject)
      .end();
  });
}

/**
 * The first `count` pictures of the multipart stream at `url` (each part read by its
 * Content-Length), then the connection is closed; rejects on an answer other than a stream.
 */
export function streamPictures(url, count) {
  return new Promise((resolve, reject) => {
    const req = request(url, (response) => {
      const boundary = /boundary=([^;]+)/.exec(response.headers['content-type'] ?? '')?.[1];
      if (response.statusCode !== 200 || !boundary) {
        response.resume();
        return reject(new Error(`not a stream: ${response.statusCode} ${response.headers['content-type']}`));
      }
      const pictures = [];
      let held = Buffer.alloc(0);
      response.on('data', (chunk) => {
        held = Buffer.concat([held, chunk]);
        for (;;) {
          const headEnd = held.indexOf('\r\n\r\n');
          if (headEnd < 0) return;
          const length = Number(/content-length: *(\d+)/i.exec(held.subarray(0, headEnd).toString('latin1'))?.[1]);
          if (!Number.isFinite(length) || held.length < headEnd + 4 + length) return;
          pictures.push(held.subarray(headEnd + 4, headEnd + 4 + length));
          held = held.subarray(headEnd + 4 + length);
          if (pictures.length === count) {
            req.destroy();
            return resolve(pictures);
          }
        }
      });
      response.on('end', () => reject(new Error(`the stream ended after ${pictures.length} pictures`)));
    });
    req.on('error', reject).end();
  });
}
