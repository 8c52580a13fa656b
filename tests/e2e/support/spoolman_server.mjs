// A Spoolman server on the test's own network: its health with a version, a spool list the test
// sets, and the uses booked on spools, answered as its documented HTTP interface does, with faults
// on request. Built on test_server.mjs, which logs every request whole.
import { startTestServer } from './test_server.mjs';

/** A listed spool as Spoolman writes one; `fields` overrides any member. */
export function spoolmanSpool(id, fields = {}) {
  return {
    id,
    registered: '2026-01-05T10:00:00Z',
    first_used: '2026-01-06T10:00:00Z',
    filament: {
      id: 100 + id,
      registered: '2026-01-05T10:00:00Z',
      name: 'Signal Red',
      vendor: { id: 1, registered: '2026-01-05T10:00:00Z', name: 'Acme', extra: {} },
      material: 'PLA',
      density: 1.24,
      diameter: 1.75,
      weight: 1000,
      color_hex: 'd22d2d',
      extra: {},
    },
    initial_weight: 1000,
    remaining_weight: 880,
    used_weight: 120,
    remaining_length: 295000,
    used_length: 40200,
    lot_nr: `LOT-${id}`,
    comment: '',
    archived: false,
    extra: {},
    ...fields,
  };
}

/**
 * The faults a test can ask for (`fault(name)`), until `clearFaults()`:
 *   useFails    500 on every PUT …/use
 *   listStalls  the spool list never answers (past every time limit the page sets)
 *   badJson     the spool list's JSON cut off in the middle
 *   cut         the spool list's head and half of its body, then the connection closes
 */
function faulted(faults, request, real) {
  const isList = request.method === 'GET' && request.path === '/api/v1/spool';
  if (faults.has('useFails') && request.method === 'PUT') return { status: 500, headers: { 'content-type': 'application/json' }, body: '{"message":"Internal Server Error"}' };
  if (!isList) return real;
  if (faults.has('listStalls')) return { stall: true };
  if (faults.has('badJson')) return { headers: { 'content-type': 'application/json' }, body: '[{"id": 1, "filament": ' };
  if (faults.has('cut')) return { ...real, cutShort: Math.floor(Buffer.byteLength(real.body) / 2) };
  return real;
}

/**
 * Starts a Spoolman server on a random port of `host`: `{origin, host, port, spools, uses,
 * requests, fault, clearFaults, close}`. `spools` is the list it answers (the test may replace it);
 * `uses` logs each booked use as `{id, body}`, the body parsed.
 */
export async function startSpoolmanServer({ host = '127.0.0.1', version = '0.18.1', spools = [] } = {}) {
  const faults = new Set();
  const state = { spools, uses: [] };
  const json = (value, status = 200) => ({ status, headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) });
  const answer = (request) => {
    let real = { status: 404, headers: { 'content-type': 'application/json' }, body: '{"detail":"Not Found"}' };
    const use = /^\/api\/v1\/spool\/(\d+)\/use$/.exec(request.path);
    if (request.method === 'GET' && request.path === '/api/v1/health') real = json({ status: 'healthy', version });
    else if (request.method === 'GET' && request.path === '/api/v1/spool') real = json(state.spools);
    else if (request.method === 'PUT' && use) {
      const spool = state.spools.find((each) => each.id === Number(use[1]));
      if (!faults.has('useFails')) {
        if (!spool) real = json({ message: `No spool with ID ${use[1]} found.` }, 404);
        else {
          const body = JSON.parse(request.body.toString() || '{}');
          state.uses.push({ id: spool.id, body });
          spool.used_weight += body.use_weight ?? 0;
          real = json(spool);
        }
      }
    }
    return faulted(faults, request, real);
  };
  const server = await startTestServer({ host, otherwise: answer });
  return Object.assign(state, {
    origin: server.origin,
    host,
    port: Number(new URL(server.origin).port),
    requests: server.requests,
    fault: (name) => faults.add(name),
    clearFaults: () => faults.clear(),
    close: server.close,
  });
}
