// Everything the library view can do, as one ordered list of commands with their groups, labels,
// shortcuts and search words. Rebuilt at each drawing from the view's state; the keyboard shortcuts,
// the command palette and the shortcuts sheet all read it.

import type { Assembly } from '../records/assemblies';
import { modelCategories } from '../records/categories';
import type { Collection } from '../records/collections';
import type { SavedSearch } from '../records/savedSearches';
import type { SmartCollection } from '../records/smartCollections';
import { assemblySection, collectionOfSection, collectionSection, smartSection } from './sectionIds';

export const viewModes = ['grid', 'list', 'showcase'] as const;
export type ViewMode = (typeof viewModes)[number];

export interface LibraryCommand {
  /** Unique within the list. */
  id: string;
  /** The heading it is listed under. */
  group: string;
  label: string;
  /** "Ctrl", "Alt", "Shift" and the key joined by "+", as `shortcutName` names a key press. */
  shortcut?: string;
  /** More words for the palette's search, separated by spaces. */
  keywords?: string;
  run: () => void;
}

export interface CommandState {
  isDesktop: boolean;
  readOnly: boolean;
  /** An adding, import or change is running. */
  busy: boolean;
  section: string;
  sidebarHidden: boolean;
  /** Groups of live models that hold the same file. */
  duplicateCount: number;
  /** Live models in the library. */
  liveCount: number;
  collections: readonly Collection[];
  smart: readonly Pick<SmartCollection, 'id' | 'name'>[];
  assemblies: readonly Pick<Assembly, 'id' | 'name'>[];
  savedSearches: readonly SavedSearch[];
}

/** What the commands run: the library view's own actions. */
export interface CommandActions {
  openPalette: () => void;
  /** Closes the statistics and focuses the search box with its text selected. */
  findInLibrary: () => void;
  addModels: () => void;
  addFolder: () => void;
  selectModels: () => void;
  /** Empties the search, the tags and the material. */
  clearFilters: () => void;
  toggleSidebar: () => void;
  setViewMode: (mode: ViewMode) => void;
  openWizard: () => void;
  openSurprise: () => void;
  openPrinters: () => void;
  openPresets: () => void;
  openSpools: () => void;
  openActivity: () => void;
  /** Leaves selection mode and opens Stats & Journal. */
  openStats: () => void;
  openPoster: () => void;
  exportCsv: () => void;
  printReport: () => void;
  /** The setup guide, at its first step. */
  openSetup: () => void;
  openFilamentGuide: () => void;
  /** The merge dialog in its same-file mode. */
  openDuplicates: () => void;
  /** The merge dialog, searching for the same shapes at once. */
  openSameShapes: () => void;
  openBackup: () => void;
  openSharedFile: () => void;
  shareCollection: (collection: Collection) => void;
  makeBackup: () => void;
  openSettings: () => void;
  openShortcuts: () => void;
  /** The view's section change: it also closes the statistics, cancels a pending confirmation and leaves selection mode. */
  goTo: (section: string) => void;
  applySavedSearch: (search: SavedSearch) => void;
  newSmart: () => void;
  newAssembly: () => void;
}

type Entry = Omit<LibraryCommand, 'run'>;

export function libraryCommands(state: CommandState, actions: CommandActions): LibraryCommand[] {
  const commands: LibraryCommand[] = [];
  const add = (entry: Entry, run: () => void) => commands.push({ ...entry, run });
  // An action that sets busy starts nothing while another one runs.
  const whenIdle = (run: () => void) => () => {
    if (!state.busy) run();
  };
  const shownId = collectionOfSection(state.section);
  const shown = shownId === null ? undefined : state.collections.find((collection) => collection.id === shownId);

  add({ id: 'palette', group: 'Actions', label: 'Command Palette', shortcut: 'Ctrl+K' }, actions.openPalette);
  add({ id: 'search', group: 'Actions', label: 'Find in Library', shortcut: 'Ctrl+F', keywords: 'search' }, actions.findInLibrary);
  add({ id: 'upload', group: 'Actions', label: 'Add Models…', shortcut: 'Ctrl+O', keywords: 'import open files' }, whenIdle(actions.addModels));
  if (state.isDesktop) add({ id: 'folder', group: 'Actions', label: 'Add Folder…', shortcut: 'Ctrl+Shift+O', keywords: 'import' }, whenIdle(actions.addFolder));
  add({ id: 'select', group: 'Actions', label: 'Select Models', shortcut: 'Ctrl+Shift+A' }, () => {
    if (state.section !== 'deleted' && !state.readOnly) actions.selectModels();
  });
  add({ id: 'clear', group: 'Actions', label: 'Clear Filters', shortcut: 'Ctrl+Shift+Backspace' }, actions.clearFilters);
  add(
    { id: 'sidebar', group: 'View', label: state.sidebarHidden ? 'Show Sidebar' : 'Hide Sidebar', shortcut: 'Ctrl+Alt+S', keywords: 'toggle sidebar categories' },
    actions.toggleSidebar,
  );
  add({ id: 'view-grid', group: 'View', label: 'Grid', shortcut: 'Ctrl+1' }, () => actions.setViewMode('grid'));
  add({ id: 'view-list', group: 'View', label: 'List', shortcut: 'Ctrl+2' }, () => actions.setViewMode('list'));
  add({ id: 'view-showcase', group: 'View', label: 'Showcase', shortcut: 'Ctrl+3' }, () => actions.setViewMode('showcase'));
  add({ id: 'stats', group: 'View', label: 'Stats & Journal', shortcut: 'Ctrl+Alt+T', keywords: 'statistics charts' }, actions.openStats);
  add({ id: 'wizard', group: 'What to print', label: 'What Should I Print?', shortcut: 'Ctrl+Alt+W', keywords: 'wizard suggest' }, actions.openWizard);
  add({ id: 'surprise', group: 'What to print', label: 'Surprise Me', shortcut: 'Ctrl+Alt+R', keywords: 'random' }, actions.openSurprise);
  add({ id: 'printers', group: 'Printing', label: 'Printers', shortcut: 'Ctrl+Shift+M', keywords: 'monitor queue camera' }, actions.openPrinters);
  add({ id: 'spools', group: 'Printing', label: 'Filament', keywords: 'spools' }, actions.openSpools);
  add({ id: 'presets', group: 'Printing', label: 'Print Presets' }, actions.openPresets);
  add({ id: 'poster', group: 'Export', label: 'Library Poster…', keywords: 'picture image share png' }, actions.openPoster);
  add({ id: 'activity', group: 'View', label: 'Activity', keywords: 'feed history log recent' }, actions.openActivity);
  add({ id: 'setup', group: 'Actions', label: 'Setup Guide', keywords: 'onboarding welcome first start' }, actions.openSetup);
  add({ id: 'filament-guide', group: 'Printing', label: 'Filament Guide', keywords: 'materials temperatures drying pla petg abs tpu nylon' }, actions.openFilamentGuide);
  add({ id: 'csv', group: 'Export', label: 'Export CSV…', keywords: 'spreadsheet' }, actions.exportCsv);
  add({ id: 'report', group: 'Export', label: 'Print Report…', shortcut: 'Ctrl+Shift+P', keywords: 'pdf' }, actions.printReport);
  if (state.duplicateCount > 0) add({ id: 'duplicates', group: 'Actions', label: 'Merge Duplicates…' }, actions.openDuplicates);
  if (state.liveCount > 1 && !state.readOnly) {
    add({ id: 'same-shapes', group: 'Actions', label: 'Find Same Shapes…', keywords: 'duplicates geometry merge similar' }, actions.openSameShapes);
  }
  add({ id: 'backup', group: 'Actions', label: 'Open a Backup from the Mac…', keywords: 'cvbackup restore' }, whenIdle(actions.openBackup));
  add({ id: 'share-open', group: 'Actions', label: 'Open a Shared File…', keywords: 'cvpack cvcollection cvpreset import' }, whenIdle(actions.openSharedFile));
  if (shown) {
    add(
      { id: 'share-collection', group: 'Export', label: `Share ${shown.name}…`, keywords: 'cvcollection collection' },
      whenIdle(() => actions.shareCollection(shown)),
    );
  }
  add({ id: 'backup-export', group: 'Export', label: 'Make a Backup for the Mac…', shortcut: 'Ctrl+Shift+E', keywords: 'cvbackup export' }, whenIdle(actions.makeBackup));
  add({ id: 'settings', group: 'Actions', label: 'Settings', shortcut: 'Ctrl+,', keywords: 'preferences appearance' }, actions.openSettings);
  add({ id: 'shortcuts', group: 'Actions', label: 'Keyboard Shortcuts', shortcut: 'Ctrl+/' }, actions.openShortcuts);

  const goTo = (section: string) => () => actions.goTo(section);
  add({ id: 'go-all', group: 'Go to', label: 'All Files' }, goTo('all'));
  add({ id: 'go-starred', group: 'Go to', label: 'Starred', shortcut: 'Ctrl+Shift+L' }, goTo('starred'));
  add({ id: 'go-deleted', group: 'Go to', label: 'Recently Deleted', keywords: 'trash' }, goTo('deleted'));
  for (const category of modelCategories) add({ id: `go-${category}`, group: 'Go to', label: category, keywords: 'category' }, goTo(category));
  for (const { id, name } of state.collections) add({ id: `go-collection-${id}`, group: 'Go to', label: name, keywords: 'collection' }, goTo(collectionSection(id)));
  for (const { id, name } of state.smart) add({ id: `go-smart-${id}`, group: 'Go to', label: name, keywords: 'smart collection' }, goTo(smartSection(id)));
  if (!state.readOnly) add({ id: 'smart-new', group: 'Actions', label: 'New Smart Collection…', keywords: 'rules' }, actions.newSmart);
  for (const { id, name } of state.assemblies) add({ id: `go-assembly-${id}`, group: 'Go to', label: name, keywords: 'assembly parts' }, goTo(assemblySection(id)));
  if (!state.readOnly) add({ id: 'assembly-new', group: 'Actions', label: 'New Assembly…', keywords: 'parts' }, actions.newAssembly);
  for (const search of state.savedSearches) {
    add({ id: `go-search-${search.id}`, group: 'Saved searches', label: search.label }, () => {
      actions.goTo('all');
      actions.applySavedSearch(search);
    });
  }
  return commands;
}
