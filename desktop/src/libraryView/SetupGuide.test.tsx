import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { emptyLibrary, renderInLibrary } from '../library/testing/libraryHarness';
import { SPOOL } from '../printRecords/spools';
import type { LibraryStore } from '../store/store';
import { guideOpensByItself, SETUP_DONE_KEY } from './setupGuide';
import { SetupGuide, type SetupGuideProps } from './SetupGuide';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

const counts = { printers: 0, spools: 0, models: 0, links: 0 };

async function shown(change: Partial<SetupGuideProps> = {}, store?: LibraryStore) {
  const library = store ?? (await emptyLibrary());
  const props: SetupGuideProps = { isDesktop: true, readOnly: false, ...counts, onAddModels: vi.fn(), onLinkFolder: vi.fn(), onClose: vi.fn(), ...change };
  const view = renderInLibrary(library, <SetupGuide {...props} />);
  return { props, store: library, update: (next: Partial<SetupGuideProps>) => view.rerender(<SetupGuide {...props} {...next} />), unmount: view.unmount };
}

const guide = () => screen.getByTestId('setup-guide');
const stepText = () => screen.getByTestId('setup-step').textContent;
const press = (name: string) => fireEvent.click(within(guide()).getByRole('button', { name }));
const heading = () => guide().querySelector('h2')?.textContent;
const doneNote = () => within(guide()).queryByRole('status')?.textContent ?? null;
const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const summary = () => within(screen.getByTestId('setup-summary')).getAllByRole('listitem').map((item) => item.getAttribute('aria-label'));

describe('when the guide opens by itself', () => {
  const empty = { isDesktop: true, live: 0, deleted: 0, links: 0 };
  it.each<[string, Partial<typeof empty>, string | null, boolean]>([
    ['the desktop, never finished, an empty library', {}, null, true],
    ['the browser edition', { isDesktop: false }, null, false],
    ['a library with a model', { live: 1 }, null, false],
    ['a library with a deleted model', { deleted: 1 }, null, false],
    ['a library with a linked folder', { links: 1 }, null, false],
    ['a guide finished before', {}, '1', false],
    ['another stored value', {}, 'yes', true],
  ])('%s: %s', (_, change, stored, opens) => {
    if (stored !== null) localStorage.setItem(SETUP_DONE_KEY, stored);
    expect(guideOpensByItself({ ...empty, ...change })).toBe(opens);
  });

  it('never, when local storage cannot be read', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    expect(guideOpensByItself(empty)).toBe(false);
  });
});

describe('the setup guide', () => {
  it('walks six steps on the desktop and five in the browser, with the printer step offering only to skip until printers can be added', async () => {
    await shown();
    expect(guide().getAttribute('aria-label')).toBe('Set up Corvantile');
    expect(stepText()).toBe('Step 1 of 6');
    expect(heading()).toBe('Welcome to Corvantile');
    press('Get Started');
    expect(stepText()).toBe('Step 2 of 6');
    expect(heading()).toBe('Connect your printer');
    expect(within(guide()).queryByRole('button', { name: 'Add a Printer…' })).toBeNull();
    const titles = [];
    for (let step = 2; step <= 5; step += 1) {
      titles.push(heading());
      press('Skip This Step');
    }
    expect(titles).toEqual(['Connect your printer', 'What filament are you using?', 'Add your first model', 'Models you already keep in a folder']);
    expect(stepText()).toBe('Step 6 of 6');
    expect(within(guide()).queryByRole('button', { name: 'Skip setup' })).toBeNull();
    expect(summary()).toEqual(['Printer connected: skipped', 'Spool added: skipped', 'First model added: skipped', 'Folder linked: skipped']);

    cleanup();
    await shown({ isDesktop: false });
    press('Get Started');
    for (let step = 2; step <= 4; step += 1) press('Skip This Step');
    expect(stepText()).toBe('Step 5 of 5');
    expect(summary()).toEqual(['Printer connected: skipped', 'Spool added: skipped', 'First model added: skipped']);
  });

  it('disables the four adding buttons on a read-only library', async () => {
    await shown({ readOnly: true, onAddPrinter: vi.fn() });
    press('Get Started');
    const disabled = [];
    for (const name of ['Add a Printer…', 'Add Spool', 'Choose Model Files…', 'Link a Folder…']) {
      disabled.push((within(guide()).getByRole('button', { name }) as HTMLButtonElement).disabled);
      press('Skip This Step');
    }
    expect(disabled).toEqual([true, true, true, true]);
  });

  it('calls what does the work from each step', async () => {
    const { props } = await shown({ onAddPrinter: vi.fn() });
    press('Get Started');
    press('Add a Printer…');
    press('Skip This Step');
    press('Skip This Step');
    press('Choose Model Files…');
    press('Skip This Step');
    press('Link a Folder…');
    expect([props.onAddPrinter, props.onAddModels, props.onLinkFolder].map((action) => vi.mocked(action!).mock.calls.length)).toEqual([1, 1, 1]);
  });

  it('says a thing was added, and moves on 900 ms later; a flag set before the step shows its note at once', async () => {
    const { update } = await shown();
    update({ printers: 1 });
    press('Get Started');
    expect(doneNote()).toBe('✓ Printer added.');
    await wait(899);
    expect(stepText()).toBe('Step 2 of 6');
    await wait(1);
    expect(stepText()).toBe('Step 3 of 6');
    update({ printers: 1, spools: 1 });
    expect(doneNote()).toBe('✓ Spool added.');
    await wait(900);
    expect(heading()).toBe('Add your first model');
  });

  it('drops the move for good when another flag changes within the 900 ms', async () => {
    const { update } = await shown();
    press('Get Started');
    update({ printers: 1 });
    await wait(500);
    update({ printers: 1, models: 1 });
    await wait(2000);
    expect(stepText()).toBe('Step 2 of 6');
    expect(doneNote()).toBe('✓ Printer added.');
    press('Skip This Step');
    press('Skip This Step');
    expect(doneNote()).toBe('✓ Model added.');
    await wait(900);
    expect(stepText()).toBe('Step 5 of 6');
  });

  it('counts only what was added after it opened', async () => {
    const { update } = await shown({ printers: 2, spools: 1 });
    update({ printers: 2, spools: 1, models: 1 });
    press('Get Started');
    for (let step = 2; step <= 5; step += 1) press('Skip This Step');
    expect(summary()).toEqual(['Printer connected: skipped', 'Spool added: skipped', 'First model added: done', 'Folder linked: skipped']);
  });

  it('finishes with Escape, "Skip setup" or "Start Exploring": remembered, then closed', async () => {
    for (const finish of ['Escape', 'Skip setup', 'Start Exploring']) {
      localStorage.clear();
      const { props } = await shown({ isDesktop: false });
      vi.mocked(props.onClose).mockImplementation(() => expect(localStorage.getItem(SETUP_DONE_KEY)).toBe('1'));
      if (finish === 'Escape') fireEvent.keyDown(document.body, { key: 'Escape' });
      else if (finish === 'Skip setup') press('Skip setup');
      else {
        press('Get Started');
        for (let step = 2; step <= 4; step += 1) press('Skip This Step');
        press('Start Exploring');
      }
      expect(props.onClose).toHaveBeenCalledTimes(1);
      cleanup();
    }
  });

  it('leaves Escape to a modal dialog opened over it', async () => {
    const { props } = await shown();
    const sheet = document.createElement('div');
    sheet.setAttribute('role', 'dialog');
    sheet.setAttribute('aria-modal', 'true');
    document.body.append(sheet);
    try {
      fireEvent.keyDown(document.body, { key: 'Escape' });
    } finally {
      sheet.remove();
    }
    expect(props.onClose).not.toHaveBeenCalled();
    expect(localStorage.getItem(SETUP_DONE_KEY)).toBeNull();
  });
});

describe('the spool step', () => {
  async function atSpoolStep(change: Partial<SetupGuideProps> = {}) {
    const given = await shown(change);
    press('Get Started');
    press('Skip This Step');
    return given;
  }
  const field = (name: string) => within(guide()).getByRole('textbox', { name }) as HTMLInputElement;
  const spools = (store: LibraryStore) => store.records(SPOOL).map((record) => Object.fromEntries(Object.entries(record.fields).map(([name, { v }]) => [name, v])));

  it('adds a 1000 g PLA spool in orange by "Unknown" when nothing is typed, and waits for the count to move on', async () => {
    const { store } = await atSpoolStep();
    expect(within(guide()).getByRole('button', { name: 'PLA' }).getAttribute('aria-pressed')).toBe('true');
    expect(within(guide()).getByRole('button', { name: 'Orange' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(field('Weight in grams'), { target: { value: '' } });
    await act(async () => press('Add Spool'));
    expect(spools(store)).toEqual([expect.objectContaining({ brand: 'Unknown', material: 'PLA', color: '#f97316', colorName: 'Orange', totalWeightG: 1000, usedWeightG: 0 })]);
    expect(stepText()).toBe('Step 3 of 6');
  });

  it('adds the chosen material, colour, brand and weight', async () => {
    const { store } = await atSpoolStep();
    press('PETG');
    press('Sky Blue');
    fireEvent.change(field('Brand (optional)'), { target: { value: '  Prusament ' } });
    fireEvent.change(field('Weight in grams'), { target: { value: ' 750 ' } });
    await act(async () => press('Add Spool'));
    expect(spools(store)).toEqual([expect.objectContaining({ brand: 'Prusament', material: 'PETG', color: '#38bdf8', colorName: 'Sky Blue', totalWeightG: 750 })]);
  });

  it.each(['abc', '0'])('refuses the weight %j with its sentence and saves nothing', async (weight) => {
    const { store } = await atSpoolStep();
    fireEvent.change(field('Weight in grams'), { target: { value: weight } });
    await act(async () => press('Add Spool'));
    expect(within(guide()).getByRole('alert').textContent).toBe('Type the spool size in grams, such as 1000.');
    expect(store.records(SPOOL)).toEqual([]);
  });

  it('shows the store’s failure, or its own sentence for one without a message', async () => {
    const store = await emptyLibrary();
    vi.spyOn(store, 'put').mockRejectedValueOnce(new Error('The library folder is not there.')).mockRejectedValueOnce(new Error(''));
    await shown({}, store);
    press('Get Started');
    press('Skip This Step');
    await act(async () => press('Add Spool'));
    expect(within(guide()).getByRole('alert').textContent).toBe('The library folder is not there.');
    await act(async () => press('Add Spool'));
    expect(within(guide()).getByRole('alert').textContent).toBe('The spool could not be added.');
  });

  it('does nothing on a second press while the save runs', async () => {
    const store = await emptyLibrary();
    let finish: () => void = () => undefined;
    const put = vi.spyOn(store, 'put').mockImplementation(() => new Promise((resolve) => (finish = () => resolve(null as never))));
    await shown({}, store);
    press('Get Started');
    press('Skip This Step');
    const button = within(guide()).getByRole('button', { name: 'Add Spool' }) as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    expect(put).toHaveBeenCalledTimes(1);
    expect(button.disabled).toBe(true);
    await act(async () => finish());
  });
});

describe('closing the guide', () => {
  it('ends its pending move with it', async () => {
    const { update, unmount } = await shown();
    press('Get Started');
    update({ printers: 1 });
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('sets nothing once closed while its spool save runs', async () => {
    const store = await emptyLibrary();
    let fail: () => void = () => undefined;
    vi.spyOn(store, 'put').mockImplementation(() => new Promise((_, reject) => (fail = () => reject(new Error('late')))));
    const errors = vi.spyOn(console, 'error');
    const { unmount } = await shown({}, store);
    press('Get Started');
    press('Skip This Step');
    press('Add Spool');
    unmount();
    await act(async () => fail());
    expect(errors).not.toHaveBeenCalled();
    expect(document.body.textContent).toBe('');
  });
});
