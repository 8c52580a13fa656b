import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { listActivity } from '../records/activity';
import { COMMENT } from '../records/comments';
import { ITEM, itemView } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openTestLibrary } from '../store/testing/testLibrary';
import { monthDayTimeText } from '../ui/timeTexts';
import { DiscoverSection } from './DiscoverSection';

const NOW = new Date(2025, 5, 15, 12, 0).getTime();
const MINUTE = 60_000;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(NOW);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

async function library(files = new FailingFiles()) {
  const { store } = await openTestLibrary(files);
  await store.apply([
    { kind: ITEM, id: 'lamp', changes: { displayName: 'Lamp', tags: ['desk', 'light'], category: 'Decor' } },
    { kind: ITEM, id: 'shade', changes: { displayName: 'Shade', tags: ['desk', 'light'], category: 'Decor' } },
    { kind: ITEM, id: 'clip', changes: { displayName: 'Clip', tags: ['desk'], category: 'Functional' } },
    { kind: ITEM, id: 'gear', changes: { displayName: 'Gear', tags: ['gear'], category: 'Functional' } },
  ]);
  return { store, files };
}

function show(store: LibraryStore, readOnly = false) {
  const items = store.records(ITEM).map(itemView);
  const onOpenModel = vi.fn();
  const section = (id: string) => (
    <DiscoverSection store={store} item={itemView(store.get(ITEM, id)!)} items={items} presets={[]} readOnly={readOnly} onOpenModel={onOpenModel} />
  );
  const { rerender } = render(section('lamp'));
  return { onOpenModel, showModel: (id: string) => rerender(section(id)) };
}

/** Lets the section's queued store work finish. */
const settle = () => act(async () => {});
const press = async (name: string | RegExp) => {
  fireEvent.click(screen.getByRole('button', { name }));
  await settle();
};
const activity = (store: LibraryStore) => listActivity(store).map((entry) => [entry.kind, entry.fileName, entry.detail]);

describe('the Discover section', () => {
  it('shows related models, reactions, the claim and comments in this order; a related model opens', async () => {
    const { store } = await library();
    const { onOpenModel } = show(store);
    const section = screen.getByTestId('detail-discover');
    const texts = Array.from(section.querySelectorAll('h2, h3, button')).map((element) => element.textContent);
    expect(texts.slice(0, 8)).toEqual([
      'Discover',
      'You might also print',
      'Shade',
      'Clip',
      'Reactions',
      '🔥 Great print',
      '✓ I printed this',
      '⚠ Known issue',
    ]);
    expect(texts.slice(8, 10)).toEqual(['+ I’m printing this', 'Comments']);
    fireEvent.click(screen.getByRole('button', { name: 'Clip' }));
    expect(onOpenModel).toHaveBeenCalledWith('clip');
    expect(screen.getByRole('button', { name: 'Shade' }).title).toBe('Open Shade');
  });

  it('sets a reaction pressed and logs it; taking it back logs nothing; setting it again logs anew', async () => {
    const { store } = await library();
    show(store);
    const great = () => screen.getByRole('button', { name: /Great print/ });
    expect([great().title, great().getAttribute('aria-pressed')]).toEqual(['React with “Great print”', 'false']);
    await press(/Great print/);
    expect([great().title, great().getAttribute('aria-pressed')]).toEqual(['Take back “Great print”', 'true']);
    expect(great().style.borderColor).not.toBe('');
    await press(/Great print/);
    expect(great().getAttribute('aria-pressed')).toBe('false');
    await press(/Great print/);
    expect(activity(store)).toEqual([
      ['reaction', 'Lamp', 'Great print'],
      ['reaction', 'Lamp', 'Great print'],
    ]);
  });

  it('claims with the remembered name, counts the time down, and offers the claim again after it expired', async () => {
    localStorage.setItem('cn_discover_name', 'Sam');
    const { store } = await library();
    show(store);
    await press('+ I’m printing this');
    const name = screen.getByLabelText('Your name') as HTMLInputElement;
    expect([name.value, name.placeholder, name.maxLength, document.activeElement === name]).toEqual(['Sam', 'Your name, such as Sam', 40, true]);
    fireEvent.change(name, { target: { value: '  Sam  Lee ' } });
    await press('Claim');
    const claim = screen.getByTestId('claim');
    expect(claim.textContent).toContain('Sam Lee is printing this');
    expect(claim.textContent).toContain('~1h 30m left');
    expect(localStorage.getItem('cn_discover_name')).toBe('Sam Lee');
    expect(activity(store)).toEqual([['claim', 'Lamp', 'Sam Lee is printing it']]);

    act(() => void vi.advanceTimersByTime(31 * MINUTE));
    expect(screen.getByTestId('claim').textContent).toContain('~59m left');
    act(() => void vi.advanceTimersByTime(59 * MINUTE));
    expect(screen.queryByTestId('claim')).toBeNull();
    expect(screen.getByRole('button', { name: '+ I’m printing this' }).title).toBe(
      'Tell others on this library that you are printing this model now',
    );
  });

  it('releases a claim, and refuses one without a name in the alert line', async () => {
    const { store } = await library();
    show(store);
    await press('+ I’m printing this');
    await press('Claim');
    expect(screen.getByRole('alert').textContent).toBe('Type a name, such as Sam, so others know who is printing it.');
    fireEvent.change(screen.getByLabelText('Your name'), { target: { value: 'Sam' } });
    await press('Claim');
    expect(screen.queryByRole('alert')).toBeNull();
    await press('Release');
    expect(screen.queryByTestId('claim')).toBeNull();
    expect(store.get(ITEM, 'lamp')!.fields.claimBy!.v).toBe('');
  });

  it('adds a comment as "Me", edits it, shows "(edited)", and deletes it', async () => {
    const { store } = await library();
    show(store);
    const text = () => screen.getByLabelText('New comment') as HTMLTextAreaElement;
    const add = () => screen.getByRole('button', { name: 'Add Comment' }) as HTMLButtonElement;
    expect(text().placeholder).toBe('A note for whoever prints this next, such as Print the hinge with 4 walls');
    fireEvent.change(text(), { target: { value: '  \n ' } });
    expect(add().disabled).toBe(true);
    const long = `Print the hinge with 4 walls\nand ${'slow '.repeat(10)}`;
    fireEvent.change(text(), { target: { value: long } });
    await press('Add Comment');
    expect(text().value).toBe('');
    expect(localStorage.getItem('cn_discover_name')).toBe('Me');
    expect((screen.getByLabelText('Your name for the comment') as HTMLInputElement).value).toBe('Me');
    expect(activity(store)).toEqual([['comment', 'Lamp', `${long.trim().slice(0, 57)}…`]]);
    expect(screen.getByText('Comments (1)')).toBeTruthy();
    const row = screen.getByRole('listitem');
    expect(row.textContent).toContain(`Me${monthDayTimeText(NOW)}`);
    expect(row.querySelector('p')!.textContent).toBe(long.trim());

    await press('Edit');
    expect(screen.queryByRole('button', { name: 'Edit' })).toBeNull();
    await press('Save');
    expect(row.textContent).not.toContain('(edited)');
    await press('Edit');
    fireEvent.change(screen.getByLabelText('Comment'), { target: { value: 'Four walls' } });
    await press('Save');
    expect(screen.getByRole('listitem').textContent).toContain('(edited)');
    expect(screen.getByRole('listitem').textContent).toContain('Four walls');

    await press('Delete the comment by Me');
    expect(screen.queryByRole('listitem')).toBeNull();
    expect(store.deletedRecords(COMMENT)).toHaveLength(1);
  });

  it('starts afresh on another model: no typed comment, open claim form or failure carries over', async () => {
    const { store } = await library();
    const { showModel } = show(store);
    fireEvent.change(screen.getByLabelText('New comment'), { target: { value: 'For the lamp' } });
    await press('+ I’m printing this');
    await press('Claim');
    expect(screen.getByRole('alert')).toBeTruthy();
    showModel('clip');
    expect((screen.getByLabelText('New comment') as HTMLTextAreaElement).value).toBe('');
    expect(screen.queryByLabelText('Your name')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('runs one action at a time and ignores clicks meanwhile', async () => {
    const { store } = await library();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const put = store.put.bind(store);
    vi.spyOn(store, 'put').mockImplementationOnce(async (...args) => {
      await held;
      return put(...args);
    });
    show(store);
    fireEvent.click(screen.getByRole('button', { name: /Great print/ }));
    fireEvent.click(screen.getByRole('button', { name: /I printed this/ }));
    fireEvent.click(screen.getByRole('button', { name: /Known issue/ }));
    release();
    await settle();
    const pressed = screen.getAllByRole('button', { pressed: true }).map((button) => button.textContent);
    expect(pressed).toEqual(['🔥 Great print']);
    expect(activity(store)).toEqual([['reaction', 'Lamp', 'Great print']]);
  });

  it('shows a failed write in the alert line until the next action', async () => {
    const files = new FailingFiles();
    const { store } = await library(files);
    show(store);
    files.writesLeft = 0;
    await press(/Great print/);
    expect(screen.getByRole('alert').textContent).toBe(FAILED_WRITE);
    files.writesLeft = Infinity;
    await press(/Great print/);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('hides every writer on a read-only library but still shows the claim and comments', async () => {
    const { store } = await library();
    await store.apply([
      { kind: ITEM, id: 'lamp', changes: { claimBy: 'Sam', claimAt: new Date(NOW).toISOString(), claimExpiresAt: new Date(NOW + 45 * MINUTE).toISOString() } },
      { kind: COMMENT, id: 'cm-1', changes: { fileID: 'lamp', by: 'Ana', text: 'Fine', timestamp: new Date(NOW).toISOString() } },
    ]);
    show(store, true);
    const section = screen.getByTestId('detail-discover');
    expect(within(section).getAllByRole('button', { name: /Great print|I printed this|Known issue/ }).every((button) => (button as HTMLButtonElement).disabled)).toBe(true);
    expect(screen.getByTestId('claim').textContent).toContain('Sam is printing this~45m left');
    for (const name of ['Release', 'Edit', 'Delete the comment by Ana', 'Add Comment', '+ I’m printing this']) {
      expect(screen.queryByRole('button', { name })).toBeNull();
    }
    expect(screen.queryByLabelText('New comment')).toBeNull();
    expect(screen.getByRole('listitem').textContent).toContain('Ana');
  });
});
