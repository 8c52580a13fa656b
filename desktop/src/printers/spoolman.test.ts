import { afterEach, describe, expect, it, vi } from 'vitest';

import { PrinterError } from '../platform/printerError';
import type { PrinterRequest, PrinterTransport } from '../platform/types';
import { saveSpoolmanAddress, spoolmanOf, SPOOLMAN, SETTING, type SpoolmanSettings } from '../printRecords/librarySettings';
import { SPOOL, spoolsOf } from '../printRecords/spools';
import { openTestLibrary } from '../store/testing/testLibrary';
import { appLog } from '../ui/log';
import { bookSpoolmanUse, spoolFromSpoolman, syncSpoolman, syncSpoolmanRebook, syncSpoolmanReturn, testSpoolman } from './spoolman';

const SETTINGS: SpoolmanSettings = { enabled: true, autoSync: false, url: '127.0.0.1:7912' };

const listed = (id: number, more: Record<string, unknown> = {}) => ({
  id,
  initial_weight: 1000,
  used_weight: 120.5,
  lot_nr: 'L-7',
  comment: 'dry box',
  archived: false,
  filament: { name: 'Signal Red', material: 'PETG', color_hex: 'ff0000', weight: 750, vendor: { name: 'Acme' } },
  ...more,
});

type Answer = { status?: number; json?: unknown; text?: string } | PrinterError;

/** A Spoolman server in memory: answers per "METHOD /path", a log of uses, and uses that can be held. */
function spoolman(answers: Record<string, Answer> = {}) {
  const table = new Map<string, Answer>(Object.entries({ 'GET /api/v1/health': { json: { status: 'healthy', version: '0.18.1' } }, 'GET /api/v1/spool': { json: [] }, ...answers }));
  const asked: string[] = [];
  const uses: string[] = [];
  let held: (() => void)[] | null = null;
  const transport: PrinterTransport = {
    async send(target, request: PrinterRequest) {
      expect(target).toEqual({ id: 'spoolman', url: 'http://127.0.0.1:7912', apiType: 'spoolman' });
      const key = `${request.method} ${request.path.replace(/\/\d+\/use$/, '/{id}/use')}`;
      asked.push(`${request.method} ${request.path}`);
      if (held && key.endsWith('/use')) await new Promise<void>((resume) => held!.push(resume));
      const found = table.get(key) ?? { json: {} };
      if (found instanceof PrinterError) throw found;
      if (key.endsWith('/use') && (found.status ?? 200) < 300) uses.push(`${request.path} ${String(request.body)}`);
      return { status: found.status ?? 200, body: new TextEncoder().encode(found.text ?? JSON.stringify(found.json)) };
    },
  };
  return {
    transport,
    table,
    asked,
    uses,
    hold: () => (held = []),
    release: () => {
      const waiting = held ?? [];
      held = null;
      for (const resume of waiting) resume();
    },
  };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  vi.restoreAllMocks();
});

describe('Spoolman settings', () => {
  it('saves the address trimmed, without final slashes, with use on; and refuses spaces only', async () => {
    const { store } = await openTestLibrary();
    expect(spoolmanOf(store)).toEqual({ enabled: false, autoSync: false, url: '' });
    await saveSpoolmanAddress(store, '  192.168.1.20:7912// ');
    expect(spoolmanOf(store)).toEqual({ enabled: true, autoSync: false, url: '192.168.1.20:7912' });
    await expect(saveSpoolmanAddress(store, '   ')).rejects.toThrow('Type the Spoolman address, such as 192.168.1.20:7912.');
    await store.put(SETTING, SPOOLMAN, { autoSync: 'yes', url: 7 });
    expect(spoolmanOf(store)).toEqual({ enabled: true, autoSync: false, url: '' });
  });
});

describe('Test Connection', () => {
  it.each<[string, Record<string, Answer>, string | RegExp]>([
    ['tells the version', {}, 'Connected to Spoolman 0.18.1.'],
    ['does without one', { 'GET /api/v1/health': { json: { status: 'healthy' } } }, 'Connected to Spoolman.'],
  ])('%s', async (_, answers, text) => {
    expect(await testSpoolman(spoolman(answers).transport, SETTINGS)).toBe(text);
  });

  it.each<[string, Record<string, Answer>, string]>([
    ['a 500', { 'GET /api/v1/health': { status: 500, json: {} } }, 'That address did not answer like a Spoolman server.'],
    ['no JSON', { 'GET /api/v1/health': { text: '<html>' } }, 'That address did not answer like a Spoolman server.'],
    ['a list that is none', { 'GET /api/v1/spool': { json: { spools: [] } } }, 'That address did not answer like a Spoolman server.'],
    ['a stalled list', { 'GET /api/v1/spool': new PrinterError('timeout', 'The printer did not answer within 5 seconds.') }, 'The printer did not answer within 5 seconds.'],
  ])('fails on %s', async (_, answers, text) => {
    await expect(testSpoolman(spoolman(answers).transport, SETTINGS)).rejects.toThrow(text);
  });
});

describe('sync', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown> | null]>([
    ['its fields', {}, { brand: 'Acme', material: 'PETG', color: '#ff0000', colorName: 'Signal Red', totalWeightG: 1000, usedWeightG: 120.5, code: 'L-7', notes: 'dry box', isEmpty: false, spoolmanID: 4 }],
    ['a short colour', { filament: { color_hex: 'f00', weight: 750 } }, { color: '#f97316', brand: 'Generic' }],
    ['a colour with alpha', { filament: { color_hex: 'FF000080', weight: 750 } }, { color: '#f97316' }],
    ['a material of its own', { filament: { material: 'PETG-CF', weight: 750 } }, { material: 'Other' }],
    ['the filament weight when no initial one', { initial_weight: null }, { totalWeightG: 750 }],
    ['archived', { archived: true }, { isEmpty: true }],
    ['no total', { initial_weight: 0, filament: { weight: 0 } }, null],
    ['no whole id', { id: 4.5 }, null],
  ])('takes %s', (_, more, fields) => {
    const taken = spoolFromSpoolman(listed(4, more));
    if (fields === null) expect(taken).toBeNull();
    else expect(taken).toMatchObject(fields);
  });

  it('brings the spools in as one batch, keeps local ones, and writes nothing the second time', async () => {
    const { store, logFiles } = await openTestLibrary();
    await store.put(SPOOL, 'sp-local', { brand: 'Mine', totalWeightG: 500, createdAt: '2026-01-01T00:00:00.000Z' });
    const server = spoolman({ 'GET /api/v1/spool': { json: [listed(1), listed(2, { used_weight: 900 }), { id: 3 }, 'x'] } });
    const before = logFiles();
    expect(await syncSpoolman(store, server.transport, SETTINGS)).toBe(2);
    expect(logFiles()).toBe(before + 1);
    expect(spoolsOf(store).map((spool) => [spool.brand, spool.spoolmanID])).toEqual([['Acme', 1], ['Mine', null], ['Acme', 2]]);

    expect(await syncSpoolman(store, server.transport, SETTINGS)).toBe(2);
    expect(logFiles()).toBe(before + 1);

    server.table.set('GET /api/v1/spool', { json: [listed(1, { used_weight: 300 })] });
    await syncSpoolman(store, server.transport, SETTINGS);
    expect(spoolsOf(store).filter((spool) => spool.spoolmanID === 1).map((spool) => spool.usedWeightG)).toEqual([300]);
    expect(spoolsOf(store)).toHaveLength(3);
  });
});

describe('bookings', () => {
  async function linkedLibrary() {
    const library = await openTestLibrary();
    await library.store.put(SPOOL, 'sp-a', { brand: 'Acme', totalWeightG: 1000, spoolmanID: 7 });
    await library.store.put(SPOOL, 'sp-b', { brand: 'Mine', totalWeightG: 1000 });
    return library;
  }
  const uses = [{ spoolID: 'sp-a', grams: 12 }, { spoolID: 'sp-b', grams: 5 }];

  it('books the grams of linked spools, and books them back on a removal and again on its undo', async () => {
    const { store } = await linkedLibrary();
    const server = spoolman();
    bookSpoolmanUse(store, server.transport, SETTINGS, 'jr-1', uses);
    await vi.waitFor(() => expect(server.uses).toEqual(['/api/v1/spool/7/use {"use_weight":12}']));
    syncSpoolmanReturn(store, server.transport, SETTINGS, 'jr-1', [{ spoolID: 'sp-a', grams: 12 }]);
    await vi.waitFor(() => expect(server.uses.at(-1)).toBe('/api/v1/spool/7/use {"use_weight":-12}'));
    syncSpoolmanRebook(store, server.transport, SETTINGS, 'jr-1', [{ spoolID: 'sp-a', grams: 12 }]);
    await vi.waitFor(() => expect(server.uses.at(-1)).toBe('/api/v1/spool/7/use {"use_weight":12}'));
    expect(server.uses).toHaveLength(3);
  });

  it('drops a booking still waiting instead of booking it back, and a waiting return on its undo', async () => {
    const { store } = await linkedLibrary();
    const server = spoolman();
    server.hold();
    bookSpoolmanUse(store, server.transport, SETTINGS, 'jr-0', [{ spoolID: 'sp-a', grams: 3 }]);
    bookSpoolmanUse(store, server.transport, SETTINGS, 'jr-1', uses);
    syncSpoolmanReturn(store, server.transport, SETTINGS, 'jr-1', [{ spoolID: 'sp-a', grams: 12 }]);
    bookSpoolmanUse(store, server.transport, SETTINGS, 'jr-2', [{ spoolID: 'sp-a', grams: 4 }]);
    await settled();
    syncSpoolmanReturn(store, server.transport, SETTINGS, 'jr-2', [{ spoolID: 'sp-a', grams: 4 }]);
    syncSpoolmanRebook(store, server.transport, SETTINGS, 'jr-2', [{ spoolID: 'sp-a', grams: 4 }]);
    server.release();
    await vi.waitFor(() => expect(server.uses).toEqual(['/api/v1/spool/7/use {"use_weight":3}', '/api/v1/spool/7/use {"use_weight":4}']));

    server.hold();
    bookSpoolmanUse(store, server.transport, SETTINGS, 'jr-9', [{ spoolID: 'sp-a', grams: 1 }]);
    syncSpoolmanReturn(store, server.transport, SETTINGS, 'jr-0', [{ spoolID: 'sp-a', grams: 3 }]);
    syncSpoolmanRebook(store, server.transport, SETTINGS, 'jr-0', [{ spoolID: 'sp-a', grams: 3 }]);
    server.release();
    await vi.waitFor(() => expect(server.uses).toHaveLength(3));
    await settled();
    expect(server.uses.at(-1)).toBe('/api/v1/spool/7/use {"use_weight":1}');
  });

  it('keeps a failed booking first, and fails a sync before it writes a spool', async () => {
    const { store } = await linkedLibrary();
    const server = spoolman({ 'PUT /api/v1/spool/{id}/use': { status: 500, json: {} }, 'GET /api/v1/spool': { json: [listed(9)] } });
    bookSpoolmanUse(store, server.transport, SETTINGS, 'jr-1', [{ spoolID: 'sp-a', grams: 12 }]);
    await vi.waitFor(() => expect(appLog().at(-1)).toContain('spoolman'));
    expect(appLog().at(-1)).toContain('Spoolman did not take the grams: it answered with status 500.');
    bookSpoolmanUse(store, server.transport, SETTINGS, 'jr-2', [{ spoolID: 'sp-a', grams: 2 }]);
    await expect(syncSpoolman(store, server.transport, SETTINGS)).rejects.toThrow('status 500');
    expect(spoolsOf(store).some((spool) => spool.spoolmanID === 9)).toBe(false);

    server.table.delete('PUT /api/v1/spool/{id}/use');
    expect(await syncSpoolman(store, server.transport, SETTINGS)).toBe(1);
    expect(server.uses).toEqual(['/api/v1/spool/7/use {"use_weight":12}', '/api/v1/spool/7/use {"use_weight":2}']);
    expect(server.asked.filter((each) => each === 'GET /api/v1/spool')).toHaveLength(1);
  });

  it('books nothing while Spoolman is off or has no address', async () => {
    const { store } = await linkedLibrary();
    const server = spoolman();
    bookSpoolmanUse(store, server.transport, { ...SETTINGS, enabled: false }, 'jr-1', uses);
    bookSpoolmanUse(store, server.transport, { ...SETTINGS, url: '' }, 'jr-1', uses);
    await settled();
    expect(server.asked).toEqual([]);
  });
});
