import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import type { LinkView } from '../records/links';
import { testItem } from '../records/testing/testItems';
import { LinkedFoldersSection, type LinkedFoldersSectionProps } from './LinkedFoldersSection';
import { fakeLinkedFolders } from './testing/linkedFolders';

afterEach(cleanup);

const link = (id: string, name: string, mode: LinkView['mode'] = 'link'): LinkView => ({ id, name, mode, createdAt: '2025-01-01T00:00:00.000Z' });
const prints = link('ln-1', 'Prints');
const downloads = link('ln-2', 'Downloads', 'import');
const modelsOf = (linkID: string, count: number) => Array.from({ length: count }, (_, at) => testItem({ linkID, linkPath: `part-${at}.stl` }));

function draw(props: Partial<LinkedFoldersSectionProps> = {}) {
  const all: LinkedFoldersSectionProps = { links: [], folders: fakeLinkedFolders(), live: [], readOnly: false, ...props };
  render(<LinkedFoldersSection {...all} />);
  return all.folders;
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const entries = () => screen.queryAllByTestId('linked-folder');

describe('the linked and watched folders section', () => {
  it('without links shows the two texts and the two buttons, but no list and no "Read Folders Again"', () => {
    const folders = draw();
    expect(screen.getByTestId('linked-folders').textContent).toContain('A linked folder is a folder of models you already have.');
    expect(screen.getByTestId('linked-folders').textContent).toContain('A watched folder, such as your Downloads, is copied from instead');
    expect(entries()).toHaveLength(0);
    expect(screen.queryByRole('button', { name: 'Read Folders Again' })).toBeNull();
    fireEvent.click(button('Link a Folder…'));
    fireEvent.click(button('Watch a Folder…'));
    expect(folders.add).toHaveBeenNthCalledWith(1);
    expect(folders.add).toHaveBeenNthCalledWith(2, 'import');
    expect(button('Watch a Folder…').title).toBe('Copies the models in a folder into the library now, and each new one that lands in it later');
  });

  it.each([
    ['never located', [], 'Not located on this PC yet. Choose Locate to say where this folder is here.', 'Locate…', true],
    ['located and there', [{ id: 'ln-1', path: '/home/me/Prints', exists: true }], '/home/me/Prints', 'Locate Again…', false],
    ['located but gone', [{ id: 'ln-1', path: '/media/usb/Prints', exists: false }], 'Not there now: /media/usb/Prints', 'Locate Again…', true],
  ])('tells where a folder %s is, and locates it', (_case, places, line, locate, bad) => {
    const folders = draw({ links: [prints], folders: fakeLinkedFolders(places), live: modelsOf('ln-1', 2) });
    const entry = within(entries()[0]!);
    expect(entry.getByText(line).className.includes('text-bad')).toBe(bad);
    fireEvent.click(entry.getByRole('button', { name: locate }));
    expect(folders.locate).toHaveBeenCalledWith(prints);
  });

  it.each([
    [1, '1 model', 'Stop showing this folder? Its model leaves the library, along with the tags and prints noted for it. The files stay in the folder.'],
    [3, '3 models', 'Stop showing this folder? Its 3 models leave the library, along with the tags and prints noted for them. The files stay in the folder.'],
  ])('asks before it stops showing a folder of %i, and stops it', (count, counted, question) => {
    const folders = draw({ links: [prints], live: [...modelsOf('ln-1', count), testItem()] });
    expect(entries()[0]!.textContent).toContain(counted);
    fireEvent.click(button('Stop Showing…'));
    const confirmation = screen.getByRole('alertdialog', { name: 'Stop showing Prints' });
    expect(confirmation.textContent).toContain(question);
    expect(document.activeElement).toBe(within(confirmation).getByRole('button', { name: 'Keep It' }));
    fireEvent.click(within(confirmation).getByRole('button', { name: 'Stop Showing' }));
    expect(folders.unlink).toHaveBeenCalledWith(prints);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('shows a watched folder without a count and asks before it stops watching', () => {
    draw({ links: [downloads], live: modelsOf('ln-2', 2) });
    expect(entries()[0]!.textContent).toContain('Watched: copies new models in');
    fireEvent.click(button('Stop Watching…'));
    expect(screen.getByRole('alertdialog', { name: 'Stop watching Downloads' }).textContent).toContain(
      'Stop watching this folder? New files are no longer copied in. The models already copied stay in the library, and the files stay in the folder.',
    );
    expect(button('Stop Watching')).toBeTruthy();
  });

  it('gives the focus back to the stop button after "Keep It", and keeps one confirmation at a time', () => {
    draw({ links: [prints, downloads] });
    fireEvent.click(button('Stop Showing…'));
    fireEvent.click(button('Stop Watching…'));
    expect(screen.getAllByRole('alertdialog').map((dialog) => dialog.getAttribute('aria-label'))).toEqual(['Stop watching Downloads']);
    fireEvent.click(button('Keep It'));
    expect(document.activeElement).toBe(button('Stop Watching…'));
  });

  it('while a read runs: "Reading…", and no locating, stopping or linking', () => {
    draw({ links: [prints], folders: fakeLinkedFolders([], true) });
    expect(button('Reading…').disabled).toBe(true);
    for (const name of ['Locate…', 'Stop Showing…', 'Link a Folder…', 'Watch a Folder…']) expect(button(name).disabled).toBe(true);
  });

  it('keeps the stop itself disabled while a read that began after the question runs', () => {
    const { rerender } = render(<LinkedFoldersSection links={[prints]} folders={fakeLinkedFolders()} live={[]} readOnly={false} />);
    fireEvent.click(button('Stop Showing…'));
    rerender(<LinkedFoldersSection links={[prints]} folders={fakeLinkedFolders([], true)} live={[]} readOnly={false} />);
    expect(button('Stop Showing').disabled).toBe(true);
  });

  it('in a read-only library has no stop buttons and no linking, but locates and reads again', () => {
    const folders = draw({ links: [prints], readOnly: true });
    expect(screen.queryByRole('button', { name: 'Stop Showing…' })).toBeNull();
    expect(button('Link a Folder…').disabled).toBe(true);
    fireEvent.click(button('Read Folders Again'));
    expect(folders.rescan).toHaveBeenCalled();
    expect(button('Locate…').disabled).toBe(false);
  });

  it('warns of a twin of a folder here and removes its duplicates after asking', async () => {
    const here = link('ln-here', 'Prints here');
    const places = [{ id: 'ln-here', path: '/home/me/Prints', exists: true }];
    const live = [...modelsOf('ln-1', 2), ...modelsOf('ln-here', 2)];
    const folders = draw({ links: [prints, here], folders: fakeLinkedFolders(places), live });
    const warning = screen.getByTestId('same-folder');
    expect(warning.textContent).toContain('These are the same files as the Prints here that is on this PC, so each model is listed twice.');
    fireEvent.click(within(warning).getByRole('button', { name: 'Remove Duplicates…' }));
    const confirmation = screen.getByRole('alertdialog', { name: 'Remove the duplicates of Prints here' });
    expect(confirmation.textContent).toContain(
      'Remove these 2 models? Tags, stars, prints and collections noted on them move to the same models in the other Prints here. The files stay in the folder.',
    );
    expect(document.activeElement).toBe(within(confirmation).getByRole('button', { name: 'Keep Them' }));
    await act(async () => void fireEvent.click(within(confirmation).getByRole('button', { name: 'Remove Duplicates' })));
    expect(folders.mergeInto).toHaveBeenCalledWith(prints, here);
    cleanup();
    draw({ links: [prints, here], folders: fakeLinkedFolders(places), live, readOnly: true });
    expect(screen.queryByTestId('same-folder')).toBeNull();
  });
});
