import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { platform } from '../platform/platform';
import type { FoundPrinter } from '../platform/types';
import { addPrinter, listPrinters } from '../printRecords/printers';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { PrintersSheet } from './PrintersSheet';
import { recordedPrinter } from './testing/recordedPrinter';

// The cards of added printers ask for their status: a printer that knows no path, on no network.
beforeEach(() => {
  vi.spyOn(platform.printing.transport, 'send').mockImplementation(recordedPrinter({}).transport.send);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const octoprint: FoundPrinter = { name: 'OctoPrint at 192.168.1.5', url: 'http://192.168.1.5', apiType: 'octoprint' };
const moonraker: FoundPrinter = { name: 'Moonraker at 192.168.1.6', url: 'http://192.168.1.6:7125', apiType: 'moonraker' };

/** A search that ends when the test says so. */
function pendingFind() {
  let settle: { resolve: (found: FoundPrinter[]) => void; reject: (error: unknown) => void } | undefined;
  vi.spyOn(platform.printing, 'find').mockImplementation(() => new Promise((resolve, reject) => (settle = { resolve, reject })));
  return {
    answer: (found: FoundPrinter[]) => act(async () => settle!.resolve(found)),
    fail: (error: unknown) => act(async () => settle!.reject(error)),
  };
}

async function shown(store: LibraryStore, readOnly = false) {
  await act(async () =>
    void render(
      <TestLibraryProvider store={store}>
        <PrintersSheet readOnly={readOnly} onClose={() => {}} />
      </TestLibraryProvider>,
    ),
  );
}

const findButton = () => screen.getByTestId('printers-find') as HTMLButtonElement;
const startFind = () => act(async () => void fireEvent.click(findButton()));
const rows = () => screen.getAllByTestId('found-printer');

describe("the printers sheet's Find Printers", () => {
  it('looks, then lists each printer that answered with Add, or Already added for an address the library has', async () => {
    const { store } = await openTestLibrary();
    // Added with a trailing "/": still the same address.
    await addPrinter(store, { name: 'Shelf', apiType: 'moonraker', url: 'http://192.168.1.6:7125/' });
    const search = pendingFind();
    await shown(store);
    expect(findButton().textContent).toBe('Find Printers');
    await startFind();
    expect(findButton().disabled).toBe(true);
    expect(screen.getByText('Looking for printers…')).toBeTruthy();
    await search.answer([octoprint, moonraker]);
    expect(findButton().disabled).toBe(false);
    expect(screen.queryByText('Looking for printers…')).toBeNull();
    expect(within(screen.getByTestId('found-printers')).getAllByTestId('found-printer')).toHaveLength(2);
    expect(rows().map((row) => row.textContent)).toEqual([
      'OctoPrint at 192.168.1.5http://192.168.1.5Add',
      'Moonraker at 192.168.1.6http://192.168.1.6:7125Already added',
    ]);
  });

  it('fills the add form from a found printer and adds nothing until the form is sent', async () => {
    const { store } = await openTestLibrary();
    const search = pendingFind();
    await shown(store);
    await startFind();
    await search.answer([octoprint, moonraker]);
    await act(async () => void fireEvent.click(within(rows()[1]!).getByRole('button', { name: 'Add' })));
    const form = within(screen.getByTestId('printer-add'));
    const value = (label: string) => (form.getByLabelText(label) as HTMLInputElement).value;
    expect([value('Name'), value('Type'), value('Address')]).toEqual(['Moonraker at 192.168.1.6', 'moonraker', 'http://192.168.1.6:7125']);
    expect(listPrinters(store)).toEqual([]);

    await act(async () => void fireEvent.click(form.getByRole('button', { name: 'Add Printer' })));
    expect(listPrinters(store)).toMatchObject([{ name: 'Moonraker at 192.168.1.6', apiType: 'moonraker', url: 'http://192.168.1.6:7125' }]);
    expect(within(rows()[1]!).getByText('Already added')).toBeTruthy();
  });

  it.each([
    ['none answered', (search: ReturnType<typeof pendingFind>) => search.answer([]), 'No printers answered on this network. Add one by its address.', null],
    [
      'the interfaces could not be read',
      (search: ReturnType<typeof pendingFind>) => search.fail('The network interfaces could not be read: Permission denied'),
      null,
      'The network interfaces could not be read: Permission denied',
    ],
    [
      'the browser tab cannot look',
      (search: ReturnType<typeof pendingFind>) => search.fail(new Error('Finding printers works in the desktop app, not in a browser tab.')),
      null,
      'Finding printers works in the desktop app, not in a browser tab.',
    ],
  ])('says so when %s', async (_, end, line, alert) => {
    const { store } = await openTestLibrary();
    const search = pendingFind();
    await shown(store);
    await startFind();
    await end(search);
    expect(screen.queryByTestId('found-printers')).toBeNull();
    if (line !== null) expect(screen.getByText(line)).toBeTruthy();
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert);
    expect(findButton().disabled).toBe(false);
  });

  it('is not offered in a read-only library', async () => {
    const { files } = await openTestLibrary();
    await files.writeText('corvantile.json', '{"libraryID": "x", "minReaderVersion": 2}');
    const { store } = await openTestLibrary(files);
    await shown(store, true);
    expect(screen.queryByTestId('printers-find')).toBeNull();
  });
});
