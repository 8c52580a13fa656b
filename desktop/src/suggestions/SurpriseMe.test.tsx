import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { emptyLibrary, fakeThumbnails, renderInLibrary } from '../library/testing/libraryHarness';
import type { ItemView } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import { expectClosesOnEscapeAndBackdrop } from '../ui/testing/dialogClosing';
import { SurpriseMe } from './SurpriseMe';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const names = ['Anchor', 'Bolt', 'Crane', 'Drone'];
const models = names.map((displayName) => testItem({ displayName, category: 'Gaming' }));

async function showSurprise(items: readonly ItemView[] = models) {
  let draws = 0;
  // Walks through the models in turn: the first pick, then one more every 70 ms.
  const pick = vi.fn((count: number) => draws++ % count);
  const open = vi.fn();
  const close = vi.fn();
  const thumbs = fakeThumbnails(Object.fromEntries(models.map((item) => [item.id, `blob:${item.displayName}`])));
  renderInLibrary(await emptyLibrary(), <SurpriseMe items={items} open={open} close={close} pick={pick} />, { thumbs });
  return { open, close, pick };
}

const shownName = () => screen.getByTestId('surprise-name').textContent;
const openButton = () => screen.getByRole('button', { name: 'Open This Model →' });
const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe('Surprise Me', () => {
  it('shows a pick at once, replaces it 12 times 70 ms apart, then settles on it', async () => {
    const { pick, open } = await showSurprise();
    expect(screen.getByRole('dialog', { name: 'Surprise me' })).toBe(screen.getByTestId('surprise'));
    const seen = [shownName()];
    for (let step = 0; step < 12; step += 1) {
      expect(screen.getByText('Picking from your library…')).toBeTruthy();
      expect(openButton().hasAttribute('disabled')).toBe(true);
      expect(screen.queryByRole('presentation')).toBeNull();
      advance(69);
      expect(shownName()).toBe(seen[seen.length - 1]);
      advance(1);
      seen.push(shownName());
    }
    expect(seen).toEqual(Array.from({ length: 13 }, (_, at) => names[at % 4]));
    expect(screen.getByText("Today's pick")).toBeTruthy();
    expect(screen.getByText('Gaming')).toBeTruthy();
    await act(async () => undefined);
    expect(screen.getByRole('presentation').getAttribute('src')).toBe('blob:Anchor');
    expect(openButton().hasAttribute('disabled')).toBe(false);
    advance(1000);
    expect(pick).toHaveBeenCalledTimes(13);
    fireEvent.click(openButton());
    expect(open).toHaveBeenCalledWith(models[0]);
  });

  it('picks again the same way, or closes when it is not the one', async () => {
    const { close, pick } = await showSurprise();
    advance(12 * 70);
    fireEvent.click(screen.getByRole('button', { name: 'Pick Again' }));
    expect(screen.getByText('Picking from your library…')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Pick Again' })).toBeNull();
    advance(12 * 70);
    expect(pick).toHaveBeenCalledTimes(26);
    expect(screen.getByText("Today's pick")).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Not feeling it — close' }));
    expect(close).toHaveBeenCalledTimes(1);
  });

  it('settles on the only model without offering another pick', async () => {
    await showSurprise([models[1]!]);
    advance(12 * 70);
    expect(shownName()).toBe('Bolt');
    expect(openButton().hasAttribute('disabled')).toBe(false);
    expect(screen.queryByRole('button', { name: 'Pick Again' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Not feeling it — close' })).toBeNull();
  });

  it('asks for models when the library has none', async () => {
    const { pick } = await showSurprise([]);
    expect(screen.getByText('Picking from your library…')).toBeTruthy();
    expect(screen.getByText('Add some models first.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Open This Model →' })).toBeNull();
    advance(2000);
    expect(screen.getByText('Picking from your library…')).toBeTruthy();
    expect(pick).not.toHaveBeenCalled();
  });

  it('closes on Escape before any window listener sees it, and on a press of the backdrop', async () => {
    const { close } = await showSurprise();
    expectClosesOnEscapeAndBackdrop('surprise', openButton(), close);
  });
});
