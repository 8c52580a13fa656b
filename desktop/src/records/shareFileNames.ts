const FORBIDDEN = /[\\/:*?"<>|]/g;

/** The suggested name of a shared file: forbidden characters as spaces, white space folded, the fallback when empty. */
export function shareFileName(name: string, fallback: string, extension: string): string {
  const base = name.replace(FORBIDDEN, ' ').replace(/\s+/g, ' ').trim();
  return `${base || fallback}.${extension}`;
}
