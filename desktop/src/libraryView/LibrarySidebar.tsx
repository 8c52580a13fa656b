// The sidebar over the open library: its lists and counts from the library's data, and the
// actions it runs itself (a new collection, the smart collection and assembly editors, the merge
// of duplicates). The view keeps the section and the tag filter.

import { memo, useMemo, useState } from 'react';

import { duplicateGroupCount } from '../library/duplicates';
import { useLibrary, useLibraryData } from '../library/libraryContext';
import { AssemblyEditor } from '../libraryDialogs/AssemblyEditor';
import { MergeDuplicatesDialog } from '../libraryDialogs/MergeDuplicatesDialog';
import { SmartCollectionEditor } from '../libraryDialogs/SmartCollectionEditor';
import { spoolSummary } from '../printRecords/spools';
import { logActivity } from '../records/activity';
import { newCollection } from '../records/collections';
import type { ItemView } from '../records/itemView';
import { materialForRules } from '../records/smartCollections';
import { shapeSearch } from '../viewer/shapes';
import { printCountOf, smartCounts } from './libraryList';
import { assemblySection, collectionSection, smartSection } from './sectionIds';
import { Sidebar } from './Sidebar';

interface LibrarySidebarProps {
  section: string;
  tags: readonly string[];
  statsOpen: boolean;
  recent: readonly ItemView[];
  onSection: (section: string) => void;
  onToggleTag: (tag: string) => void;
  onOpen: (item: ItemView) => void;
  /** A sentence for the view's status line. */
  onStatus: (text: string) => void;
  onOpenPrinters: () => void;
  onOpenPresets: () => void;
  onOpenSpools: () => void;
  onOpenStats: () => void;
}

type Open = 'smart' | 'assembly' | 'duplicates' | null;

/** Drawn again only when its props or the library's data change. */
export const LibrarySidebar = memo(function LibrarySidebar({ section, tags, statsOpen, recent, onSection, onToggleTag, onOpen, onStatus, onOpenPrinters, onOpenPresets, onOpenSpools, onOpenStats }: LibrarySidebarProps) {
  const { libraryStore: store } = useLibrary();
  const data = useLibraryData();
  const [open, setOpen] = useState<Open>(null);
  const readOnly = store.readOnlyReason !== null;
  const facts = useMemo(() => ({ prints: data.prints, presets: data.presets }), [data.prints, data.presets]);
  const smart = useMemo(() => {
    const counts = smartCounts(data.smart, data.live, facts);
    return data.smart.map((collection) => ({ collection, count: counts.get(collection.id) ?? 0 }));
  }, [data.smart, data.live, facts]);
  const duplicateCount = duplicateGroupCount(data.live);
  const filament = useMemo(() => spoolSummary(data.spools), [data.spools]);

  return (
    <>
      <Sidebar
        live={data.live}
        deleted={data.deleted}
        collections={data.collections}
        smart={smart}
        assemblies={data.assemblies}
        recent={recent}
        section={section}
        tags={tags}
        readOnly={readOnly}
        statsOpen={statsOpen}
        filament={filament}
        presetCount={data.presets.length}
        printerCount={data.printers.length}
        duplicateCount={duplicateCount}
        onSection={onSection}
        onToggleTag={onToggleTag}
        onOpen={onOpen}
        onNewCollection={async (name) => {
          const collection = await newCollection(store, name, []);
          await logActivity(store, 'collection_add', { detail: collection.name });
          onSection(collectionSection(collection.id));
        }}
        onNewSmart={() => setOpen('smart')}
        onNewAssembly={() => setOpen('assembly')}
        onOpenDuplicates={() => setOpen('duplicates')}
        onOpenPrinters={onOpenPrinters}
        onOpenPresets={onOpenPresets}
        onOpenSpools={onOpenSpools}
        onOpenStats={onOpenStats}
      />
      {open === 'smart' && (
        <SmartCollectionEditor
          store={store}
          existing={null}
          items={data.live}
          materialFor={(item) => materialForRules(item, data.presets)}
          printCount={(item) => printCountOf(data.prints, item)}
          onSaved={(saved) => {
            setOpen(null);
            onSection(smartSection(saved.id));
          }}
          onClose={() => setOpen(null)}
        />
      )}
      {open === 'assembly' && (
        <AssemblyEditor
          store={store}
          existing={null}
          items={data.live}
          onSaved={(saved) => {
            setOpen(null);
            onSection(assemblySection(saved.id));
          }}
          onClose={() => setOpen(null)}
        />
      )}
      {open === 'duplicates' && (
        <MergeDuplicatesDialog
          readOnly={readOnly}
          findShapes={false}
          shapeSearch={shapeSearch}
          onDone={(message) => {
            setOpen(null);
            onStatus(message);
          }}
          onClose={() => setOpen(null)}
        />
      )}
    </>
  );
});
