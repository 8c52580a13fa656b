import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { savedSearchesOf, saveSearch, type SavedSearch } from '../records/savedSearches';
import { openTestLibrary } from '../store/testing/testLibrary';
import { SavedSearchesBar } from './SavedSearchesBar';

afterEach(cleanup);

const search = (id: string, label: string): SavedSearch => ({
  id,
  label,
  query: label.toLowerCase(),
  category: '',
  tags: [],
  material: '',
  starred: false,
  createdAt: '2025-01-01T00:00:00.000Z',
});

const DESK = search('ss-1', 'Desk');
const LONG = search('ss-2', 'Failed PETG prints of the last fourteen days on the big printer');

function renderBar(change: Partial<Parameters<typeof SavedSearchesBar>[0]> = {}) {
  const props = {
    searches: [DESK, LONG],
    activeId: null,
    canSave: true,
    readOnly: false,
    onSave: vi.fn(async () => undefined),
    onApply: vi.fn(),
    onDelete: vi.fn(),
    ...change,
  };
  render(<SavedSearchesBar {...props} />);
  return props;
}

const saveButton = () => screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
const nameBox = () => screen.getByLabelText('Name for this search') as HTMLInputElement;

describe('the saved searches bar', () => {
  it.each<[string, Partial<Parameters<typeof SavedSearchesBar>[0]>]>([
    ['nothing can be saved', { canSave: false }],
    ['the library is read-only', { readOnly: true }],
  ])('is not shown without saved searches when %s', (_case, change) => {
    renderBar({ searches: [], ...change });
    expect(screen.queryByTestId('saved-searches')).toBeNull();
  });

  it('shows one button per saved search with its label as title, the active one pressed; a press applies it', () => {
    const { onApply } = renderBar({ activeId: 'ss-2' });
    const buttons = [screen.getByRole('button', { name: 'Desk' }), screen.getByRole('button', { name: LONG.label })];
    expect(buttons.map((button) => [button.title, button.getAttribute('aria-pressed')])).toEqual([
      ['Desk', 'false'],
      [LONG.label, 'true'],
    ]);
    fireEvent.click(buttons[0]!);
    expect(onApply).toHaveBeenCalledWith(DESK);
  });

  it('removes a saved search at once with its "×"', () => {
    const { onDelete } = renderBar();
    fireEvent.click(screen.getByRole('button', { name: `Remove the saved search ${LONG.label}` }));
    expect(onDelete).toHaveBeenCalledWith(LONG);
  });

  it('offers neither saving nor removing on a read-only library', () => {
    renderBar({ readOnly: true });
    expect(screen.getByTestId('saved-searches').textContent).not.toContain('Save search');
    expect(screen.queryByRole('button', { name: /^Remove the saved search/ })).toBeNull();
    expect(screen.getByRole('button', { name: 'Desk' })).toBeTruthy();
  });

  it('saves under a name: the box is focused, Save waits for a name, the form closes and forgets it', async () => {
    const { onSave } = renderBar();
    fireEvent.click(screen.getByRole('button', { name: 'Save search' }));
    expect(document.activeElement).toBe(nameBox());
    expect([nameBox().placeholder, nameBox().maxLength]).toEqual(['Name for this search', 60]);
    fireEvent.change(nameBox(), { target: { value: '   ' } });
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(nameBox(), { target: { value: 'Desk lamps' } });
    await act(async () => fireEvent.click(saveButton()));
    expect(onSave).toHaveBeenCalledWith('Desk lamps');
    expect(screen.queryByLabelText('Name for this search')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Save search' }));
    expect(nameBox().value).toBe('');
  });

  it('saves once while a save is under way', async () => {
    let finish = () => {};
    const onSave = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    renderBar({ onSave });
    fireEvent.click(screen.getByRole('button', { name: 'Save search' }));
    fireEvent.change(nameBox(), { target: { value: 'Desk' } });
    fireEvent.click(saveButton());
    expect(saveButton().disabled).toBe(true);
    fireEvent.submit(nameBox().form!);
    await act(async () => finish());
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it.each<[string, unknown, string]>([
    ['an error', new Error('A saved search needs a name.'), 'A saved search needs a name.'],
    ['a text', 'The library is read-only.', 'The library is read-only.'],
    ['nothing to say', {}, 'The search could not be saved.'],
    ['an empty error', new Error(''), 'The search could not be saved.'],
  ])('shows a failure with %s as an alert and keeps the form', async (_case, failure, text) => {
    renderBar({ onSave: vi.fn(() => Promise.reject(failure)) });
    fireEvent.click(screen.getByRole('button', { name: 'Save search' }));
    fireEvent.change(nameBox(), { target: { value: 'Desk' } });
    await act(async () => fireEvent.click(saveButton()));
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(nameBox().value).toBe('Desk');
  });

  it('cancelling closes the form and clears its name and error', async () => {
    renderBar({ onSave: vi.fn(() => Promise.reject(new Error('No.'))) });
    fireEvent.click(screen.getByRole('button', { name: 'Save search' }));
    fireEvent.change(nameBox(), { target: { value: 'Desk' } });
    await act(async () => fireEvent.click(saveButton()));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Save search' }));
    expect(nameBox().value).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the library refusing a 21st saved search', async () => {
    const { store } = await openTestLibrary();
    const state = { query: 'lamp', category: '', tags: [], material: '', starred: false };
    for (let at = 0; at < 20; at += 1) await saveSearch(store, `Search ${at}`, { ...state, query: `q${at}` });
    renderBar({ searches: savedSearchesOf(store), onSave: (name: string) => saveSearch(store, name, state) });
    fireEvent.click(screen.getByRole('button', { name: 'Save search' }));
    fireEvent.change(nameBox(), { target: { value: 'One more' } });
    await act(async () => fireEvent.click(saveButton()));
    expect(screen.getByRole('alert').textContent).toBe('A library keeps up to 20 saved searches. Remove one first.');
    expect(savedSearchesOf(store)).toHaveLength(20);
  });
});
