import { describe, expect, it } from 'vitest';

import type { BackupFile } from '../platform/types';
import { JOURNAL } from '../printRecords/journal';
import { ACTIVITY } from '../records/activity';
import { COLLECTION, collectionView } from '../records/collections';
import { allItems, ITEM, itemView } from '../records/itemView';
import { PRESET } from '../records/presets';
import { SAVED_SEARCH } from '../records/savedSearches';
import type { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { backupInputOf, buildBackupManifest } from './backupManifest';
import { backupSummary, emptyMergeResult, groupBackupFiles, mergeBackup, type BackupMergeResult } from './backupMerge';
import { backupTime, pairList, readBackupManifest, safeRecordId } from './backupRead';
import { fillBackupLibrary, FULL_BACKUP_SUMMARY } from './testing/backupLibrary';
import { memoryImporter, packInMemory, type MemoryBackup } from './testing/memoryBackup';

const NOW = 1_740_823_200_000;
const A = '0F8FAD5B-D9CB-469F-A165-70867728950E';
const B = '7C9E6679-7425-40DE-944B-E07FC1F90AE7';
const fieldsOf = (store: LibraryStore, kind: string, id: string) =>
  Object.fromEntries(Object.entries(store.get(kind, id)!.fields).map(([name, field]) => [name, field.v]));

/** The fixture library's backup. */
async function fullBackup(): Promise<MemoryBackup> {
  const { store } = await openTestLibrary();
  await fillBackupLibrary(store, NOW);
  const built = buildBackupManifest(backupInputOf(store, NOW));
  return packInMemory(store, built.manifest, built.entries);
}

/** A hand-made backup: its models' files hold their id, so each has a file of its own. */
function handMade(files: object[], printing: object = {}, listed = files.map((file) => (file as { id: string }).id)) {
  const manifest = JSON.stringify({ version: 2, exportedAt: NOW, app: 'Corvantile for Mac', files, printing });
  const bytes = new Map(listed.map((id, at) => [at + 1, new TextEncoder().encode(`solid ${id}\n`)]));
  return { manifest, files: listed.map((id, at) => ({ index: at + 1, name: `stls/${id}.stl` })), bytes };
}

const model = (id: string, extra: object = {}) => ({ id, originalFilename: `${id.slice(0, 4)}.stl`, displayName: `Model ${id.slice(0, 4)}`, ...extra });

async function merge(store: LibraryStore, backup: Pick<MemoryBackup, 'manifest' | 'files' | 'bytes'>, clock = () => NOW): Promise<BackupMergeResult> {
  return mergeBackup(store, readBackupManifest(backup.manifest), backup.files, memoryImporter(backup, store), () => {}, clock);
}

describe('the value readers', () => {
  it.each<[unknown, string]>([
    [NOW, '2025-03-01T10:00:00.000Z'],
    ['2025-03-01T10:00:00Z', '2025-03-01T10:00:00.000Z'],
    [8.64e15 + 1, ''],
    ['soon', ''],
    [null, ''],
    [Number.NaN, ''],
  ])('reads the time %j as %j', (value, iso) => {
    expect(backupTime(value)).toBe(iso);
  });

  it.each<[unknown, [string, unknown][]]>([
    [['a', 1, 2, 'skipped', 'b', 2, 'lone'], [['a', 1], ['b', 2]]],
    [{ a: 1 }, [['a', 1]]],
    ['a', []],
    [null, []],
  ])('reads the pair list %j', (value, pairs) => {
    expect(pairList(value)).toEqual(pairs);
  });

  it.each<[string, string | null]>([
    [A, A],
    ['--ab c/d', 'ab-c-d'],
    ['é1', '1'],
    ['x'.repeat(70), 'x'.repeat(64)],
    ['-_-', null],
    ['', null],
  ])('makes %j the record id %j', (id, safe) => {
    expect(safeRecordId(id)).toBe(safe);
  });
});

describe('reading a manifest', () => {
  it.each([
    ['{', "This backup's list of models could not be read. The file may be damaged."],
    ['[]', 'This file is not a Corvantile backup.'],
    ['{"version":2,"files":{}}', 'This file is not a Corvantile backup.'],
    ['{"version":3}', 'This backup was made by a newer version of Corvantile (format 3). Update this app and open it again.'],
    ['{"version":"2","files":[]}', 'This backup is in an older format that Corvantile for Linux does not read.'],
    ['{"files":[]}', 'This backup is in an older format that Corvantile for Linux does not read.'],
    ['{"version":1,"files":[]}', 'This backup is in an older format that Corvantile for Linux does not read.'],
  ])('refuses %s', (text, message) => {
    expect(() => readBackupManifest(text)).toThrow(message);
  });

  it('cleans what it reads and takes wrong types as empty', () => {
    const parsed = readBackupManifest(
      JSON.stringify({
        version: 2,
        files: [model(A, { category: 'Rockets', tags: ['#Desk Toys', 3], isStarred: 'yes', material: '  ' }), { id: B }, 'x'],
        printing: {
          journal: [{ id: 'p', fileID: A, timestamp: NOW, rating: 7.6, success: false, failureMode: 'warping', costUsd: 0 }, { id: 'q', fileID: A }],
          collections: [{ id: 'c', name: ' Desk \n top ', colorHex: 'url(x)' }, { id: 'd', name: '  ' }],
          smartCollections: [{ id: 's', name: 'S', colorHex: 'red', rules: [{ field: 'tag', op: 'is', value: 'a' }, 1], conjunction: 'or' }],
          activity: Array.from({ length: 205 }, (_, n) => ({ id: `a${n}`, timestamp: NOW + n, kind: n === 0 ? 'dance' : 'upload' })),
          achievementsSeen: ['first_print', 'Bad-Id', 'x'.repeat(41)],
          weeklyGoal: -2,
          printers: [{}, {}],
        },
      }),
    );
    expect(parsed.items).toEqual([
      {
        id: A,
        displayName: 'Model 0F8F',
        originalFilename: '0F8F.stl',
        importedAt: '',
        category: 'Uncategorized',
        isStarred: false,
        tags: ['desk-toys'],
        material: null,
        folderPaths: [],
        manualFolderPaths: [],
      },
    ]);
    expect(parsed.journal).toEqual([
      { id: 'p', fileID: A, fields: { timestamp: '2025-03-01T10:00:00.000Z', rating: 5, success: false, note: '', failureMode: 'warping' } },
    ]);
    expect(parsed.collections).toMatchObject([{ id: 'c', name: 'Desk top', colorHex: '#38bdf8' }]);
    expect(parsed.smart[0]!.fields).toMatchObject({ colorHex: '#a78bfa', conjunction: 'AND', rules: [{ field: 'tag', op: 'is', value: 'a' }] });
    expect(parsed.activity).toHaveLength(200);
    expect(parsed.activity[0]!.id).toBe('a204');
    expect(parsed.achievementsSeen).toEqual(['first_print']);
    expect(parsed.weeklyGoal).toBe(0);
    expect(parsed.notYet).toEqual([{ label: 'printer', count: 2 }]);
  });

  const long = (length: number) => 'x'.repeat(length + 1000);
  const noted = { id: 'sn', settings: { layerHeight: '0.2mm' }, timestamp: NOW };
  it.each<[string, object, object, (parsed: ReturnType<typeof readBackupManifest>) => unknown, unknown]>([
    ['a display name, to 200', { displayName: long(200) }, {}, (parsed) => parsed.items[0]!.displayName, 'x'.repeat(200)],
    ['a display name taken from the file name, to 200', { displayName: ' ', originalFilename: `${long(200)}.stl` }, {}, (parsed) => parsed.items[0]!.displayName, 'x'.repeat(200)],
    ['a display name, never half a character', { displayName: `a${'😀'.repeat(150)}` }, {}, (parsed) => parsed.items[0]!.displayName, `a${'😀'.repeat(99)}`],
    ['a material, to 40', { material: long(40) }, {}, (parsed) => parsed.items[0]!.material, 'x'.repeat(40)],
    ['a print note, to 2000', {}, { journal: [{ id: 'p', fileID: A, timestamp: NOW, note: long(2000) }] }, (parsed) => parsed.journal[0]!.fields.note, 'x'.repeat(2000)],
    ['a print material, to 40', {}, { journal: [{ id: 'p', fileID: A, timestamp: NOW, materialUsed: long(40) }] }, (parsed) => parsed.journal[0]!.fields.materialUsed, 'x'.repeat(40)],
    ['an assembly name, to 80', {}, { assemblies: [{ id: 'as', name: long(80) }] }, (parsed) => parsed.assemblies[0]!.name, 'x'.repeat(80)],
    ['assembly notes, to 2000', {}, { assemblies: [{ id: 'as', name: 'A', notes: long(2000) }] }, (parsed) => parsed.assemblies[0]!.notes, 'x'.repeat(2000)],
    ['a smart collection name, to 80', {}, { smartCollections: [{ id: 's', name: long(80) }] }, (parsed) => parsed.smart[0]!.fields.name, 'x'.repeat(80)],
    ['snapshot notes, to 2000', {}, { fileVersions: [A, [{ ...noted, notes: long(2000) }]] }, (parsed) => parsed.snapshots[0]!.fields.notes, 'x'.repeat(2000)],
  ])('cuts %s as the library cuts its own', (_, file, printing, read, expected) => {
    expect(read(readBackupManifest(JSON.stringify({ version: 2, files: [model(A, file)], printing })))).toEqual(expected);
  });

  it('groups listed files by id in any letter case, a later one replacing an earlier one', () => {
    const { models, sliced } = groupBackupFiles([
      { index: 1, name: `stls/${A}.stl` },
      { index: 2, name: `stls/${A.toLowerCase()}.3mf` },
      { index: 3, name: 'stls/sub/x.stl' },
      { index: 4, name: 'stls/.stl' },
      { index: 5, name: `sidecars/${A}/part.gcode` },
      { index: 6, name: `sidecars/${A}/part.stl` },
    ]);
    expect([...models]).toEqual([[A.toLowerCase(), { index: 2, name: `stls/${A.toLowerCase()}.3mf` }]]);
    expect([...sliced]).toEqual([[A.toLowerCase(), { index: 5, name: `sidecars/${A}/part.gcode` }]]);
  });
});

describe('merging a backup', () => {
  it('brings a whole library over once, and a second run adds nothing', async () => {
    const backup = await fullBackup();
    const { store } = await openTestLibrary();
    const progress: [number, number][] = [];
    const first = await mergeBackup(store, readBackupManifest(backup.manifest), backup.files, memoryImporter(backup, store), (done, total) =>
      progress.push([done, total]),
    );
    expect(backupSummary(first)).toBe(FULL_BACKUP_SUMMARY);
    expect(progress).toEqual([[0, 3], [1, 3], [2, 3], [3, 3]]);
    const items = allItems(store);
    const bracket = items.find((item) => item.displayName === 'Bracket')!;
    expect(bracket.id).toMatch(/^[0-9A-F-]{36}$/);
    expect(bracket.slicedFile).toMatchObject({ name: 'Bracket.gcode', ext: 'gcode' });
    expect(bracket.printSettings).toEqual({ layerHeight: '0.2mm', infill: null, supports: true, material: null, printTime: null });
    expect(bracket.assignedSpoolID).toMatch(/^sp-/);
    expect(fieldsOf(store, ITEM, bracket.id)['reaction.fire']).toBe(true);
    expect(store.records(JOURNAL).map((record) => fieldsOf(store, JOURNAL, record.id).fileID)).toEqual([bracket.id, bracket.id]);
    expect(store.records(PRESET).filter((record) => fieldsOf(store, PRESET, record.id).defaultAt)).toHaveLength(1);

    const again = await merge(store, backup);
    expect(backupSummary(again)).toBe('3 models were already in your library.');
  });

  it('writes the whole merge as one store batch: a failure adds nothing, and a second run brings everything over once', async () => {
    const ids = Array.from({ length: 450 }, (_, n) => `${n.toString(16).padStart(8, '0')}-0000-4000-8000-000000000000`);
    const backup = handMade(
      ids.map((id) => model(id)),
      { journal: ids.map((id, n) => ({ id: `pr-${n}`, fileID: id, timestamp: NOW })), fileSettings: [ids[0], { infill: 20 }] },
    );
    const { store } = await openTestLibrary();
    let batches = 0;
    const failing = {
      records: (kind: string) => store.records(kind),
      get: (kind: string, id: string) => store.get(kind, id),
      readOnlyReason: null,
      apply: async () => {
        batches += 1;
        throw new Error('The drive is full.');
      },
    };
    await expect(
      mergeBackup(failing, readBackupManifest(backup.manifest), backup.files, memoryImporter(backup, store)),
    ).rejects.toThrow('The drive is full.');
    expect([batches, store.records(ITEM).length]).toEqual([1, 0]);
    const second = await merge(store, backup);
    expect([second.added, second.alreadyThere, second.prints, second.settings]).toEqual([450, 0, 450, 1]);
    expect(new Set(allItems(store).map((item) => item.sha256)).size).toBe(450);
    expect(itemView(store.get(ITEM, ids[0]!)!).printSettings?.infill).toBe(20);
  });

  it('copies several files at once and takes them in order: of two models with the same bytes, the first listed is kept', async () => {
    const ids = Array.from({ length: 12 }, (_, n) => `${n.toString(16).padStart(8, '0')}-0000-4000-8000-000000000000`);
    const backup = handMade(ids.map((id) => model(id)));
    backup.bytes.set(12, backup.bytes.get(1)!);
    const { store } = await openTestLibrary();
    const copy = memoryImporter(backup, store);
    let running = 0;
    let most = 0;
    const laterSooner = async (file: BackupFile) => {
      most = Math.max(most, (running += 1));
      await new Promise((resolve) => setTimeout(resolve, 30 - 2 * file.index));
      running -= 1;
      return copy(file);
    };
    const result = await mergeBackup(store, readBackupManifest(backup.manifest), backup.files, laterSooner);
    expect(most).toBeGreaterThan(1);
    expect([result.added, result.alreadyThere]).toEqual([11, 1]);
    expect([store.get(ITEM, ids[0]!), store.get(ITEM, ids[11]!)].map(Boolean)).toEqual([true, false]);
  });

  it('refuses a read-only library before copying any file', async () => {
    const { store } = await openReadOnlyLibrary();
    const backup = handMade([model(A)]);
    let imports = 0;
    await expect(
      mergeBackup(store, readBackupManifest(backup.manifest), backup.files, async () => {
        imports += 1;
        throw 'no';
      }),
    ).rejects.toThrow(store.readOnlyReason!);
    expect(imports).toBe(0);
  });

  it('counts a model deleted here, or whose file is here under another id, as already there, and files its prints there', async () => {
    const { store } = await openTestLibrary();
    await store.put(ITEM, A.toLowerCase(), { displayName: 'Gone', sha256: 'f'.repeat(64), ext: 'stl' });
    await store.setDeleted(ITEM, A.toLowerCase(), true);
    const kept = await store.addBlob(new TextEncoder().encode(`solid ${B}\n`), 'kept.stl');
    await store.put(ITEM, 'mine', { displayName: 'Mine', sha256: kept.sha256, ext: 'stl' });
    const backup = handMade([model(A), model(B)], {
      journal: [{ id: 'pr-9', fileID: B.toLowerCase(), timestamp: NOW }],
      fileComments: [B, [{ id: 'c1', text: 'nice' }]],
      fileSettings: [B, { infill: 20 }],
    });
    const result = await merge(store, backup);
    expect(result).toMatchObject({ added: 0, alreadyThere: 2, prints: 1, settings: 1 });
    expect(store.get(ITEM, A.toLowerCase())!.deleted?.v).toBe(true);
    expect(fieldsOf(store, JOURNAL, 'pr-9').fileID).toBe('mine');
    expect(fieldsOf(store, 'comment', 'cm-c1').fileID).toBe('mine');
  });

  it('gives a model a new id when its made-safe id names another model here or one made in this run', async () => {
    const { store } = await openTestLibrary();
    await store.put(ITEM, 'ABC-', { displayName: 'Someone else', sha256: 'e'.repeat(64), ext: 'stl' });
    const backup = handMade([model('ABC!'), model('ABC?'), model('XY Z')]);
    const result = await merge(store, backup);
    expect(result.added).toBe(3);
    expect(fieldsOf(store, ITEM, 'ABC-').displayName).toBe('Someone else');
    const ids = allItems(store).map((item) => item.id);
    expect(ids).toContain('XY-Z');
    expect(ids.filter((id) => /^[0-9a-f]{8}-[0-9a-f]{4}-4/.test(id))).toHaveLength(2);
  });

  it('lists a model without a file and one whose copy failed, and reports them again on a second run', async () => {
    const { store } = await openTestLibrary();
    const backup = handMade([model(A), model(B)], {}, [B]);
    const failingImport = async () => {
      throw '';
    };
    const first = await mergeBackup(store, readBackupManifest(backup.manifest), backup.files, failingImport);
    expect(backupSummary(first)).toBe(
      '1 model has no file in the backup and was left out. 1 model could not be copied: Model 7C9E (unknown error).',
    );
    const second = await mergeBackup(store, readBackupManifest(backup.manifest), backup.files, failingImport);
    expect(backupSummary(second)).toBe(backupSummary(first));
  });

  it('adds to a collection already here without counting it, and leaves a deleted one alone', async () => {
    const { store } = await openTestLibrary();
    await store.put(COLLECTION, 'col-1', { name: 'Mine', 'in.x': true });
    await store.put(COLLECTION, 'col-2', { name: 'Gone' });
    await store.setDeleted(COLLECTION, 'col-2', true);
    const backup = handMade([model(A)], {
      collections: [
        { id: 'col-1', name: 'Theirs', colorHex: '#ff0000', fileIDs: [A] },
        { id: 'col-2', name: 'Gone', fileIDs: [A] },
        { id: 'col-3', name: 'New', colorHex: 'javascript:x', fileIDs: [A, 'nobody'] },
      ],
    });
    const result = await merge(store, backup);
    const a = allItems(store).find((item) => item.displayName === 'Model 0F8F')!;
    expect(result.collections).toBe(1);
    expect(collectionView(store.get(COLLECTION, 'col-1')!)).toMatchObject({ name: 'Mine', itemIds: new Set(['x', a.id]) });
    expect(collectionView(store.get(COLLECTION, 'col-2')!).itemIds.size).toBe(0);
    expect(fieldsOf(store, COLLECTION, 'col-3')).toEqual({ name: 'New', colorHex: '#38bdf8', createdAt: new Date(NOW).toISOString(), [`in.${a.id}`]: true });
  });

  it('never replaces print settings, an empty object included, and never re-adds what was deleted here', async () => {
    const { store } = await openTestLibrary();
    const backup = handMade([model(A), model(B)], {
      fileSettings: [A, { infill: 20 }, B, { infill: 30 }],
      journal: [{ id: 'pr-1', fileID: A, timestamp: NOW }],
    });
    await merge(store, backup);
    const [a, b] = [A, B].map((id) => store.get(ITEM, id)!);
    await store.put(ITEM, a!.id, { printSettings: {} });
    await store.setDeleted(JOURNAL, 'pr-1', true);
    const again = await merge(store, backup);
    expect([again.settings, again.prints]).toEqual([0, 0]);
    expect(fieldsOf(store, ITEM, a!.id).printSettings).toEqual({});
    expect(itemView(store.get(ITEM, b!.id)!).printSettings?.infill).toBe(30);
    expect(store.records(JOURNAL)).toHaveLength(0);
  });

  it('adds activity only while the feed has room, and no saved search to a library that has twenty', async () => {
    const { store } = await openTestLibrary();
    await store.apply(Array.from({ length: 195 }, (_, n) => ({ kind: ACTIVITY, id: `act-${n}`, changes: { kind: 'upload', timestamp: new Date(NOW).toISOString() } })));
    await store.apply(Array.from({ length: 20 }, (_, n) => ({ kind: SAVED_SEARCH, id: `ss-${n}`, changes: { label: `S${n}`, query: 'x' } })));
    const backup = handMade([], {
      activity: Array.from({ length: 8 }, (_, n) => ({ id: `b${n}`, timestamp: NOW + n * 1000, kind: 'print' })),
      savedSearches: [{ id: 'ss-new', label: 'New' }],
    });
    const result = await merge(store, backup);
    expect(store.records(ACTIVITY).map((record) => record.id).filter((id) => id.startsWith('act-b')).sort()).toEqual(
      ['act-b3', 'act-b4', 'act-b5', 'act-b6', 'act-b7'],
    );
    expect(result.searches).toBe(0);
  });

  it('brings over a claim only while it lasts', async () => {
    const { store } = await openTestLibrary();
    const backup = handMade([model(A), model(B)], {
      claims: [A, { by: 'Sam', at: NOW - 10, expiresAt: NOW + 60_000 }, B, { by: 'Kim', at: NOW - 10, expiresAt: NOW - 1 }],
    });
    await merge(store, backup);
    expect(fieldsOf(store, ITEM, A).claimBy).toBe('Sam');
    expect(fieldsOf(store, ITEM, B)).not.toHaveProperty('claimBy');
  });

  it('names what this edition has no place for yet', async () => {
    const { store } = await openTestLibrary();
    const backup = handMade([], { printers: [{ id: 'p' }], maintenanceLogs: [{}, {}, {}] });
    expect(backupSummary(await merge(store, backup))).toBe(
      'Not brought over yet, because Corvantile for Linux has no place for them: 1 printer and 3 maintenance records. ' +
        'Open the backup again once it does; nothing is added twice.',
    );
  });
});

describe('the summary', () => {
  const none = emptyMergeResult();
  it.each<[Partial<BackupMergeResult>, string]>([
    [{}, 'The backup holds no models.'],
    [{ added: 1 }, 'Brought over 1 model from the backup.'],
    [{ prints: 2, spools: 1 }, 'Brought over 2 prints and 1 spool from the backup.'],
    [{ added: 2, settings: 2, snapshots: 3 }, 'Brought over 2 models from the backup, with print settings for 2 models and 3 settings snapshots.'],
    [{ alreadyThere: 1, noFile: 2 }, '1 model was already in your library. 2 models have no file in the backup and were left out.'],
    [
      { failed: [{ name: 'Gear', reason: 'disk full' }, { name: 'Cog', reason: 'x' }] },
      '2 models could not be copied: Gear (disk full) and others.',
    ],
  ])('says %j as %j', (counts, message) => {
    expect(backupSummary({ ...none, ...counts })).toBe(message);
  });
});

it('reads a backup of this edition and one of another alike: objects in place of pair lists', async () => {
  const { store } = await openTestLibrary();
  const backup = handMade([model(A)], { fileSettings: { [A]: { material: 'PETG' } }, fileReactions: { [A]: { check: true } } });
  await merge(store, backup);
  expect(itemView(store.get(ITEM, A)!).printSettings?.material).toBe('PETG');
  expect(fieldsOf(store, ITEM, A)['reaction.check']).toBe(true);
});
