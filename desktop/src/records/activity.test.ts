import { describe, expect, it } from 'vitest';

import type { Json } from '../store/canonical';
import { LibraryStore } from '../store/store';
import { CloudDrive } from '../store/testing/cloudDrive';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { timeOfDayText } from '../ui/timeTexts';
import { ACTIVITY, clearActivity, listActivity, logActivity, relativeTimeText } from './activity';
import { fieldValue } from './recordFields';

const NOW = Date.parse('2025-06-15T12:00:00.000Z');
const MINUTE = 60_000;

/** Stored entries as another computer wrote them: one batch, id "a-{n}" and a time n minutes after NOW. */
async function storedEntries(store: LibraryStore, count: number, fields: (n: number) => Record<string, Json> = () => ({})) {
  await store.apply(
    Array.from({ length: count }, (_, n) => ({
      kind: ACTIVITY,
      id: `a-${String(n).padStart(4, '0')}`,
      changes: { kind: 'print', timestamp: new Date(NOW + n * MINUTE).toISOString(), by: 'Mac', ...fields(n) },
    })),
  );
}

const liveIds = (store: LibraryStore) => listActivity(store).map((entry) => entry.id);
const deletedIds = (store: LibraryStore) =>
  store
    .deletedRecords(ACTIVITY)
    .map((record) => record.id)
    .sort();

describe('logging activity', () => {
  it('writes the kind, the time, "Linux" and only the fields that are given', async () => {
    const { store } = await openTestLibrary();
    await logActivity(store, 'print', { fileID: 'cube', fileName: 'Cube', detail: '' }, NOW);
    const [record] = store.records(ACTIVITY);
    expect(record!.id).toMatch(new RegExp(`^act-${NOW}-[0-9a-f]{6}$`));
    expect(Object.fromEntries(Object.keys(record!.fields).map((name) => [name, fieldValue(record!, name)]))).toEqual({
      kind: 'print',
      timestamp: '2025-06-15T12:00:00.000Z',
      by: 'Linux',
      fileID: 'cube',
      fileName: 'Cube',
    });
    expect(listActivity(store)).toEqual([
      { id: record!.id, timestamp: '2025-06-15T12:00:00.000Z', kind: 'print', by: 'Linux', fileID: 'cube', fileName: 'Cube', detail: null },
    ]);
  });

  it('after the 201st entry deletes the oldest in one more batch and lists 200', async () => {
    const { store, logFiles } = await openTestLibrary();
    await storedEntries(store, 200);
    const before = logFiles();
    await logActivity(store, 'upload', { detail: '1 model' }, NOW + 500 * MINUTE);
    expect(logFiles()).toBe(before + 2);
    expect(listActivity(store)).toHaveLength(200);
    expect(listActivity(store)[0]!.detail).toBe('1 model');
    expect(deletedIds(store)).toEqual(['a-0000']);
  });

  it('trims everything beyond 200 in the one batch, however many there are', async () => {
    const { store, logFiles } = await openTestLibrary();
    await storedEntries(store, 205);
    const before = logFiles();
    await logActivity(store, 'upload', {}, NOW + 500 * MINUTE);
    expect(logFiles()).toBe(before + 2);
    expect(deletedIds(store)).toEqual(['a-0000', 'a-0001', 'a-0002', 'a-0003', 'a-0004', 'a-0005']);
  });

  it('neither lists nor counts an entry of a kind it does not know', async () => {
    const { store } = await openTestLibrary();
    await storedEntries(store, 201, (n): Record<string, Json> => (n === 0 ? { kind: 'rename' } : {}));
    expect(listActivity(store)).toHaveLength(200);
    await logActivity(store, 'upload', {}, NOW + 500 * MINUTE);
    expect(deletedIds(store)).toEqual(['a-0001']);
    expect(store.get(ACTIVITY, 'a-0000')!.deleted).toBeUndefined();
  });

  it('never lets unreadable times make the trim take the new entry', async () => {
    const { store } = await openTestLibrary();
    await storedEntries(store, 200, (n): Record<string, Json> => (n % 2 === 0 ? { timestamp: 'soon' } : {}));
    await logActivity(store, 'claim', { detail: 'Sam is printing it' }, NOW + 150 * MINUTE);
    const listed = listActivity(store);
    expect(listed).toHaveLength(200);
    expect(listed.find((entry) => entry.kind === 'claim')).toBeDefined();
    // Readable times first, newest first; unreadable ones after them, by id, the lowest trimmed.
    expect(listed.slice(0, 3).map((entry) => entry.id)).toEqual(['a-0199', 'a-0197', 'a-0195']);
    expect([listed[24]!.id, listed[25]!.kind, listed[26]!.id]).toEqual(['a-0151', 'claim', 'a-0149']);
    expect(listed.slice(-2).map((entry) => entry.id)).toEqual(['a-0004', 'a-0002']);
    expect(deletedIds(store)).toEqual(['a-0000']);
  });

  it.each<[string, () => Promise<{ store: LibraryStore; logFiles: () => number; files: { files: Map<string, unknown> } }>]>([
    ['read-only', openReadOnlyLibrary],
    [
      'failing',
      async () => {
        const files = new FailingFiles();
        const opened = await openTestLibrary(files);
        files.writesLeft = 0;
        return opened;
      },
    ],
  ])('on a %s library writes nothing and never rejects', async (_case, open) => {
    const { store, files } = await open();
    const before = [...files.files.keys()];
    await expect(logActivity(store, 'upload', { detail: '3 models' }, NOW)).resolves.toBeUndefined();
    expect([...files.files.keys()]).toEqual(before);
    expect(listActivity(store)).toEqual([]);
  });
});

describe('reading the feed', () => {
  it('reads what other editions wrote: no by is "Windows", non-text fields are empty', async () => {
    const { store } = await openTestLibrary();
    await store.apply([
      { kind: ACTIVITY, id: 'old', changes: { kind: 'fork', timestamp: '2025-01-01T00:00:00.000Z', fileID: 7, detail: '' } },
      { kind: ACTIVITY, id: 'empty-by', changes: { kind: 'upload', timestamp: '2025-01-02T00:00:00.000Z', by: '', fileName: ['x'] } },
      { kind: ACTIVITY, id: 'no-kind', changes: { timestamp: '2025-01-03T00:00:00.000Z' } },
      { kind: ACTIVITY, id: 'number-kind', changes: { kind: 3 } },
    ]);
    expect(listActivity(store)).toEqual([
      { id: 'empty-by', timestamp: '2025-01-02T00:00:00.000Z', kind: 'upload', by: 'Windows', fileID: null, fileName: null, detail: null },
      { id: 'old', timestamp: '2025-01-01T00:00:00.000Z', kind: 'fork', by: 'Windows', fileID: null, fileName: null, detail: null },
    ]);
  });

  it('orders equal times by record id', async () => {
    const { store } = await openTestLibrary();
    await storedEntries(store, 3, () => ({ timestamp: '2025-01-01T00:00:00.000Z' }));
    expect(liveIds(store)).toEqual(['a-0002', 'a-0001', 'a-0000']);
  });
});

describe('clearing the feed', () => {
  it('marks every listed entry deleted, one batch each, and answers how many', async () => {
    const { store, logFiles } = await openTestLibrary();
    await storedEntries(store, 3, (n): Record<string, Json> => (n === 1 ? { kind: 'rename' } : {}));
    const before = logFiles();
    expect(await clearActivity(store)).toBe(2);
    expect(logFiles()).toBe(before + 2);
    expect(deletedIds(store)).toEqual(['a-0000', 'a-0002']);
  });

  it('stops at a failing write and keeps the entries marked so far deleted', async () => {
    const files = new FailingFiles();
    const { store } = await openTestLibrary(files);
    await storedEntries(store, 5);
    files.writesLeft = 4;
    await expect(clearActivity(store)).rejects.toThrow(FAILED_WRITE);
    expect(deletedIds(store)).toEqual(['a-0003', 'a-0004']);
    await store.load();
    expect(liveIds(store)).toEqual(['a-0002', 'a-0001', 'a-0000']);
  });
});

describe('the feed on two computers', () => {
  it('lists 300 once two that each logged 150 synced, then the same 200 after one more entry', async () => {
    const drive = new CloudDrive(2);
    const a = await LibraryStore.open(drive.folders[0]!, 'winAAAA1');
    drive.syncAll();
    const b = await LibraryStore.open(drive.folders[1]!, 'winBBBB2');
    for (let n = 0; n < 150; n += 1) {
      await logActivity(a, 'print', { detail: `a${n}` }, NOW + 2 * n * MINUTE);
      await logActivity(b, 'upload', { detail: `b${n}` }, NOW + (2 * n + 1) * MINUTE);
    }
    drive.syncAll();
    await a.load();
    await b.load();
    expect(listActivity(a)).toHaveLength(300);
    expect(liveIds(b)).toEqual(liveIds(a));

    await logActivity(b, 'comment', { detail: 'last' }, NOW + 400 * MINUTE);
    drive.syncAll();
    await a.load();
    await b.load();
    const listed = listActivity(a);
    expect(listed).toHaveLength(200);
    expect(listed[0]!.detail).toBe('last');
    expect(listed.at(-1)!.detail).toBe('b50');
    expect(liveIds(b)).toEqual(liveIds(a));
  });
});

describe('relative times in the feed', () => {
  it.each<[number, string]>([
    [20_000, 'just now'],
    [-5 * MINUTE, 'just now'],
    [90_000, '2 min ago'],
    [59 * MINUTE, '59 min ago'],
    [60 * MINUTE, '1 hour ago'],
    [90 * MINUTE, '2 hours ago'],
    [23 * 60 * MINUTE, '23 hours ago'],
  ])('%d ms ago reads %j', (ago, expected) => {
    expect(relativeTimeText(NOW - ago, NOW)).toBe(expected);
  });

  it('gives the time of day past a day and nothing for an unreadable time', () => {
    const time = NOW - 30 * 60 * MINUTE;
    expect(relativeTimeText(time, NOW)).toBe(timeOfDayText(time));
    expect(relativeTimeText(time, NOW)).toMatch(/^\d{1,2}:\d\d [AP]M$/);
    expect(relativeTimeText(Date.parse('soon'), NOW)).toBe('');
  });
});
