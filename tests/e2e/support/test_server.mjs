// The one web server the tests stand up in place of the services the program talks to (the update
// feed, the feedback service, printers, cameras, spool managers): http or https on a loopback
// address, answers from a table of routes, and a log of every request it was sent.
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { createServer as createNetServer } from 'node:net';

/**
 * Starts a server: `{origin, url(path), requests, route(key, reply), close()}`.
 * `tls`: `{key, cert}` (PEM texts, from certificates.mjs) for https; plain http without it.
 * `host`: the loopback address to listen on; `port`: its port (0, the default: a free one).
 * `routes`: `{"GET /path": reply, "/path": reply, …}`, the method optional; a path without a route
 * goes to `otherwise` (a function of the logged request answering a reply), else answers 404. A
 * reply is an object, or a function of the logged request that answers one:
 *   status       the status (200)
 *   headers      more answer headers
 *   body         a string or Buffer (empty)
 *   redirect     a Location to send with status 302 (or `status` when given)
 *   cutShort     send the headers and only this many bytes of the body, then drop the connection
 *   stall        true: read the request and never answer; a number: send the headers and this
 *                many bytes of the body, then send nothing more (the connection stays open)
 *   drop         close the connection without answering
 *   reset        reset the connection (TCP RST) without answering
 *   trickle      send the headers, then one byte of the body every this many milliseconds
 *   endless      send the headers, then chunks of the body (or of zeros) until the client leaves
 * `requests` logs each request as `{method, path, target, headers, body}` in order: `path` without
 * the query, `target` as sent, `body` a Buffer.
 */
export function startTestServer({ tls, host = '127.0.0.1', port = 0, routes = {}, otherwise } = {}) {
  const table = new Map(Object.entries(routes));
  const requests = [];
  const sockets = new Set();
  const handler = (request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const path = request.url.split('?')[0];
      const logged = { method: request.method, path, target: request.url, headers: request.headers, body: Buffer.concat(chunks) };
      requests.push(logged);
      const found = table.get(`${request.method} ${path}`) ?? table.get(path) ?? otherwise;
      const reply = typeof found === 'function' ? found(logged) : found;
      answer(response, reply ?? { status: 404, body: 'not found' });
    });
  };
  const server = tls ? createHttpsServer({ key: tls.key, cert: tls.cert }, handler) : createHttpServer(handler);
  server.on(tls ? 'secureConnection' : 'connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  // A client that refuses the certificate closes the connection; that is the test's case, not an error.
  server.on('tlsClientError', () => {});
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, host, () => {
      const origin = `${tls ? 'https' : 'http'}://${host}:${server.address().port}`;
      resolve({
        origin,
        url: (path) => origin + path,
        requests,
        /** Sets (or, with `undefined`, removes) the reply of one route. */
        route(key, reply) {
          if (reply === undefined) table.delete(key);
          else table.set(key, reply);
        },
        close() {
          for (const socket of sockets) socket.destroy();
          return new Promise((done) => server.close(() => done()));
        },
      });
    });
  });
}

function answer(response, reply) {
  if (reply.drop) return response.socket?.destroy();
  if (reply.reset) return response.socket?.resetAndDestroy();
  if (reply.endless) return answerEndlessly(response, reply);
  const body = Buffer.from(reply.body ?? '');
  const headers = { 'content-length': String(body.length), ...reply.headers };
  if (reply.redirect) headers.location = reply.redirect;
  const status = reply.status ?? (reply.redirect ? 302 : 200);
  if (reply.stall === true) return;
  response.writeHead(status, headers);
  if (reply.trickle !== undefined) return trickle(response, body, reply.trickle);
  if (typeof reply.stall === 'number') {
    response.write(body.subarray(0, reply.stall));
    return;
  }
  if (reply.cutShort !== undefined) {
    response.write(body.subarray(0, reply.cutShort), () => response.socket?.destroy());
    return;
  }
  response.end(body);
}

function trickle(response, body, everyMs) {
  let sent = 0;
  const timer = setInterval(() => {
    if (response.destroyed) return clearInterval(timer);
    response.write(body.subarray(sent, sent + 1));
    sent += 1;
    if (sent === body.length) {
      clearInterval(timer);
      response.end();
    }
  }, everyMs);
  response.on('close', () => clearInterval(timer));
}

function answerEndlessly(response, reply) {
  const chunk = reply.body ? Buffer.from(reply.body) : Buffer.alloc(64 * 1024);
  response.writeHead(reply.status ?? 200, reply.headers);
  const more = () => {
    while (!response.destroyed && response.write(chunk));
    if (!response.destroyed) response.once('drain', more);
  };
  response.on('close', () => response.removeAllListeners('drain'));
  more();
}

/** An origin on the loopback address where nothing listens: the port was free a moment ago. */
export function closedOrigin({ scheme = 'https', host = '127.0.0.1' } = {}) {
  return new Promise((resolve, reject) => {
    const probe = createNetServer();
    probe.on('error', reject);
    probe.listen(0, host, () => {
      const { port } = probe.address();
      probe.close(() => resolve(`${scheme}://${host}:${port}`));
    });
  });
}

/** A loopback address chosen at random (127.0.0.2 to 127.0.0.254), so that runs side by side rarely meet. */
export function randomLoopbackHost() {
  return `127.0.0.${2 + Math.floor(Math.random() * 253)}`;
}
