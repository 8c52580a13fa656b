import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { renderInLibrary } from '../library/testing/libraryHarness';
import { SPOOL, spoolsOf, spoolView } from '../printRecords/spools';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openTestLibrary } from '../store/testing/testLibrary';
import { SpoolsSheet } from './SpoolsSheet';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function library(spools: Record<string, Record<string, Json>> = {}) {
  const files = new FailingFiles();
  const { store } = await openTestLibrary(files);
  for (const [id, fields] of Object.entries(spools)) await store.put(SPOOL, id, { brand: 'Prusament', material: 'PLA', totalWeightG: 1000, createdAt: '2025-01-01T00:00:00.000Z', ...fields });
  return { store, files };
}

function show(store: LibraryStore, { readOnly = false, guide = true } = {}) {
  const actions = { onFilterMaterial: vi.fn(), onOpenGuide: vi.fn(), onClose: vi.fn() };
  renderInLibrary(store, <SpoolsSheet readOnly={readOnly} onFilterMaterial={actions.onFilterMaterial} onOpenGuide={guide ? actions.onOpenGuide : undefined} onClose={actions.onClose} />);
  return actions;
}

const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
const sheet = () => within(screen.getByTestId('spools'));
const rows = () => screen.queryAllByTestId('spool').map((row) => row.querySelector('p')!.textContent + ' | ' + row.querySelectorAll('p')[1]!.textContent);
const form = () => within(screen.getByTestId('spool-form'));
const type = (label: string, value: string) => fireEvent.change(form().getByLabelText(label), { target: { value } });

const THREE = {
  galaxy: { colorName: 'Galaxy Black', usedWeightG: 960, createdAt: '2025-01-02T00:00:00.000Z' },
  petg: { material: 'PETG', totalWeightG: 750, usedWeightG: 0.25 },
  done: { colorName: 'Old Red', isEmpty: true, usedWeightG: 300 },
};

describe('the Filament sheet', () => {
  it('sums up the spools and lists them fullest first, the empty ones last', async () => {
    const { store } = await library(THREE);
    show(store);
    expect(sheet().getByRole('heading').textContent).toBe('Filament');
    expect(sheet().getByTestId('spools-count').textContent).toBe('3 spools · 0.8 kg left');
    expect(rows()).toEqual([
      'Prusament PETGPETG | 749.8 g left of 750 g',
      'Prusament Galaxy BlackPLA | 40 g left of 1000 g',
      'Prusament Old RedPLAEmpty | 0 g left of 1000 g',
    ]);
    expect(screen.getAllByRole('meter').map((meter) => meter.getAttribute('aria-valuenow'))).toEqual(['100', '4', '0']);
  });

  it('says how to begin when there is no spool', async () => {
    const { store } = await library();
    show(store);
    expect(sheet().getByText('No spools yet. Add Spool keeps count of what is left on each.')).toBeTruthy();
    expect(sheet().getByTestId('spools-count').textContent).toBe('0 spools · 0.0 kg left');
  });

  it('filters by a material and opens the guide', async () => {
    const { store } = await library(THREE);
    const actions = show(store);
    fireEvent.click(sheet().getByRole('button', { name: 'PETG' }));
    expect(actions.onFilterMaterial).toHaveBeenCalledWith('PETG');
    fireEvent.click(sheet().getByRole('button', { name: 'Filament Guide' }));
    expect(actions.onOpenGuide).toHaveBeenCalledTimes(1);
  });

  it('offers no change on a read-only library, and no guide without one', async () => {
    const { store } = await library(THREE);
    show(store, { readOnly: true, guide: false });
    const buttons = sheet()
      .getAllByRole('button')
      .map((button) => button.textContent || button.getAttribute('aria-label'));
    expect(buttons).toEqual(['Close', 'PETG', 'PLA', 'PLA']);
  });

  it('adds a spool from the form, and keeps the form with the sentence for a bad size', async () => {
    const { store } = await library();
    show(store);
    fireEvent.click(sheet().getByRole('button', { name: 'Add Spool' }));
    type('Brand', '  Prusament ');
    type('Material', 'PETG');
    type('Color name', 'Galaxy Black');
    type('Spool size (g)', 'lots');
    fireEvent.click(form().getByRole('button', { name: 'Save' }));
    await settle();
    expect(form().getByRole('alert').textContent).toBe('Type the spool size in grams, such as 1000.');
    expect(spoolsOf(store)).toEqual([]);
    type('Spool size (g)', '1000,5');
    type('Code', ' 4250 ');
    fireEvent.click(form().getByRole('button', { name: 'Save' }));
    await settle();
    expect(screen.queryByTestId('spool-form')).toBeNull();
    expect(spoolsOf(store)).toMatchObject([{ brand: 'Prusament', material: 'PETG', colorName: 'Galaxy Black', totalWeightG: 1000.5, usedWeightG: 0, code: '4250', isEmpty: false }]);
    expect(spoolsOf(store)[0]!.id).toMatch(/^sp-\d+-[0-9a-f]{4}$/);
  });

  it('changes a spool through its form, shown with its fields', async () => {
    const { store } = await library(THREE);
    show(store);
    fireEvent.click(sheet().getByRole('button', { name: 'Edit Prusament Galaxy Black' }));
    expect(form().getByLabelText<HTMLInputElement>('Used (g)').value).toBe('960');
    type('Used (g)', '100');
    fireEvent.click(form().getByRole('button', { name: 'Save' }));
    await settle();
    expect(spoolView(store.get(SPOOL, 'galaxy')!).usedWeightG).toBe(100);
  });

  it('marks a spool empty with the time and not empty again', async () => {
    const { store } = await library(THREE);
    show(store);
    const row = () => within(screen.getAllByTestId('spool').find((each) => each.textContent!.includes('Galaxy'))!);
    fireEvent.click(row().getByRole('button', { name: 'Mark Empty' }));
    await settle();
    expect(spoolView(store.get(SPOOL, 'galaxy')!)).toMatchObject({ isEmpty: true, emptyAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT/) as unknown });
    fireEvent.click(row().getByRole('button', { name: 'Not Empty' }));
    await settle();
    expect(spoolView(store.get(SPOOL, 'galaxy')!)).toMatchObject({ isEmpty: false, emptyAt: null });
  });

  it('shows a failed write and keeps the spool as it was', async () => {
    const { store, files } = await library(THREE);
    show(store);
    files.writesLeft = 0;
    fireEvent.click(within(screen.getAllByTestId('spool')[1]!).getByRole('button', { name: 'Mark Empty' }));
    await settle();
    expect(sheet().getByRole('alert').textContent).toBe(FAILED_WRITE);
    expect(spoolView(store.get(SPOOL, 'galaxy')!).isEmpty).toBe(false);
  });
});

describe('scanning a spool’s code', () => {
  it('offers Scan only where the page can ask for a camera', async () => {
    const { store } = await library();
    vi.stubGlobal('navigator', { ...navigator, mediaDevices: undefined });
    show(store);
    fireEvent.click(sheet().getByRole('button', { name: 'Add Spool' }));
    expect(form().queryByRole('button', { name: 'Scan' })).toBeNull();
  });

  it('says so when the camera cannot be started', async () => {
    const { store } = await library();
    const getUserMedia = vi.fn().mockRejectedValue(new DOMException('denied', 'NotAllowedError'));
    vi.stubGlobal('navigator', { ...navigator, mediaDevices: { getUserMedia } });
    show(store);
    fireEvent.click(sheet().getByRole('button', { name: 'Add Spool' }));
    fireEvent.click(form().getByRole('button', { name: 'Scan' }));
    expect(screen.getByTestId('scan-view')).toBeTruthy();
    await settle();
    expect(getUserMedia).toHaveBeenCalledWith({ video: { facingMode: 'environment' }, audio: false });
    expect(form().getByRole('alert').textContent).toBe('The camera could not be started.');
    expect(screen.queryByTestId('scan-view')).toBeNull();
  });
});
