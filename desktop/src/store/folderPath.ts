// The folder-path rule: every folder path is cleaned by it before it is stored or compared.

const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f]/g;
const MAX_PART_CHARACTERS = 160;
const MAX_PARTS = 32;

function cleanPart(part: string): string {
  const cleaned = part.replace(CONTROL_CHARACTERS, '').trim();
  if (cleaned === '.' || cleaned === '..') return '';
  return Array.from(cleaned).slice(0, MAX_PART_CHARACTERS).join('');
}

/** The path's parts cleaned and joined by "/", or null when no part is left. */
export function cleanFolderPath(path: string): string | null {
  const parts = path
    .split('/')
    .map(cleanPart)
    .filter((part) => part !== '')
    .slice(0, MAX_PARTS);
  return parts.length > 0 ? parts.join('/') : null;
}

/** Each path cleaned; paths that come to nothing and repeats (the first kept) are dropped. */
export function cleanFolderPaths(paths: readonly string[]): string[] {
  // Most models are in no folder; a library's opening reads each model's paths.
  if (paths.length === 0) return [];
  const cleaned = paths.map(cleanFolderPath).filter((path): path is string => path !== null);
  return [...new Set(cleaned)];
}
