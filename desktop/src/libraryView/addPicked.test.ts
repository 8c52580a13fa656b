import { describe, expect, it } from 'vitest';

import type { BackupFile, PickedFile } from '../platform/types';
import { ACTIVITY, listActivity } from '../records/activity';
import { allItems } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { addPicked, NOT_ADDED, pickAndOpenBackup, pickAndOpenShared, type IntakeControls, type PickedBridge } from './addPicked';

const A = '0F8FAD5B-D9CB-469F-A165-70867728950E';
const B = '7C9E6679-7425-40DE-944B-E07FC1F90AE7';
const manifest = JSON.stringify({ version: 2, files: [A, B].map((id) => ({ id, originalFilename: `${id.slice(0, 4)}.stl` })) });
const listed: BackupFile[] = [A, B].map((id, at) => ({ index: at + 1, name: `stls/${id}.stl` }));

type Step = 'openBackup' | 'readShare' | 'importModel' | 'expandArchives' | 'pickBackup' | 'pickShare';

function bridge(overrides: Partial<Record<Step, (file: PickedFile) => Promise<unknown>>> = {}) {
  return {
    expandArchives: async (files: PickedFile[]) => ({ sources: files, problems: [], packs: 0 }),
    importModel: async (library: Pick<LibraryStore, 'addBlob'>, file: PickedFile) => library.addBlob(new TextEncoder().encode(file.name), file.name),
    pickBackup: async () => null,
    pickShare: async () => null,
    openBackup: async () => ({ manifest, files: listed }),
    importBackupFile: async (library: { addBlob: (bytes: Uint8Array, name: string) => Promise<never> }, _file: PickedFile, member: BackupFile) =>
      library.addBlob(new TextEncoder().encode(member.name), member.name.slice(5)),
    readShare: async () => '[]',
    ...overrides,
  } as unknown as PickedBridge;
}

/** Controls that record the texts the view would show (not the line cleared as an action starts), and how busy changed. */
function controls(busy = false) {
  const seen = { reported: [] as string[], busy: [] as boolean[], shownAdded: 0 };
  let now = busy;
  const given: IntakeControls = {
    isBusy: () => now,
    setBusy: (value) => ((now = value), seen.busy.push(value)),
    report: (text) => text !== null && seen.reported.push(text),
    showAdded: () => (seen.shownAdded += 1),
  };
  return { seen, given };
}

async function lines(given: PickedBridge, files: PickedFile[], readOnly = false) {
  const { store } = readOnly ? await openReadOnlyLibrary() : await openTestLibrary();
  const { seen, given: view } = controls();
  await addPicked(given, store, files, view);
  return { ...seen, store };
}

const file = (name: string): PickedFile => ({ name, source: 'file-1' });

describe('a handed-over set', () => {
  it('brings a backup over with its progress lines and logs what was opened', async () => {
    const { reported, store } = await lines(bridge(), [file('Mac.cvbackup')]);
    expect(reported).toEqual([
      'Opening Mac.cvbackup…',
      'Bringing over 1 of 2 models from the backup…',
      'Bringing over 2 of 2 models from the backup…',
      'Bringing over 2 of 2 models from the backup…',
      'Brought over 2 models from the backup.',
    ]);
    expect(listActivity(store).map(({ kind, fileName, detail }) => [kind, fileName, detail])).toEqual([
      ['import_pack', 'Mac.cvbackup', 'a Mac backup, 2 models'],
    ]);
  });

  it.each<[string, unknown, string]>([
    ['a plain text', 'Corvantile no longer knows that file. Add it again.', 'Corvantile no longer knows that file. Add it again.'],
    ['an error', new Error('This backup could not be read. It may be damaged or still downloading.'), 'This backup could not be read. It may be damaged or still downloading.'],
    ['anything else', 42, 'The backup could not be opened.'],
  ])('shows a backup failure that is %s', async (_, failure, shown) => {
    const { reported, store } = await lines(bridge({ openBackup: () => Promise.reject(failure) }), [file('b.cvbackup')]);
    expect(reported).toEqual(['Opening b.cvbackup…', shown]);
    expect(store.records(ACTIVITY)).toHaveLength(0);
  });

  it('opens shared files one by one and shows their messages together', async () => {
    const texts: Record<string, string> = { 'Fast.cvpreset': JSON.stringify({ cvpreset: 1, settings: { infill: 10 } }) };
    const given = bridge({ readShare: async (picked) => (picked.name in texts ? texts[picked.name]! : Promise.reject({})) });
    const { reported, store } = await lines(given, [file('Fast.cvpreset'), file('Odd.cvpack')]);
    expect(reported).toEqual(['Opening Fast.cvpreset…', 'Opening Odd.cvpack…', 'Added the print preset Fast. Odd.cvpack could not be opened.']);
    expect(listActivity(store).map((entry) => entry.fileName)).toEqual(['Fast.cvpreset']);
  });

  it('shows a read-only library its reason and opens nothing', async () => {
    let opened = 0;
    const given = bridge({ openBackup: async () => ((opened += 1), { manifest, files: listed }) });
    const { reported, store } = await lines(given, [file('b.cvbackup')], true);
    expect(reported).toEqual([store.readOnlyReason]);
    expect(opened).toBe(0);
  });
});

/** A bridge that counts the calls of each step. */
function counting(overrides: Partial<Record<Step, (file: PickedFile) => Promise<unknown>>> = {}) {
  const calls: string[] = [];
  const base = bridge(overrides) as unknown as Record<string, (...args: never[]) => unknown>;
  const counted = Object.fromEntries(
    Object.entries(base).map(([name, step]) => [name, (...args: never[]) => (calls.push(name), step(...args))]),
  ) as unknown as PickedBridge;
  return { calls, counted };
}

describe('adding handed-over files', () => {
  it('opens only the backup of a drop that also holds models and a shared file', async () => {
    const { calls, counted } = counting();
    const { reported } = await lines(counted, [file('a.stl'), file('Mac.cvbackup'), file('b.stl'), file('x.cvpack'), file('Old.cvbackup')]);
    expect(calls.filter((name) => name !== 'importBackupFile')).toEqual(['openBackup']);
    expect(reported[0]).toBe('Opening Mac.cvbackup…');
  });

  it('opens the shared file first, then adds the model and shows All Files by date added', async () => {
    const { calls, counted } = counting({ readShare: async () => JSON.stringify({ cvpreset: 1, settings: { infill: 10 } }) });
    const { reported, store, busy, shownAdded } = await lines(counted, [file('a.stl'), file('Fast.cvpreset')]);
    expect(calls).toEqual(['readShare', 'expandArchives', 'importModel']);
    expect(reported).toEqual(['Opening Fast.cvpreset…', 'Added the print preset Fast.', 'Adding 1 of 1…', 'Adding 1 of 1…', 'Added 1 model.']);
    expect(busy).toEqual([true, false, true, false]);
    expect(shownAdded).toBe(1);
    expect(listActivity(store).map(({ kind, detail }) => [kind, detail])).toEqual([
      ['upload', '1 model'],
      ['import_pack', null],
    ]);
  });

  it('keeps the view as it is when nothing new came in', async () => {
    const { store } = await openTestLibrary();
    const first = controls();
    await addPicked(bridge(), store, [file('a.stl')], first.given);
    const again = controls();
    await addPicked(bridge(), store, [file('a.stl')], again.given);
    expect([first.seen.shownAdded, again.seen.shownAdded]).toEqual([1, 0]);
    expect(allItems(store)).toHaveLength(1);
  });

  it.each<[string, PickedFile[]]>([
    ['models', [file('a.stl'), file('b.zip')]],
    ['a backup', [file('Mac.cvbackup')]],
    ['shared files', [file('x.cvcollection')]],
  ])('does nothing and says nothing with %s dropped while busy', async (_, files) => {
    const { calls, counted } = counting();
    const { store } = await openTestLibrary();
    const { seen, given } = controls(true);
    await addPicked(counted, store, files, given);
    expect([calls, seen.reported, seen.busy]).toEqual([[], [], []]);
  });

  it('says nothing for an empty drop and shows a read-only library its reason for models', async () => {
    expect((await lines(bridge(), [])).reported).toEqual([]);
    const { reported, store } = await lines(bridge(), [file('a.stl')], true);
    expect(reported).toEqual([store.readOnlyReason]);
  });

  it('shows why the files could not be added and ends busy', async () => {
    const failing = bridge({ expandArchives: () => Promise.reject(new Error('The pack could not be listed.')) });
    expect(await lines(failing, [file('a.7z')])).toMatchObject({ reported: ['The pack could not be listed.'], busy: [true, false] });
    const silent = bridge({ expandArchives: () => Promise.reject({}) });
    expect((await lines(silent, [file('a.7z')])).reported).toEqual([NOT_ADDED]);
  });

  it.each([
    ['backup', pickAndOpenBackup],
    ['shared file', pickAndOpenShared],
  ] as const)('does nothing when the %s picker is cancelled', async (_, pick) => {
    const { calls, counted } = counting();
    const { store } = await openTestLibrary();
    const { seen, given } = controls();
    await pick(counted, store, given);
    expect(calls).toHaveLength(1);
    expect([seen.reported, seen.busy]).toEqual([[], []]);
  });

  it('opens a picked shared file and its failure names it', async () => {
    const { store } = await openTestLibrary();
    const { seen, given } = controls();
    await pickAndOpenShared(bridge({ pickShare: async () => file('x.cvpack'), readShare: () => Promise.reject({}) }), store, given);
    expect(seen.reported).toEqual(['Opening x.cvpack…', 'x.cvpack could not be opened.']);
  });
});
