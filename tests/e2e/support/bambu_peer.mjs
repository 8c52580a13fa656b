// A printer in LAN mode that misbehaves as no broker does, by node's tls on port 8883 of a loopback
// address of its own: it answers the program's CONNECT as `fault` says.
import { createServer } from 'node:tls';

import { selfSignedCertificate } from './certificates.mjs';
import { randomLoopbackHost } from './test_server.mjs';

const connack = (code) => Buffer.from([0x20, 0x02, 0x00, code]);

/**
 * What the peer sends once the CONNECT has come:
 * - `connack-N`: a CONNACK with return code N;
 * - `late-connack`: a CONNACK 11 seconds later;
 * - `huge`: a PUBLISH announcing 268,435,455 bytes, a few of them, then nothing;
 * - `fifth-length-byte`, `topic-past-end`, `type-f0`: a malformed packet;
 * - `close-mid-packet`: the start of a PUBLISH, then the connection closed;
 * - `silent`: nothing more after the CONNACK.
 */
const faults = {
  'late-connack': (socket) => setTimeout(() => socket.writable && socket.write(connack(0)), 11000),
  huge: (socket) => socket.write(Buffer.concat([connack(0), Buffer.from([0x30, 0xff, 0xff, 0xff, 0x7f, 0x00, 0x10]), Buffer.alloc(4096, 0x61)])),
  'fifth-length-byte': (socket) => socket.write(Buffer.concat([connack(0), Buffer.from([0x30, 0xff, 0xff, 0xff, 0xff, 0x01])])),
  'topic-past-end': (socket) => socket.write(Buffer.concat([connack(0), Buffer.from([0x30, 0x04, 0x00, 0x09, 0x61, 0x62])])),
  'type-f0': (socket) => socket.write(Buffer.concat([connack(0), Buffer.from([0xf0, 0x00])])),
  'close-mid-packet': (socket) => socket.end(Buffer.concat([connack(0), Buffer.from([0x30, 0x10, 0x00, 0x05, 0x61])])),
  silent: (socket) => socket.write(connack(0)),
};

/** Starts the peer: `{host, connects, close()}`; `connects` counts the CONNECTs that came. */
export async function startBambuPeer(fault) {
  const certificate = selfSignedCertificate();
  const act = fault.startsWith('connack-') ? (socket) => socket.write(connack(Number(fault.slice(8)))) : faults[fault];
  if (!act) throw new Error(`no fault ${fault}`);
  const sockets = new Set();
  const peer = { host: '', connects: 0 };
  const server = createServer({ key: certificate.key, cert: certificate.cert }, (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    let acted = false;
    socket.on('data', (data) => {
      if (acted || (data[0] & 0xf0) !== 0x10) return;
      acted = true;
      peer.connects += 1;
      act(socket);
    });
  });
  for (let tries = 0; ; tries += 1) {
    const host = randomLoopbackHost();
    const listening = await new Promise((resolve, reject) => {
      server.once('error', (error) => (error.code === 'EADDRINUSE' && tries < 8 ? resolve(false) : reject(error)));
      server.listen(8883, host, () => resolve(true));
    });
    if (listening) {
      peer.host = host;
      break;
    }
  }
  peer.close = async () => {
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => server.close(resolve));
    certificate.remove();
  };
  return peer;
}
