import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import { UpdateBar } from './UpdateBar';
import { DISMISSED_KEY, updateOffer } from './updates';

beforeEach(() => {
  vi.spyOn(platform.updates, 'enabled').mockResolvedValue(true);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
  updateOffer.set(null);
});

const bar = () => screen.queryByTestId('update-bar');
const offer = (version: string) => act(async () => updateOffer.set({ version, notes: null }));

describe('the update bar', () => {
  it('runs the daily check 8 seconds after it is put in place, and not when it went away first', async () => {
    vi.useFakeTimers();
    const check = vi.spyOn(platform.updates, 'check').mockResolvedValue({ version: '0.6.3', notes: null });
    const { unmount } = render(<UpdateBar />);
    await act(async () => void vi.advanceTimersByTime(7999));
    expect(check).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(check).toHaveBeenCalledTimes(1);
    expect(bar()?.textContent).toContain('Corvantile 0.6.3 is ready to install.');
    unmount();

    render(<UpdateBar />).unmount();
    await act(async () => void vi.advanceTimersByTime(10000));
    expect(check).toHaveBeenCalledTimes(1);
  });

  it('hides for good on "Later", for the shown version only, also when another is offered meanwhile', async () => {
    render(<UpdateBar />);
    expect(bar()).toBeNull();
    await offer('0.6.3');
    expect(bar()?.getAttribute('role')).toBe('status');
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(bar()).toBeNull();
    expect(localStorage.getItem(DISMISSED_KEY)).toBe('0.6.3');
    await offer('0.6.4');
    expect(bar()).toBeNull();
    cleanup();

    render(<UpdateBar />);
    expect(bar()?.textContent).toContain('Corvantile 0.6.4 is ready to install.');
    await offer('0.6.3');
    expect(bar()).toBeNull();
  });

  it.each<[string, unknown, string]>([
    ['a text', 'The update could not be downloaded or did not pass its signature check. Nothing was changed.', 'The update could not be downloaded or did not pass its signature check. Nothing was changed.'],
    ['an error', new Error('disk full'), 'disk full'],
    ['neither', { code: 5 }, 'The update could not be installed.'],
  ])('shows the installation while it runs, and a failure that is %s under the offer', async (_case, failure, text) => {
    let fail!: (reason: unknown) => void;
    const install = vi.spyOn(platform.updates, 'install').mockImplementation(() => new Promise((_, reject) => (fail = reject)));
    render(<UpdateBar />);
    await offer('0.6.3');
    fireEvent.click(screen.getByRole('button', { name: 'Install and Restart' }));
    expect(install).toHaveBeenCalledTimes(1);
    expect(bar()?.textContent).toContain('Downloading the update and checking its signature…');
    expect(screen.getAllByRole('button').every((button) => (button as HTMLButtonElement).disabled)).toBe(true);
    await act(async () => fail(failure));
    const lines = [...bar()!.querySelectorAll('p')].map((line) => line.textContent);
    expect(lines).toEqual(['Corvantile 0.6.3 is ready to install.', text]);
    expect(bar()!.querySelectorAll('p')[1]!.className).toContain('text-bad');
    expect(screen.getAllByRole('button').some((button) => (button as HTMLButtonElement).disabled)).toBe(false);
  });
});
