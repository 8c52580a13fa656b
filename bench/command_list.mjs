// The library view's command list state for benchmarks: 200 collections, 100 smart collections, 50
// assemblies and 20 saved searches, on a desktop library showing a collection; actions that do nothing.
//
//   import { commandListState, noActions } from './command_list.mjs';
//   const commands = page.libraryCommands(commandListState(), noActions);

const named = (prefix, count) => Array.from({ length: count }, (_, index) => ({ id: `${prefix}-${index}`, name: `${prefix} ${index}` }));

export function commandListState() {
  return {
    isDesktop: true,
    readOnly: false,
    busy: false,
    section: 'collection:col-7',
    sidebarHidden: false,
    duplicateCount: 3,
    collections: named('col', 200).map((each) => ({ ...each, colorHex: '#38bdf8', createdAt: '', itemIds: new Set() })),
    smart: named('sc', 100),
    assemblies: named('asm', 50),
    savedSearches: named('ss', 20).map(({ id, name }) => ({ id, label: name, query: name, category: '', tags: [], material: '', starred: false, createdAt: '' })),
  };
}

const nothing = () => undefined;
export const noActions = new Proxy({}, { get: () => nothing });
