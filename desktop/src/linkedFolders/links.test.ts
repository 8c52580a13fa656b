import { createHash } from 'node:crypto';

import { describe, expect, it } from 'vitest';

import type { LinkPlace, ScanEntry } from '../platform/types';
import { addItem, changeItems } from '../records/items';
import { itemView } from '../records/itemView';
import { linkedItemId } from '../records/linkIds';
import { allLinks, createLink, fillLinkedHash, linkedFolderPath, type LinkView, linkView, matchLocatedFolder, removeLink } from '../records/links';
import { recentlyDeleted } from '../records/recentlyDeleted';
import { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { reconcileLink } from './reconcileLink';
import { newLink, PASS_TIME, scanEntry, scanOf } from './testing/linkedFolders';

describe('link records', () => {
  it.each([
    ['a/b', 'a b'],
    ['   ', 'Linked folder'],
    ['..', 'Linked folder'],
    [' Prints\u0007 ', 'Prints'],
    ['x'.repeat(200), 'x'.repeat(160)],
  ])('names a folder %j %j', async (folderName, name) => {
    const { store } = await openTestLibrary();
    expect((await createLink(store, 'ln-1-0001', folderName, PASS_TIME)).name).toBe(name);
  });

  it('keeps the mode only for a watched folder, and lists live links oldest first', async () => {
    const { store } = await openTestLibrary();
    const watched = await createLink(store, 'ln-3-0001', 'Downloads', Date.UTC(2025, 0, 3), 'import');
    const linked = await createLink(store, 'ln-1-0001', 'Prints', Date.UTC(2025, 0, 1));
    await createLink(store, 'ln-2-0001', 'Gone', Date.UTC(2025, 0, 2));
    await store.setDeleted('link', 'ln-2-0001', true);
    expect(store.get('link', linked.id)!.fields).not.toHaveProperty('mode');
    expect(store.get('link', watched.id)!.fields.mode!.v).toBe('import');
    expect(allLinks(store).map((link) => [link.name, link.mode])).toEqual([
      ['Prints', 'link'],
      ['Downloads', 'import'],
    ]);
  });

  it('reads a malformed link record with its defaults', () => {
    const t = '001740000000000-0000-winTEST1';
    const record = { format: 1, id: 'ln-x', kind: 'link', fields: { name: { v: '', t }, createdAt: { v: 5, t }, mode: { v: 'Import', t } } };
    expect(linkView(record)).toEqual({ id: 'ln-x', name: 'Linked folder', createdAt: '', mode: 'link' });
  });

  it.each([
    ['a.stl', 'Prints'],
    ['sub/deeper/b.stl', 'Prints/sub/deeper'],
    ['./ x /../b.stl', 'Prints/x'],
  ])('files %j of the link under %j', (path, folder) => {
    expect(linkedFolderPath({ name: 'Prints' }, path)).toBe(folder);
  });

  it('names linked models by the link id and the NFC path', async () => {
    const digest = createHash('sha256').update('ln-1-0001\nCaf\u00e9/a.stl').digest('hex');
    expect(await linkedItemId('ln-1-0001', 'Cafe\u0301/a.stl')).toBe(`lk-${digest.slice(0, 40)}`);
  });
});

describe('matching a chosen folder to a link', () => {
  const place = (id: string, path: string, exists = true): [string, LinkPlace] => [id, { id, path, exists }];

  async function linksWithModels(paths: Record<string, string[]>) {
    const { store } = await openTestLibrary();
    const links: LinkView[] = [];
    for (const [i, [name, files]] of Object.entries(paths).entries()) {
      const link = await createLink(store, `ln-${i + 1}-0001`, name, PASS_TIME + i);
      await reconcileLink(store, link, scanOf(...files), PASS_TIME);
      links.push(link);
    }
    return { store, links };
  }

  const chosen = { path: '/data/Models', name: 'Models' };
  const five = ['a.stl', 'b.stl', 'c.stl', 'd.stl', 'e.stl'];

  it.each<[string, [string, LinkPlace][], number | null]>([
    ['the same path with a trailing "/"', [place('ln-1-0001', '/data/Models/')], 0],
    ['the same path even where the folder is not there now', [place('ln-1-0001', '/data/Models', false)], 0],
    ['a path that differs in letter case', [place('ln-1-0001', '/data/models'), place('ln-2-0001', '/elsewhere')], null],
    ['a path with a trailing "\\"', [place('ln-1-0001', '/data/Models\\'), place('ln-2-0001', '/elsewhere')], null],
  ])('matches by place: %s', async (_, places, match) => {
    const { store, links } = await linksWithModels({ First: ['x.stl'], Second: ['y.stl'] });
    const found = matchLocatedFolder(store, links, new Map(places), chosen, scanOf(...five));
    expect(found).toBe(match === null ? null : links[match]);
  });

  it.each<[string, Record<string, string[]>, ScanEntry[], number | null]>([
    ['more than half shared both ways', { Old: ['a.stl', 'b.stl', 'c.stl', 'z.stl'] }, scanOf(...five), 0],
    ['half of the scan only', { Old: ['a.stl', 'b.stl', 'x.stl'] }, scanOf('a.stl', 'b.stl', 'c.stl', 'd.stl'), null],
    ['half of the link only', { Old: ['a.stl', 'b.stl', 'x.stl', 'y.stl'] }, scanOf('a.stl', 'b.stl', 'c.stl'), null],
    ['a scan with no model file', { Old: ['a.stl'] }, scanOf('a.txt'), null],
    ['a link with no models', { Old: [] }, scanOf('a.stl'), null],
    ['the most shared paths', { Few: ['a.stl', 'b.stl', 'c.stl'], Many: five }, scanOf(...five), 1],
    ['the earlier link on equal counts', { One: ['a.stl', 'b.stl', 'c.stl'], Two: ['a.stl', 'b.stl', 'c.stl'] }, scanOf('a.stl', 'b.stl', 'c.stl', 'd.stl'), 0],
  ])('matches by contents: %s', async (_, models, scan, match) => {
    const { store, links } = await linksWithModels(models);
    expect(matchLocatedFolder(store, links, new Map(), chosen, scan)).toBe(match === null ? null : links[match]);
  });

  it('counts deleted models of a link and NFC paths, and passes over a link whose place exists here', async () => {
    const { store, links } = await linksWithModels({ Old: ['Cafe\u0301.stl', 'b.stl', 'c.stl'] });
    await changeItems(store, store.records('item').filter((record) => record.fields.linkPath!.v === 'b.stl').map(itemView), { kind: 'delete' });
    const scan = scanOf('Caf\u00e9.stl', 'b.stl', 'c.stl');
    expect(matchLocatedFolder(store, links, new Map(), chosen, scan)).toBe(links[0]);
    expect(matchLocatedFolder(store, links, new Map([place('ln-1-0001', '/other')]), chosen, scan)).toBeNull();
    expect(matchLocatedFolder(store, links, new Map([place('ln-1-0001', '/other', false)]), chosen, scan)).toBe(links[0]);
  });
});

describe('removing a link', () => {
  async function withLinkedAndCopied() {
    const library = await openTestLibrary();
    const { store } = library;
    const link = await newLink(store);
    await reconcileLink(store, link, scanOf('a.stl', 'b.stl', 'c.stl', 'd.stl', 'e.stl'), PASS_TIME);
    const linked = store.records('item').map(itemView);
    await changeItems(store, linked.slice(3), { kind: 'delete' });
    const copied = await addItem(store, { sha256: 'c'.repeat(64), ext: 'stl', size: 1, originalName: 'copy.stl' }, PASS_TIME, 'Prints');
    return { ...library, link, copied: copied.item };
  }

  it('answers its live models, leaves none in Recently Deleted and no copied-in model changed', async () => {
    const { store, link, copied } = await withLinkedAndCopied();
    const copiedRecord = store.get('item', copied.id);
    expect(await removeLink(store, link, PASS_TIME)).toBe(3);
    expect(recentlyDeleted(store)).toEqual([]);
    expect(store.deletedRecords('item')).toHaveLength(5);
    expect(store.records('item').map((record) => record.id)).toEqual([copied.id]);
    expect(store.get('item', copied.id)).toBe(copiedRecord);
    expect(store.get('link', link.id)!.deleted!.v).toBe(true);
  });

  it('takes away a model of the link that a load queued before it brings', async () => {
    const { store, files, link } = await withLinkedAndCopied();
    const other = await LibraryStore.open(files, 'winOTHER1');
    await reconcileLink(other, link, scanOf('a.stl', 'b.stl', 'c.stl', 'd.stl', 'e.stl', 'new.stl'), PASS_TIME);
    const [, removed] = await Promise.all([store.load(), removeLink(store, link, PASS_TIME)]);
    expect(removed).toBe(4);
    expect(recentlyDeleted(store)).toEqual([]);
  });

  it('deletes and purges in batches of 200, each its own stamp', async () => {
    const { store, logFiles } = await openTestLibrary();
    const link = await newLink(store);
    await reconcileLink(store, link, Array.from({ length: 450 }, (_, i) => scanEntry(`m${i}.stl`, { size: i })), PASS_TIME);
    const before = logFiles();
    await removeLink(store, link, PASS_TIME);
    // 3 batches delete, 3 purge, 1 takes the link away.
    expect(logFiles() - before).toBe(7);
    const stamps = (field: 'deleted' | 'purgedAt') =>
      new Set(store.deletedRecords('item').map((record) => (field === 'deleted' ? record.deleted!.t : record.fields.purgedAt!.t))).size;
    expect([stamps('deleted'), stamps('purgedAt')]).toEqual([3, 3]);
  });
});

describe('filling in a linked model\u2019s hash', () => {
  const bytes = new TextEncoder().encode('solid x\nendsolid\n');
  const digest = createHash('sha256').update(bytes).digest('hex');

  async function linkedItem(store: LibraryStore) {
    await reconcileLink(store, await newLink(store), scanOf('a.stl'), PASS_TIME);
    return itemView(store.records('item')[0]!);
  }

  it('computes and keeps the hash once, and answers a known hash without reading the bytes', async () => {
    const { store, logFiles } = await openTestLibrary();
    const item = await linkedItem(store);
    expect(await fillLinkedHash(store, item, bytes)).toBe(digest);
    expect(itemView(store.get('item', item.id)!).sha256).toBe(digest);
    const before = logFiles();
    expect(await fillLinkedHash(store, { id: item.id, sha256: 'e'.repeat(64) }, bytes)).toBe('e'.repeat(64));
    expect(logFiles()).toBe(before);
  });

  it('answers the hash of a read-only library without storing it', async () => {
    const { store } = await openReadOnlyLibrary();
    expect(await fillLinkedHash(store, { id: 'lk-1', sha256: '' }, bytes)).toBe(digest);
    expect(store.get('item', 'lk-1')).toBeUndefined();
  });
});
