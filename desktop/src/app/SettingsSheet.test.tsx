import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { fakeLinkedFolders } from '../linkedFolders/testing/linkedFolders';
import { APP_VERSION } from '../platform/version';
import { writeDeviceEntry } from '../records/devices';
import type { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { NoticesViewer } from './NoticesViewer';
import { SettingsSheet, type SettingsSheetProps } from './SettingsSheet';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const NOTICES = [
  'Corvantile for Linux: open-source notices',
  '',
  '='.repeat(98),
  'THE SOFTWARE',
  '='.repeat(98),
  '',
  'fflate 0.8.4 (npm package, built into the page): MIT | https://github.com/101arrowz/fflate',
  'react 19.3.1 (npm package, built into the page): MIT | https://github.com/react/react',
  '',
  '',
  '='.repeat(98),
  'PACKAGES THAT SHIP NO LICENSE FILE',
  '='.repeat(98),
  'None in this build.',
].join('\r\n');

/** A fetch that answers each asset by its name; a missing one answers 404. */
function serve(assets: Record<string, string>) {
  const fetch = vi.fn(async (url: string) => (url in assets ? new Response(assets[url]) : new Response('missing', { status: 404 })));
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

async function sheet(store: LibraryStore, props: Partial<SettingsSheetProps> = {}) {
  const calls = { onClose: vi.fn(), onChangeFolder: vi.fn(), reportFacts: vi.fn() };
  await act(async () =>
    void render(
      <TestLibraryProvider store={store}>
        <SettingsSheet
          folderLabel="/home/me/Library"
          isDesktop
          readOnlyReason={store.readOnlyReason}
          links={[]}
          linksState={fakeLinkedFolders()}
          live={[]}
          {...calls}
          {...props}
        />
      </TestLibraryProvider>,
    ),
  );
  return calls;
}

const headings = () => screen.getAllByRole('heading', { level: 2 }).map((heading) => heading.textContent);
const escape = () => act(async () => void fireEvent.keyDown(window, { key: 'Escape' }));

describe('the settings sheet', () => {
  it('lists its sections in order, with no heading for the sections not built yet', async () => {
    const { store } = await openTestLibrary();
    await sheet(store);
    expect(headings()).toEqual(['Settings', 'Library', 'Linked and watched folders', 'Appearance', 'Costs', 'Goals and budget', 'Notifications', 'Spoolman', 'Use this PC as a camera', 'Help', 'About']);
    const dialog = screen.getByRole('dialog', { name: 'Settings' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(screen.getByTestId('settings-folder').textContent).toBe('/home/me/Library');
    expect(dialog.textContent).toContain('another computer running Corvantile can open the same library.');
    expect(screen.queryByTestId('backup')).toBeNull();
    expect(dialog.textContent).toContain(`Corvantile for Linux, version ${APP_VERSION}`);
    expect(APP_VERSION).toMatch(/^\d+\.\d+\.\d+$/);
    expect(screen.getByTestId('occt-notice-line').textContent).toBe(
      'Corvantile uses Open CASCADE Technology to show STEP files. It is free software under the GNU LGPL 2.1 with the Open CASCADE Exception, installed as separate files you may replace.',
    );
  });

  it('lists the other computers of the library under its text, then the linked folders', async () => {
    const { store, files } = await openTestLibrary();
    const { store: bench } = await openTestLibrary(files, 'winBENCH01');
    await writeDeviceEntry(bench, { name: 'Bench', app: 'Corvantile for Linux', version: '0.6.2' });
    await writeDeviceEntry(store, { name: 'Workshop', app: 'Corvantile for Linux', version: '0.6.2' });
    await sheet(store, { links: [{ id: 'ln-1', name: 'Prints', mode: 'link', createdAt: '' }] });
    const devices = await screen.findByTestId('other-devices');
    expect(devices.textContent).toContain('Bench · Corvantile for Linux 0.6.2 · last opened today at');
    expect(devices.textContent).not.toContain('Workshop');
    expect(devices.compareDocumentPosition(screen.getByRole('button', { name: 'Change folder…' })) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(within(screen.getByTestId('linked-folders')).getByTestId('linked-folder').textContent).toContain('Prints');
  });

  it('offers "Change folder…" and the camera share in the desktop edition only', async () => {
    const { store } = await openTestLibrary();
    const calls = await sheet(store);
    fireEvent.click(screen.getByRole('button', { name: 'Change folder…' }));
    expect(calls.onChangeFolder).toHaveBeenCalledOnce();
    cleanup();
    await sheet(store, { isDesktop: false });
    expect(screen.queryByRole('button', { name: 'Change folder…' })).toBeNull();
    expect(screen.queryByTestId('camera-share')).toBeNull();
  });

  it('draws the Mac section only with its three actions; in a read-only library only the backup for the Mac stays', async () => {
    const { store } = await openReadOnlyLibrary();
    const backups = { onOpenBackup: vi.fn(), onMakeBackup: vi.fn(), onOpenShare: vi.fn() };
    await sheet(store, { onOpenBackup: backups.onOpenBackup, onMakeBackup: backups.onMakeBackup });
    expect(screen.queryByTestId('backup')).toBeNull();
    cleanup();
    await sheet(store, backups);
    expect(headings().slice(0, 5)).toEqual(['Settings', 'Library', 'Linked and watched folders', 'From the Mac, iPhone or iPad', 'Appearance']);
    const section = within(screen.getByTestId('backup'));
    expect((section.getByRole('button', { name: 'Open a Backup…' }) as HTMLButtonElement).disabled).toBe(true);
    expect((section.getByRole('button', { name: 'Open a Shared File…' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(section.getByRole('button', { name: 'Make a Backup for the Mac…' }));
    expect(backups.onMakeBackup).toHaveBeenCalledOnce();
    expect(screen.getByRole('dialog', { name: 'Settings' }).textContent).toContain(store.readOnlyReason!);
  });

  it('closes with its button, a press on the backdrop and Escape, but not a press on the panel', async () => {
    const { store } = await openTestLibrary();
    const { onClose } = await sheet(store);
    const dialog = screen.getByRole('dialog', { name: 'Settings' });
    fireEvent.mouseDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(dialog.parentElement!);
    fireEvent.click(within(dialog).getAllByRole('button', { name: 'Close' })[0]!);
    await escape();
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('closes only the innermost on Escape: the notices viewer, then the Open CASCADE viewer, then the sheet', async () => {
    serve({ 'notices/THIRD-PARTY-NOTICES.txt': NOTICES, 'notices/OPEN-CASCADE-NOTICE.txt': 'Corvantile uses Open CASCADE Technology' });
    const { store } = await openTestLibrary();
    const { onClose } = await sheet(store);
    fireEvent.click(screen.getByRole('button', { name: 'Open CASCADE Notice…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Open-Source Notices…' }));
    expect(await screen.findByTestId('notices-list')).toBeTruthy();
    expect((await screen.findByTestId('open-cascade-notice')).textContent).toContain('Corvantile uses Open CASCADE Technology');
    await escape();
    expect(screen.queryByTestId('open-source-notices')).toBeNull();
    expect(screen.getByTestId('open-cascade-notice')).toBeTruthy();
    await escape();
    expect(screen.queryByTestId('open-cascade-notice')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    await escape();
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe('the open-source notices viewer', () => {
  it('shows "Loading…", then the list to search and the texts after it', async () => {
    serve({ 'notices/THIRD-PARTY-NOTICES.txt': NOTICES });
    render(<NoticesViewer onClose={() => {}} />);
    expect(screen.getByTestId('open-source-notices').textContent).toContain('Loading…');
    const list = await screen.findByTestId('notices-list');
    expect(list.querySelectorAll('li')).toHaveLength(2);
    const search = screen.getByLabelText('Find a package');
    expect(search.getAttribute('placeholder')).toBe('Find a package by name, such as fflate');
    fireEvent.change(search, { target: { value: 'REACT' } });
    expect([...list.querySelectorAll('li')].map((item) => item.textContent)).toEqual([
      'react 19.3.1 (npm package, built into the page): MIT | https://github.com/react/react',
    ]);
    fireEvent.change(search, { target: { value: 'left-pad' } });
    expect(list.textContent).toBe('No package by that name.');
    expect(screen.getByTestId('open-source-notices').querySelector('pre')!.textContent!.startsWith(`${'='.repeat(98)}\nPACKAGES THAT SHIP NO LICENSE FILE`)).toBe(true);
  });

  it('says where else the notices are when the asset is missing, with no search field', async () => {
    serve({});
    render(<NoticesViewer onClose={() => {}} />);
    expect(
      await screen.findByText('The notices could not be loaded. They are also in THIRD-PARTY-NOTICES.txt in the folder Corvantile is installed in.'),
    ).toBeTruthy();
    expect(screen.queryByLabelText('Find a package')).toBeNull();
  });

  it('asks for the text again at each opening, and a late answer after closing changes nothing', async () => {
    let answer: (response: Response) => void = () => {};
    const fetch = vi.fn(() => new Promise<Response>((resolve) => (answer = resolve)));
    vi.stubGlobal('fetch', fetch);
    const errors = vi.spyOn(console, 'error');
    const { unmount } = render(<NoticesViewer onClose={() => {}} />);
    unmount();
    await act(async () => answer(new Response(NOTICES)));
    expect(errors).not.toHaveBeenCalled();
    render(<NoticesViewer onClose={() => {}} />);
    expect(fetch).toHaveBeenCalledTimes(2);
  });
});
