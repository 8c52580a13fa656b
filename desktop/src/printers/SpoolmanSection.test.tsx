import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { platform } from '../platform/platform';
import { SETTING, SPOOLMAN, spoolmanOf } from '../printRecords/librarySettings';
import { spoolsOf } from '../printRecords/spools';
import type { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { syncedText } from './spoolman';
import { SpoolmanSection } from './SpoolmanSection';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function draw(store: LibraryStore) {
  await act(async () => void render(<TestLibraryProvider store={store}><SpoolmanSection readOnly={store.readOnlyReason !== null} /></TestLibraryProvider>));
}

const note = () => screen.getByTestId('spoolman-note').textContent;
const box = (name: string) => screen.queryByRole('checkbox', { name });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

function answering(answers: Record<string, unknown>) {
  return vi.spyOn(platform.printing.transport, 'send').mockImplementation(async (_, request) => ({
    status: 200,
    body: new TextEncoder().encode(JSON.stringify(answers[request.path] ?? {})),
  }));
}

describe('SpoolmanSection', () => {
  it('saves a typed address and then offers its switches and buttons', async () => {
    const { store } = await openTestLibrary();
    await draw(store);
    expect(screen.getByText(/its spools can show under Filament, and the grams a logged print takes go back to it\./)).toBeTruthy();
    const field = screen.getByLabelText('Spoolman address') as HTMLInputElement;
    expect(field.placeholder).toBe('Such as 192.168.1.20:7912');
    expect(button('Save').disabled).toBe(true);
    expect(box('Use Spoolman')).toBeNull();

    fireEvent.change(field, { target: { value: '   ' } });
    await act(async () => void fireEvent.click(button('Save')));
    expect(note()).toBe('Type the Spoolman address, such as 192.168.1.20:7912.');

    fireEvent.change(field, { target: { value: '  192.168.1.20:7912// ' } });
    await act(async () => void fireEvent.click(button('Save')));
    expect(note()).toBe('Saved. Sync Now brings its spools into Filament.');
    expect(spoolmanOf(store).url).toBe('192.168.1.20:7912');
    expect(field.placeholder).toBe('Now 192.168.1.20:7912');
    expect((box('Use Spoolman') as HTMLInputElement).checked).toBe(true);

    await act(async () => void fireEvent.click(box('Sync when the library opens')!));
    expect(spoolmanOf(store).autoSync).toBe(true);
    await act(async () => void fireEvent.click(box('Use Spoolman')!));
    expect(box('Sync when the library opens')).toBeNull();
    expect(button('Sync Now').disabled).toBe(true);
    expect(button('Test Connection').disabled).toBe(false);
  });

  it('tests the connection and syncs the spools, telling each in its note', async () => {
    const { store } = await openTestLibrary();
    await store.put(SETTING, SPOOLMAN, { url: '127.0.0.1:7912', enabled: true });
    const spool = (id: number) => ({ id, initial_weight: 1000, filament: { material: 'PLA', color_hex: '00ff00' } });
    const send = answering({ '/api/v1/health': { version: '0.18.1' }, '/api/v1/spool': [spool(1), spool(2)] });
    await draw(store);
    await act(async () => void fireEvent.click(button('Test Connection')));
    expect(note()).toBe('Connected to Spoolman 0.18.1.');
    await act(async () => void fireEvent.click(button('Sync Now')));
    expect(note()).toBe('Synced 2 spools from Spoolman.');
    expect(spoolsOf(store).map((each) => each.spoolmanID).sort()).toEqual([1, 2]);
    expect(send.mock.calls.map(([target, request]) => `${target.url} ${request.method} ${request.path}`)).toEqual([
      'http://127.0.0.1:7912 GET /api/v1/health',
      'http://127.0.0.1:7912 GET /api/v1/spool',
      'http://127.0.0.1:7912 GET /api/v1/spool',
    ]);
    expect([syncedText(1), syncedText(3)]).toEqual(['Synced 1 spool from Spoolman.', 'Synced 3 spools from Spoolman.']);
  });

  it('changes nothing in a read-only library', async () => {
    const { store } = await openReadOnlyLibrary();
    vi.spyOn(store, 'get').mockImplementation((kind, id) =>
      kind === SETTING && id === SPOOLMAN ? { id, kind, fields: { url: { v: '127.0.0.1:7912', t: 'x' }, enabled: { v: true, t: 'x' } } } as never : undefined,
    );
    await draw(store);
    fireEvent.change(screen.getByLabelText('Spoolman address'), { target: { value: 'x' } });
    expect([button('Save').disabled, box('Use Spoolman')!.hasAttribute('disabled'), box('Sync when the library opens')!.hasAttribute('disabled'), button('Sync Now').disabled]).toEqual([true, true, true, true]);
  });
});
