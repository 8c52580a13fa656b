import { describe, expect, it, vi } from 'vitest';

import type { LinkPlace, PickedFolder, ScanEntry } from '../platform/types';
import { allLinks, createLink, type LinkMode, type LinkView } from '../records/links';
import type { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { addFolder } from './addFolder';
import { PASS_TIME, scanOf } from './testing/linkedFolders';

/** The links member as the native side keeps it: places by id, one folder to choose. */
function fakeLinks(folder: PickedFolder | null, scan: ScanEntry[] | Error, known: LinkPlace[] = []) {
  const places = new Map(known.map((place) => [place.id, place]));
  return {
    places: vi.fn(async () => [...places.values()]),
    choose: vi.fn(async (id: string) => {
      if (folder) places.set(id, { id, path: folder.path, exists: true });
      return folder;
    }),
    adoptPicked: vi.fn(async (id: string) => {
      if (folder) places.set(id, { id, path: folder.path, exists: true });
      return folder;
    }),
    scan: vi.fn(async () => {
      if (scan instanceof Error) throw scan;
      return scan;
    }),
    movePlace: vi.fn(async (from: string, to: string) => {
      places.set(to, { ...places.get(from)!, id: to });
      places.delete(from);
    }),
    forget: vi.fn(async (id: string) => void places.delete(id)),
    placed: places,
  };
}

async function adding(store: LibraryStore, links: ReturnType<typeof fakeLinks>, mode: LinkMode = 'link') {
  const status: string[] = [];
  const pass = vi.fn(async (_link: LinkView, _scan: ScanEntry[]) => undefined);
  await addFolder({ store, links, status: (text) => status.push(text), pass, now: () => PASS_TIME }, mode, links.choose);
  return { status, pass };
}

const prints = { path: '/home/me/Prints', name: 'Prints' };

describe('adding a folder', () => {
  it.each<[LinkMode, Record<string, string>]>([
    ['link', {}],
    ['import', { mode: 'import' }],
  ])('makes a new link of mode %s under the new id and reads it once with the scan just made', async (mode, modeField) => {
    const { store } = await openTestLibrary();
    const scan = scanOf('a.stl');
    const links = fakeLinks(prints, scan);
    const { status, pass } = await adding(store, links, mode);
    expect(status).toEqual(['Reading Prints\u2026']);
    const [link] = allLinks(store);
    expect(link).toMatchObject({ name: 'Prints', mode });
    expect(link!.id).toMatch(new RegExp(`^ln-${PASS_TIME}-[0-9a-f]{4}$`));
    expect(links.choose).toHaveBeenCalledWith(link!.id);
    expect(pass).toHaveBeenCalledWith(link, scan);
    expect(Object.fromEntries(Object.entries(store.get('link', link!.id)!.fields).map(([name, field]) => [name, field.v]))).toEqual({
      name: 'Prints',
      createdAt: '2025-05-01T09:30:00.000Z',
      ...modeField,
    });
  });

  it.each<[LinkMode, string, string]>([
    ['link', 'Prints', 'Prints is already in the library. Its models were matched by where they are in the folder, so none were added twice.'],
    ['link', 'Old prints', 'Prints is already in the library as Old prints. Its models were matched by where they are in the folder, so none were added twice.'],
    ['import', 'Prints', 'Prints is already watched.'],
    ['import', 'Downloads', 'Prints is already watched as Downloads.'],
  ])('moves the place of a %s folder chosen again to its link %j', async (mode, name, text) => {
    const { store } = await openTestLibrary();
    const existing = await createLink(store, 'ln-1-0001', name, PASS_TIME, mode);
    const links = fakeLinks(prints, scanOf('a.stl'), [{ id: existing.id, path: `${prints.path}/`, exists: true }]);
    const { status, pass } = await adding(store, links, mode);
    expect(status).toEqual(['Reading Prints\u2026', text]);
    expect(links.movePlace).toHaveBeenCalledWith(links.choose.mock.calls[0]![0], existing.id);
    expect([...links.placed.keys()]).toEqual([existing.id]);
    expect(allLinks(store)).toEqual([existing]);
    expect(pass).toHaveBeenCalledWith(existing, scanOf('a.stl'));
  });

  it('matches only links of the same mode', async () => {
    const { store } = await openTestLibrary();
    const watched = await createLink(store, 'ln-1-0001', 'Prints', PASS_TIME, 'import');
    const links = fakeLinks(prints, scanOf('a.stl'), [{ id: watched.id, path: prints.path, exists: true }]);
    await adding(store, links, 'link');
    expect(allLinks(store).map((link) => link.mode)).toEqual(['import', 'link']);
  });

  it.each([
    ['a failed scan', fakeLinks(prints, new Error('The linked folder is not there now.')), 'The linked folder is not there now.'],
    ['a failure without a text', { ...fakeLinks(prints, []), places: vi.fn(() => Promise.reject(42)) }, 'The folder could not be read.'],
    ['a place that cannot be forgotten', { ...fakeLinks(prints, new Error('gone')), forget: vi.fn(() => Promise.reject('busy')) }, 'gone'],
  ])('forgets the new place after %s and says why, with no link written', async (_, links, text) => {
    const { store } = await openTestLibrary();
    const { status, pass } = await adding(store, links as ReturnType<typeof fakeLinks>);
    expect(status).toEqual(['Reading Prints\u2026', text]);
    expect(links.forget).toHaveBeenCalledWith(links.choose.mock.calls[0]![0]);
    expect(pass).not.toHaveBeenCalled();
    expect(store.records('link')).toEqual([]);
  });

  it('stores nothing and says nothing when no folder is chosen', async () => {
    const { store } = await openTestLibrary();
    const links = fakeLinks(null, []);
    const { status } = await adding(store, links);
    expect(status).toEqual([]);
    expect(links.scan).not.toHaveBeenCalled();
    expect(store.records('link')).toEqual([]);
  });

  it('asks for no folder in a library opened for viewing only, and says why', async () => {
    const { store } = await openReadOnlyLibrary();
    const links = fakeLinks(prints, []);
    const { status } = await adding(store, links);
    expect(status).toEqual([store.readOnlyReason]);
    expect(links.choose).not.toHaveBeenCalled();
  });
});
