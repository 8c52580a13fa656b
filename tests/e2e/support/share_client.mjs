// A device on the network watching this PC's camera share: one GET of an address, or the pictures
// of its `/stream`.
import { request } from 'node:http';

/**
 * An address anywhere in 127/8 for a share under test: the share's port is fixed, so runs side by side
 * and two addresses of one share must rarely meet.
 */
export function randomShareHost() {
  return `127.${1 + Math.floor(Math.random() * 254)}.${Math.floor(Math.random() * 256)}.${1 + Math.floor(Math.random() * 254)}`;
}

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
 * Reads the multipart stream at `url`, each part by its Content-Length, and hands each picture to
 * `onPicture`. Answers `{opened, ended, close}`: `opened` resolves once the stream's head arrived
 * and rejects on an answer other than a stream, `ended` resolves when the share ends it.
 */
export function watchStream(url, onPicture) {
  let req;
  let ended;
  const opened = new Promise((resolve, reject) => {
    ended = new Promise((resolveEnded) => {
      req = request(url, (response) => {
        const boundary = /boundary=([^;]+)/.exec(response.headers['content-type'] ?? '')?.[1];
        if (response.statusCode !== 200 || !boundary) {
          response.resume();
          return reject(new Error(`not a stream: ${response.statusCode} ${response.headers['content-type']}`));
        }
        resolve();
        let held = Buffer.alloc(0);
        response.on('data', (chunk) => {
          held = Buffer.concat([held, chunk]);
          for (;;) {
            const headEnd = held.indexOf('\r\n\r\n');
            if (headEnd < 0) return;
            const length = Number(/content-length: *(\d+)/i.exec(held.subarray(0, headEnd).toString('latin1'))?.[1]);
            if (!Number.isFinite(length) || held.length < headEnd + 4 + length) return;
            onPicture(held.subarray(headEnd + 4, headEnd + 4 + length));
            held = held.subarray(headEnd + 4 + length);
          }
        });
        response.on('end', resolveEnded);
        response.on('aborted', resolveEnded);
      });
      req.on('error', (error) => {
        reject(error);
        resolveEnded();
      });
      req.end();
    });
  });
  return { opened, ended, close: () => req.destroy() };
}

/** The first `count` pictures of the stream at `url`; then the connection is closed. */
export function streamPictures(url, count) {
  return new Promise((resolve, reject) => {
    const pictures = [];
    const watching = watchStream(url, (picture) => {
      pictures.push(picture);
      if (pictures.length !== count) return;
      watching.close();
      resolve(pictures);
    });
    watching.opened.catch(reject);
    void watching.ended.then(() => reject(new Error(`the stream ended after ${pictures.length} pictures`)));
  });
}
