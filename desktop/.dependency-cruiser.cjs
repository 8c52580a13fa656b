// The page's layers, checked by `npx depcruise src` (scripts/test runs it). Each folder of src/ may
// import itself and the folders listed for it, all of them below it; any other import, and any
// circle of imports, fails with both files and the rule's name.
//
// Bottom, in this order: store/ (stamped records over the files interface), platform/ (the
// adapters, which hand the store its files) and ui/ (pieces with no library knowledge; the update
// bar and the help read the adapters). The store reaches up only to ui/log and ui/timeline, which
// import nothing outside ui/, to log what it passed over and to time the steps of its loading.
// Above them the record kinds: records/ (the library's), printRecords/ (the printing side's, which
// build on records/) and library/ (the open library, its context and derived data).
// Then one folder per feature; a module two features share goes down to the record kinds, never
// sideways. At the top the app and the library view stand in one layer: the app opens the library
// view, and the library view opens the app's settings sheet, which gathers every feature's section.

const bottom = ['store', 'platform', 'ui'];
const onLibrary = [...bottom, 'records', 'printRecords', 'library'];
const features = ['intake', 'linkedFolders', 'backups', 'search', 'suggestions', 'cards', 'libraryDialogs', 'modelPage', 'viewer', 'printing', 'journal', 'printers', 'workers'];

/** Each folder and the folders (or single modules, as ui/log) it may import. */
const mayImport = {
  store: ['ui/log', 'ui/timeline'],
  platform: ['store'],
  ui: ['platform'],
  records: bottom,
  printRecords: [...bottom, 'records'],
  library: [...bottom, 'records', 'printRecords'],
  intake: onLibrary,
  linkedFolders: onLibrary,
  backups: onLibrary,
  search: onLibrary,
  // A model page's tools share the model as a .cvpack, in the shared-file form of backups/.
  printing: [...onLibrary, 'backups'],
  journal: onLibrary,
  printers: onLibrary,
  cards: onLibrary,
  libraryDialogs: onLibrary,
  suggestions: [...onLibrary, 'cards'],
  viewer: [...onLibrary, 'printing'],
  modelPage: [...onLibrary, 'cards', 'viewer', 'printing', 'journal', 'printers'],
  workers: [...onLibrary, 'viewer', 'printing', 'printers'],
  libraryView: [...onLibrary, ...features.filter((feature) => feature !== 'workers'), 'app'],
  app: [...onLibrary, ...features.filter((feature) => feature !== 'workers'), 'libraryView'],
};

const folders = Object.keys(mayImport);
/** A folder's name stands for the files under it; a name with a slash for that one module. */
const isModule = (name) => name.includes('/');
const anyOf = (names) => `^src/(${names.map((name) => (isModule(name) ? `${name}\\.tsx?$` : `${name}/`)).join('|')})`;
const shown = (name) => (isModule(name) ? `${name}.ts` : `${name}/`);

module.exports = {
  forbidden: [
    ...folders.map((folder) => ({
      name: `layer-${folder}`,
      comment: `${folder}/ may import only ${mayImport[folder].map(shown).join(', ')}`,
      severity: 'error',
      from: { path: anyOf([folder]) },
      to: { path: '^src/', pathNot: [anyOf([folder, ...mayImport[folder]]), '^src/styles\\.css$'] },
    })),
    {
      name: 'no-circular',
      comment: 'two modules that import each other, through any number of others',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'in-a-layer',
      comment: 'every module of src/ lives in one of the layers’ folders (listed in .dependency-cruiser.cjs)',
      severity: 'error',
      from: { path: '^src/', pathNot: [anyOf(folders), '^src/main\\.tsx$'] },
      to: {},
    },
    {
      name: 'not-to-unresolvable',
      comment: 'an import of a module that is not there',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true },
    },
    {
      name: 'not-to-dev-dependency',
      comment: 'the shipped page imports no package that only the tests and the build have',
      severity: 'error',
      from: { path: '^src/', pathNot: ['\\.test\\.tsx?$', '/testing/'] },
      to: { dependencyTypes: ['npm-dev'] },
    },
  ],
  options: {
    includeOnly: '^src/',
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js'] },
  },
};
