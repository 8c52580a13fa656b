// The main screen of an open library: its models narrowed to a section, a search, tags and a
// material, in the chosen order and mode, a page at a time; the selection bar; the intake of
// dropped and picked files; and every sheet and dialog of the library. It provides the open
// library and its derived lists to every view inside it, owns the controller of its linked and
// watched folders, keeps this computer's entry among the library's devices, keeps the library
// fresh, takes slicers' exports back to their models, and tells the user what happened in one
// status line.

import { Suspense, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';

import type { AdoptProgress } from '../app/rootState';
import { SettingsSheet } from '../app/SettingsSheet';
import { ModelCard } from '../cards/ModelCard';
import { ModelRow } from '../cards/ModelRow';
import { ShowcaseCard } from '../cards/ShowcaseCard';
import { achievementSnapshot } from '../journal/achievements';
import { LibraryPoster } from '../journal/LibraryPoster';
import { PrintableReport } from '../journal/PrintableReport';
import { StatisticsPage } from '../journal/StatisticsPage';
import { useLibraryNotices } from '../journal/useLibraryNotices';
import { WeeklyGoalBadge } from '../journal/WeeklyGoalBadge';
import { duplicateGroupCount, otherCopies } from '../library/duplicates';
import { LibraryContext, LibraryDataContext, useDerivedData } from '../library/libraryContext';
import { onceAFrame } from '../library/libraryData';
import { type OpenLibrary, openLibrary } from '../library/openLibrary';
import { libraryReportFacts } from '../library/reportFacts';
import { ActivityDialog } from '../libraryDialogs/ActivityDialog';
import { AssemblyEditor } from '../libraryDialogs/AssemblyEditor';
import { MergeDuplicatesDialog } from '../libraryDialogs/MergeDuplicatesDialog';
import { SmartCollectionEditor } from '../libraryDialogs/SmartCollectionEditor';
import { SmartNamesDialog } from '../libraryDialogs/SmartNamesDialog';
import { type LinkedFolders, useLinkedFolders } from '../linkedFolders/useLinkedFolders';
import { SpoolsSheet } from '../journal/SpoolsSheet';
import { EDITION_NAME } from '../platform/edition';
import { platform } from '../platform/platform';
import type { PickedFile } from '../platform/types';
import { monthSpend, weeklyCount } from '../printRecords/journal';
import { spoolmanOf } from '../printRecords/librarySettings';
import { materialsInUse } from '../printRecords/spools';
import { PrintersSheet } from '../printers/PrintersSheet';
import { startPrinterMonitor } from '../printers/monitor';
import { isInUse, syncSpoolman } from '../printers/spoolman';
import { FilamentGuide } from '../printing/FilamentGuide';
import { PresetsSheet } from '../printing/PresetsSheet';
import { useSliceRequests } from '../printing/sliceRequestRunner';
import { useSlicerHandoff } from '../printing/slicerHandoff';
import { deleteAssembly, type Assembly } from '../records/assemblies';
import { deleteCollection, renameCollection, type Collection } from '../records/collections';
import { startHeartbeat } from '../records/devices';
import { allFolderPaths, renameFolder } from '../records/folders';
import type { CardSize, SortKey } from '../records/formatting';
import { setStarred, STAR_FAILED } from '../records/items';
import type { ItemView } from '../records/itemView';
import { fileLeftFolder, RESTORE_FAILED, restoreItem } from '../records/recentlyDeleted';
import { sameSearch, saveSearch, deleteSavedSearch, hasFilter, type SavedSearch } from '../records/savedSearches';
import { deleteSmartCollection, materialForRules, type SmartCollection } from '../records/smartCollections';
import { SavedSearchesBar } from '../search/SavedSearchesBar';
import { describeQuery, parseQuery } from '../search/search';
import type { LibraryStore } from '../store/store';
import { PrintWizard } from '../suggestions/PrintWizard';
import { PrintSuggestions } from '../suggestions/ReadyShelf';
import { SurpriseMe } from '../suggestions/SurpriseMe';
import { failureText } from '../ui/failureText';
import { firstScreenIsPainted, firstScreenPainted, firstScreenShown } from '../ui/firstScreen';
import { placeOfFolder } from '../ui/help';
import { NotificationBell } from '../ui/NotificationBell';
import { UpdateBar } from '../ui/UpdateBar';
import { useRecentModels } from '../viewer/recentModels';
import { shapeSearch } from '../viewer/shapes';
import { useStoredChoice } from '../ui/storedChoice';
import { CommandPalette } from './CommandPalette';
import { addPicked, pickAndOpenBackup, pickAndOpenShared, type IntakeControls } from './addPicked';
import * as actions from './libraryActions';
import { viewModes, type ViewMode } from './libraryCommands';
import {
  appliedSearch,
  cardSizes,
  filteredList,
  filtersActive,
  folderNodeOf,
  listHead,
  materialCounts,
  PAGE_SIZE,
  printCountOf,
  searchStateOf,
  sectionRecordInStore,
  shownSection,
  toggledTag,
  type Filters,
  type Section,
} from './libraryList';
import { DeletedNote, EmptyLibrary, FilterChips, MaterialChips, NoResults, ShowMore, SubfolderTiles } from './LibraryListing';
import { BROWSER_NOT_OPENED, deletedRecordMessage, emptyListText, FOLDER_NOT_READ } from './libraryMessages';
import { LibrarySidebar } from './LibrarySidebar';
import { LibraryToolbar } from './LibraryToolbar';
import { ModelGrid } from './ModelGrid';
import { loadModelPage, ModelPageOnDemand } from './ModelPageOnDemand';
import { SectionHeader } from './SectionHeader';
import { assemblySection, folderSection, smartSection } from './sectionIds';
import { SelectionBar } from './SelectionBar';
import { picturesOnDemand } from './picturesOnDemand';
import { SetupGuide } from './SetupGuide';
import { guideOpensByItself } from './setupGuide';
import { StatusLine, useStatusText } from './StatusLine';
import { useLibraryCommands } from './shortcuts';
import { ShortcutsSheet } from './ShortcutsSheet';
import { useLibraryFreshness } from './useLibraryFreshness';

interface LibraryViewProps {
  libraryStore: LibraryStore;
  folderLabel: string;
  /** How many times the user asked to show the models of a waiting folder in this library. */
  adoptPicked: number;
  adoptProgress: AdoptProgress;
  onChangeFolder: () => void;
}

type Sheet =
  | { kind: 'merge'; findShapes: boolean }
  | { kind: 'smart'; smart: SmartCollection | null }
  | { kind: 'assembly'; assembly: Assembly | null }
  | { kind: 'smart-names' }
  | { kind: 'activity' }
  | { kind: 'wizard' }
  | { kind: 'surprise' }
  | { kind: 'settings' }
  | { kind: 'printers' }
  | { kind: 'presets' }
  | { kind: 'filament-guide' }
  | { kind: 'spools' }
  | { kind: 'poster' }
  | null;

const SIDEBAR_CHOICES = ['1', '0'] as const;

/** Carries out each increase of the adopt counter once, also when the view is shown anew. */
function useAdoptPicked(folders: LinkedFolders, adoptPicked: number, progress: AdoptProgress) {
  const { ready, adoptPicked: adopt } = folders;
  useEffect(() => {
    const due = adoptPicked - progress.carried;
    if (!ready || due <= 0) return;
    progress.carried = adoptPicked;
    void (async () => {
      for (let step = 0; step < due; step += 1) await adopt();
    })();
  }, [ready, adopt, adoptPicked, progress]);
}

/** Busy as drawn, and as read at once by the intake. */
function useBusy(): [boolean, () => boolean, (busy: boolean) => void] {
  const now = useRef(false);
  const [busy, setBusyShown] = useState(false);
  const isBusy = useCallback(() => now.current, []);
  const setBusy = useCallback((value: boolean) => {
    now.current = value;
    setBusyShown(value);
  }, []);
  return [busy, isBusy, setBusy];
}

export function LibraryView({ libraryStore: store, folderLabel, adoptPicked, adoptProgress, onChangeFolder }: LibraryViewProps) {
  // A change of the library is drawn behind the keys typed meanwhile, in steps between frames.
  const data = useDeferredValue(useDerivedData(store, onceAFrame));
  // A fresh set of pictures for each store; the effect releases the set before. The cache is made
  // before the open library it reads through, so it reads the latest one.
  const opened = useRef<OpenLibrary | null>(null);
  const picturesOf = (shown: LibraryStore) => picturesOnDemand({ store: shown, source: () => opened.current! });
  const [pictures, setPictures] = useState(() => ({ store, thumbs: picturesOf(store) }));
  if (pictures.store !== store) setPictures({ store, thumbs: picturesOf(store) });
  const { thumbs } = pictures;
  useEffect(() => () => thumbs.dispose(), [thumbs]);
  const [status, report] = useStatusText();
  const folders = useLinkedFolders(store, report);
  const { offline, onDisk, markOnDisk } = folders;
  const library = useMemo(
    () => openLibrary({ libraryStore: store, thumbs, links: platform.links, offline, onDisk, markOnDisk }),
    [store, thumbs, offline, onDisk, markOnDisk],
  );
  opened.current = library;
  const readOnly = store.readOnlyReason !== null;
  const { live, deleted, prints, presets } = data;

  const [busy, isBusy, setBusy] = useBusy();
  const [section, setSection] = useState<Section>('all');
  const [search, setSearch] = useState('');
  const [tags, setTags] = useState<readonly string[]>([]);
  const [material, setMaterial] = useState<string | null>(null);
  const [sort, setSort] = useState<SortKey>('added');
  const [viewMode, setViewMode] = useStoredChoice<ViewMode>('cn_view', viewModes, 'grid');
  const [cardSize, setCardSize] = useStoredChoice<CardSize>('cn_card_size', cardSizes, 'normal');
  const [sidebarChoice, setSidebarChoice] = useStoredChoice('cn_sidebar_hidden', SIDEBAR_CHOICES, '0');
  const sidebarHidden = sidebarChoice === '1';
  const [shownCount, setShownCount] = useState(PAGE_SIZE);
  const [selecting, setSelecting] = useState(false);
  const [selectedIds, setSelectedIds] = useState<ReadonlySet<string>>(new Set());
  const [openId, setOpenId] = useState<string | null>(null);
  const [dropHover, setDropHover] = useState(false);
  const [sheet, setSheet] = useState<Sheet>(null);
  // Shown in place of the model column.
  const [statsOpen, setStatsOpen] = useState(false);
  const [reporting, setReporting] = useState(false);
  // Apart from the sheet, so that they open over whatever is open: the palette or the shortcuts
  // sheet, and the setup guide (its opening's number, which starts each opening afresh).
  const [finder, setFinder] = useState<'palette' | 'shortcuts' | null>(null);
  const [guide, setGuide] = useState<number | null>(() =>
    guideOpensByItself({ isDesktop: platform.isDesktop, live: live.length, deleted: deleted.length, links: data.links.length }) ? 1 : null,
  );
  const [confirmingEmpty, setConfirmingEmpty] = useState(false);
  const recent = useRecentModels();
  const searchBox = useRef<HTMLInputElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);

  useEffect(firstScreenShown, []);
  useEffect(() => void firstScreenPainted().then(loadModelPage).catch(() => undefined), []);
  useAdoptPicked(folders, adoptPicked, adoptProgress);
  useEffect(() => startHeartbeat(store, platform, EDITION_NAME), [store]);
  const dataNow = useRef(data);
  dataNow.current = data;
  useEffect(() => startPrinterMonitor(store, () => dataNow.current, report), [store, report]);
  useEffect(() => {
    const spoolman = spoolmanOf(store);
    if (!readOnly && spoolman.autoSync && isInUse(spoolman)) syncSpoolman(store, platform.printing.transport, spoolman).catch(() => undefined);
  }, [store, readOnly]);
  const refreshTick = useLibraryFreshness(store, thumbs, platform);
  useSlicerHandoff(store, platform, report, refreshTick);
  useSliceRequests({ store, adapter: platform, mayRead: library.mayRead, report }, live, refreshTick);

  // The list follows typing a moment later, so the search box never waits for the list.
  const typed = useDeferredValue(search);
  const filters: Filters = useMemo(() => ({ search: typed, tags, material }), [typed, tags, material]);
  const { section: sectionShown, shown } = useMemo(() => shownSection(section, live, data), [section, live, data]);
  useEffect(() => {
    if (sectionShown !== section && !sectionRecordInStore(section, store)) setSection(sectionShown);
  }, [section, sectionShown, store]);
  const folderNode = useMemo(() => folderNodeOf(shown, live, filters), [shown, live, filters]);
  // Until the first screen is painted, only the models it draws are put in order.
  const [sortedWhole, setSortedWhole] = useState(firstScreenIsPainted);
  useEffect(() => void firstScreenPainted().then(() => setSortedWhole(true)), []);
  const headCount = sortedWhole ? null : shownCount;
  const list = useMemo(() => {
    const inputs = { shown, live, deleted, filters, folderNode, sort, prints, presets };
    return headCount === null ? filteredList(inputs) : listHead(inputs, headCount);
  }, [shown, live, deleted, filters, folderNode, sort, prints, presets, headCount]);
  const filtering = filtersActive(filters);
  useEffect(() => setShownCount(PAGE_SIZE), [section, tags, typed, material, sort, viewMode]);
  const page = useMemo(() => list.slice(0, shownCount), [list, shownCount]);
  const selected = useMemo(() => list.filter((item) => selectedIds.has(item.id)), [list, selectedIds]);
  const materials = useMemo(() => materialCounts(live), [live]);
  // Only the selection bar offers them.
  const folderPaths = useMemo(() => (selecting ? allFolderPaths(live) : []), [selecting, live]);
  const recentItems = useMemo(() => recent.ids.map((id) => live.find((item) => item.id === id)).filter((item): item is ItemView => item !== undefined), [recent.ids, live]);
  const linkNames = useMemo(() => new Map(data.links.map((link) => [link.id, link.name])), [data.links]);
  const duplicateCount = useMemo(() => duplicateGroupCount(live), [live]);
  const mayRecordsChange = !readOnly;
  const canSelect = section !== 'deleted' && !readOnly;

  const spend = useMemo(() => monthSpend(data.journal, data.costs), [data.journal, data.costs]);
  // Parses every print's time: once per journal, not at each render (each key typed draws the view).
  const weekCount = useMemo(() => weeklyCount(data.journal), [data.journal]);
  const achievements = useMemo(
    () => achievementSnapshot({ live, journal: data.journal, collections: data.collections, spools: data.spools }, data.achievementsSeen),
    [live, data.journal, data.collections, data.spools, data.achievementsSeen],
  );
  const statsModels = useMemo(() => [...live, ...deleted], [live, deleted]);
  const appendStatus = useCallback(
    (text: string) => {
      const now = status.get();
      report(now ? `${now} ${text}` : text);
    },
    [status, report],
  );
  useLibraryNotices({ store, busy, spend, budget: data.goals.monthlyBudget, achievements, append: appendStatus });

  const reportFacts = () => libraryReportFacts(data, offline, placeOfFolder(folderLabel), store.readOnlyReason, navigator.language);

  const leaveSelection = useCallback(() => {
    setSelecting(false);
    setSelectedIds(new Set());
  }, []);
  const goTo = useCallback(
    (next: Section) => {
      setSection(next);
      setStatsOpen(false);
      setConfirmingEmpty(false);
      leaveSelection();
    },
    [leaveSelection],
  );
  const showAdded = useCallback(() => {
    setSection('all');
    setTags([]);
    setSearch('');
    setMaterial(null);
    setSort('added');
  }, []);
  const clearFilters = () => {
    setTags([]);
    setSearch('');
    setMaterial(null);
  };
  const applySaved = (saved: SavedSearch) => {
    const applied = appliedSearch(saved);
    goTo(applied.section);
    setSearch(applied.filters.search);
    setTags(applied.filters.tags);
    setMaterial(applied.filters.material);
  };
  const controls: IntakeControls = useMemo(() => ({ isBusy, setBusy, report, showAdded }), [isBusy, setBusy, report, showAdded]);
  const run = (action: () => Promise<string>) => void actions.runAction(controls, action);
  const take = useCallback((files: PickedFile[]) => void addPicked(platform, store, files, controls), [store, controls]);
  const openBackup = () => void pickAndOpenBackup(platform, store, controls).catch((error: unknown) => report(failureText(error, 'The backup could not be opened.')));
  const openShared = () => void pickAndOpenShared(platform, store, controls).catch((error: unknown) => report(failureText(error, 'The file could not be opened.')));
  const makeBackup = () => run(() => actions.makeBackup(platform, store, library.readModel));
  const shareCollection = (collection: Collection) => run(() => actions.shareCollection(platform, collection, live, library.readModel));

  // The drop feed and the files given at start, once per mount.
  const startupTaken = useRef(false);
  useEffect(() => {
    if (!startupTaken.current) {
      startupTaken.current = true;
      platform.startupModels().then((files) => files.length > 0 && take(files), () => undefined);
    }
    return platform.onDrop({ hover: setDropHover, drop: take });
  }, [take]);

  const pushRecent = recent.push;
  const openModel = useCallback(
    (id: string) => {
      setOpenId(id);
      pushRecent(id);
    },
    [pushRecent],
  );
  const addModels = () => {
    if (!platform.isDesktop) return fileInput.current?.click();
    platform.pickModels().then(take, (error: unknown) => report(failureText(error, 'The files could not be added.')));
  };
  const addFolder = () => void platform.pickFolder().then(take, (error: unknown) => report(typeof error === 'string' && error !== '' ? error : FOLDER_NOT_READ));
  // A star or a restore ends the text of the action before; only a failure shows.
  const star = useCallback(
    (item: ItemView) => {
      report(null);
      return setStarred(store, item, !item.isStarred).catch((error: unknown) => report(failureText(error, STAR_FAILED)));
    },
    [store, report],
  );
  const restore = useCallback(
    (item: ItemView) => {
      report(null);
      return restoreItem(store, item).catch((error: unknown) => report(failureText(error, RESTORE_FAILED)));
    },
    [store, report],
  );
  const openWizard = useCallback(() => setSheet({ kind: 'wizard' }), []);
  const openSurprise = useCallback(() => setSheet({ kind: 'surprise' }), []);
  const openPrinters = useCallback(() => setSheet({ kind: 'printers' }), []);
  const openPresets = useCallback(() => setSheet({ kind: 'presets' }), []);
  const openFilamentGuide = () => setSheet({ kind: 'filament-guide' });
  const openSpools = useCallback(() => setSheet({ kind: 'spools' }), []);
  /** A spool's material: the sheet closes and All Files shows that material's models. */
  const filterMaterial = (chosen: string) => {
    setSheet(null);
    goTo('all');
    setMaterial(chosen);
  };
  const openStats = useCallback(() => {
    leaveSelection();
    setStatsOpen(true);
  }, [leaveSelection]);
  const exportCsv = () =>
    void actions.exportCsv(platform, live, prints, presets).then(
      (text) => text !== null && report(text),
      (error: unknown) => report(failureText(error, 'The CSV file could not be saved.')),
    );
  const endReport = useCallback(() => setReporting(false), []);
  // Find in Library from Stats & Journal focuses the search box once it is drawn again.
  const findAfterStats = useRef(false);
  useEffect(() => {
    if (statsOpen || !findAfterStats.current) return;
    findAfterStats.current = false;
    searchBox.current?.focus();
    searchBox.current?.select();
  }, [statsOpen]);
  const openItemOf = useCallback((item: ItemView) => openModel(item.id), [openModel]);
  const toggleTag = useCallback((tag: string) => setTags((now) => toggledTag(now, tag)), []);
  /** Opening a model from a dialog closes the dialog first. */
  const openFromDialog = (item: ItemView) => {
    setSheet(null);
    openModel(item.id);
  };
  const toggleSelected = useCallback(
    (item: ItemView) =>
      setSelectedIds((ids) => {
        const next = new Set(ids);
        if (!next.delete(item.id)) next.add(item.id);
        return next;
      }),
    [],
  );

  const commands = useLibraryCommands(
    {
      isDesktop: platform.isDesktop,
      readOnly,
      busy,
      section,
      sidebarHidden,
      duplicateCount,
      liveCount: live.length,
      collections: data.collections,
      smart: data.smart,
      assemblies: data.assemblies,
      savedSearches: data.savedSearches,
    },
    {
      openPalette: () => setFinder('palette'),
      findInLibrary: () => {
        if (statsOpen) {
          findAfterStats.current = true;
          setStatsOpen(false);
          return;
        }
        searchBox.current?.focus();
        searchBox.current?.select();
      },
      addModels,
      addFolder: () => void addFolder(),
      selectModels: () => setSelecting(true),
      clearFilters,
      toggleSidebar: () => setSidebarChoice(sidebarHidden ? '0' : '1'),
      setViewMode,
      openWizard,
      openSurprise,
      openPrinters,
      openPresets,
      openSpools,
      openActivity: () => setSheet({ kind: 'activity' }),
      openStats,
      openPoster: () => setSheet({ kind: 'poster' }),
      exportCsv,
      printReport: () => setReporting(true),
      // The guide stands under the sheets and the model page, so it shows alone.
      openSetup: () => {
        setSheet(null);
        setOpenId(null);
        setGuide((opening) => (opening ?? 0) + 1);
      },
      openFilamentGuide,
      openDuplicates: () => setSheet({ kind: 'merge', findShapes: false }),
      openSameShapes: () => setSheet({ kind: 'merge', findShapes: true }),
      openBackup,
      openSharedFile: openShared,
      shareCollection,
      makeBackup,
      openSettings: () => setSheet({ kind: 'settings' }),
      openShortcuts: () => setFinder('shortcuts'),
      goTo,
      applySavedSearch: applySaved,
      newSmart: () => setSheet({ kind: 'smart', smart: null }),
      newAssembly: () => setSheet({ kind: 'assembly', assembly: null }),
    },
  );

  const searchState = searchStateOf(section, { search, tags, material });
  const activeSaved = data.savedSearches.find((saved) => sameSearch(saved, searchState)) ?? null;
  const canSaveSearch = hasFilter(searchState) && activeSaved === null && shown.kind !== 'folder' && shown.kind !== 'collection';

  // The same function while nothing a card shows changed, so the grid's rows are not drawn again.
  const card = useCallback(
    (item: ItemView) => {
      const props = {
        item,
        deleted: section === 'deleted',
        selecting,
        selected: selectedIds.has(item.id),
        prints: printCountOf(prints, item),
        onOpen: () => openModel(item.id),
        onToggleSelect: () => toggleSelected(item),
        onStar: () => void star(item),
        onRestore: () => void restore(item),
      };
      if (viewMode === 'list') return <ModelRow {...props} />;
      if (viewMode === 'showcase') return <ShowcaseCard {...props} size={cardSize} />;
      return <ModelCard {...props} compact={cardSize === 'compact'} />;
    },
    [section, selecting, selectedIds, prints, openModel, toggleSelected, star, restore, viewMode, cardSize],
  );

  const openItem = openId === null ? undefined : (live.find((item) => item.id === openId) ?? deleted.find((item) => item.id === openId));
  const at = openItem ? list.indexOf(openItem) : -1;
  const described = useMemo(() => describeQuery(parseQuery(typed.trim())), [typed]);
  const emptyLibrary = live.length === 0 && deleted.length === 0;

  const deleteShownRecord = async () => {
    if (shown.kind === 'collection') {
      await deleteCollection(store, shown.collection);
      goTo('all');
      report(deletedRecordMessage('collection', shown.collection.name));
    } else if (shown.kind === 'smart' || shown.kind === 'assembly') {
      run(async () => {
        if (shown.kind === 'smart') await deleteSmartCollection(store, shown.smart);
        else await deleteAssembly(store, shown.assembly);
        goTo('all');
        return deletedRecordMessage(shown.kind, shown.kind === 'smart' ? shown.smart.name : shown.assembly.name);
      });
    }
  };

  // The grid stays while a search finds nothing, so that it keeps its measured width and the next
  // list is drawn at once in its columns.
  const models = emptyLibrary ? (
    <EmptyLibrary readOnly={readOnly} scanning={folders.scanning} onLinkFolder={() => void folders.add()} />
  ) : (
    <>
      {list.length === 0 && (
        <NoResults
          text={emptyListText({ shown, filtering, hasSubfolders: (folderNode?.folders.length ?? 0) > 0 })}
          siteSearch={filtering && typed.trim() !== '' && section !== 'deleted' ? typed.trim() : null}
          examples={filtering}
          onSearchSite={(site) => void platform.searchSite(site, typed).catch(() => report(BROWSER_NOT_OPENED))}
          onExample={setSearch}
        />
      )}
      <ModelGrid items={page} mode={viewMode} size={cardSize} scroller={scroller} card={card} measureFirst />
    </>
  );

  return (
    <LibraryContext.Provider value={library}>
      <LibraryDataContext.Provider value={data}>
        <div data-testid="library" className="relative flex h-full min-h-0 bg-bg">
          {!sidebarHidden && (
            <LibrarySidebar
              section={section}
              tags={tags}
              statsOpen={statsOpen}
              recent={recentItems}
              onSection={goTo}
              onToggleTag={toggleTag}
              onOpen={openItemOf}
              onStatus={report}
              onOpenPrinters={openPrinters}
              onOpenPresets={openPresets}
              onOpenSpools={openSpools}
              onOpenStats={openStats}
            />
          )}
          {statsOpen ? (
            <StatisticsPage
              models={statsModels}
              journal={data.journal}
              goals={data.goals}
              spend={spend}
              achievements={achievements}
              onOpenActivity={() => setSheet({ kind: 'activity' })}
              onOpenPoster={() => setSheet({ kind: 'poster' })}
              onOpen={(item) => {
                setStatsOpen(false);
                openModel(item.id);
              }}
              onClose={() => setStatsOpen(false)}
            />
          ) : (
          <div className="flex min-w-0 flex-1 flex-col">
            <div className="flex gap-2 [&>button:not(:focus)]:sr-only">
              <button type="button" onClick={() => searchBox.current?.focus()}>
                Skip to search
              </button>
              <button
                type="button"
                onClick={() => {
                  const area = scroller;
                  (area?.querySelector<HTMLElement>('[data-testid="model-card"] button, [data-testid="model-row"] button, [data-testid="showcase-card"] button') ?? area)?.focus();
                }}
              >
                Skip to the models
              </button>
            </div>
            <LibraryToolbar
              sidebarHidden={sidebarHidden}
              search={search}
              sort={sort}
              viewMode={viewMode}
              cardSize={cardSize}
              busy={busy}
              readOnly={readOnly}
              isDesktop={platform.isDesktop}
              searchBox={searchBox}
              fileInput={fileInput}
              onShowSidebar={() => setSidebarChoice('0')}
              onSearch={setSearch}
              onSort={setSort}
              onViewMode={setViewMode}
              onCardSize={setCardSize}
              onAddModels={addModels}
              onAddFolder={addFolder}
              onFilesChosen={(files) => take(files.map((file) => ({ name: file.name, file })))}
              extra={
                <>
                  {data.goals.weeklyGoal > 0 && <WeeklyGoalBadge count={weekCount} goal={data.goals.weeklyGoal} onOpen={openStats} />}
                  <NotificationBell onOpenModel={openModel} />
                </>
              }
              onOpenSettings={() => setSheet({ kind: 'settings' })}
            />
            <UpdateBar />
            {readOnly && <p data-testid="read-only" className="border-b border-line bg-warn/10 px-4 py-2 text-sm text-warn">{store.readOnlyReason}</p>}
            <StatusLine status={status} busy={busy} onDismiss={() => report(null)} />
            {selecting && (
              <SelectionBar
                selected={selected.length}
                total={list.length}
                busy={busy}
                folderPaths={folderPaths}
                collections={data.collections}
                shownFolder={shown.kind === 'folder' ? shown.path : null}
                shownCollection={shown.kind === 'collection' ? shown.collection : null}
                isDesktop={platform.isDesktop}
                onSelectAll={() => setSelectedIds(new Set(list.map((item) => item.id)))}
                onChange={(change) =>
                  run(async () => {
                    const text = await actions.applyBulkChange(store, selected, change);
                    if (change.kind === 'delete') setSelectedIds(new Set());
                    return text;
                  })
                }
                onAddToFolder={(path) => run(() => actions.addSelectedToFolder(store, selected, path))}
                onRemoveFromFolder={() =>
                  shown.kind === 'folder' &&
                  run(async () => {
                    const text = await actions.removeSelectedFromFolder(store, selected, shown.parts);
                    setSelectedIds(new Set());
                    return text;
                  })
                }
                onAddToCollection={(target) =>
                  run(() => ('id' in target ? actions.addSelectedToCollection(store, selected, target.id) : actions.addSelectedToNewCollection(store, selected, target.name)))
                }
                onRemoveFromCollection={() =>
                  shown.kind === 'collection' &&
                  run(async () => {
                    const text = await actions.removeSelectedFromCollection(store, selected, shown.collection.id);
                    setSelectedIds(new Set());
                    return text;
                  })
                }
                onSaveZip={() => run(() => actions.saveSelectedAsZip(platform, selected, shown))}
                onSmartNames={() => setSheet({ kind: 'smart-names' })}
                onDone={leaveSelection}
              />
            )}
            <main id="models" ref={setScroller} tabIndex={-1} className="min-h-0 flex-1 overflow-y-auto outline-none">
              <SectionHeader
                shown={shown}
                count={list.length}
                readOnly={readOnly}
                busy={busy}
                onSelect={canSelect && !selecting && list.length > 0 ? () => setSelecting(true) : null}
                deletedCount={deleted.length}
                confirmingEmpty={confirmingEmpty}
                onConfirmEmpty={setConfirmingEmpty}
                onEmptyDeleted={() =>
                  run(async () => {
                    const text = await actions.purgeForGood(store, deleted);
                    setConfirmingEmpty(false);
                    return text;
                  })
                }
                onOpenFolder={(parts) => goTo(folderSection(parts))}
                onRenameFolder={async (name) => {
                  if (shown.kind !== 'folder') return;
                  goTo(folderSection(await renameFolder(store, live, shown.parts, name)));
                }}
                onRenameCollection={(name) => (shown.kind === 'collection' ? renameCollection(store, shown.collection, name) : Promise.resolve())}
                onDeleteRecord={deleteShownRecord}
                onShareCollection={() => shown.kind === 'collection' && shareCollection(shown.collection)}
                onEditRecord={() =>
                  setSheet(shown.kind === 'smart' ? { kind: 'smart', smart: shown.smart } : shown.kind === 'assembly' ? { kind: 'assembly', assembly: shown.assembly } : null)
                }
              />
              {section === 'deleted' && deleted.length > 0 && <DeletedNote linkedFilesLeft={deleted.some((item) => fileLeftFolder(store, item))} />}
              {section === 'all' && !filtering && !emptyLibrary && (
                <PrintSuggestions onOpen={openItemOf} onWizard={openWizard} onSurprise={openSurprise} />
              )}
              {folderNode !== null && folderNode.folders.length > 0 && <SubfolderTiles folders={folderNode.folders} onOpen={(parts) => goTo(folderSection(parts))} />}
              {materials.length > 0 && section !== 'deleted' && <MaterialChips counts={materials} active={material} onChoose={setMaterial} />}
              {filtering && (
                <FilterChips
                  tags={tags}
                  material={material}
                  described={described}
                  onRemoveTag={(tag) => setTags((now) => toggledTag(now, tag))}
                  onClearMaterial={() => setMaterial(null)}
                  onClearAll={clearFilters}
                />
              )}
              {section !== 'deleted' && (
                <SavedSearchesBar
                    searches={data.savedSearches}
                    activeId={activeSaved?.id ?? null}
                    canSave={canSaveSearch}
                    readOnly={!mayRecordsChange}
                    onSave={(name) => saveSearch(store, name, searchState)}
                    onApply={applySaved}
                  onDelete={(saved) => void deleteSavedSearch(store, saved).catch((error: unknown) => report(failureText(error, 'The saved search could not be deleted.')))}
                />
              )}
              <div className="px-4 pb-4">{models}</div>
              {list.length > shownCount && <ShowMore shown={shownCount} total={list.length} scroller={scroller} onMore={() => setShownCount((count) => count + PAGE_SIZE)} />}
            </main>
          </div>
          )}
          {dropHover && (
            <div className="pointer-events-none absolute inset-0 z-40 flex items-center justify-center bg-bg/80 text-xl font-semibold text-fg">Drop to add to your library</div>
          )}
          {openItem && (
            <Suspense fallback={null}>
              <ModelPageOnDemand
                item={openItem}
                deleted={deleted.includes(openItem)}
                onClose={() => setOpenId(null)}
                onPurge={() => {
                  setOpenId(null);
                  run(() => actions.purgeForGood(store, [openItem]));
                }}
                onStep={
                  at === -1
                    ? undefined
                    : { previous: at > 0 ? () => openModel(list[at - 1]!.id) : undefined, next: at < list.length - 1 ? () => openModel(list[at + 1]!.id) : undefined }
                }
                onOpenModel={openModel}
                sameFile={otherCopies(openItem, live, linkNames)}
                onMergeDuplicates={
                  readOnly
                    ? undefined
                    : () => {
                        setOpenId(null);
                        setSheet({ kind: 'merge', findShapes: false });
                      }
                }
                onStatus={report}
              />
            </Suspense>
          )}
          {sheet?.kind === 'merge' && (
            <MergeDuplicatesDialog
              readOnly={readOnly}
              findShapes={sheet.findShapes}
              shapeSearch={shapeSearch}
              onDone={(text) => {
                setSheet(null);
                report(text);
              }}
              onClose={() => setSheet(null)}
            />
          )}
          {sheet?.kind === 'smart' && (
            <SmartCollectionEditor
              store={store}
              existing={sheet.smart}
              items={live}
              materialFor={(item) => materialForRules(item, presets)}
              printCount={(item) => printCountOf(prints, item)}
              onSaved={(saved) => {
                setSheet(null);
                goTo(smartSection(saved.id));
              }}
              onClose={() => setSheet(null)}
            />
          )}
          {sheet?.kind === 'assembly' && (
            <AssemblyEditor
              store={store}
              existing={sheet.assembly}
              items={live}
              onSaved={(saved) => {
                setSheet(null);
                goTo(assemblySection(saved.id));
              }}
              onClose={() => setSheet(null)}
            />
          )}
          {sheet?.kind === 'smart-names' && (
            <SmartNamesDialog
              items={selected}
              onDone={(text) => {
                setSheet(null);
                report(text);
              }}
              onClose={() => setSheet(null)}
            />
          )}
          {sheet?.kind === 'settings' && (
            <SettingsSheet
              folderLabel={folderLabel}
              isDesktop={platform.isDesktop}
              readOnlyReason={store.readOnlyReason}
              links={data.links}
              linksState={folders}
              live={live}
              onChangeFolder={() => {
                setSheet(null);
                onChangeFolder();
              }}
              onOpenBackup={() => {
                setSheet(null);
                openBackup();
              }}
              onMakeBackup={() => {
                setSheet(null);
                makeBackup();
              }}
              onOpenShare={() => {
                setSheet(null);
                openShared();
              }}
              reportFacts={reportFacts}
              onClose={() => setSheet(null)}
            />
          )}
          {sheet?.kind === 'activity' && (
            <ActivityDialog
              store={store}
              events={data.activity}
              readOnly={readOnly}
              canOpen={(id) => live.some((item) => item.id === id) || deleted.some((item) => item.id === id)}
              onOpenModel={(id) => {
                setStatsOpen(false);
                openModel(id);
              }}
              onClose={() => setSheet(null)}
            />
          )}
          {sheet?.kind === 'poster' && <LibraryPoster models={live} prints={data.journal.length} onClose={() => setSheet(null)} />}
          {reporting && <PrintableReport models={live} prints={prints} journal={data.journal} onDone={endReport} />}
          {sheet?.kind === 'printers' && <PrintersSheet readOnly={readOnly} onClose={() => setSheet(null)} />}
          {sheet?.kind === 'presets' && <PresetsSheet readOnly={readOnly} onClose={() => setSheet(null)} />}
          {sheet?.kind === 'spools' && <SpoolsSheet readOnly={readOnly} onFilterMaterial={filterMaterial} onOpenGuide={openFilamentGuide} onClose={() => setSheet(null)} />}
          {sheet?.kind === 'filament-guide' && <FilamentGuide materials={materialsInUse(data.spools, live)} onClose={() => setSheet(null)} />}
          {sheet?.kind === 'wizard' && <PrintWizard open={openFromDialog} close={() => setSheet(null)} />}
          {sheet?.kind === 'surprise' && <SurpriseMe items={live} open={openFromDialog} close={() => setSheet(null)} />}
          {guide !== null && (
            <SetupGuide
              key={guide}
              isDesktop={platform.isDesktop}
              readOnly={readOnly}
              printers={data.printers.length}
              spools={data.spools.length}
              models={live.length}
              links={data.links.length}
              onAddPrinter={openPrinters}
              onAddModels={addModels}
              onLinkFolder={() => void folders.add()}
              onClose={() => setGuide(null)}
            />
          )}
          {finder === 'palette' && <CommandPalette commands={commands} models={live} onOpenModel={(item) => openModel(item.id)} onClose={() => setFinder(null)} />}
          {finder === 'shortcuts' && <ShortcutsSheet commands={commands} onClose={() => setFinder(null)} />}
        </div>
      </LibraryDataContext.Provider>
    </LibraryContext.Provider>
  );
}
