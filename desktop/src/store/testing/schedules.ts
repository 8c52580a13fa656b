// Random schedules of computers that share one cloud folder, with the faults of real disks and sync
// programs, checked against an oracle that knows which edits each computer had seen when it made
// its own. A schedule answers the problems it found; none means the library converged and kept
// every edit it must keep.

import { canonicalJson, type Json } from '../canonical';
import { entryKey } from '../changelog';
import { type LibraryFiles, type ListEntry, MemoryFiles, type ReadBefore, type TextFile, type TextWrite } from '../files';
import { DELETED_FIELD, type StampedValue } from '../record';
import { compareStamps } from '../stamp';
import { LibraryStore, type Operation } from '../store';
import { CloudDrive } from './cloudDrive';
import { randomSource } from './randomSource';

export interface ScheduleShape {
  computers: number;
  steps: number;
  /** The last computer stops for good halfway, after a last sync, load and sync. */
  retire: boolean;
  /** The first computer runs two copies of the program on its one folder and device id. */
  twoCopies: boolean;
}

/** The schedules every run checks, by what they put the store through. */
export const SCHEDULE_SHAPES: [string, ScheduleShape][] = [
  ['three computers, one retiring halfway', { computers: 3, steps: 600, retire: true, twoCopies: false }],
  ['two computers, one running two program copies', { computers: 2, steps: 600, retire: false, twoCopies: true }],
  ['three computers, two copies on one, another retiring', { computers: 3, steps: 700, retire: true, twoCopies: true }],
];

export interface ScheduleResult {
  problems: string[];
  /** Compactions of each computer's change log. */
  compactions: number[];
  /** Record and log files that a load was given as "" because they could not be read. */
  unreadable: number;
  /** File operations that failed. */
  failures: number;
}

const KINDS = ['item', 'preset'];
const IDS = ['r1', 'r2', 'r3', 'r4'];
/** Fields every computer edits; each computer also has one field only it edits, so its latest edits stay latest. */
const SHARED_FIELDS = ['name', 'size', 'color'];
/** Small, so that every computer compacts its log several times in one schedule. */
const COMPACT_ABOVE = 8;
const FAILURE = 'The disk is busy. Try again.';

const CHANCE = { readFails: 0.02, writeFails: 0.03, listFails: 0.005, fileUnreadable: 0.04, syncInside: 0.05 };

/** One field set by one batch; `parent` is the edit of the field its computer held when it made it. */
interface Edit {
  key: string;
  v: Json;
  t: string;
  computer: number;
  parent: Edit | undefined;
}

/** The edits of all computers, found by field and by stamped value. */
class Oracle {
  readonly byKey = new Map<string, Edit[]>();
  private readonly byValue = new Map<string, Edit>();

  static valueKey(key: string, value: { v: Json; t: string }): string {
    return `${key}\n${value.t}\n${JSON.stringify(value.v)}`;
  }

  find(key: string, value: StampedValue | undefined): Edit | undefined {
    return value === undefined ? undefined : this.byValue.get(Oracle.valueKey(key, value));
  }

  add(edit: Edit): void {
    const edits = this.byKey.get(edit.key);
    if (edits) edits.push(edit);
    else this.byKey.set(edit.key, [edit]);
    this.byValue.set(Oracle.valueKey(edit.key, edit), edit);
  }

  /** What a store must hold for each field: an edit no later edit was made over, with the highest stamp of those. */
  problemsOf(store: LibraryStore, name: string): string[] {
    const problems: string[] = [];
    const overwritten = new Set<Edit>();
    for (const edits of this.byKey.values()) for (const edit of edits) if (edit.parent) overwritten.add(edit.parent);
    for (const [key, edits] of this.byKey) {
      const [kind, id, field] = key.split('\n') as [string, string, string];
      const record = store.get(kind, id);
      const held = field === DELETED_FIELD ? record?.deleted : record?.fields[field];
      const edit = this.find(key, held);
      const latest = edits.filter((each) => !overwritten.has(each)).reduce((a, b) => (compareStamps(b.t, a.t) > 0 ? b : a));
      const where = `${name}: ${kind}/${id}/${field}`;
      if (held === undefined) problems.push(`${where} lost every edit (latest ${latest.t})`);
      else if (edit === undefined) problems.push(`${where} holds ${JSON.stringify(held)}, which no edit made`);
      else if (overwritten.has(edit)) problems.push(`${where} holds ${edit.t}, over which a later edit was made after it was seen`);
      else if (edit.t !== latest.t) problems.push(`${where} holds ${edit.t}, not the latest edit ${latest.t}`);
    }
    return problems;
  }
}

/** One computer's folder as one copy of the program reaches it, with failures and syncs at random moments. */
class FaultyFiles implements LibraryFiles {
  chaos = true;
  /** Files a folder read gave as "": they stay unreadable until the schedule's next step. */
  readonly unreadable = new Set<string>();
  /** Set while the copy runs a batch: the change log it writes then holds its edits. */
  onBatchLog: ((text: string) => void) | undefined;

  /** A sync may land after any operation, also between the store's last read of a file and its write. */
  constructor(
    private readonly inner: MemoryFiles,
    private readonly random: () => number,
    private readonly syncInside: () => void,
    private readonly result: ScheduleResult,
    private readonly computer: number,
  ) {}

  readText(path: string) {
    return this.step(CHANCE.readFails, async () => {
      if (this.unreadable.has(path)) throw new Error(FAILURE);
      return this.inner.readText(path);
    });
  }
  writeText(path: string, text: string, replaces?: ReadBefore) {
    return this.step(CHANCE.writeFails, () => this.inner.writeText(path, text, replaces));
  }
  /** A batch that fails has written a random number of its first files, as a failed rename leaves them. */
  writeTexts(files: TextWrite[]) {
    return this.step(0, async () => {
      if (this.chaos && this.random() < CHANCE.writeFails) {
        this.result.failures += 1;
        await this.inner.writeTexts(files.slice(0, Math.floor(this.random() * files.length)));
        throw new Error(FAILURE);
      }
      await this.inner.writeTexts(files);
    });
  }
  createText(path: string, text: string) {
    return this.step(CHANCE.writeFails, async () => {
      const created = await this.inner.createText(path, text);
      if (created && path.startsWith('changes/')) {
        if (this.onBatchLog) this.onBatchLog(text);
        else this.result.compactions[this.computer]! += 1;
      }
      return created;
    });
  }
  list(dir: string): Promise<ListEntry[]> {
    return this.step(CHANCE.listFails, () => this.inner.list(dir));
  }
  readTexts(dir: string): Promise<TextFile[]> {
    return this.step(CHANCE.listFails, async () =>
      (await this.inner.readTexts(dir)).map((file) => {
        if (!this.chaos || this.random() >= CHANCE.fileUnreadable) return file;
        this.result.unreadable += 1;
        this.unreadable.add(`${dir}/${file.name}`);
        return { name: file.name, text: '' };
      }),
    );
  }
  remove(path: string) {
    return this.step(CHANCE.writeFails, () => this.inner.remove(path));
  }
  readBytes(path: string) {
    return this.step(CHANCE.readFails, () => this.inner.readBytes(path));
  }
  writeBytes(path: string, bytes: Uint8Array) {
    return this.step(CHANCE.writeFails, () => this.inner.writeBytes(path, bytes));
  }

  private async step<T>(failChance: number, run: () => Promise<T>): Promise<T> {
    if (this.chaos && this.random() < failChance) {
      this.result.failures += 1;
      throw new Error(FAILURE);
    }
    const answer = await run();
    if (this.chaos && this.random() < CHANCE.syncInside) this.syncInside();
    return answer;
  }
}

interface Copy {
  name: string;
  computer: number;
  files: FaultyFiles;
  store: LibraryStore;
}

function deviceOf(computer: number): string {
  return `win${String.fromCharCode(65 + computer).repeat(4)}${computer + 1}`;
}

function recordFiles(folder: MemoryFiles): Map<string, string> {
  const decoder = new TextDecoder();
  const files = [...folder.files].filter(([path]) => path.startsWith('items/') || path.startsWith('printing/'));
  return new Map(files.map(([path, bytes]) => [path, decoder.decode(bytes)]).sort(([a], [b]) => (a! < b! ? -1 : 1)) as [string, string][]);
}

function allRecords(store: LibraryStore): string {
  return KINDS.flatMap((kind) => [...store.records(kind), ...store.deletedRecords(kind)])
    .map((record) => canonicalJson(record))
    .sort()
    .join('');
}

/** The entries of a computer's change log as its folder holds them. */
function logEntries(folder: MemoryFiles, device: string): { key: string; t: string }[] {
  const decoder = new TextDecoder();
  return [...folder.files]
    .filter(([path]) => path.startsWith(`changes/${device}/`))
    .flatMap(([, bytes]) => JSON.parse(decoder.decode(bytes)) as { kind: string; id: string; field: string; t: string }[])
    .map((entry) => ({ key: entryKey(entry.kind, entry.id, entry.field), t: entry.t }));
}

export async function runSchedule(seed: number, shape: ScheduleShape): Promise<ScheduleResult> {
  const random = randomSource(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
  const result: ScheduleResult = { problems: [], compactions: Array(shape.computers).fill(0), unreadable: 0, failures: 0 };
  const drive = new CloudDrive(shape.computers);
  const world = { time: 1_740_000_000_000 };
  const offsets = Array.from({ length: shape.computers }, () => Math.floor(random() * 200) - 100);
  const oracle = new Oracle();
  const retired = new Set<number>();

  const copies: Copy[] = [];
  for (let computer = 0; computer < shape.computers; computer += 1) {
    const count = shape.twoCopies && computer === 0 ? 2 : 1;
    for (let copy = 0; copy < count; copy += 1) {
      const sync = () => drive.sync(computer);
      const files = new FaultyFiles(drive.folders[computer]!, random, sync, result, computer);
      files.chaos = false;
      const clock = () => world.time + offsets[computer]!;
      const store = await LibraryStore.open(files, deviceOf(computer), clock, { compactAbove: COMPACT_ABOVE });
      files.chaos = true;
      copies.push({ name: `${deviceOf(computer)}${count > 1 ? ` copy ${copy + 1}` : ''}`, computer, files, store });
      drive.syncAll();
    }
  }
  const live = () => copies.filter((copy) => !retired.has(copy.computer));

  async function batch(copy: Copy, step: number): Promise<void> {
    const operations: Operation[] = Array.from({ length: 1 + Math.floor(random() * 3) }, () => {
      const [kind, id] = [pick(KINDS), pick(IDS)];
      if (random() < 0.2) return { kind, id, deleted: random() < 0.5 };
      const changes: Record<string, Json> = {};
      for (let count = 1 + Math.floor(random() * 2); count > 0; count -= 1) {
        changes[random() < 0.6 ? pick(SHARED_FIELDS) : `own${copy.computer}`] = `${copy.name}-${step}`;
      }
      return { kind, id, changes };
    });
    // What this copy held of each field it is about to change: the edits its new ones are made over.
    const seen = new Map<string, StampedValue | undefined>();
    for (const { kind, id, changes, deleted } of operations) {
      const record = copy.store.get(kind, id);
      for (const field of Object.keys(changes ?? {})) seen.set(entryKey(kind, id, field), record?.fields[field]);
      if (deleted !== undefined) seen.set(entryKey(kind, id, DELETED_FIELD), record?.deleted);
    }
    copy.files.onBatchLog = (text) => {
      for (const entry of JSON.parse(text) as { kind: string; id: string; field: string; v: Json; t: string }[]) {
        const key = entryKey(entry.kind, entry.id, entry.field);
        oracle.add({ key, v: entry.v, t: entry.t, computer: copy.computer, parent: oracle.find(key, seen.get(key)) });
      }
    };
    try {
      await copy.store.apply(operations);
    } catch {
      // A failed write; what its change log holds comes back at a later load.
    } finally {
      copy.files.onBatchLog = undefined;
    }
  }

  async function load(copy: Copy): Promise<void> {
    await copy.store.load().catch(() => undefined);
  }

  async function act(copy: Copy, step: number): Promise<void> {
    const roll = random();
    if (roll < 0.45) await batch(copy, step);
    else if (roll < 0.7) drive.sync(copy.computer);
    else if (roll < 0.95) await load(copy);
    else drive.putOlderCopy(`${pick(['items', 'printing/preset'])}/${pick(IDS)}.json`);
  }

  async function retire(computer: number): Promise<void> {
    const own = copies.filter((copy) => copy.computer === computer);
    for (const copy of own) {
      copy.files.chaos = false;
      copy.files.unreadable.clear();
    }
    drive.sync(computer);
    for (const copy of own) await copy.store.load();
    drive.sync(computer);
    for (const copy of own) copy.store.close();
    retired.add(computer);
  }

  for (let step = 0; step < shape.steps; step += 1) {
    for (const copy of copies) copy.files.unreadable.clear();
    world.time += Math.floor(random() * 4);
    if (random() < 0.05) offsets[Math.floor(random() * shape.computers)]! -= 1000;
    if (shape.retire && step === Math.floor(shape.steps / 2)) await retire(shape.computers - 1);
    const pair = copies.filter((copy) => copy.computer === 0);
    if (pair.length > 1 && random() < 0.15) {
      await Promise.all(pair.map((copy) => act(copy, step)));
    } else {
      await act(pick(live()), step);
    }
  }

  // Settling: no more faults; every live copy loads and syncs until a whole round changes no file.
  for (const copy of copies) {
    copy.files.chaos = false;
    copy.files.unreadable.clear();
  }
  const everyFile = () => JSON.stringify([[...drive.serverFiles()], ...drive.folders.map((folder) => [...recordFiles(folder)])]);
  let settled = false;
  for (let round = 0; round < 12 && !settled; round += 1) {
    const before = everyFile();
    for (const copy of live()) {
      await copy.store.load();
      drive.sync(copy.computer);
    }
    settled = everyFile() === before;
  }
  if (!settled) result.problems.push('the computers did not settle within 12 rounds');

  const [first, ...others] = live();
  const firstFiles = JSON.stringify([...recordFiles(drive.folders[first!.computer]!)]);
  for (const copy of [first!, ...others]) {
    if (allRecords(copy.store) !== allRecords(first!.store)) result.problems.push(`${copy.name} holds other records than ${first!.name}`);
    if (JSON.stringify([...recordFiles(drive.folders[copy.computer]!)]) !== firstFiles) {
      result.problems.push(`${copy.name} has other record files than ${first!.name}`);
    }
    result.problems.push(...oracle.problemsOf(copy.store, copy.name));
  }
  for (const [path, text] of recordFiles(drive.folders[first!.computer]!)) {
    if (!/^(items|printing\/[a-z-]+)\/[A-Za-z0-9-]+\.json$/.test(path)) result.problems.push(`${path} is left beside its record`);
    else if (canonicalJson(JSON.parse(text)) !== text) result.problems.push(`${path} is not written in the canonical form`);
  }
  for (let computer = 0; computer < shape.computers; computer += 1) {
    if (retired.has(computer)) continue;
    const entries = logEntries(drive.folders[computer]!, deviceOf(computer));
    for (const edits of oracle.byKey.values()) {
      for (const edit of edits) {
        if (edit.computer !== computer) continue;
        if (!entries.some((entry) => entry.key === edit.key && compareStamps(entry.t, edit.t) >= 0)) {
          result.problems.push(`the change log of ${deviceOf(computer)} lost ${edit.key.replaceAll('\n', '/')} at ${edit.t}`);
        }
      }
    }
  }
  for (const copy of copies) copy.store.close();
  return result;
}
