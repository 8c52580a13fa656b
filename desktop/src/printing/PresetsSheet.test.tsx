import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { platform } from '../platform/platform';
import { listPresets, savePreset } from '../records/presets';
import { emptyPrintSettings } from '../records/printSettings';
import { MemoryFiles, type TextWrite } from '../store/files';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { expectClosesOnEscapeAndBackdrop } from '../ui/testing/dialogClosing';
import { PresetsSheet } from './PresetsSheet';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** Library files whose next write waits until `release` is called. */
class HeldFiles extends MemoryFiles {
  private held: Promise<void> | null = null;
  release = () => {};

  holdNextWrite(): void {
    this.held = new Promise((done) => (this.release = done));
  }

  override async writeTexts(files: TextWrite[]): Promise<void> {
    const held = this.held;
    this.held = null;
    if (held) await held;
    return super.writeTexts(files);
  }
}

const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
const button = (name: string | RegExp, inside: HTMLElement = document.body) => within(inside).getByRole('button', { name });
const rows = () => screen.queryAllByTestId('preset');
const row = (name: string) => rows().find((each) => each.querySelector('span')!.textContent === name)!;
const count = () => screen.getByTestId('presets-count').textContent;
const alertText = () => screen.queryByRole('alert')?.textContent ?? null;

async function show(store: LibraryStore, readOnly = false, onClose = vi.fn()) {
  await act(async () => void render(<TestLibraryProvider store={store}><PresetsSheet readOnly={readOnly} onClose={onClose} /></TestLibraryProvider>));
  await settle();
  return onClose;
}

/** A library holding one preset that a newer version then marked: it opens for viewing only. */
async function readOnlyWithOnePreset() {
  const { store, files } = await openTestLibrary();
  await savePreset(store, null, 'PLA Standard', { ...emptyPrintSettings, material: 'PLA' });
  await files.writeText('corvantile.json', '{"libraryID": "x", "minReaderVersion": 2}');
  return openTestLibrary(files);
}

describe('the starters', () => {
  it('writes the five in one change-log file, listed in their order', async () => {
    const { store, logFiles } = await openTestLibrary();
    await show(store);
    expect(logFiles()).toBe(1);
    expect(count()).toBe('5 presets');
    expect(rows().map((each) => each.textContent!.split('Share…')[0])).toEqual([
      'PLA Draft0.3mm · 15% infill · PLA',
      'PLA Standard0.2mm · 20% infill · PLA',
      'PLA Quality0.1mm · 25% infill · PLA',
      'PETG Strong0.2mm · 40% infill · PETG',
      'Miniature0.07mm · 15% infill · PLA · supports',
    ]);
  });

  it('starts no second batch for a store change that arrives while they are written', async () => {
    const files = new HeldFiles();
    const { store, logFiles } = await openTestLibrary(files);
    files.holdNextWrite();
    const earlier = store.put('note', 'n-1', { text: 'x' });
    await show(store);
    files.release();
    await earlier;
    await settle();
    expect(listPresets(store)).toHaveLength(5);
    expect(logFiles()).toBe(2);
  });

  it('writes none in a library opened for viewing only, and offers only "Share…"', async () => {
    const { store, logFiles } = await readOnlyWithOnePreset();
    await show(store, true);
    expect(logFiles()).toBe(1);
    expect(count()).toBe('1 preset');
    expect(within(row('PLA Standard')).getAllByRole('button').map((each) => each.textContent)).toEqual(['Share…']);
    expect(screen.queryByRole('button', { name: '+ New Preset' })).toBeNull();
  });

  it('shows a failure to write them with its text', async () => {
    const { store } = await openTestLibrary();
    vi.spyOn(store, 'apply').mockRejectedValueOnce(new Error(''));
    await show(store);
    expect(alertText()).toBe('The change could not be saved.');
    expect(screen.getByText('No presets yet.')).toBeTruthy();
  });
});

describe('the rows', () => {
  it('makes a preset the default and stops it', async () => {
    const { store } = await openTestLibrary();
    await show(store);
    fireEvent.click(button('Make Default', row('PLA Standard')));
    await settle();
    expect(row('PLA Standard').textContent).toContain('PLA StandardDefault');
    expect(screen.getAllByText('Default')).toHaveLength(1);
    fireEvent.click(button('Stop Default', row('PLA Standard')));
    await settle();
    expect(screen.queryByText('Default')).toBeNull();
    expect(within(row('PLA Standard')).queryByRole('button', { name: 'Stop Default' })).toBeNull();
  });

  it('makes one default for a double press', async () => {
    const { store } = await openTestLibrary();
    await show(store);
    const apply = vi.spyOn(store, 'put');
    const make = button('Make Default', row('PLA Draft'));
    fireEvent.click(make);
    fireEvent.click(make);
    expect((make as HTMLButtonElement).disabled).toBe(true);
    await settle();
    expect(apply).toHaveBeenCalledTimes(1);
  });

  it('shows a failure without a text with the fallback, and the next button clears it', async () => {
    const { store } = await openTestLibrary();
    await show(store);
    vi.spyOn(store, 'put').mockRejectedValueOnce(new Error(''));
    fireEvent.click(button('Make Default', row('PLA Draft')));
    await settle();
    expect(alertText()).toBe('The change could not be saved.');
    expect(screen.queryByText('Default')).toBeNull();
    fireEvent.click(button('Delete PLA Draft'));
    expect(alertText()).toBeNull();
  });

  it('asks before deleting: "No" puts "Delete" back, "Yes" deletes', async () => {
    const { store } = await openTestLibrary();
    await show(store);
    fireEvent.click(button('Delete Miniature'));
    expect(within(row('Miniature')).getByText('Delete?')).toBeTruthy();
    fireEvent.click(button('No', row('Miniature')));
    fireEvent.click(button('Delete Miniature'));
    fireEvent.click(button('Yes', row('Miniature')));
    await settle();
    expect(count()).toBe('4 presets');
    expect(rows().map((each) => each.querySelector('span')!.textContent)).not.toContain('Miniature');
  });

  it('shares a preset and says where it went; a cancelled dialog shows nothing', async () => {
    const { store } = await openTestLibrary();
    const saveShare = vi.spyOn(platform, 'saveShare').mockResolvedValueOnce('PLA Standard.cvpreset').mockResolvedValueOnce(null);
    await show(store);
    fireEvent.click(button('Share PLA Standard'));
    await settle();
    expect(saveShare.mock.calls[0]!.slice(1)).toEqual(['PLA Standard.cvpreset', 'cvpreset']);
    expect(JSON.parse(saveShare.mock.calls[0]![0])).toMatchObject({ label: 'PLA Standard', settings: { layerHeight: '0.2mm', infill: 20 } });
    expect(screen.getByRole('status').textContent).toBe('Saved PLA Standard.cvpreset. Opening it in Corvantile adds the preset.');
    fireEvent.click(button('Share PLA Standard'));
    await settle();
    expect(screen.queryByRole('status')).toBeNull();
    expect(alertText()).toBeNull();
  });
});

describe('the preset form', () => {
  const form = () => screen.getByTestId('preset-form');
  const nameField = () => within(form()).getByRole('textbox', { name: 'Name' });

  it('makes a new preset from the defaults, one for a double press', async () => {
    const { store } = await openTestLibrary();
    await show(store);
    fireEvent.click(button('+ New Preset'));
    expect(document.activeElement).toBe(nameField());
    expect(screen.queryByRole('button', { name: '+ New Preset' })).toBeNull();
    fireEvent.change(nameField(), { target: { value: 'Fast' } });
    fireEvent.click(button('Save Preset'));
    fireEvent.click(button('Save Preset'));
    await settle();
    expect(screen.queryByTestId('preset-form')).toBeNull();
    expect(count()).toBe('6 presets');
    expect(row('Fast').textContent).toContain('0.2mm · 20% infill · PLA');
  });

  it('changes a preset, and keeps the form with the message of a failure', async () => {
    const { store } = await openTestLibrary();
    await show(store);
    fireEvent.click(button('Change PLA Draft'));
    expect(within(form()).getByRole('heading').textContent).toBe('Change preset');
    fireEvent.change(within(form()).getByRole('textbox', { name: 'Infill (%)' }), { target: { value: '101' } });
    fireEvent.click(button('Save Preset'));
    await settle();
    expect(within(form()).getByRole('alert').textContent).toBe('Type the infill as a percentage from 0 to 100, such as 20.');
    fireEvent.change(within(form()).getByRole('textbox', { name: 'Infill (%)' }), { target: { value: '12' } });
    vi.spyOn(store, 'put').mockRejectedValueOnce(new Error(''));
    fireEvent.click(button('Save Preset'));
    await settle();
    expect(within(form()).getByRole('alert').textContent).toBe('The preset could not be saved.');
    fireEvent.click(button('Save Preset'));
    await settle();
    expect(row('PLA Draft').textContent).toContain('0.3mm · 12% infill · PLA');
  });

  it('closes only the form on Escape, then the sheet', async () => {
    const { store } = await openTestLibrary();
    const onClose = await show(store);
    fireEvent.click(button('+ New Preset'));
    fireEvent.keyDown(nameField(), { key: 'Escape' });
    expect(screen.queryByTestId('preset-form')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expectClosesOnEscapeAndBackdrop('presets', screen.getByTestId('presets-count'), onClose);
  });
});

