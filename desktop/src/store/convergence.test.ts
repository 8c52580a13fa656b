// Convergence of several computers on one cloud folder. The random schedules must fail when any of
// these faults is put into the store (each was checked by hand to fail this file):
//   - DeviceClock.observe made a no-op;
//   - apply starting from the record in memory alone, ignoring the copy on disk;
//   - no rebuild from the own change log (neither the missing entries of a record nor a record
//     whose file is gone);
//   - conflicting copies left beside the record file instead of removed;
//   - a record file written without reading it again right before;
//   - change-log files written over an existing number instead of created under a free one;
//   - a load that does not read the other devices' change logs.
// Faults these schedules reach too rarely to be sure of, and store.test.ts checks instead: a load
// rebuilding a record over a file it could not read; conflicting copies removed though another
// program copy has just written over the record file they were merged into. Faults whose loss the
// change logs repair before the schedules end, which store.test.ts checks too: a load that takes the
// file over the record in memory; a record write that replaces whatever it finds, not only the file
// the store read.

import { describe, expect, it } from 'vitest';

import { canonicalJson } from './canonical';
import { compareStamps } from './stamp';
import { LibraryStore } from './store';
import { CloudDrive } from './testing/cloudDrive';
import { runSchedule, SCHEDULE_SHAPES } from './testing/schedules';

/** The seeds every run checks; CORVANTILE_SEED runs one other instead. */
const FIXED_SEEDS = [1, 2, 3, 4, 5, 6, 7, 8];

/** A shape's seeds take a few seconds alone; a machine busy with other builds may need many times that. */
const SCHEDULES_TIME_LIMIT_MS = 120_000;

const DEVICES = ['winAAAA1', 'winBBBB2', 'winCCCC3'];
const KINDS = ['item', 'preset'];

/** Each computer's wall clock: the shared time plus its own error. */
function computerClock(world: { time: number }, offset: () => number): () => number {
  return () => world.time + offset();
}

async function openOnDrive(drive: CloudDrive, clocks: (() => number)[]): Promise<LibraryStore[]> {
  const stores: LibraryStore[] = [];
  for (const [device, clock] of clocks.entries()) {
    stores.push(await LibraryStore.open(drive.folders[device]!, DEVICES[device]!, clock));
    drive.syncAll();
  }
  return stores;
}

function allRecords(store: LibraryStore): string[] {
  return KINDS.flatMap((kind) => [...store.records(kind), ...store.deletedRecords(kind)])
    .map((record) => canonicalJson(record))
    .sort();
}

function recordFiles(drive: CloudDrive, device: number): Map<string, string> {
  const decoder = new TextDecoder();
  const files = [...drive.folders[device]!.files].filter(([path]) => path.startsWith('items/') || path.startsWith('printing/'));
  return new Map(files.map(([path, bytes]) => [path, decoder.decode(bytes)]));
}

function everyFile(drive: CloudDrive): string {
  return JSON.stringify([drive.serverFiles(), ...drive.folders.map((_folder, device) => recordFiles(drive, device))], (_key, value: unknown) =>
    value instanceof Map ? [...value] : value,
  );
}

/** Every device loads and syncs until a whole round changes no file. */
async function settle(drive: CloudDrive, stores: LibraryStore[]): Promise<void> {
  for (let round = 0; round < 12; round += 1) {
    const before = everyFile(drive);
    for (const [device, store] of stores.entries()) {
      await store.load();
      drive.sync(device);
    }
    if (everyFile(drive) === before) return;
  }
  throw new Error('the devices did not settle within 12 rounds');
}

function expectConverged(drive: CloudDrive, stores: LibraryStore[]): void {
  const first = allRecords(stores[0]!);
  const firstFiles = recordFiles(drive, 0);
  for (const [device, store] of stores.entries()) {
    expect(allRecords(store), `records of ${DEVICES[device]}`).toEqual(first);
    expect(recordFiles(drive, device), `record files of ${DEVICES[device]}`).toEqual(firstFiles);
  }
  for (const [path, text] of firstFiles) {
    expect(path).toMatch(/^(items|printing\/[a-z-]+)\/[A-Za-z0-9-]+\.json$/);
    expect(canonicalJson(JSON.parse(text))).toBe(text);
  }
}

describe('two computers on one cloud folder', () => {
  async function twoStores() {
    const drive = new CloudDrive(2);
    const world = { time: 1_740_000_000_000 };
    const stores = await openOnDrive(drive, [computerClock(world, () => 0), computerClock(world, () => 5)]);
    await stores[0]!.put('item', 'abc', { name: 'Benchy' });
    drive.syncAll();
    await stores[1]!.load();
    return { drive, world, stores };
  }

  it('keeps both fields when each side set another one', async () => {
    const { drive, world, stores } = await twoStores();
    world.time += 10;
    await stores[0]!.put('item', 'abc', { color: 'red' });
    await stores[1]!.put('item', 'abc', { size: 3 });
    drive.style = 'conflicted-copy';
    drive.sync(0);
    drive.sync(1);
    expect(drive.folders[1]!.files.has('items/abc (conflicted copy).json')).toBe(true);
    await settle(drive, stores);
    expectConverged(drive, stores);
    expect(stores[0]!.get('item', 'abc')?.fields).toMatchObject({ name: { v: 'Benchy' }, color: { v: 'red' }, size: { v: 3 } });
  });

  it('keeps the later stamp when both sides set one field', async () => {
    const { drive, world, stores } = await twoStores();
    world.time += 10;
    const early = await stores[1]!.put('item', 'abc', { name: 'from B' });
    world.time += 10;
    const late = await stores[0]!.put('item', 'abc', { name: 'from A' });
    expect(compareStamps(late.fields.name!.t, early.fields.name!.t)).toBe(1);
    drive.style = 'sync-conflict';
    drive.sync(0);
    drive.sync(1);
    expect([...drive.folders[1]!.files.keys()].some((path) => path.includes('.sync-conflict-'))).toBe(true);
    await settle(drive, stores);
    expectConverged(drive, stores);
    expect(stores[1]!.get('item', 'abc')?.fields.name).toEqual(late.fields.name);
  });

  it('repairs a record that the drive put back to an older copy', async () => {
    const { drive, stores } = await twoStores();
    await stores[1]!.put('item', 'abc', { name: 'renamed on B' });
    drive.syncAll();
    expect(drive.putOlderCopy('items/abc.json')).toBe(true);
    drive.syncAll();
    expect(JSON.parse((await drive.folders[0]!.readText('items/abc.json'))!).fields.name.v).toBe('Benchy');
    // B's change log, which every load reads, gives the name back at once.
    await stores[0]!.load();
    expect(stores[0]!.get('item', 'abc')?.fields.name?.v).toBe('renamed on B');
    await settle(drive, stores);
    expectConverged(drive, stores);
    expect(stores[0]!.get('item', 'abc')?.fields.name?.v).toBe('renamed on B');
  });
});

describe('a computer whose clock is more than a day behind', () => {
  const BEHIND_MS = 24 * 60 * 60 * 1000 + 60 * 1000;

  it('keeps its edit of a field another computer set on every computer, and runs on its own time otherwise', async () => {
    const drive = new CloudDrive(2);
    const world = { time: 1_740_000_000_000 };
    const stores = await openOnDrive(drive, [computerClock(world, () => 0), computerClock(world, () => -BEHIND_MS)]);
    await stores[0]!.put('item', 'abc', { name: 'from A' });
    drive.syncAll();
    await stores[1]!.load();
    world.time += 10;
    expect((await stores[1]!.put('item', 'abc', { name: 'from B' })).fields.name?.v).toBe('from B');
    expect((await stores[1]!.put('item', 'xyz', { size: 1 })).fields.size?.t).toMatch(/^001739913540\d{3}-[0-9a-f]{4}-winBBBB2$/);
    await settle(drive, stores);
    expectConverged(drive, stores);
    for (const store of stores) expect(store.get('item', 'abc')?.fields.name?.v).toBe('from B');
    world.time += 10;
    await stores[0]!.put('item', 'abc', { name: 'A again' });
    await settle(drive, stores);
    for (const store of stores) expect(store.get('item', 'abc')?.fields.name?.v).toBe('A again');
  });
});

describe('three computers', () => {
  it('converge on one record edited everywhere, deleted on one and restored on another', async () => {
    const drive = new CloudDrive(3);
    const world = { time: 1_740_000_000_000 };
    const stores = await openOnDrive(drive, [0, -30, 40].map((offset) => computerClock(world, () => offset)));
    await stores[0]!.put('item', 'abc', { name: 'A' });
    drive.syncAll();
    await Promise.all(stores.map((store) => store.load()));
    world.time += 100;
    await stores[0]!.put('item', 'abc', { color: 'red' });
    await stores[1]!.setDeleted('item', 'abc', true);
    await stores[2]!.apply([
      { kind: 'item', id: 'abc', changes: { size: 1 } },
      { kind: 'item', id: 'abc', deleted: false },
    ]);
    drive.syncAll();
    await settle(drive, stores);
    expectConverged(drive, stores);
    expect(stores[1]!.records('item').map((record) => Object.keys(record.fields).sort())).toEqual([['color', 'name', 'size']]);
  });
});

describe('random schedules of computers on one cloud folder', () => {
  const replay = process.env.CORVANTILE_SEED;
  const seeds = replay === undefined ? FIXED_SEEDS : [Number(replay)];
  console.log(`convergence schedules run the seeds ${seeds.join(', ')}; replay one with CORVANTILE_SEED=<seed>`);

  it.each(SCHEDULE_SHAPES)('converge and keep every edit they must: %s', async (_name, shape) => {
    const totals = { compactions: Infinity, unreadable: 0, failures: 0 };
    for (const seed of seeds) {
      const result = await runSchedule(seed, shape);
      expect(result.problems, `replay with CORVANTILE_SEED=${seed}`).toEqual([]);
      totals.compactions = Math.min(totals.compactions, ...result.compactions);
      totals.unreadable += result.unreadable;
      totals.failures += result.failures;
    }
    // The schedules reach what they are meant to: compaction on every computer, failed reads and writes.
    expect(totals.compactions).toBeGreaterThanOrEqual(2);
    expect(totals.unreadable).toBeGreaterThan(0);
    expect(totals.failures).toBeGreaterThan(0);
  }, SCHEDULES_TIME_LIMIT_MS);
});
