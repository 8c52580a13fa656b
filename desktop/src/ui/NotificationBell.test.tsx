import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import { addNotification, INBOX_KEY, readInbox } from './notificationInbox';
import { EMPTY_INBOX_TEXT, NotificationBell } from './NotificationBell';

beforeAll(() => vi.stubEnv('TZ', 'America/New_York'));
afterAll(() => vi.unstubAllEnvs());
beforeEach(() => {
  vi.spyOn(platform, 'notify').mockResolvedValue();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-03-06T10:00:00'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

const bell = () => screen.getByTestId('bell');
const list = () => screen.queryByTestId('notifications');
const badge = () => bell().querySelector('span')?.textContent ?? null;
const open = () => fireEvent.click(bell());
const plain = (text: string | null | undefined) => text?.replace(/[\u202f\u00a0]/g, ' ');
const store = (entries: unknown[]) => localStorage.setItem(INBOX_KEY, JSON.stringify(entries));

function entry(n: number, changes: Record<string, unknown> = {}) {
  return { id: `nt-${n}`, timestamp: '2025-03-06T14:07:00.000Z', kind: 'print_complete', title: `Print ${n}`, message: `Done ${n}`, fileID: null, read: false, ...changes };
}

describe('the notification bell', () => {
  it.each<[number, string | null, string]>([
    [0, null, 'Notifications'],
    [3, '3', 'Notifications, 3 unread'],
    [9, '9', 'Notifications, 9 unread'],
    [10, '9+', 'Notifications, 10 unread'],
  ])('with %i unread shows the badge %j and is named %j', (unread, shown, name) => {
    store([...Array.from({ length: unread }, (_, n) => entry(n)), entry(99, { read: true })]);
    render(<NotificationBell onOpenModel={vi.fn()} />);
    expect(badge()).toBe(shown);
    expect(bell().getAttribute('aria-label')).toBe(name);
  });

  it('lists the entries newest first with icon, title, message, time and unread dot, and follows new ones', () => {
    store([entry(2), entry(1, { kind: 'spool_low', read: true, timestamp: '2025-03-06T04:30:00.000Z' })]);
    render(<NotificationBell onOpenModel={vi.fn()} />);
    open();
    expect(bell().getAttribute('aria-expanded')).toBe('true');
    const rows = within(list()!).getAllByRole('listitem');
    expect(rows.map((row) => plain(row.textContent))).toEqual(['\u{1F5A8}Print 2Done 2Today, 9:07 AM', '\u{1F9F5}Print 1Done 1Yesterday, 11:30 PM']);
    expect(within(rows[0]!).queryByRole('img', { name: 'Unread' })).not.toBeNull();
    expect(within(rows[1]!).queryByRole('img', { name: 'Unread' })).toBeNull();
    expect(rows[1]!.querySelector('button')!.className).toContain('opacity-60');
    act(() => addNotification('print_watch', 'Print watch', 'The picture changed.'));
    expect(within(list()!).getAllByRole('listitem')[0]!.textContent).toContain('Print watch');
    expect(badge()).toBe('2');
  });

  it('draws what a hand wrote without taking the page down: objects as nothing, wrong elements left out', () => {
    localStorage.setItem(INBOX_KEY, JSON.stringify([1, { message: 2 }, { message: 'a', title: {}, timestamp: { at: 1 }, kind: {}, fileID: {} }]));
    render(<NotificationBell onOpenModel={vi.fn()} />);
    open();
    const rows = within(list()!).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual(['a']);
    expect(rows[0]!.querySelector('button')!.title).toBe('Mark this notification read');
  });

  it.each<[string, unknown[], string[]]>([
    ['an unread entry', [entry(1)], ['Mark All Read', 'Clear All']],
    ['only read entries', [entry(1, { read: true })], ['Clear All']],
  ])('offers in its header, with %s, only the buttons that apply', (_, entries, header) => {
    store(entries);
    render(<NotificationBell onOpenModel={vi.fn()} />);
    open();
    expect(within(list()!.querySelector('header')!).queryAllByRole('button').map((button) => button.textContent)).toEqual(header);
  });

  it('shows the empty text with no header buttons; "Mark All Read" drops the badge and "Clear All" empties it', () => {
    store([entry(1)]);
    render(<NotificationBell onOpenModel={vi.fn()} />);
    open();
    fireEvent.click(within(list()!).getByRole('button', { name: 'Mark All Read' }));
    expect(badge()).toBeNull();
    fireEvent.click(within(list()!).getByRole('button', { name: 'Clear All' }));
    expect(list()!.textContent).toBe(`Notifications${EMPTY_INBOX_TEXT}`);
    expect(readInbox()).toEqual([]);
  });

  it('opens the model a row names and closes, or marks a row without one read and stays open', () => {
    store([entry(2, { fileID: 'item-7' }), entry(1)]);
    const onOpenModel = vi.fn();
    render(<NotificationBell onOpenModel={onOpenModel} />);
    open();
    const [named, plainRow] = within(list()!).getAllByRole('listitem').map((row) => row.querySelector('button')!);
    expect([named!.title, plainRow!.title]).toEqual(['Open the model this is about', 'Mark this notification read']);
    fireEvent.click(plainRow!);
    expect(list()).not.toBeNull();
    expect(readInbox().map((each) => each.read)).toEqual([false, true]);
    fireEvent.click(named!);
    expect(onOpenModel).toHaveBeenCalledWith('item-7');
    expect(list()).toBeNull();
    expect(badge()).toBeNull();
  });

  it('closes on a press outside and on a second press of the bell, not on a press inside', () => {
    store([entry(1)]);
    render(
      <div>
        <NotificationBell onOpenModel={vi.fn()} />
        <p>outside</p>
      </div>,
    );
    open();
    fireEvent.mouseDown(list()!);
    expect(list()).not.toBeNull();
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(list()).toBeNull();
    open();
    open();
    expect(list()).toBeNull();
  });

  it('closes on Escape, which then reaches no other listener, but leaves Escape to an open modal dialog', () => {
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    try {
      const page = (modal: boolean) => (
        <>
          <NotificationBell onOpenModel={vi.fn()} />
          {modal && <div role="dialog" aria-modal="true" aria-label="Settings" />}
        </>
      );
      const { rerender } = render(page(false));
      open();
      rerender(page(true));
      fireEvent.keyDown(document.body, { key: 'Escape' });
      expect(list()).not.toBeNull();
      expect(pageKeys).toHaveBeenCalledTimes(1);
      rerender(page(false));
      fireEvent.keyDown(document.body, { key: 'Escape' });
      expect(list()).toBeNull();
      expect(pageKeys).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('keydown', pageKeys);
    }
  });
});
