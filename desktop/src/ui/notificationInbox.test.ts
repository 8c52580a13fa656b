import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import {
  addNotification,
  clearNotifications,
  INBOX_KEY,
  markAllNotificationsRead,
  markNotificationRead,
  notificationIcon,
  notificationTimeText,
  onInboxChange,
  readInbox,
  unreadNotificationCount,
} from './notificationInbox';

// Local times of New York, whatever zone the machine is in.
beforeAll(() => vi.stubEnv('TZ', 'America/New_York'));
afterAll(() => vi.unstubAllEnvs());

beforeEach(() => {
  vi.spyOn(platform, 'notify').mockResolvedValue();
});
const notify = () => vi.mocked(platform.notify);
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

const stored = () => JSON.parse(localStorage.getItem(INBOX_KEY) ?? 'null');
const local = (text: string) => new Date(text).getTime();
/** Either engine may put a narrow or plain no-break space before AM and PM. */
const plain = (text: string) => text.replace(/[\u202f\u00a0]/g, ' ');

describe('the inbox', () => {
  it('puts a new entry first, with its members in order, and shows it as a desktop notification', () => {
    addNotification('spool_low', 'Spool running low', 'PLA Orange has 80 g left.', null, Date.UTC(2025, 2, 5, 20, 7, 0, 123));
    addNotification('print_complete', 'Print finished on Mk4', 'Benchy is done.', 'item-1', Date.UTC(2025, 2, 5, 21));
    const [newest, older] = stored();
    expect(Object.keys(newest)).toEqual(['id', 'timestamp', 'kind', 'title', 'message', 'fileID', 'read']);
    expect(newest).toMatchObject({ kind: 'print_complete', fileID: 'item-1', read: false });
    expect(newest.id).toMatch(/^nt-1741208400000-[0-9a-f]{1,6}$/);
    expect(older).toMatchObject({ timestamp: '2025-03-05T20:07:00.123Z', fileID: null, title: 'Spool running low' });
    expect(notify().mock.calls).toEqual([
      ['Spool running low', 'PLA Orange has 80 g left.'],
      ['Print finished on Mk4', 'Benchy is done.'],
    ]);
  });

  it('keeps the 50 newest: the 51st entry pushes out the oldest', () => {
    for (let n = 1; n <= 51; n += 1) addNotification('print_watch', 'Print watch', `change ${n}`, null, n);
    const messages = readInbox().map((entry) => entry.message);
    expect(messages).toHaveLength(50);
    expect(messages[0]).toBe('change 51');
    expect(messages.at(-1)).toBe('change 2');
  });

  it('still shows the notification, and changes nothing, when storage cannot be written', () => {
    const refuse = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    vi.stubGlobal('localStorage', { getItem: () => '[]', setItem: refuse });
    const heard = vi.fn();
    const stop = onInboxChange(heard);
    addNotification('maintenance_due', 'Nozzle check is due on Mk4', 'Every 200 hours.');
    stop();
    expect(notify()).toHaveBeenCalledWith('Nozzle check is due on Mk4', 'Every 200 hours.');
    expect(heard).toHaveBeenCalledTimes(1);
    expect(readInbox()).toEqual([]);
  });

  it('ignores a failed desktop notification', async () => {
    notify().mockRejectedValue('Could not connect: No such file or directory');
    addNotification('print_watch', 'Print watch', 'The picture changed.');
    await Promise.resolve();
    expect(readInbox()).toHaveLength(1);
  });

  it('marks one entry read, then all, counts the unread, clears, and tells its listeners each time', () => {
    const heard = vi.fn();
    const stop = onInboxChange(heard);
    addNotification('print_watch', 'a', 'first');
    addNotification('print_watch', 'b', 'second');
    expect(unreadNotificationCount()).toBe(2);
    markNotificationRead(readInbox()[1]!.id);
    expect(readInbox().map((entry) => entry.read)).toEqual([false, true]);
    markAllNotificationsRead();
    expect(unreadNotificationCount()).toBe(0);
    clearNotifications();
    expect(stored()).toEqual([]);
    stop();
    addNotification('print_watch', 'c', 'third');
    expect(heard).toHaveBeenCalledTimes(5);
  });

  it('counts an entry whose read is missing as unread', () => {
    localStorage.setItem(INBOX_KEY, JSON.stringify([{ message: 'a' }, { message: 'b', read: true }, { message: 'c', read: false }]));
    expect(unreadNotificationCount()).toBe(2);
  });
});

describe('what another build or a hand left in storage', () => {
  it.each<[string, string, unknown[]]>([
    ['text that is not JSON', '{', []],
    ['an object instead of a list', '{}', []],
    ['null', 'null', []],
    ['elements without a text message, and members of the wrong type', JSON.stringify([1, { message: 2 }, null, ['x'], { message: 'a', title: {}, timestamp: 5, kind: ['spool_low'], fileID: 7, read: 'no' }]), [
      { id: '', timestamp: '', kind: '', title: '', message: 'a', fileID: null, read: true },
    ]],
  ])('reads %s as what it can use', (_, text, entries) => {
    localStorage.setItem(INBOX_KEY, text);
    expect(readInbox()).toEqual(entries);
  });

  it('replaces unreadable text with the next entry', () => {
    localStorage.setItem(INBOX_KEY, '{');
    addNotification('print_watch', 'Print watch', 'The picture changed.');
    expect(stored()).toHaveLength(1);
  });

  it('drops an element without a text message at the next write', () => {
    localStorage.setItem(INBOX_KEY, JSON.stringify([{ message: 'kept', id: 'nt-1-a', read: false }, { title: 'no message' }]));
    markNotificationRead('nt-1-a');
    expect(stored()).toEqual([{ id: 'nt-1-a', timestamp: '', kind: '', title: '', message: 'kept', fileID: null, read: true }]);
  });

  it.each([
    ['print_complete', '\u{1F5A8}'],
    ['spool_low', '\u{1F9F5}'],
    ['maintenance_due', '\u{1F527}'],
    ['print_watch', '\u{1F440}'],
    ['firmware_update', ''],
    ['toString', ''],
  ])('shows for the kind %s the icon %j', (kind, icon) => {
    expect(notificationIcon(kind)).toBe(icon);
  });
});

describe('the time text of an entry', () => {
  it.each<[string, string, string]>([
    ['2025-03-05T23:59:00', '2025-03-05T23:59:30', 'Today, 11:59 PM'],
    ['2025-03-05T23:59:00', '2025-03-06T00:00:00', 'Yesterday, 11:59 PM'],
    ['2025-03-04T15:07:00', '2025-03-06T08:00:00', 'Mar 4, 3:07 PM'],
    ['2024-12-30T09:00:00', '2025-01-01T08:00:00', 'Dec 30, 2024, 9:00 AM'],
  ])('of %s seen at %s is %j', (time, now, text) => {
    expect(plain(notificationTimeText(new Date(local(time)).toISOString(), local(now)))).toBe(text);
  });

  it('follows the clock: an entry added at 23:59 reads "Yesterday" a minute later', () => {
    vi.useFakeTimers();
    vi.setSystemTime(local('2025-03-05T23:59:00'));
    addNotification('print_watch', 'Print watch', 'The picture changed.');
    const [entry] = readInbox();
    expect(plain(notificationTimeText(entry!.timestamp))).toBe('Today, 11:59 PM');
    vi.advanceTimersByTime(60_000);
    expect(plain(notificationTimeText(entry!.timestamp))).toBe('Yesterday, 11:59 PM');
  });

  it.each(['', 'soon', '2025-13-45T99:00:00Z'])('is empty for the timestamp %j', (timestamp) => {
    expect(notificationTimeText(timestamp)).toBe('');
  });
});
