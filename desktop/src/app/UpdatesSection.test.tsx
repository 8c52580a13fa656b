import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import { AUTO_CHECK_KEY, DISMISSED_KEY, LAST_CHECK_KEY, updateOffer } from '../ui/updates';
import { UpdatesSection } from './UpdatesSection';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
  updateOffer.set(null);
});

const section = () => screen.queryByTestId('updates');
const status = () => section()?.querySelector('[role="status"]');

async function shown() {
  vi.spyOn(platform.updates, 'enabled').mockResolvedValue(true);
  await act(async () => void render(<UpdatesSection />));
}

describe('the updates section', () => {
  it.each<[string, () => Promise<boolean>]>([
    ['updates are off', async () => false],
    ['asking fails', () => Promise.reject('no')],
  ])('stays hidden when %s', async (_case, enabled) => {
    vi.spyOn(platform.updates, 'enabled').mockImplementation(enabled);
    await act(async () => void render(<UpdatesSection />));
    expect(section()).toBeNull();
  });

  it('ignores an answer that comes after it went away', async () => {
    let answer!: (on: boolean) => void;
    vi.spyOn(platform.updates, 'enabled').mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const errors = vi.spyOn(console, 'error');
    render(<UpdatesSection />).unmount();
    await act(async () => answer(true));
    expect(errors).not.toHaveBeenCalled();
  });

  it('checks on request: the latest version, an offer shown with its notes, and a failure', async () => {
    localStorage.setItem(DISMISSED_KEY, '0.6.3');
    await shown();
    expect(screen.getByTestId('update-last-checked').textContent).toBe('Not checked yet');
    const check = vi.spyOn(platform.updates, 'check').mockResolvedValueOnce(null);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Check for Updates' })));
    expect(status()?.textContent).toBe('You have the latest version.');
    expect(status()?.className).toContain('text-fg-muted');
    expect(screen.getByTestId('update-last-checked').textContent).toMatch(/^Last checked today at \d+:\d\d\s[AP]M$/);

    check.mockRejectedValueOnce('Corvantile could not reach its update site. Try again later.');
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Check for Updates' })));
    expect(status()?.textContent).toBe('Corvantile could not reach its update site. Try again later.');
    expect(status()?.className).toContain('text-bad');

    // An offer put off in the bar still shows here.
    check.mockResolvedValueOnce({ version: '0.6.3', notes: 'Faster.\nSafer.' });
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Check for Updates' })));
    expect(section()?.textContent).toContain('Corvantile 0.6.3 is ready.');
    expect(screen.getByText(/Faster/).textContent).toBe('Faster.\nSafer.');
    expect(status()).toBeNull();
  });

  it('shows the installation and its failure, with the offer left to try again', async () => {
    updateOffer.set({ version: '0.6.3', notes: null });
    await shown();
    let fail!: (reason: unknown) => void;
    vi.spyOn(platform.updates, 'install').mockImplementation(() => new Promise((_, reject) => (fail = reject)));
    const install = screen.getByRole('button', { name: 'Install and Restart' }) as HTMLButtonElement;
    fireEvent.click(install);
    expect(status()?.textContent).toBe('Downloading the update and checking its signature…');
    expect(install.disabled).toBe(true);
    await act(async () => fail(undefined));
    expect(status()?.textContent).toBe('Something went wrong.');
    expect(install.disabled).toBe(false);
  });

  it('keeps the daily switch at once, and follows the offer and the last check of any check', async () => {
    localStorage.setItem(AUTO_CHECK_KEY, '0');
    await shown();
    const box = screen.getByRole('checkbox', { name: 'Check for updates once a day' }) as HTMLInputElement;
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    expect(localStorage.getItem(AUTO_CHECK_KEY)).toBe('1');
    fireEvent.click(box);
    expect(localStorage.getItem(AUTO_CHECK_KEY)).toBe('0');

    localStorage.setItem(LAST_CHECK_KEY, '2024-03-05T17:00:00.000Z');
    act(() => updateOffer.set({ version: '0.7.0', notes: null }));
    expect(section()?.textContent).toContain('Corvantile 0.7.0 is ready.');
    expect(screen.getByTestId('update-last-checked').textContent).toMatch(/^Last checked Mar 5 at /);
    act(() => updateOffer.set(null));
    expect(screen.getByRole('button', { name: 'Check for Updates' })).toBeTruthy();
  });
});
