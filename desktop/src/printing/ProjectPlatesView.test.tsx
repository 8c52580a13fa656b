import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { OpenLibrary } from '../library/openLibrary';
import { TestLibraryProvider, testOpenLibrary } from '../library/testing/libraryProvider';
import { ITEM, itemView, type ItemView } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { ProjectPlatesView } from './ProjectPlatesView';
import { cube3mf, cubeGcode } from './testing/slicedCube';
import { cubeProject, HOSTILE_NAME, slicedProject } from './testing/slicedFixtures';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function projectItem(id: string, bytes: Uint8Array): Promise<{ store: LibraryStore; item: () => ItemView }> {
  const { store } = await openTestLibrary();
  const { sha256, size } = await store.addBlob(bytes, 'cube.gcode.3mf');
  await store.apply([{ kind: ITEM, id, changes: { displayName: 'Cube', originalFilename: 'cube.gcode.3mf', ext: '3mf', sha256, byteCount: size, importedAt: '2025-03-05T15:05:00.000Z' } }]);
  return { store, item: () => itemView(store.get(ITEM, id)!) };
}

function show(store: LibraryStore, item: ItemView, change: Partial<OpenLibrary> = {}) {
  const library = testOpenLibrary(store, change);
  const ui = (shown: ItemView) => (
    <TestLibraryProvider store={store} library={library}>
      <ProjectPlatesView item={shown} />
    </TestLibraryProvider>
  );
  const view = render(ui(item));
  return { ...view, showItem: (next: ItemView) => view.rerender(ui(next)) };
}

/** Object addresses made and released while the test runs. */
function watchAddresses() {
  let counter = 0;
  const made: string[] = [];
  const released: string[] = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    const address = `blob:plate-${(counter += 1)}`;
    made.push(address);
    return address;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((address) => void released.push(address));
  return { made, released };
}

describe('ProjectPlatesView', () => {
  it('shows the three plates: two pictures, "No picture", the hostile name as text', async () => {
    watchAddresses();
    const { store, item } = await projectItem('cube', cubeProject(cubeGcode(), cube3mf()));
    show(store, item());
    const section = await screen.findByTestId('detail-plates');
    expect(section.getAttribute('aria-label')).toBe('Plates, 3');
    expect(within(section).getByRole('heading').textContent).toBe('Plates · 3');
    const first = screen.getByTestId('detail-plate-1');
    expect(within(first).getByRole('img').getAttribute('alt')).toBe(`The slicer's picture of ${HOSTILE_NAME}`);
    expect(within(first).getByTitle(HOSTILE_NAME).textContent).toBe(HOSTILE_NAME);
    expect(first.querySelectorAll('img')).toHaveLength(1);
    expect(first.textContent).toContain('cube');
    expect(first.textContent).toContain('28m · 3.7 g · PLA');
    expect(within(screen.getByTestId('detail-plate-2')).getByRole('img').getAttribute('alt')).toBe("The slicer's picture of Plate 2");
    const third = screen.getByTestId('detail-plate-3');
    expect(third.textContent).toBe('No picturePlate 3Spare cube');
  });

  it('says "Nothing on this plate yet" for a plate without objects', async () => {
    const project = slicedProject({ model: cube3mf(), objects: { '1': 'cube' }, plates: [{ index: 1, objects: ['1'] }, { index: 2, objects: [] }] });
    const { store, item } = await projectItem('two', project);
    show(store, item());
    expect((await screen.findByTestId('detail-plate-2')).textContent).toContain('Nothing on this plate yet');
  });

  it.each<[string, () => Uint8Array, Partial<OpenLibrary>]>([
    ['a project of one plate', () => slicedProject({ model: cube3mf(), objects: { '1': 'cube' }, plates: [{ index: 1, objects: ['1'], gcode: cubeGcode() }] }), {}],
    ['a file that is no archive', () => cubeGcode(), {}],
    ['a read that fails', () => cubeProject(cubeGcode(), cube3mf()), { readModel: () => Promise.reject(new Error('EIO')) }],
    ['a file not in the library folder', () => cubeProject(cubeGcode(), cube3mf()), { readModel: async () => null }],
  ])('shows nothing for %s', async (_, bytes, change) => {
    const { store, item } = await projectItem('one', bytes());
    const { container } = show(store, item(), change);
    await new Promise((done) => setTimeout(done, 50));
    expect(container.innerHTML).toBe('');
  });

  it('releases the picture addresses when the item changes and when the view goes', async () => {
    const { made, released } = watchAddresses();
    const { store, item } = await projectItem('cube', cubeProject(cubeGcode(), cube3mf()));
    const other = await store.addBlob(cubeProject(cubeGcode(), cube3mf(), { 'Metadata/plate_2.png': { crc: 9 } }), 'other.gcode.3mf');
    const { showItem, unmount } = show(store, item());
    await screen.findByTestId('detail-plates');
    expect(made).toEqual(['blob:plate-1', 'blob:plate-2']);
    await store.put(ITEM, 'cube', { sha256: other.sha256, byteCount: other.size });
    showItem(item());
    await vi.waitFor(() => expect(made).toHaveLength(3));
    expect(released).toEqual(['blob:plate-1', 'blob:plate-2']);
    expect(screen.getAllByRole('img').map((image) => image.getAttribute('src'))).toEqual(['blob:plate-3']);
    unmount();
    expect(released).toEqual(['blob:plate-1', 'blob:plate-2', 'blob:plate-3']);
  });
});
