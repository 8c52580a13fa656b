import { describe, expect, it, vi } from 'vitest';

import type { Collection } from '../records/collections';
import type { SavedSearch } from '../records/savedSearches';
import { libraryCommands, type CommandState } from './libraryCommands';
import { emptyLibraryCommands, spiedActions } from './testing/commandFixtures';

const gifts: Collection = { id: 'col-1', name: 'Gifts', colorHex: '#38bdf8', createdAt: '2026-01-01T00:00:00.000Z', itemIds: new Set() };
const desk: SavedSearch = { id: 'ss-1', label: 'Desk PLA', query: '', category: '', tags: ['desk'], material: 'PLA', starred: false, createdAt: '2026-01-01T00:00:00.000Z' };

const baseState: CommandState = {
  ...emptyLibraryCommands,
  duplicateCount: 1,
  liveCount: 2,
  collections: [gifts],
  smart: [{ id: 'sc-1', name: 'Big' }],
  assemblies: [{ id: 'asm-1', name: 'Robot' }],
  savedSearches: [desk],
};

const commandsOf = (change: Partial<CommandState> = {}, actions = spiedActions()) => libraryCommands({ ...baseState, ...change }, actions);
const ids = (change: Partial<CommandState> = {}) => commandsOf(change).map((command) => command.id);
const run = (id: string, change: Partial<CommandState> = {}) => {
  const actions = spiedActions();
  const command = commandsOf(change, actions).find((each) => each.id === id);
  if (!command) throw new Error(`no command ${id}`);
  command.run();
  return actions;
};

describe('the command list', () => {
  it('lists the commands in their order, with groups, labels, shortcuts and words', () => {
    const lines = commandsOf({ section: 'collection:col-1' }).map((command) =>
      [command.id, command.group, command.label, command.shortcut ?? '-', command.keywords ?? '-'].join(' | '),
    );
    expect(lines).toEqual([
      'palette | Actions | Command Palette | Ctrl+K | -',
      'search | Actions | Find in Library | Ctrl+F | search',
      'upload | Actions | Add Models… | Ctrl+O | import open files',
      'folder | Actions | Add Folder… | Ctrl+Shift+O | import',
      'select | Actions | Select Models | Ctrl+Shift+A | -',
      'clear | Actions | Clear Filters | Ctrl+Shift+Backspace | -',
      'sidebar | View | Hide Sidebar | Ctrl+Alt+S | toggle sidebar categories',
      'view-grid | View | Grid | Ctrl+1 | -',
      'view-list | View | List | Ctrl+2 | -',
      'view-showcase | View | Showcase | Ctrl+3 | -',
      'stats | View | Stats & Journal | Ctrl+Alt+T | statistics charts',
      'wizard | What to print | What Should I Print? | Ctrl+Alt+W | wizard suggest',
      'surprise | What to print | Surprise Me | Ctrl+Alt+R | random',
      'printers | Printing | Printers | Ctrl+Shift+M | monitor queue camera',
      'spools | Printing | Filament | - | spools',
      'presets | Printing | Print Presets | - | -',
      'poster | Export | Library Poster… | - | picture image share png',
      'activity | View | Activity | - | feed history log recent',
      'setup | Actions | Setup Guide | - | onboarding welcome first start',
      'filament-guide | Printing | Filament Guide | - | materials temperatures drying pla petg abs tpu nylon',
      'csv | Export | Export CSV… | - | spreadsheet',
      'report | Export | Print Report… | Ctrl+Shift+P | pdf',
      'duplicates | Actions | Merge Duplicates… | - | -',
      'same-shapes | Actions | Find Same Shapes… | - | duplicates geometry merge similar',
      'backup | Actions | Open a Backup from the Mac… | - | cvbackup restore',
      'share-open | Actions | Open a Shared File… | - | cvpack cvcollection cvpreset import',
      'share-collection | Export | Share Gifts… | - | cvcollection collection',
      'backup-export | Export | Make a Backup for the Mac… | Ctrl+Shift+E | cvbackup export',
      'settings | Actions | Settings | Ctrl+, | preferences appearance',
      'shortcuts | Actions | Keyboard Shortcuts | Ctrl+/ | -',
      'go-all | Go to | All Files | - | -',
      'go-starred | Go to | Starred | Ctrl+Shift+L | -',
      'go-deleted | Go to | Recently Deleted | - | trash',
      'go-Functional | Go to | Functional | - | category',
      'go-Tools & Fixtures | Go to | Tools & Fixtures | - | category',
      'go-Electronics | Go to | Electronics | - | category',
      'go-Miniatures | Go to | Miniatures | - | category',
      'go-Decor | Go to | Decor | - | category',
      'go-Gaming | Go to | Gaming | - | category',
      'go-Test Prints | Go to | Test Prints | - | category',
      'go-Uncategorized | Go to | Uncategorized | - | category',
      'go-collection-col-1 | Go to | Gifts | - | collection',
      'go-smart-sc-1 | Go to | Big | - | smart collection',
      'smart-new | Actions | New Smart Collection… | - | rules',
      'go-assembly-asm-1 | Go to | Robot | - | assembly parts',
      'assembly-new | Actions | New Assembly… | - | parts',
      'go-search-ss-1 | Saved searches | Desk PLA | - | -',
    ]);
  });

  it('has unique ids', () => {
    const list = ids({ section: 'collection:col-1' });
    expect(new Set(list).size).toBe(list.length);
  });

  it.each<[string, Partial<CommandState>, string[], string[]]>([
    ['the browser edition', { isDesktop: false }, [], ['folder']],
    ['a read-only library', { readOnly: true }, [], ['smart-new', 'assembly-new', 'same-shapes']],
    ['one live model', { liveCount: 1 }, [], ['same-shapes']],
    ['no duplicates', { duplicateCount: 0 }, [], ['duplicates']],
    ['a collection shown', { section: 'collection:col-1' }, ['share-collection'], []],
    ['a collection that is gone', { section: 'collection:col-9' }, [], ['share-collection']],
    ['a smart collection shown', { section: 'smart:sc-1' }, [], ['share-collection']],
  ])('in %s', (_, change, present, absent) => {
    const list = ids(change);
    for (const id of present) expect(list).toContain(id);
    for (const id of absent) expect(list).not.toContain(id);
  });

  it.each([
    [false, 'Hide Sidebar'],
    [true, 'Show Sidebar'],
  ])('labels the sidebar command for hidden %s', (sidebarHidden, label) => {
    expect(commandsOf({ sidebarHidden }).find((command) => command.id === 'sidebar')?.label).toBe(label);
  });
});

describe('running a command', () => {
  it.each<[string, string, unknown[]]>([
    ['view-list', 'setViewMode', ['list']],
    ['view-showcase', 'setViewMode', ['showcase']],
    ['go-Tools & Fixtures', 'goTo', ['Tools & Fixtures']],
    ['go-collection-col-1', 'goTo', ['collection:col-1']],
    ['go-smart-sc-1', 'goTo', ['smart:sc-1']],
    ['go-assembly-asm-1', 'goTo', ['assembly:asm-1']],
    ['go-deleted', 'goTo', ['deleted']],
    ['same-shapes', 'openSameShapes', []],
  ])('%s calls %s', (id, action, args) => {
    expect(run(id)[action]).toHaveBeenCalledWith(...args);
  });

  it('shares the shown collection', () => {
    expect(run('share-collection', { section: 'collection:col-1' }).shareCollection).toHaveBeenCalledWith(gifts);
  });

  it('goes to All Files, then applies a saved search', () => {
    const actions = run('go-search-ss-1');
    expect(actions.goTo).toHaveBeenCalledWith('all');
    expect(actions.applySavedSearch).toHaveBeenCalledWith(desk);
    expect(vi.mocked(actions.goTo).mock.invocationCallOrder[0]).toBeLessThan(vi.mocked(actions.applySavedSearch).mock.invocationCallOrder[0]!);
  });

  it.each<[string, Partial<CommandState>, boolean]>([
    ['all files', {}, true],
    ['Recently Deleted', { section: 'deleted' }, false],
    ['a read-only library', { readOnly: true }, false],
  ])('enters selection mode in %s or not', (_, change, enters) => {
    expect(run('select', change).selectModels).toHaveBeenCalledTimes(enters ? 1 : 0);
  });

  it.each<[string, string, Partial<CommandState>]>([
    ['upload', 'addModels', {}],
    ['folder', 'addFolder', {}],
    ['backup', 'openBackup', {}],
    ['share-open', 'openSharedFile', {}],
    ['share-collection', 'shareCollection', { section: 'collection:col-1' }],
    ['backup-export', 'makeBackup', {}],
  ])('starts %s only while not busy', (id, action, change) => {
    expect(run(id, { ...change, busy: true })[action]).not.toHaveBeenCalled();
    expect(run(id, change)[action]).toHaveBeenCalledTimes(1);
  });

  it.each<[string, string]>([
    ['search', 'findInLibrary'],
    ['clear', 'clearFilters'],
    ['settings', 'openSettings'],
    ['wizard', 'openWizard'],
    ['activity', 'openActivity'],
    ['presets', 'openPresets'],
    ['spools', 'openSpools'],
    ['filament-guide', 'openFilamentGuide'],
    ['stats', 'openStats'],
    ['poster', 'openPoster'],
    ['csv', 'exportCsv'],
    ['report', 'printReport'],
    ['palette', 'openPalette'],
    ['setup', 'openSetup'],
    ['shortcuts', 'openShortcuts'],
  ])('runs %s while busy too', (id, action) => {
    expect(run(id, { busy: true })[action]).toHaveBeenCalledTimes(1);
  });
});
