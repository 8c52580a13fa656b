import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { pickKeeper, type DuplicateGroup, type ShapeSearch } from '../library/duplicates';
import { TestLibraryProvider } from '../library/testing/libraryProvider';
import type { ItemView } from '../records/itemView';
import { ITEM } from '../records/itemView';
import type { Json } from '../store/canonical';
import { MemoryFiles } from '../store/files';
import { LibraryStore } from '../store/store';
import { TEST_DEVICE } from '../store/testing/testLibrary';
import { DISK_FULL, WatchedFiles } from '../store/testing/watchedFiles';
import { MergeDuplicatesDialog } from './MergeDuplicatesDialog';

afterEach(cleanup);

const LAMP = 'aa'.repeat(32);
const BOX = 'bb'.repeat(32);

type Model = [id: string, sha256: string, fields?: Record<string, Json>];

/** The lamp twice in the library and once in a linked folder, the box twice. */
const duplicates: Model[] = [
  ['lamp-1', LAMP, { displayName: 'Lamp', tags: ['desk'], folderPaths: ['Home/Desk'], importedAt: '2025-01-01T00:00:00.000Z' }],
  ['lamp-2', LAMP.toUpperCase(), { displayName: 'Lamp copy', tags: ['lamp'], isStarred: true, importedAt: '2025-01-02T00:00:00.000Z' }],
  ['lamp-3', LAMP, { displayName: 'Lamp linked', linkID: 'ln-1', linkPath: 'toys/lamp.stl', importedAt: '2025-01-03T00:00:00.000Z' }],
  ['box-1', BOX, { displayName: 'Box', importedAt: '2025-01-01T00:00:00.000Z' }],
  ['box-2', BOX, { displayName: 'Box again', importedAt: '2025-01-02T00:00:00.000Z' }],
];

async function show(models: Model[], props: { readOnly?: boolean; findShapes?: boolean; shapeSearch?: ShapeSearch } = {}) {
  const files = new WatchedFiles(new MemoryFiles());
  const store = await LibraryStore.open(files, TEST_DEVICE);
  await store.apply([
    { kind: 'link', id: 'ln-1', changes: { name: 'Prints', createdAt: '2025-01-01T00:00:00.000Z' } },
    ...models.map(([id, sha256, fields]) => ({
      kind: ITEM,
      id,
      changes: { sha256, ext: 'stl', byteCount: 2048, originalFilename: `${id}.stl`, importedAt: '2025-01-01T00:00:00.000Z', ...fields },
    })),
  ]);
  const onDone = vi.fn();
  const onClose = vi.fn();
  render(
    <TestLibraryProvider store={store}>
      <MergeDuplicatesDialog readOnly={props.readOnly ?? false} findShapes={props.findShapes} shapeSearch={props.shapeSearch} onDone={onDone} onClose={onClose} />
    </TestLibraryProvider>,
  );
  return { store, files, onDone, onClose };
}

const groups = () => screen.queryAllByTestId('duplicate-group');
const rowsOf = (group: HTMLElement) => within(group).getAllByRole('listitem').map((row) => row.textContent);
const mergeButton = () => screen.queryByRole('button', { name: /^(Merge \d|Tick a group)/ });

describe('the Merge Duplicates dialog', () => {
  it('shows each group with its keeper first, where each entry is, and what the keeper gains', async () => {
    await show(duplicates);
    expect(screen.getByRole('dialog', { name: 'Merge Duplicates' }).dataset.testid).toBe('duplicates');
    const [lamp, box] = groups();
    expect(within(lamp!).getByText('3 entries · 2.0 KB · STL')).toBeTruthy();
    expect(rowsOf(lamp!)).toEqual([
      'KeepsLamp linkedIn Prints › toys › lamp.stl',
      'CopyLampIn the library folder, shown in Home/DeskKeep this',
      'CopyLamp copyIn the library folderKeep this',
    ]);
    expect(within(lamp!).getByText('The kept entry gains 2 tags, a star, 1 folder.')).toBeTruthy();
    expect(within(box!).getByText('2 entries · 2.0 KB · STL')).toBeTruthy();
    expect(within(box!).queryByText(/The kept entry gains/)).toBeNull();
    expect(mergeButton()!.textContent).toBe('Merge 2 Groups (3 copies to Recently Deleted)');
    expect(screen.queryByTestId('shape-search')).toBeNull();
  });

  it('makes a copy the keeper on "Keep this" and works out its gains again', async () => {
    await show(duplicates);
    fireEvent.click(screen.getByRole('button', { name: 'Keep Lamp copy (In the library folder) and fold the others into it' }));
    const [lamp] = groups();
    expect(within(lamp!).getByRole('checkbox', { name: 'Merge the copies of Lamp copy' })).toBeTruthy();
    expect(rowsOf(lamp!)[0]).toBe('KeepsLamp copyIn the library folder');
    expect(rowsOf(lamp!).slice(1).map((row) => row!.slice(0, 16))).toEqual(['CopyLampIn the l', 'CopyLamp linkedI']);
    expect(within(lamp!).getByText('The kept entry gains 1 tag, 1 folder.')).toBeTruthy();
  });

  it('merges the ticked groups and says how many copies went to Recently Deleted', async () => {
    const { store, onDone } = await show(duplicates);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Merge the copies of Box' }));
    expect(mergeButton()!.textContent).toBe('Merge 1 Group (2 copies to Recently Deleted)');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Merge the copies of Lamp linked' }));
    expect(mergeButton()!.textContent).toBe('Tick a group to merge');
    expect((mergeButton() as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Merge the copies of Lamp linked' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Merge the copies of Box' }));
    await act(async () => fireEvent.click(mergeButton()!));
    expect(onDone).toHaveBeenCalledWith('Merged 2 groups of duplicates. 3 copies are in Recently Deleted.');
    expect(store.records(ITEM).map((record) => record.id).sort()).toEqual(['box-1', 'lamp-3']);
    expect(screen.getByText('Every model in the library has its own bytes.')).toBeTruthy();
    expect(mergeButton()).toBeNull();
  });

  it('shows why a merge failed, keeps the groups merged before it, and merges again', async () => {
    const { store, files, onDone } = await show(duplicates);
    let logWrites = 0;
    files.failWhen = (change) => change.path.startsWith('changes/') && ++logWrites === 2;
    await act(async () => fireEvent.click(mergeButton()!));
    expect(screen.getByRole('alert').textContent).toBe(DISK_FULL);
    expect(onDone).not.toHaveBeenCalled();
    expect(groups()).toHaveLength(1);
    vi.spyOn(store, 'apply').mockRejectedValueOnce({ reason: 'not an error' });
    await act(async () => fireEvent.click(mergeButton()!));
    expect(screen.getByRole('alert').textContent).toBe('The duplicates could not be merged.');
    await act(async () => fireEvent.click(mergeButton()!));
    expect(onDone).toHaveBeenCalledWith('Merged 1 group of duplicates. 1 copy is in Recently Deleted.');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('offers nothing to change in a library opened for viewing only', async () => {
    await show(duplicates, { readOnly: true });
    expect(groups()).toHaveLength(2);
    expect(screen.getAllByRole('checkbox').map((box) => (box as HTMLInputElement).disabled)).toEqual([true, true]);
    expect(screen.queryByRole('button', { name: /^Keep / })).toBeNull();
    expect(mergeButton()).toBeNull();
  });

  it('says when every model has its own bytes', async () => {
    await show([duplicates[0]!, duplicates[3]!], { findShapes: true });
    expect(groups()).toHaveLength(0);
    expect(screen.getByText('Every model in the library has its own bytes.')).toBeTruthy();
    expect(mergeButton()).toBeNull();
  });

  it.each<[string, () => void]>([
    ['Close', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
    ['the backdrop', () => fireEvent.mouseDown(screen.getByTestId('duplicates').parentElement!)],
    ['Escape', () => fireEvent.keyDown(document.body, { key: 'Escape' })],
  ])('closes with %s, and the view never sees its Escape', async (_, press) => {
    const viewSaw = vi.fn();
    window.addEventListener('keydown', viewSaw);
    document.addEventListener('keydown', viewSaw, true);
    const { onClose } = await show(duplicates);
    fireEvent.mouseDown(screen.getByTestId('duplicates'));
    expect(onClose).not.toHaveBeenCalled();
    press();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(viewSaw).not.toHaveBeenCalled();
    window.removeEventListener('keydown', viewSaw);
    document.removeEventListener('keydown', viewSaw, true);
  });
});

/**
 * A same-shape finder whose fingerprints are the models' file names (equal names, same shape). It
 * waits before it starts and after each model it reads until the test takes the next `step`.
 */
function fakeShapeSearch() {
  const waiting: (() => void)[] = [];
  const gate = () => new Promise<void>((resolve) => waiting.push(resolve));
  const step = () => act(async () => waiting.shift()!());
  const search: ShapeSearch = {
    async fingerprintLibrary(items, mayRead, _readModel, progress) {
      await gate();
      const readable = items.filter(mayRead);
      for (const [at] of readable.entries()) {
        progress(at, readable.length);
        await gate();
      }
      progress(readable.length, readable.length);
      const fingerprints = new Map(readable.map((item) => [item.sha256.toLowerCase(), item.originalFilename]));
      return { fingerprints, skipped: items.length - readable.length };
    },
    groupSameShapes(items, fingerprints) {
      const byShape = new Map<unknown, ItemView[]>();
      for (const item of items) {
        const shape = fingerprints.get(item.sha256.toLowerCase());
        if (shape !== undefined) byShape.set(shape, [...(byShape.get(shape) ?? []), item]);
      }
      return [...byShape.values()]
        .filter((members) => new Set(members.map((item) => item.sha256)).size > 1)
        .map((members) => {
          const keeper = pickKeeper(members);
          return { sha256: `shape-${keeper.sha256}`, keeper, extras: members.filter((item) => item !== keeper) };
        });
    },
    disjointGroups(groups) {
      const taken = new Set<string>();
      return groups.filter((group: DuplicateGroup) => {
        const ids = [group.keeper, ...group.extras].map((item) => item.id);
        if (ids.some((id) => taken.has(id))) return false;
        for (const id of ids) taken.add(id);
        return true;
      });
    },
    isShapeGroup: (group) => group.sha256.startsWith('shape-'),
  };
  /** Lets the finder go on to its end. */
  const finish = async () => {
    while (waiting.length > 0) await step();
  };
  return { search, step, finish };
}

describe('the search for the same shape', () => {
  const shapes: Model[] = [
    ['cube-stl', 'c1'.repeat(32), { displayName: 'Cube', originalFilename: 'cube', byteCount: 1024 }],
    ['cube-obj', 'c2'.repeat(32), { displayName: 'Cube OBJ', originalFilename: 'cube', ext: 'obj', byteCount: 3000, importedAt: '2025-01-02T00:00:00.000Z' }],
    ['box-1', BOX, { displayName: 'Box', originalFilename: 'box' }],
    ['box-2', BOX, { displayName: 'Box again', originalFilename: 'box' }],
    ['far', 'd1'.repeat(32), { displayName: 'Far away', linkID: 'ln-1', linkPath: 'far.stl' }],
  ];

  it('reads the models, counts what it left out, and lists the same shapes before the same files', async () => {
    const finder = fakeShapeSearch();
    await show(shapes, { shapeSearch: finder.search });
    const box = screen.getByTestId('shape-search');
    expect(box.textContent).toContain('Corvantile can compare the shapes themselves.');
    expect(groups()).toHaveLength(1);
    fireEvent.click(within(box).getByRole('button', { name: 'Find Same Shapes' }));
    expect(box.textContent).toContain('Reading the models…');
    expect((within(box).getByRole('button', { name: 'Find Same Shapes' }) as HTMLButtonElement).disabled).toBe(true);
    await finder.step();
    expect(box.textContent).toContain('Reading 1 of 4…');
    await finder.finish();
    expect(box.textContent).toContain(
      'Looked for the same shape in different files; 1 model was left out (not on this PC, or not a shape Corvantile reads).',
    );
    const [sameShape, sameFile] = groups();
    expect(within(sameShape!).getByText('2 entries with the same shape in different files')).toBeTruthy();
    expect(rowsOf(sameShape!)).toEqual([
      'KeepsCubeSTL, 1.0 KB · In the library folder',
      'CopyCube OBJOBJ, 2.9 KB · In the library folderKeep this',
    ]);
    expect(within(sameFile!).getByText('2 entries · 2.0 KB · STL')).toBeTruthy();
    expect(mergeButton()!.textContent).toBe('Merge 2 Groups (2 copies to Recently Deleted)');
  });

  it('starts at once when asked, shows each model it reads, and says when no two are alike', async () => {
    const finder = fakeShapeSearch();
    await show([shapes[0]!, shapes[2]!, ['ball', 'e1'.repeat(32), { originalFilename: 'ball' }]], { shapeSearch: finder.search, findShapes: true });
    const text = () => within(screen.getByTestId('shape-search')).getByText(/./, { selector: 'p' }).textContent;
    expect(text()).toBe('Reading the models…');
    const shown: (string | null)[] = [];
    for (let steps = 0; steps < 4; steps += 1) {
      await finder.step();
      shown.push(text());
    }
    expect(shown).toEqual(['Reading 1 of 3…', 'Reading 2 of 3…', 'Reading 3 of 3…', 'Looked for the same shape in different files.']);
    expect(screen.getByText('No two models have the same file or the same shape.')).toBeTruthy();
  });
});
