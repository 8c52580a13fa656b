import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { seeAllAchievements } from '../journal/testing/seenAchievements';
import { LINKED_FILE_LEFT } from '../platform/edition';
import { platform } from '../platform/platform';
import { ITEM } from '../records/itemView';
import type { LibraryStore, Operation } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { LibraryView } from './LibraryView';
import { loadModelPage } from './ModelPageOnDemand';
import { nextFrame, prepareLibraryViewTests } from './testing/viewTestSetup';

/** A stand-in for the page's intersection watcher: the test says when the "more" line comes near. */
class FakeIntersections {
  static watching: FakeIntersections[] = [];
  constructor(private readonly seen: (entries: { isIntersecting: boolean }[]) => void) {}
  observe() {
    FakeIntersections.watching.push(this);
  }
  disconnect() {
    FakeIntersections.watching = FakeIntersections.watching.filter((one) => one !== this);
  }
  static near() {
    for (const one of [...FakeIntersections.watching]) one.seen([{ isIntersecting: true }]);
  }
}

// The model page's code, loaded as the view loads it once its first screen is painted, so that a
// model opens at once.
beforeAll(() => loadModelPage(), 60_000);

prepareLibraryViewTests(FakeIntersections);
afterEach(() => {
  shownStore = null;
});

// Drawing hundreds of cards takes seconds on a machine busy with builds.
vi.setConfig({ testTimeout: 30_000 });

let shownStore: LibraryStore | null = null;
/**
 * Lets every queued store write finish and the lists rebuilt from it be drawn, a few times over so
 * that a write an answer starts is waited for too.
 */
const settle = () =>
  act(async () => {
    for (let round = 0; round < 3; round += 1) {
      await shownStore?.apply([]).catch(() => undefined);
      await nextFrame();
    }
  });
const cardNames = () => screen.queryAllByTestId('model-card').map((card) => card.querySelector('p')?.textContent);
/** The name on the model's card (the Ready-to-print shelf shows some names too). */
const cardName = (name: string) => screen.getAllByTestId('model-card').map((card) => card.querySelector('p')!).find((shown) => shown.textContent === name)!;
/** The sidebar's row of a section, by its label. */
const sidebarRow = (label: string) =>
  within(screen.getByRole('navigation', { name: 'Library' }))
    .getAllByRole('button')
    .find((button) => button.querySelector('span.truncate')?.textContent === label)!;
const statusText = () => screen.queryByTestId('status')?.firstElementChild?.textContent ?? null;

function model(displayName: string, i: number, extra: Record<string, unknown> = {}): Operation {
  const importedAt = new Date(Date.UTC(2025, 0, 1) + i * 86_400_000).toISOString();
  return { kind: ITEM, id: displayName.toLowerCase().replace(/ /g, '-'), changes: { displayName, originalFilename: `${displayName}.stl`, ext: 'stl', importedAt, ...extra } as never };
}

async function library(operations: Operation[]) {
  const { store } = await openTestLibrary();
  shownStore = store;
  if (operations.length > 0) await store.apply(operations);
  await seeAllAchievements(store);
  await act(async () => void render(<LibraryView libraryStore={store} folderLabel="/lib" adoptPicked={0} adoptProgress={{ carried: 0 }} onChangeFolder={() => {}} />));
  await settle();
  return store;
}

const threeModels = () => library(['Old', 'Newest', 'Middle'].map((name, i) => model(name, [0, 2, 1][i]!)));
const many = (count: number) => library(Array.from({ length: count }, (_, i) => model(`Part ${String(i).padStart(3, '0')}`, i)));

describe('the models of the open library', () => {
  it('shows the live models newest first, and opens and steps through them in that order', async () => {
    await threeModels();
    expect(cardNames()).toEqual(['Newest', 'Middle', 'Old']);
    fireEvent.click(cardName('Middle'));
    expect(screen.getByRole('dialog', { name: 'Middle' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(screen.getByRole('dialog', { name: 'Old' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Next model' }).hasAttribute('disabled')).toBe(true);
    expect(JSON.parse(localStorage.getItem('cn_recent')!)).toEqual(['old', 'middle']);
  });

  it('moves a deleted model to Recently Deleted, and Restore brings it back', async () => {
    const store = await threeModels();
    fireEvent.click(cardName('Newest'));
    fireEvent.click(screen.getByRole('button', { name: 'Delete File' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(cardNames()).toEqual(['Middle', 'Old']);
    const deleted = sidebarRow('Recently Deleted');
    expect(deleted.textContent).toBe('Recently Deleted1');
    fireEvent.click(deleted);
    expect(cardNames()).toEqual(['Newest']);
    expect(screen.getByText(/^These models and their files are still in your library folder\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restore' }));
    await settle();
    expect(cardNames()).toEqual([]);
    expect(screen.getByTestId('no-results').textContent).toBe('Nothing is waiting in Recently Deleted.');
    expect(store.get(ITEM, 'newest')?.deleted?.v).toBe(false);
    fireEvent.click(sidebarRow('All Files'));
    expect(cardNames()).toEqual(['Newest', 'Middle', 'Old']);
  });

  it('empties Recently Deleted for good after asking', async () => {
    const store = await threeModels();
    await store.setDeleted(ITEM, 'old', true);
    await store.setDeleted(ITEM, 'middle', true);
    await settle();
    fireEvent.click(sidebarRow('Recently Deleted'));
    expect(screen.queryByRole('button', { name: 'Select' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Empty Recently Deleted…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete Forever' }));
    await settle();
    expect(statusText()).toBe('Deleted 2 models for good.');
    expect(screen.queryByRole('group', { name: 'Empty Recently Deleted' })).toBeNull();
    expect(screen.getByTestId('no-results').textContent).toBe('Nothing is waiting in Recently Deleted.');
  });

  it('lists the other models of the same file on the page, and opens the merge from there', async () => {
    const store = await threeModels();
    await store.apply(['old', 'middle'].map((id) => ({ kind: ITEM, id, changes: { sha256: 'c'.repeat(64) } })));
    await settle();
    fireEvent.click(cardName('Middle'));
    const sameFile = screen.getByTestId('same-file');
    expect(sameFile.textContent).toBe('The same file is also shown as:OldIn the libraryMerge Duplicates…');
    fireEvent.click(within(sameFile).getByRole('button', { name: 'Merge Duplicates…' }));
    const merge = screen.getByTestId('duplicates');
    expect(within(merge).getAllByTestId('duplicate-group')).toHaveLength(1);
    fireEvent.keyDown(merge, { key: 'Escape' });
    expect(screen.queryByTestId('duplicates')).toBeNull();
  });

  it('stars a model from its card', async () => {
    const store = await threeModels();
    fireEvent.click(screen.getByRole('button', { name: 'Star Old' }));
    await settle();
    expect(store.get(ITEM, 'old')?.fields.isStarred?.v).toBe(true);
    expect(screen.getByRole('button', { name: 'Star Old' }).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('a page at a time', () => {
  const more = () => screen.queryByTestId('more')?.textContent ?? null;

  it('shows 120 of 250, 240 after "Show More", and all once the line comes near', async () => {
    await many(250);
    expect(screen.getByTestId('count').textContent).toBe('250 models');
    expect(more()).toBe('Showing 120 of 250.Show More');
    fireEvent.click(screen.getByRole('button', { name: 'Show More' }));
    expect(more()).toBe('Showing 240 of 250.Show More');
    act(() => FakeIntersections.near());
    expect(more()).toBeNull();
  });

  it.each<[string, () => void]>([
    ['the sort order', () => fireEvent.change(screen.getByRole('combobox', { name: 'Sort' }), { target: { value: 'name' } })],
    ['the view mode', () => fireEvent.click(screen.getByRole('button', { name: 'List' }))],
    ['the search', () => fireEvent.change(screen.getByRole('searchbox', { name: 'Search your library' }), { target: { value: 'Part' } })],
  ])('goes back to 120 when %s changes after scrolling to 360', async (_, change) => {
    await many(400);
    for (let step = 0; step < 2; step += 1) act(() => FakeIntersections.near());
    expect(more()).toBe('Showing 360 of 400.Show More');
    act(change);
    await settle();
    expect(more()).toBe('Showing 120 of 400.Show More');
  });
});

describe('sections', () => {
  it('shows All Files when the collection shown is deleted, and when the last model of the folder shown goes', async () => {
    const store = await many(3);
    await store.put('collection', 'col-1', { name: 'Gifts', colorHex: '#38bdf8', 'in.part-000': true });
    await store.apply([{ kind: ITEM, id: 'part-001', changes: { manualFolderPaths: ['Presents'] } }]);
    await settle();
    fireEvent.click(sidebarRow('Gifts'));
    expect(screen.getByTestId('collection-header')).toBeTruthy();
    expect(cardNames()).toEqual(['Part 000']);
    await store.setDeleted('collection', 'col-1', true);
    await settle();
    expect(screen.queryByTestId('collection-header')).toBeNull();
    expect(screen.getByTestId('count').textContent).toBe('3 models');
    fireEvent.click(sidebarRow('Presents'));
    expect(screen.getByTestId('folder-header')).toBeTruthy();
    await store.setDeleted(ITEM, 'part-001', true);
    await settle();
    expect(screen.queryByTestId('folder-header')).toBeNull();
    expect(screen.getByRole('heading', { name: 'All Files' })).toBeTruthy();
  });

  it('hides the sidebar behind "☰" and keeps it hidden for the next view', async () => {
    localStorage.setItem('cn_sidebar_hidden', '1');
    await many(1);
    expect(screen.queryByRole('navigation', { name: 'Library' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show the sidebar' }));
    expect(screen.getByRole('navigation', { name: 'Library' })).toBeTruthy();
    expect(localStorage.getItem('cn_sidebar_hidden')).toBe('0');
  });
});

describe('the status line', () => {
  it('offers no "Dismiss" while an import is held open, and the list still follows typing', async () => {
    let release: () => void = () => undefined;
    vi.spyOn(platform, 'expandArchives').mockImplementation((files) => new Promise((done) => (release = () => done({ sources: files, problems: [], packs: 0 }))));
    const handlers: { drop?: (files: { name: string; source: string }[]) => void } = {};
    vi.spyOn(platform, 'onDrop').mockImplementation((given) => ((handlers.drop = given.drop), () => undefined));
    await many(3);
    await act(async () => handlers.drop!([{ name: 'a.stl', source: 'file-1' }]));
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search your library' }), { target: { value: 'Part 001' } });
    await settle();
    expect(cardNames()).toEqual(['Part 001']);
    expect(screen.queryByRole('button', { name: 'Dismiss' })).toBeNull();
    vi.spyOn(platform, 'importModel').mockRejectedValue(new Error('The file could not be read.'));
    await act(async () => release());
    await settle();
    expect(statusText()).toMatch(/a\.stl/);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('status')).toBeNull();
  });
});

describe('a status belongs to the action that made it', () => {
  const card = (name: string) => within(cardName(name).closest<HTMLElement>('[data-testid="model-card"]')!);
  const page = () => within(screen.getByTestId('detail'));
  /** Old and Purged wait in Recently Deleted; purging Purged from its page leaves its status up. */
  async function withStatus() {
    const store = await library([...['Old', 'Newest', 'Middle'].map((name, i) => model(name, [0, 2, 1][i]!)), model('Purged', 3)]);
    await store.setDeleted(ITEM, 'old', true);
    await store.setDeleted(ITEM, 'purged', true);
    await settle();
    fireEvent.click(sidebarRow('Recently Deleted'));
    fireEvent.click(cardName('Purged'));
    fireEvent.click(page().getByRole('button', { name: 'Delete Forever…' }));
    fireEvent.click(page().getByRole('button', { name: 'Delete Forever' }));
    await settle();
    expect(statusText()).toBe('Deleted 1 model for good.');
  }

  it.each<[string, () => void]>([
    ['"Restore" on a card', () => fireEvent.click(card('Old').getByRole('button', { name: 'Restore' }))],
    ['"Restore" on the model page', () => (fireEvent.click(cardName('Old')), fireEvent.click(page().getByRole('button', { name: 'Restore' })))],
    ['"Delete File" on the model page', () => (fireEvent.click(sidebarRow('All Files')), fireEvent.click(cardName('Middle')), fireEvent.click(page().getByRole('button', { name: 'Delete File' })))],
    ['a star on a card', () => (fireEvent.click(sidebarRow('All Files')), fireEvent.click(screen.getByRole('button', { name: 'Star Middle' })))],
  ])('ends as %s starts another', async (_, action) => {
    await withStatus();
    action();
    await settle();
    expect(statusText()).toBeNull();
  });

  it("keeps a linked model whose file left its folder in Recently Deleted and says why, and restores one the user deleted", async () => {
    const linked = (name: string, i: number) => model(name, i, { linkID: 'ln-1', linkPath: `${name}.stl` });
    const store = await library([linked('Gone', 0), linked('Mine', 1)]);
    await store.apply([
      { kind: ITEM, id: 'gone', changes: { linkGone: true }, deleted: true },
      { kind: ITEM, id: 'mine', changes: {}, deleted: true },
    ]);
    await settle();
    fireEvent.click(sidebarRow('Recently Deleted'));
    expect(screen.getByText(/^These models and their files are still in your library folder\./).textContent).toMatch(
      / A model whose file left a linked folder comes back by itself once the file is in the folder again\.$/,
    );
    fireEvent.click(card('Gone').getByRole('button', { name: 'Restore' }));
    await settle();
    expect(statusText()).toBe(LINKED_FILE_LEFT);
    fireEvent.click(cardName('Gone'));
    fireEvent.click(page().getByRole('button', { name: 'Restore' }));
    await settle();
    expect(statusText()).toBe(LINKED_FILE_LEFT);
    fireEvent.click(card('Mine').getByRole('button', { name: 'Restore' }));
    await settle();
    expect(cardNames()).toEqual(['Gone']);
    expect([store.get(ITEM, 'gone')?.deleted?.v, store.get(ITEM, 'mine')?.deleted?.v]).toEqual([true, false]);
    expect(screen.getByText(/^These models and their files are still in your library folder\./).textContent).toMatch(/comes back by itself/);
  });
});

describe('selecting models', () => {
  const bar = () => within(screen.getByTestId('selection-bar'));
  const selectedCount = () => screen.getByTestId('selected-count').textContent;
  const pick = (...names: string[]) => names.forEach((name) => fireEvent.click(cardName(name)));
  const searchFor = async (text: string) => {
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search your library' }), { target: { value: text } });
    await settle();
  };

  it('acts only on the selected models the search still shows', async () => {
    const store = await many(8);
    await store.apply(['part-000', 'part-001', 'part-002'].map((id) => ({ kind: ITEM, id, changes: { tags: ['desk'] } })));
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    pick('Part 000', 'Part 001', 'Part 002', 'Part 005', 'Part 006');
    expect(selectedCount()).toBe('5 selected');
    await searchFor('tag:desk');
    expect(selectedCount()).toBe('3 selected');
    fireEvent.change(bar().getByRole('textbox', { name: 'Tag to add to the selected models' }), { target: { value: 'blue' } });
    fireEvent.click(bar().getByRole('button', { name: '+ Tag' }));
    await settle();
    expect(statusText()).toBe('Added the tag to 3 models.');
    expect(['part-000', 'part-005'].map((id) => store.get(ITEM, id)?.fields.tags?.v)).toEqual([['desk', 'blue'], undefined]);
    await searchFor('');
    expect(selectedCount()).toBe('5 selected');
  });

  it('selects every model of the list, not only the page, and says when nothing changed', async () => {
    await many(250);
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    fireEvent.click(bar().getByRole('button', { name: 'Select all 250' }));
    expect(selectedCount()).toBe('250 selected');
    expect(bar().getByRole('button', { name: 'Select all 250' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(bar().getByRole('button', { name: '★ Star' }));
    await settle();
    expect(statusText()).toBe('Starred 250 models.');
    fireEvent.click(bar().getByRole('button', { name: '★ Star' }));
    await settle();
    expect(statusText()).toBe('The selected models were already that way; nothing changed.');
  });

  it('moves three to Recently Deleted, logs it once and empties the selection', async () => {
    const store = await many(4);
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    pick('Part 000', 'Part 001', 'Part 002');
    fireEvent.click(bar().getByRole('button', { name: 'Delete' }));
    await settle();
    expect(statusText()).toBe('Moved 3 models to Recently Deleted.');
    expect(selectedCount()).toBe('0 selected');
    expect(store.records('activity').map((record) => record.fields.detail?.v)).toEqual(['3 models moved to Recently Deleted']);
    expect(cardNames()).toEqual(['Part 003']);
  });

  it('keeps a tag to 32 characters, clears the material with an empty box, and leaves with Done', async () => {
    const store = await many(2);
    await store.apply(['part-000', 'part-001'].map((id) => ({ kind: ITEM, id, changes: { material: 'PLA' } })));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    pick('Part 000', 'Part 001');
    expect(bar().getByRole('textbox', { name: 'Tag to add to the selected models' }).getAttribute('maxlength')).toBe('32');
    fireEvent.click(bar().getByRole('button', { name: 'Set material' }));
    await settle();
    expect(statusText()).toBe('Cleared the material of 2 models.');
    fireEvent.click(bar().getByRole('button', { name: 'Done' }));
    expect(screen.queryByTestId('selection-bar')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    expect(selectedCount()).toBe('0 selected');
  });

  it("suggests the library's folders in the folder box, those of a change made meanwhile too", async () => {
    const store = await many(3);
    await store.apply([{ kind: ITEM, id: 'part-000', changes: { folderPaths: ['Gifts/2026'] } }]);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    const suggested = () => {
      const box = bar().getByRole('combobox', { name: 'Folder to add the selected models to' });
      return [...document.getElementById(box.getAttribute('list')!)!.querySelectorAll('option')].map((option) => option.value);
    };
    expect(suggested()).toEqual(['Gifts', 'Gifts/2026']);
    await store.apply([{ kind: ITEM, id: 'part-002', changes: { folderPaths: ['Tools'] } }]);
    await settle();
    expect(suggested()).toEqual(['Gifts', 'Gifts/2026', 'Tools']);
  });

  it('makes a collection of the selected models from the bar', async () => {
    const store = await many(3);
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    pick('Part 000', 'Part 002');
    fireEvent.change(bar().getByRole('combobox', { name: 'Collection to add the selected models to' }), { target: { value: 'new' } });
    expect(bar().getByRole('button', { name: '+ Collection' }).hasAttribute('disabled')).toBe(true);
    fireEvent.change(bar().getByRole('textbox', { name: 'Name for the new collection' }), { target: { value: 'Gifts' } });
    fireEvent.click(bar().getByRole('button', { name: '+ Collection' }));
    await settle();
    expect(statusText()).toBe('Made the collection Gifts with 2 models.');
    expect(store.records('collection')).toHaveLength(1);
  });
});

describe('the empty states', () => {
  it('shows an empty library what to do, and a search that finds nothing where else to look', async () => {
    const links = vi.spyOn(platform.links, 'choose').mockResolvedValue(null);
    const store = await library([]);
    expect(screen.getByText('Your library is empty')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Link a Folder…' }));
    await settle();
    expect(links).toHaveBeenCalledTimes(1);
    await store.apply([model('Dragon', 0)]);
    await settle();
    expect(screen.queryByText('Your library is empty')).toBeNull();
    // The grid stays, empty, so that the next list is drawn in its measured columns at once.
    const grid = screen.getByTestId('model-grid');
    const searchSite = vi.spyOn(platform, 'searchSite').mockRejectedValue(new Error('no browser'));
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search your library' }), { target: { value: ' zebra ' } });
    await settle();
    expect(screen.getByTestId('no-results').firstElementChild!.textContent).toBe('No models match.');
    expect(screen.getByTestId('model-grid')).toBe(grid);
    expect(cardNames()).toEqual([]);
    expect(screen.getByTestId('search-sites').textContent).toMatch(/^Not in your library\? Look for “zebra” on Printables/);
    expect(within(screen.getByTestId('filters')).getByText('“zebra”')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'MakerWorld' }));
    await settle();
    expect(searchSite).toHaveBeenCalledWith('makerworld', ' zebra ');
    expect(statusText()).toBe('The browser could not be opened.');
    fireEvent.click(screen.getByRole('button', { name: 'printed:never' }));
    await settle();
    expect(cardNames()).toEqual(['Dragon']);
    expect(screen.getByTestId('model-grid')).toBe(grid);
  });

  it('shows a read-only library its reason and refuses to add or select', async () => {
    const { store } = await openTestLibrary();
    shownStore = store;
    await store.apply([model('Dragon', 0)]);
    vi.spyOn(store, 'readOnlyReason', 'get').mockReturnValue('This library was made by a newer Corvantile. Update to change it.');
    await act(async () => void render(<LibraryView libraryStore={store} folderLabel="/lib" adoptPicked={0} adoptProgress={{ carried: 0 }} onChangeFolder={() => {}} />));
    await settle();
    expect(screen.getByText('This library was made by a newer Corvantile. Update to change it.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Add to Library' }).hasAttribute('disabled')).toBe(true);
    expect(screen.queryByRole('button', { name: 'Select' })).toBeNull();
  });
});

describe('the settings sheet of the view', () => {
  it('closes before it makes a backup, opens a backup or a shared file, and a cancelled picker does nothing', async () => {
    const saveBackup = vi.spyOn(platform, 'saveBackup').mockResolvedValue(null);
    const pickBackup = vi.spyOn(platform, 'pickBackup').mockResolvedValue(null);
    const pickShare = vi.spyOn(platform, 'pickShare').mockResolvedValue(null);
    await many(2);
    for (const [button, spy] of [
      ['Make a Backup for the Mac…', saveBackup],
      ['Open a Backup…', pickBackup],
      ['Open a Shared File…', pickShare],
    ] as const) {
      fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
      fireEvent.click(within(screen.getByRole('dialog', { name: 'Settings' })).getByRole('button', { name: button }));
      expect(screen.queryByRole('dialog', { name: 'Settings' })).toBeNull();
      await settle();
      expect(spy).toHaveBeenCalledTimes(1);
    }
    expect(saveBackup.mock.calls[0]![3]).toMatch(/^corvantile-backup-\d{4}-\d{2}-\d{2}\.cvbackup$/);
    expect(statusText()).toBe('Nothing was saved.');
  });
});

/**
 * A shortcut pressed where the focus is, as the view's window listener hears it. (The test DOM
 * counts Alt as AltGraph too; a keyboard's Ctrl+Alt does not.)
 */
function pressKeys(shortcut: string) {
  const key = shortcut.split('+').at(-1)!;
  const code = /^[A-Z]$/.test(key) ? `Key${key}` : /^\d$/.test(key) ? `Digit${key}` : key === ',' ? 'Comma' : key;
  const held = (name: string) => shortcut.split('+').slice(0, -1).includes(name);
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, key, code, ctrlKey: true, altKey: held('Alt'), shiftKey: held('Shift') });
  Object.defineProperty(event, 'getModifierState', { value: (name: string) => name === 'Shift' && held('Shift') });
  fireEvent(document.activeElement ?? document.body, event);
}

describe('the commands of the view, by their keys', () => {
  const sectionTitle = () => screen.getByTestId('count').parentElement?.querySelector('h2')?.textContent;

  it('goes to a section with a "Go to" entry, leaving selection mode and a pending confirmation', async () => {
    const store = await threeModels();
    await store.setDeleted(ITEM, 'old', true);
    await settle();
    pressKeys('Ctrl+Shift+A');
    fireEvent.click(cardName('Newest'));
    expect(screen.getByTestId('selected-count').textContent).toBe('1 selected');
    pressKeys('Ctrl+Shift+L');
    expect(sectionTitle()).toBe('Starred');
    expect(screen.queryByTestId('selection-bar')).toBeNull();
    fireEvent.click(sidebarRow('All Files'));
    pressKeys('Ctrl+Shift+A');
    expect(screen.getByTestId('selected-count').textContent).toBe('0 selected');

    fireEvent.click(sidebarRow('Recently Deleted'));
    fireEvent.click(screen.getByRole('button', { name: 'Empty Recently Deleted…' }));
    expect(screen.getByRole('group', { name: 'Empty Recently Deleted' })).toBeTruthy();
    pressKeys('Ctrl+Shift+L');
    fireEvent.click(sidebarRow('Recently Deleted'));
    expect(screen.queryByRole('group', { name: 'Empty Recently Deleted' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Empty Recently Deleted…' })).toBeTruthy();
  });

  it.each<[string, () => boolean]>([
    ['Ctrl+Alt+S', () => screen.queryByRole('navigation', { name: 'Library' }) === null && localStorage.getItem('cn_sidebar_hidden') === '1'],
    ['Ctrl+2', () => screen.queryAllByTestId('model-row').length === 3],
    ['Ctrl+3', () => screen.queryAllByTestId('showcase-card').length === 3],
    ['Ctrl+,', () => screen.queryByRole('dialog', { name: 'Settings' }) !== null],
    ['Ctrl+Alt+W', () => screen.queryByTestId('wizard') !== null],
    ['Ctrl+Alt+R', () => screen.queryByTestId('surprise') !== null],
  ])('%s opens or changes its piece of the view', async (shortcut, done) => {
    await threeModels();
    expect(done()).toBe(false);
    pressKeys(shortcut);
    expect(done()).toBe(true);
  });

  it('shows the sidebar again with Ctrl+Alt+S, and switches back to the grid with Ctrl+1', async () => {
    localStorage.setItem('cn_sidebar_hidden', '1');
    localStorage.setItem('cn_view', 'list');
    await threeModels();
    pressKeys('Ctrl+Alt+S');
    pressKeys('Ctrl+1');
    expect(screen.getByRole('navigation', { name: 'Library' })).toBeTruthy();
    expect(cardNames()).toEqual(['Newest', 'Middle', 'Old']);
    expect(localStorage.getItem('cn_view')).toBe('grid');
  });

  it('focuses the search with its text selected, and clears every filter from outside the box', async () => {
    await threeModels();
    const box = screen.getByRole('searchbox', { name: 'Search your library' }) as HTMLInputElement;
    fireEvent.change(box, { target: { value: 'middle' } });
    pressKeys('Ctrl+F');
    expect(document.activeElement).toBe(box);
    expect([box.selectionStart, box.selectionEnd]).toEqual([0, 6]);
    pressKeys('Ctrl+Shift+Backspace');
    expect(box.value).toBe('middle');
    box.blur();
    pressKeys('Ctrl+Shift+Backspace');
    expect(box.value).toBe('');
    await settle();
    expect(cardNames()).toEqual(['Newest', 'Middle', 'Old']);
  });

  it('makes a backup for the Mac with Ctrl+Shift+E, and starts no second one while the first runs', async () => {
    let answer: (saved: null) => void = () => {};
    const saveBackup = vi.spyOn(platform, 'saveBackup').mockImplementation(() => new Promise((done) => (answer = done)));
    await threeModels();
    pressKeys('Ctrl+Shift+E');
    pressKeys('Ctrl+Shift+E');
    expect(saveBackup).toHaveBeenCalledTimes(1);
    await act(async () => answer(null));
    expect(statusText()).toBe('Nothing was saved.');
    pressKeys('Ctrl+Shift+E');
    expect(saveBackup).toHaveBeenCalledTimes(2);
  });
});

describe('the print suggestions of All Files', () => {
  const shelfNames = () => screen.queryAllByTestId('ready-card').map((card) => card.title);
  const link = (name: string) => screen.queryByRole('button', { name });

  it('shows the shelf and the two links only in All Files without filters', async () => {
    await threeModels();
    expect(shelfNames()).toEqual(['Open Newest', 'Open Middle', 'Open Old']);
    expect(link('What Should I Print?')).toBeTruthy();
    expect(link('Surprise Me')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search your library' }), { target: { value: 'old' } });
    await settle();
    expect(screen.queryByTestId('ready-shelf')).toBeNull();
    expect(link('Surprise Me')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Clear all' }));
    await settle();
    expect(shelfNames()).toHaveLength(3);
    fireEvent.click(sidebarRow('Starred'));
    expect(screen.queryByTestId('ready-shelf')).toBeNull();
  });

  it('leaves the links out for a library of one model', async () => {
    await many(1);
    expect(shelfNames()).toEqual(['Open Part 000']);
    expect(link('What Should I Print?')).toBeNull();
    expect(link('Surprise Me')).toBeNull();
  });

  it('opens the page of a model chosen on the shelf, in the wizard or by Surprise Me, closing the dialog', async () => {
    await threeModels();
    fireEvent.click(screen.getByTitle('Open Middle'));
    expect(screen.getByRole('dialog', { name: 'Middle' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));

    fireEvent.click(link('What Should I Print?')!);
    fireEvent.click(screen.getByTestId('mood-functional'));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByTestId('wizard-find'));
    const first = screen.getAllByTestId('wizard-result')[0]!;
    const name = within(first).getByText(/^(Newest|Middle|Old)$/).textContent!;
    fireEvent.click(first);
    expect(screen.queryByTestId('wizard')).toBeNull();
    expect(screen.getByRole('dialog', { name })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));

    fireEvent.click(link('Surprise Me')!);
    const open = screen.getByRole('button', { name: 'Open This Model →' });
    await waitFor(() => expect(open.hasAttribute('disabled')).toBe(false), { timeout: 5000 });
    const picked = screen.getByTestId('surprise-name').textContent!;
    fireEvent.click(open);
    expect(screen.queryByTestId('surprise')).toBeNull();
    expect(screen.getByRole('dialog', { name: picked })).toBeTruthy();
  });

  // Last of the file: the shelf stays hidden for the page's life.
  it('hides the shelf and its links with "Hide", also in the next library', async () => {
    await threeModels();
    fireEvent.click(within(screen.getByTestId('ready-shelf')).getByRole('button', { name: 'Hide' }));
    expect(screen.queryByTestId('ready-shelf')).toBeNull();
    expect(link('Surprise Me')).toBeNull();
    cleanup();
    await many(3);
    expect(screen.queryByTestId('ready-shelf')).toBeNull();
  });
});
