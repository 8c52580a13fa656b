// Search addresses of the model sites.

export type ModelSiteId = 'printables' | 'thingiverse' | 'makerworld' | 'myminifactory';

export interface ModelSite {
  id: ModelSiteId;
  name: string;
  search: (words: string) => string;
}

/** The sites in the order the library offers them. */
export const modelSites: readonly ModelSite[] = [
  { id: 'printables', name: 'Printables', search: (words) => `https://www.printables.com/search/models?q=${words}` },
  {
    id: 'thingiverse',
    name: 'Thingiverse',
    search: (words) => `https://www.thingiverse.com/search?q=${words}&type=things&sort=relevant`,
  },
  { id: 'makerworld', name: 'MakerWorld', search: (words) => `https://makerworld.com/en/search/models?keyword=${words}` },
  { id: 'myminifactory', name: 'MyMiniFactory', search: (words) => `https://www.myminifactory.com/search/?query=${words}` },
];

const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f]/g;
const MAX_WORD_CHARACTERS = 100;

/** The words as a query value: control characters gone, 100 characters kept, strictly encoded. */
export function searchWords(words: string): string {
  const kept = Array.from(words.replace(CONTROL_CHARACTERS, '')).slice(0, MAX_WORD_CHARACTERS).join('').trim();
  return encodeURIComponent(kept).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
}

/** The search address of a site for the words. */
export function siteSearchLink(site: ModelSiteId, words: string): string {
  const found = modelSites.find((entry) => entry.id === site);
  if (!found) throw new Error(`unknown model site: ${site}`);
  return found.search(searchWords(words));
}
