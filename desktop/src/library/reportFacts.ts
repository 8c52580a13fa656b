// The open library's figures for the diagnostics report.

import type { ReportFacts } from '../ui/help';
import type { LibraryData } from './libraryData';

/** The counts of the library's lists; the bytes are those of the models kept in the library folder itself. */
export function libraryReportFacts(
  data: Pick<LibraryData, 'live' | 'deleted' | 'links' | 'collections' | 'journal'>,
  offline: ReadonlySet<string>,
  libraryPlace: string,
  readOnlyReason: string | null,
  locale: string,
): ReportFacts {
  const linked = data.live.filter((item) => item.linkID !== null);
  return {
    models: data.live.length,
    libraryBytes: data.live.reduce((sum, item) => (item.linkID === null ? sum + item.byteCount : sum), 0),
    linkedFolders: data.links.length,
    linkedModels: linked.length,
    notOnThisPC: linked.filter((item) => offline.has(item.id)).length,
    recentlyDeleted: data.deleted.length,
    collections: data.collections.length,
    prints: data.journal.length,
    libraryPlace,
    readOnlyReason,
    locale,
  };
}
