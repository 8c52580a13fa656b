import { describe, expect, it } from 'vitest';

import { testItem } from '../records/testing/testItems';
import { openTestLibrary } from '../store/testing/testLibrary';
import { backupFileName, backupInputOf, buildBackupManifest, isPortableId, packedExtension, type BackupInput } from './backupManifest';
import { fillBackupLibrary } from './testing/backupLibrary';

const NOW = 1_740_823_200_000;
const ID = '0f8fad5b-d9cb-469f-a165-70867728950e';
const UP = ID.toUpperCase();
const SHA = 'ab'.repeat(32);

function smallInput(change: Partial<BackupInput> = {}): BackupInput {
  return {
    items: [
      testItem({
        id: ID,
        displayName: 'Bracket',
        originalFilename: 'Bracket.STL',
        sha256: SHA,
        byteCount: 84,
        importedAt: '2025-03-01T10:00:00.000Z',
        modifiedAt: 'not a time',
        tags: ['desk'],
        folderPaths: ['Parts'],
        material: 'PLA',
        slicedFile: { sha256: 'cd'.repeat(32), ext: 'gcode', name: 'plate/1.gcode', byteCount: 9, attachedAt: '' },
      }),
    ],
    journal: [
      {
        id: 'pr-1',
        fileID: ID,
        timestamp: '2025-03-01T09:59:00.000Z',
        success: true,
        rating: 5,
        failureMode: null,
        materialUsed: null,
        estimatedGrams: null,
        actualDurationSeconds: 61.6,
        costUsd: null,
        soldFor: null,
        note: '',
        printerID: 'p-1',
        spoolUse: [],
      },
    ],
    spools: [],
    presets: [],
    defaultPresetId: null,
    collections: [],
    smart: [{ id: 'sc-12', name: 'Big', colorHex: '#a78bfa', rules: [{ field: 'fileSize', op: 'gte', value: '10' }], conjunction: 'AND', createdAt: '' }],
    assemblies: [],
    searches: [],
    snapshots: [],
    materialCostPerKg: 25,
    achievementsSeen: ['b_two', 'a_one'],
    goals: { weeklyGoal: 0, monthlyBudget: 0 },
    activity: [],
    comments: [],
    reactions: new Map(),
    claims: new Map(),
    now: NOW,
    ...change,
  };
}

describe('the backup manifest', () => {
  it('writes a small library byte for byte in the agreed order', () => {
    const built = buildBackupManifest(smallInput());
    expect(built.manifest).toBe(
      '{"version":2,"exportedAt":1740823200000,"app":"Corvantile for Linux","files":[{"id":"' + UP + '","displayName":"Bracket",' +
        '"originalFilename":"Bracket.STL","relativeContentPath":"Contents/' + UP + '.stl","byteCount":84,"sha256":"' + SHA + '",' +
        '"importedAt":1740823200000,"modifiedAt":1740823200000,"category":"Uncategorized","isStarred":false,"tags":["desk"],' +
        '"folderPaths":["Parts"],"manualFolderPaths":[],"storesOwnedCopy":true,"material":"PLA"}],' +
        '"printing":{"version":1,"printers":[],"spools":[],"presets":[],' +
        '"journal":[{"id":"pr-1","fileID":"' + UP + '","timestamp":1740823140000,"rating":5,"success":true,"note":"","actualDurationSeconds":62}],' +
        '"printCount":["' + UP + '",1],"printHistory":["' + UP + '",1740823140000],"fileSettings":[],"assignedSpools":[],"fileVersions":[],' +
        '"materialCostPerKg":25,"achievementsSeen":["a_one","b_two"],"activity":[],"fileComments":[],"fileReactions":[],"claims":[],' +
        '"weeklyGoal":0,"monthlyBudget":0,"collections":[],' +
        '"smartCollections":[{"id":"sc_12","name":"Big","colorHex":"#a78bfa","conjunction":"AND","createdAt":1740823200000,' +
        '"rules":[{"id":"sc-12-rule-1","field":"fileSize","op":"gte","value":"10"}]}],"assemblies":[],"savedSearches":[]}}',
    );
    expect(built.entries.map(({ kind, name }) => [kind, name])).toEqual([
      ['model', `stls/${UP}.stl`],
      ['sliced', `sidecars/${UP}/plate_1.gcode`],
    ]);
    expect(built.skipped).toBe(0);
  });

  it.each([
    ['Bracket.STL', 'stl', 'stl'],
    ['Gear', '3mf', '3mf'],
    ['Plate.gcode.3mf', '3mf', '3mf'],
    // A name whose last dot is no model kind keeps the model's own kind, so readers still list it.
    ['Benchy 1.5', 'stl', 'stl'],
    ['.hidden', 'obj', 'obj'],
    ['', '', 'stl'],
  ])('packs a model named %j of kind %j under its %s name', (originalFilename, ext, packed) => {
    expect(packedExtension({ originalFilename, ext })).toBe(packed);
  });

  it('leaves out models whose ids other editions cannot read, and what belongs to them only', async () => {
    const { store } = await openTestLibrary();
    const { bracket, linked } = await fillBackupLibrary(store, NOW);
    const built = buildBackupManifest(backupInputOf(store, NOW));
    const manifest = JSON.parse(built.manifest);
    const printing = manifest.printing;
    expect(built.skipped).toBe(1);
    expect(manifest.files).toHaveLength(3);
    expect(printing.journal.map((print: { id: string }) => print.id).sort()).toEqual(['pr-1', 'pr-2']);
    expect(printing.printCount).toEqual([bracket.id.toUpperCase(), 2]);
    const linkedActivity = printing.activity.find((entry: { kind: string }) => entry.kind === 'print');
    expect(linkedActivity).not.toHaveProperty('fileID');
    expect(linkedActivity.fileName).toBe('part.stl');
    expect(printing.collections[0].fileIDs).toHaveLength(2);
    expect(printing.collections[0].fileIDs).not.toContain(linked.id.toUpperCase());
    expect(printing.fileComments[0]).toBe(bracket.id.toUpperCase());
    expect(printing.fileComments[1][0].id).not.toMatch(/^cm-/);
    expect(printing.fileVersions[1][0]).toMatchObject({ label: 'First try', by: 'Linux', settings: { infill: 30 } });
    expect(printing.fileReactions).toEqual([bracket.id.toUpperCase(), { fire: true, warn: false, check: false }]);
    expect(printing.claims[1]).toMatchObject({ by: 'Robin', at: NOW });
    expect(printing.spools[0]).toMatchObject({ brand: 'Acme', usedWeightG: 120.3, createdAt: NOW, isEmpty: false });
    expect(printing.defaultPresetID).toMatch(/^ps-/);
    expect([printing.weeklyGoal, printing.monthlyBudget, printing.materialCostPerKg]).toEqual([3, 20, 30]);
    expect(built.entries.filter((entry) => entry.kind === 'sliced')).toHaveLength(1);
  });

  it('writes an empty file list for a library of linked models only', () => {
    const items = [testItem({ id: 'lk-1' }), testItem({ id: 'not-a-uuid' })];
    const built = buildBackupManifest(smallInput({ items, journal: [] }));
    expect(JSON.parse(built.manifest).files).toEqual([]);
    expect(built).toMatchObject({ entries: [], skipped: 2 });
  });

  it.each([
    [ID, true],
    [UP, true],
    ['0f8fad5b-d9cb-469f-a165-70867728950', false],
    ['item-1', false],
  ])('takes %s as portable: %s', (id, portable) => {
    expect(isPortableId(id)).toBe(portable);
  });

  it('names the file by the local date', () => {
    expect(backupFileName(new Date(2025, 2, 7, 23, 59).getTime())).toBe('corvantile-backup-2025-03-07.cvbackup');
  });
});
