// The prefixed section ids: "folder:" with a folder's parts joined by "/", and "collection:",
// "smart:" or "assembly:" with a record's id. Each reader answers what follows its prefix, or null
// for a section of another kind.

const reader = (prefix: string) => (section: string) => (section.startsWith(prefix) ? section.slice(prefix.length) : null);

/** The folder's parts, empty ones included. */
export function folderOfSection(section: string): string[] | null {
  return reader('folder:')(section)?.split('/') ?? null;
}

export const collectionOfSection = reader('collection:');
export const smartOfSection = reader('smart:');
export const assemblyOfSection = reader('assembly:');

export const folderSection = (parts: readonly string[]) => `folder:${parts.join('/')}`;
export const collectionSection = (id: string) => `collection:${id}`;
export const smartSection = (id: string) => `smart:${id}`;
export const assemblySection = (id: string) => `assembly:${id}`;
