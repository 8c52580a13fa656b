import { describe, expect, it } from 'vitest';

import type { ItemView } from '../records/itemView';
import type { LibraryData } from './libraryData';
import { libraryReportFacts } from './reportFacts';

const item = (id: string, byteCount: number, linkID: string | null = null) => ({ id, byteCount, linkID }) as ItemView;

describe("the library's figures for the report", () => {
  it('counts the bytes of the models kept in the library, and the linked ones only the cloud still holds', () => {
    const data = {
      live: [item('a', 1000), item('b', 24), item('c', 5000, 'link-1'), item('d', 7, 'link-1')],
      deleted: [item('e', 9)],
      links: [{}, {}],
      collections: [{}],
      journal: [{}, {}, {}],
    } as unknown as Pick<LibraryData, 'live' | 'deleted' | 'links' | 'collections' | 'journal'>;
    expect(libraryReportFacts(data, new Set(['c', 'a']), 'a local folder', null, 'de-DE')).toEqual({
      models: 4,
      libraryBytes: 1024,
      linkedFolders: 2,
      linkedModels: 2,
      notOnThisPC: 1,
      recentlyDeleted: 1,
      collections: 1,
      prints: 3,
      libraryPlace: 'a local folder',
      readOnlyReason: null,
      locale: 'de-DE',
    });
  });
});
