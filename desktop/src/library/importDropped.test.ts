import { describe, expect, it } from 'vitest';

import type { BackupFile, PickedFile } from '../platform/types';
import { ACTIVITY, listActivity } from './activity';
import { importDropped } from './importDropped';
import { openReadOnlyLibrary, openTestLibrary } from './testing/testLibrary';

const A = '0F8FAD5B-D9CB-469F-A165-70867728950E';
const B = '7C9E6679-7425-40DE-944B-E07FC1F90AE7';
const manifest = JSON.stringify({ version: 2, files: [A, B].map((id) => ({ id, originalFilename: `${id.slice(0, 4)}.stl` })) });
const listed: BackupFile[] = [A, B].map((id, at) => ({ index: at + 1, name: `stls/${id}.stl` }));

function bridge(overrides: Partial<Record<'openBackup' | 'readShare', (file: PickedFile) => Promise<unknown>>> = {}) {
  return {
    expandArchives: async (files: PickedFile[]) => ({ sources: files, problems: [], packs: 0 }),
    importModel: async () => {
      throw new Error('not used');
    },
    openBackup: async () => ({ manifest, files: listed }),
    importBackupFile: async (library: { addBlob: (bytes: Uint8Array, name: string) => Promise<never> }, _file: PickedFile, member: BackupFile) =>
      library.addBlob(new TextEncoder().encode(member.name), member.name.slice(5)),
    readShare: async () => '[]',
    ...overrides,
  } as unknown as Parameters<typeof importDropped>[0];
}

async function lines(given: Parameters<typeof importDropped>[0], files: PickedFile[], readOnly = false) {
  const { store } = readOnly ? await openReadOnlyLibrary() : await openTestLibrary();
  const reported: string[] = [];
  await importDropped(given, store, files, (text) => reported.push(text));
  return { reported, store };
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
