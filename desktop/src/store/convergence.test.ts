import { describe, expect, it } from 'vitest';

import { canonicalJson, type Json } from './canonical';
import type { StampedValue, StoreRecord } from './record';
import { compareStamps } from './stamp';
import { type Operation, LibraryStore } from './store';
import { CloudDrive } from './testing/cloudDrive';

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
    await stores[0]!.load();
    expect(stores[0]!.get('item', 'abc')?.fields.name?.v).toBe('Benchy');
    await settle(drive, stores);
    expectConverged(drive, stores);
    expect(stores[0]!.get('item', 'abc')?.fields.name?.v).toBe('renamed on B');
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

/** A small seeded generator (mulberry32), so that a failing run can be replayed. */
function randomSource(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let mixed = Math.imul(state ^ (state >>> 15), 1 | state);
    mixed = (mixed + Math.imul(mixed ^ (mixed >>> 7), 61 | mixed)) ^ mixed;
    return ((mixed ^ (mixed >>> 14)) >>> 0) / 4294967296;
  };
}

interface Expected {
  latest: Map<string, StampedValue>;
}

function noteAnswers(expected: Expected, operations: Operation[], answers: StoreRecord[]): void {
  operations.forEach((operation, at) => {
    const record = answers[at]!;
    const fields: [string, StampedValue][] = Object.keys(operation.changes ?? {}).map((field) => [field, record.fields[field]!]);
    if (operation.deleted !== undefined) fields.push(['deleted', record.deleted!]);
    for (const [field, value] of fields) {
      const key = `${record.kind}/${record.id}/${field}`;
      const known = expected.latest.get(key);
      // Equal stamps come from one batch, whose later operation wins.
      if (!known || compareStamps(known.t, value.t) <= 0) expected.latest.set(key, { v: value.v, t: value.t });
    }
  });
}

function expectNoLatestEditLost(expected: Expected, store: LibraryStore): void {
  for (const [key, value] of expected.latest) {
    const [kind, id, field] = key.split('/') as [string, string, string];
    const record = store.get(kind, id);
    const held = field === 'deleted' ? record?.deleted : record?.fields[field];
    expect(held, key).toEqual(value);
  }
}

async function randomRun(seed: number, deviceCount: number, steps: number): Promise<void> {
  const random = randomSource(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
  const drive = new CloudDrive(deviceCount);
  const world = { time: 1_740_000_000_000 };
  const offsets = Array.from({ length: deviceCount }, () => Math.floor(random() * 200) - 100);
  const clocks = offsets.map((_offset, device) => computerClock(world, () => offsets[device]!));
  const stores = await openOnDrive(drive, clocks);
  const expected: Expected = { latest: new Map() };
  const ids = ['r1', 'r2', 'r3', 'r4'];
  const fields = ['name', 'size', 'color'];
  for (let step = 0; step < steps; step += 1) {
    world.time += Math.floor(random() * 4);
    if (random() < 0.05) offsets[Math.floor(random() * deviceCount)]! -= 1000;
    const device = Math.floor(random() * deviceCount);
    const store = stores[device]!;
    const roll = random();
    if (roll < 0.45) {
      const operations: Operation[] = Array.from({ length: 1 + Math.floor(random() * 2) }, () => {
        const changes: Record<string, Json> = {};
        changes[pick(fields)] = `${DEVICES[device]}-${step}`;
        return random() < 0.2 ? { kind: pick(KINDS), id: pick(ids), deleted: random() < 0.5 } : { kind: pick(KINDS), id: pick(ids), changes };
      });
      noteAnswers(expected, operations, await store.apply(operations));
    } else if (roll < 0.7) {
      drive.sync(device);
    } else if (roll < 0.9) {
      await store.load();
    } else {
      drive.putOlderCopy(`${pick(['items', 'printing/preset'])}/${pick(ids)}.json`);
    }
  }
  await settle(drive, stores);
  expectConverged(drive, stores);
  for (const store of stores) expectNoLatestEditLost(expected, store);
}

describe('random edits on several computers', () => {
  const firstSeed = Number(process.env.CORVANTILE_SEED ?? Date.now() % 1_000_000);

  it.each([2, 3])('converge with no latest edit lost on %i devices', async (deviceCount) => {
    for (let run = 0; run < 15; run += 1) {
      const seed = firstSeed + run;
      try {
        await randomRun(seed, deviceCount, 120);
      } catch (error) {
        throw new Error(`replay with CORVANTILE_SEED=${seed} (${deviceCount} devices): ${String(error)}`, { cause: error });
      }
    }
  });
});
