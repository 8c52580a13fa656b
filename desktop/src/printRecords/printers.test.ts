import { describe, expect, it } from 'vitest';

import type { Json } from '../store/canonical';
import { openTestLibrary } from '../store/testing/testLibrary';
import { addPrinter, editPrinter, listPrinters, PRINTER, printerAddress, removePrinter } from './printers';
import { listQueue, QUEUE } from './queue';

describe('the printer and queue readers', () => {
  it('lists live printers oldest first by their time as text, printers added at once in the store order', async () => {
    const { store } = await openTestLibrary();
    const printers: [string, Json][] = [
      ['p-late', '2025-03-01T00:00:00.000Z'],
      ['p-first', '2025-01-01T00:00:00.000Z'],
      ['p-untimed', 7],
      ['p-tie-b', '2025-02-01T00:00:00.000Z'],
      ['p-tie-a', '2025-02-01T00:00:00.000Z'],
      ['p-gone', '2024-01-01T00:00:00.000Z'],
    ];
    await store.apply(printers.map(([id, createdAt]) => ({ kind: PRINTER, id, changes: { createdAt } })));
    await store.setDeleted(PRINTER, 'p-gone', true);
    expect(listPrinters(store).map(({ id, createdAt }) => ({ id, createdAt }))).toEqual([
      { id: 'p-untimed', createdAt: '' },
      { id: 'p-first', createdAt: '2025-01-01T00:00:00.000Z' },
      { id: 'p-tie-b', createdAt: '2025-02-01T00:00:00.000Z' },
      { id: 'p-tie-a', createdAt: '2025-02-01T00:00:00.000Z' },
      { id: 'p-late', createdAt: '2025-03-01T00:00:00.000Z' },
    ]);
  });

  it.each<[string, Record<string, Json>, { printerID: string; plate: number | null }]>([
    ['a whole plate', { printerID: 'p1', plate: 2 }, { printerID: 'p1', plate: 2 }],
    ['a plate as text', { printerID: 'p1', plate: '2' }, { printerID: 'p1', plate: null }],
    ['half a plate', { printerID: 'p1', plate: 2.5 }, { printerID: 'p1', plate: null }],
    ['no plate, a printer that is no text', { printerID: 3 }, { printerID: '', plate: null }],
  ])('reads a queue entry with %s', async (_, fields, read) => {
    const { store } = await openTestLibrary();
    await store.put(QUEUE, 'q-1', { fileID: 'cube', ...fields });
    await store.put(QUEUE, 'q-gone', { fileID: 'cube' });
    await store.setDeleted(QUEUE, 'q-gone', true);
    expect(listQueue(store)).toEqual([{ id: 'q-1', fileID: 'cube', ...read }]);
  });
});

describe('printer records', () => {
  it.each([
    ['192.168.1.30', 'http://192.168.1.30'],
    ['  192.168.1.30:7125//  ', 'http://192.168.1.30:7125'],
    ['https://printer.local/', 'https://printer.local'],
    ['http://octopi.local/octoprint/', 'http://octopi.local/octoprint'],
    ['HTTPS://Printer.Local', 'HTTPS://Printer.Local'],
    ['   ', ''],
  ])('makes the address %j whole as %j', (typed, whole) => {
    expect(printerAddress(typed)).toBe(whole);
  });

  it('adds a printer with a "pr" id, its name cleaned and cut to 80 characters, edits it and removes it', async () => {
    const { store } = await openTestLibrary();
    const now = Date.UTC(2026, 0, 2, 3, 4, 5);
    const added = await addPrinter(store, { name: `  Shelf   ${'é'.repeat(100)}`, apiType: 'moonraker', url: ' 192.168.1.30/ ' }, now);
    expect(added.id).toMatch(new RegExp(`^pr-${now}-[0-9a-f]{4}$`));
    expect(added).toEqual({ id: added.id, createdAt: '2026-01-02T03:04:05.000Z', name: `Shelf ${'é'.repeat(74)}`, apiType: 'moonraker', url: 'http://192.168.1.30', serial: '' });
    const edited = await editPrinter(store, added, { name: 'Desk', apiType: 'prusalink', url: 'https://10.0.0.5' });
    expect(listPrinters(store)).toEqual([{ ...added, name: 'Desk', apiType: 'prusalink', url: 'https://10.0.0.5' }]);
    expect(edited.createdAt).toBe(added.createdAt);
    await removePrinter(store, added);
    expect(listPrinters(store)).toEqual([]);
  });

  it('keeps the serial number of a printer in LAN mode alone', async () => {
    const { store } = await openTestLibrary();
    const lan = await addPrinter(store, { name: 'X1', apiType: 'bambu', url: '192.168.1.40', serial: ' 01S00C123 ' });
    expect(lan).toMatchObject({ apiType: 'bambu', url: 'http://192.168.1.40', serial: '01S00C123' });
    const http = await editPrinter(store, lan, { name: 'X1', apiType: 'octoprint', url: '192.168.1.40', serial: 'ignored' });
    expect(http.serial).toBe('01S00C123');
  });
});
