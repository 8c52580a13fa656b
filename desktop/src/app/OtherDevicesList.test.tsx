import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { DEVICES_FOLDER } from '../records/devices';
import { openTestLibrary, TEST_DEVICE } from '../store/testing/testLibrary';
import { lastOpenedText, OtherDevicesList } from './OtherDevicesList';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** The engine may put U+202F or U+00A0 before "PM"; the text is the same to a reader. */
const plainSpaces = (text: string | null) => (text ?? '').replace(/[\u202f\u00a0]/g, ' ');

const NOW = new Date(2025, 4, 1, 22, 0);
const at = (month: number, day: number, hours: number, minutes: number, year = 2025) => new Date(year, month, day, hours, minutes).toISOString();

async function listed(entries: Record<string, object>) {
  const { store, files } = await openTestLibrary();
  for (const [id, entry] of Object.entries(entries)) await files.writeText(`${DEVICES_FOLDER}/${id}.json`, JSON.stringify({ deviceID: id, ...entry }));
  await act(async () => {
    render(
      <TestLibraryProvider store={store}>
        <OtherDevicesList />
      </TestLibraryProvider>,
    );
  });
  return store;
}

describe('the list of other devices', () => {
  it.each([
    ['today', at(4, 1, 21, 5), ' · last opened today at 9:05 PM'],
    ['yesterday', at(3, 30, 0, 0), ' · last opened yesterday at 12:00 AM'],
    ['this year', at(2, 5, 21, 5), ' · last opened on Mar 5 at 9:05 PM'],
    ['another year', at(11, 24, 9, 30, 2024), ' · last opened on Dec 24, 2024 at 9:30 AM'],
  ])('ends the line of a device last seen %s with its day and time', (_, lastOpenedAt, text) => {
    expect(plainSpaces(lastOpenedText(lastOpenedAt, NOW.getTime()))).toBe(text);
  });

  it('shows the others by name, app and version, last opened first, then the note', async () => {
    vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
    await listed({
      winOTHER1: { name: 'Workshop', app: 'Corvantile for Linux', version: '0.6.2', lastOpenedAt: at(4, 1, 21, 5) },
      winOTHER2: { name: 'Laptop', app: 'Corvantile for Windows', version: '', lastOpenedAt: at(2, 5, 21, 5) },
      winOTHER3: { name: 'Old Mac', app: '', version: '1.0', lastOpenedAt: at(0, 5, 8, 0) },
      [TEST_DEVICE]: { name: 'This one', app: 'Corvantile for Linux', version: '0.6.2', lastOpenedAt: at(4, 1, 21, 59) },
    });
    const list = screen.getByTestId('other-devices');
    expect(screen.getByRole('heading').textContent).toBe('Other devices on this library');
    expect(Array.from(list.querySelectorAll('li'), (line) => plainSpaces(line.textContent))).toEqual([
      'Workshop · Corvantile for Linux 0.6.2 · last opened today at 9:05 PM',
      'Laptop · Corvantile for Windows · last opened on Mar 5 at 9:05 PM',
      'Old Mac · last opened on Jan 5 at 8:00 AM',
    ]);
    expect(list.querySelector('li strong')?.textContent).toBe('Workshop');
    expect(list.querySelector('p')?.textContent).toBe(
      'A change made on another device reaches this one after that device has opened the library and the sync program has carried its files here.',
    );
  });

  it('draws nothing at all, not even the heading, when only this computer opened the library', async () => {
    await listed({ [TEST_DEVICE]: { name: 'This one', app: '', version: '', lastOpenedAt: at(4, 1, 21, 5) } });
    expect(screen.queryByTestId('other-devices')).toBeNull();
    expect(screen.queryByText('Other devices on this library')).toBeNull();
  });
});
