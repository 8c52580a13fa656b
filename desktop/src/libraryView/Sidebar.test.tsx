import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { collectionView, type Collection } from '../records/collections';
import { testItem } from '../records/testing/testItems';
import { APPEARANCE_EVENT, clearAppLogo, setAppName } from '../ui/appearance';
import { BrandMark } from '../ui/BrandMark';
import { assemblyOfSection, collectionOfSection, folderOfSection, smartOfSection } from './sectionIds';
import { Sidebar, type SidebarProps } from './Sidebar';
import { libraryCounts } from './sidebarCounts';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const collection = (id: string, name: string, itemIds: string[], colorHex: unknown = '#4ade80'): Collection =>
  collectionView({
    format: 1,
    id,
    kind: 'collection',
    fields: { name: { v: name, t: 'x' }, colorHex: { v: colorHex as string, t: 'x' }, ...Object.fromEntries(itemIds.map((item) => [`in.${item}`, { v: true, t: 'x' }])) },
  });

function draw(props: Partial<SidebarProps> = {}) {
  const calls = {
    onSection: vi.fn(),
    onToggleTag: vi.fn(),
    onOpen: vi.fn(),
    onNewCollection: vi.fn(async () => {}),
    onNewSmart: vi.fn(),
    onNewAssembly: vi.fn(),
    onOpenDuplicates: vi.fn(),
  };
  const all: SidebarProps = {
    live: [],
    deleted: [],
    collections: [],
    smart: [],
    assemblies: [],
    recent: [],
    section: 'all',
    tags: [],
    readOnly: false,
    statsOpen: false,
    filament: { count: 0, remainingKg: 0 },
    presetCount: 0,
    printerCount: 0,
    duplicateCount: 0,
    ...calls,
    ...props,
  };
  const view = render(<Sidebar {...all} />);
  return { ...calls, rerender: (change: Partial<SidebarProps>) => view.rerender(<Sidebar {...all} {...change} />) };
}

const printing = { onOpenPrinters: vi.fn(), onOpenStats: vi.fn(), onOpenSpools: vi.fn(), onOpenPresets: vi.fn() };
const row = (name: string) => screen.getAllByRole('button').find((button) => button.querySelector('span.truncate')?.textContent === name)!;
const countOf = (name: string) => row(name).lastElementChild?.textContent;
const current = () => screen.queryAllByRole('button').filter((button) => button.getAttribute('aria-current') === 'page').map((button) => button.textContent);

describe('the sidebar', () => {
  it('of an empty library shows the eleven rows at 0, its headings, "Add" and "0 B", and no optional group', () => {
    draw(printing);
    const names = ['All Files', 'Functional', 'Tools & Fixtures', 'Electronics', 'Miniatures', 'Decor', 'Gaming', 'Test Prints', 'Uncategorized', 'Starred', 'Recently Deleted'];
    expect(names.map(countOf)).toEqual(names.map(() => '0'));
    expect(screen.getAllByRole('heading').map((heading) => heading.textContent)).toEqual(['Categories', 'Collections', 'Assemblies', 'Printing', 'Library Stats']);
    expect(screen.getByTestId('open-printers').textContent).toBe('PrintersAdd');
    expect(screen.getByTestId('open-spools').textContent).toBe('FilamentAdd');
    expect(screen.getByTestId('open-presets').textContent).toBe('Print presets');
    expect(screen.getByRole('navigation', { name: 'Library' }).textContent).toContain('Total size0 B');
    for (const id of ['sidebar-folders', 'sidebar-recent', 'open-duplicates']) expect(screen.queryByTestId(id)).toBeNull();
    expect(screen.queryByText('Tags')).toBeNull();
    expect(current()).toEqual(['All Files0']);
  });

  it('draws no Printing heading or rows until the sheets are given', () => {
    draw();
    expect(screen.queryByText('Printing')).toBeNull();
    expect(screen.queryByTestId('open-printers')).toBeNull();
  });

  it('counts only live members, colours dots with checked colours, and goes to each section', () => {
    const lamp = testItem({ id: 'lamp', category: 'Decor', isStarred: true, byteCount: 2048, folderPaths: ['Toys/Cars'], manualFolderPaths: ['Desk'] });
    const cup = testItem({ id: 'cup', category: 'Decor', byteCount: 1024, folderPaths: ['toys'] });
    const { onSection } = draw({
      live: [lamp, cup],
      deleted: [testItem({ id: 'gone' })],
      collections: [collection('col-1', 'Gifts', ['lamp', 'gone', 'never']), collection('col-2', 'Odd', [], 'red; background: url(x)')],
      smart: [{ collection: { id: 'sm-1', name: 'Big', colorHex: '#a78bfa', rules: [], conjunction: 'AND', createdAt: '' }, count: 7 }],
      assemblies: [{ id: 'as-1', name: 'Stand', notes: '', createdAt: '', partIds: new Set(['cup', 'gone']) }],
    });
    expect([countOf('All Files'), countOf('Decor'), countOf('Starred'), countOf('Recently Deleted')]).toEqual(['2', '2', '1', '1']);
    expect([countOf('Gifts'), countOf('✦ Big'), countOf('⬡ Stand')]).toEqual(['1', '7', '1']);
    expect((row('Gifts').firstElementChild as HTMLElement).style.backgroundColor).toBe('#4ade80');
    expect((row('Odd').firstElementChild as HTMLElement).style.backgroundColor).toBe('#38bdf8');
    expect((row('⬡ Stand').firstElementChild as HTMLElement).style.backgroundColor).toBe('');
    expect(within(screen.getByTestId('sidebar-folders')).getAllByRole('button').map((button) => button.textContent)).toEqual(['▸Desk1', '▸Toys1', '▸toys1']);
    const destinations: [string, string][] = [
      ['Gifts', 'collection:col-1'],
      ['✦ Big', 'smart:sm-1'],
      ['⬡ Stand', 'assembly:as-1'],
      ['Toys', 'folder:Toys'],
      ['Decor', 'Decor'],
      ['Recently Deleted', 'deleted'],
    ];
    for (const [name, id] of destinations) {
      fireEvent.click(row(name));
      expect(onSection).toHaveBeenLastCalledWith(id);
    }
    expect(screen.getByRole('navigation').textContent).toContain('Total size3.0 KB');
  });

  it('marks the top folder of a deeper folder section, also while Stats & Journal is open; other rows only without it', () => {
    const live = [testItem({ folderPaths: ['Toys/Cars'] }), testItem({ folderPaths: ['Tools'] })];
    const { rerender } = draw({ live, section: 'folder:Toys/Cars', ...printing });
    expect(current()).toEqual(['▸Toys1']);
    rerender({ section: 'starred', statsOpen: true });
    expect(current()).toEqual(['Stats & Journal']);
    rerender({ section: 'folder:Toys', statsOpen: true });
    expect(current()).toEqual(['▸Toys1', 'Stats & Journal']);
  });

  it('tells the filament left with one decimal, also 0.0 when every spool is empty, and the printers and presets', () => {
    draw({ ...printing, filament: { count: 2, remainingKg: 0 }, printerCount: 3, presetCount: 4 });
    expect(screen.getByTestId('open-spools').textContent).toBe('Filament0.0 kg');
    expect(screen.getByTestId('open-printers').textContent).toBe('Printers3');
    expect(screen.getByTestId('open-presets').textContent).toBe('Print presets4');
  });

  it('shows the 20 most used tags as chips that toggle the filter, and the duplicates to merge', () => {
    const live = Array.from({ length: 25 }, (_, at) => testItem({ tags: Array.from({ length: at + 1 }, (__, tag) => `t${String(tag).padStart(2, '0')}`) }));
    const { onToggleTag, onOpenDuplicates } = draw({ live, tags: ['t03', 't24'], duplicateCount: 2 });
    const chips = screen.getAllByRole('button', { pressed: undefined }).filter((button) => button.hasAttribute('aria-pressed'));
    expect(chips).toHaveLength(20);
    expect(chips[0]!.textContent).toBe('#t00 25');
    expect(chips.filter((chip) => chip.getAttribute('aria-pressed') === 'true').map((chip) => chip.textContent)).toEqual(['✓ #t03 22']);
    fireEvent.click(chips[3]!);
    expect(onToggleTag).toHaveBeenCalledWith('t03');
    fireEvent.click(screen.getByTestId('open-duplicates'));
    expect(onOpenDuplicates).toHaveBeenCalledOnce();
    expect(screen.getByTestId('open-duplicates').textContent).toBe('Duplicates to merge2');
  });

  it('lists the recently viewed models and opens them', () => {
    const lamp = testItem({ displayName: 'Desk lamp' });
    const { onOpen } = draw({ live: [lamp], recent: [lamp] });
    fireEvent.click(within(screen.getByTestId('sidebar-recent')).getByRole('button', { name: 'Desk lamp' }));
    expect(onOpen).toHaveBeenCalledWith(lamp);
  });

  it('has no links to make collections or assemblies in a read-only library', () => {
    draw({ readOnly: true });
    for (const name of ['+ New collection', '+ Smart', '+ New assembly']) expect(screen.queryByRole('button', { name })).toBeNull();
    expect(screen.getByText('Assemblies')).toBeTruthy();
  });
});

describe('the new-collection form', () => {
  const open = () => fireEvent.click(screen.getByRole('button', { name: '+ New collection' }));
  const field = () => screen.getByLabelText('Name for the new collection') as HTMLInputElement;
  const add = () => screen.getByRole('button', { name: 'Add' }) as HTMLButtonElement;

  it('opens focused, adds only a name that is not blank, once for a double press, and closes', async () => {
    let finish: () => void = () => {};
    const onNewCollection = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    draw({ onNewCollection });
    open();
    expect(document.activeElement).toBe(field());
    expect(field().maxLength).toBe(80);
    fireEvent.change(field(), { target: { value: '   ' } });
    expect(add().disabled).toBe(true);
    fireEvent.change(field(), { target: { value: ' Gifts ' } });
    fireEvent.click(add());
    fireEvent.click(add());
    fireEvent.submit(field().form!);
    expect(onNewCollection).toHaveBeenCalledTimes(1);
    expect(onNewCollection).toHaveBeenCalledWith(' Gifts ');
    expect(add().disabled).toBe(true);
    await act(async () => finish());
    expect(screen.queryByLabelText('Name for the new collection')).toBeNull();
    open();
    expect(field().value).toBe('');
  });

  it.each([
    [new Error('A collection needs a name.'), 'A collection needs a name.'],
    [null, 'The collection could not be made.'],
  ])('keeps the name and shows the failure %s', async (failure, message) => {
    draw({ onNewCollection: vi.fn(async () => Promise.reject(failure)) });
    open();
    fireEvent.change(field(), { target: { value: 'Gifts' } });
    await act(async () => void fireEvent.click(add()));
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(field().value).toBe('Gifts');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    open();
    expect(field().value).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the brand mark', () => {
  const brand = () => screen.getByTestId('brand');

  it('shows the word mark, a custom name beside the box mark, a logo alone, and follows each change', () => {
    render(<BrandMark />);
    expect(brand().textContent).toBe('Corvantile');
    expect(brand().querySelector('.text-accent')!.textContent).toBe('tile');
    act(() => setAppName('Workshop'));
    expect(brand().textContent).toBe('Workshop');
    expect(brand().querySelector('svg')).not.toBeNull();
    act(() => {
      setAppName('');
      localStorage.setItem('cn_app_logo', 'data:image/png;base64,AAAA');
      window.dispatchEvent(new Event(APPEARANCE_EVENT));
    });
    const logo = brand().querySelector('img')!;
    expect([logo.alt, logo.getAttribute('draggable'), brand().textContent]).toEqual(['Corvantile', 'false', '']);
    act(() => clearAppLogo());
    expect(brand().textContent).toBe('Corvantile');
  });
});

describe('section ids and tag counts', () => {
  it.each([
    ['folder:Toys/Cars', ['Toys', 'Cars'], null],
    ['folder:a//b', ['a', '', 'b'], null],
    ['collection:col-1', null, 'col-1'],
    ['all', null, null],
  ])('reads %j', (section, folder, collectionId) => {
    expect(folderOfSection(section)).toEqual(folder);
    expect(collectionOfSection(section)).toBe(collectionId);
  });

  it('reads the smart and assembly ids, and nothing of another kind', () => {
    expect([smartOfSection('smart:s1'), assemblyOfSection('assembly:a1'), smartOfSection('assembly:a1')]).toEqual(['s1', 'a1', null]);
  });

  it('orders equal tag counts by name', () => {
    const items = [testItem({ tags: ['b', 'a', 'c'] }), testItem({ tags: ['c'] })];
    expect(libraryCounts(items).tags).toEqual([
      { tag: 'c', count: 2 },
      { tag: 'a', count: 1 },
      { tag: 'b', count: 1 },
    ]);
  });
});
