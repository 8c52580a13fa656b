// A library store over files in memory for tests, and a count of the change-log files it wrote.

import { MemoryFiles } from '../../store/files';
import { LibraryStore } from '../../store/store';

export const TEST_DEVICE = 'winTEST1';

export async function openTestLibrary(files = new MemoryFiles(), device = TEST_DEVICE, now?: () => number) {
  const store = await LibraryStore.open(files, device, now);
  const logFiles = () => [...files.files.keys()].filter((path) => path.startsWith('changes/')).length;
  return { store, files, logFiles };
}

/** A library that a newer version marked: it opens for viewing only. */
export async function openReadOnlyLibrary() {
  const files = new MemoryFiles();
  await files.writeText('corvantile.json', '{"libraryID": "x", "minReaderVersion": 2}');
  return openTestLibrary(files);
}

/** The library of these files as a newer version marks it later, with what it holds: opened for viewing only. */
export async function reopenReadOnly(files: MemoryFiles) {
  const marker = JSON.parse((await files.readText('corvantile.json')) ?? '{}') as Record<string, unknown>;
  await files.writeText('corvantile.json', JSON.stringify({ ...marker, minReaderVersion: 2 }));
  return openTestLibrary(files);
}
