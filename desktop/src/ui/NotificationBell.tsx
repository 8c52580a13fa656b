// The toolbar's bell: the number of unread notifications, and a drop-down list of the inbox in
// which an entry is marked read, or opens the model it is about.

import { useCallback, useEffect, useRef, useState, useSyncExternalStore, type RefObject } from 'react';

import { otherModalOpen } from './escapeToClose';
import { BellIcon } from './icons';
import {
  clearNotifications,
  markAllNotificationsRead,
  markNotificationRead,
  notificationIcon,
  notificationTimeText,
  onInboxChange,
  readInbox,
  unreadNotificationCount,
  type InboxEntry,
} from './notificationInbox';

export const EMPTY_INBOX_TEXT = 'All caught up. Prints finishing, spools running low, maintenance coming due and the print watch show up here.';

const HEADER_BUTTON = 'rounded px-1.5 py-0.5 text-xs text-fg-muted hover:bg-card-hover hover:text-fg';

/** The list closes on a press outside the bell and on Escape, which it leaves to an open modal dialog. */
function useClosingWhileOpen(open: boolean, root: RefObject<HTMLElement | null>, close: () => void) {
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !root.current?.contains(event.target)) close();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || otherModalOpen()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      close();
    };
    document.addEventListener('mousedown', onPress);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open, root, close]);
}

function InboxRow({ entry, onPress }: { entry: InboxEntry; onPress: () => void }) {
  const icon = notificationIcon(entry.kind);
  return (
    <li>
      <button
        type="button"
        title={entry.fileID !== null ? 'Open the model this is about' : 'Mark this notification read'}
        onClick={onPress}
        className={`flex w-full items-start gap-2.5 px-3 py-2.5 text-left hover:bg-card-hover ${entry.read ? 'opacity-60' : ''}`}
      >
        <span aria-hidden="true" className="w-5 shrink-0 text-base leading-5">
          {icon}
        </span>
        <span className="min-w-0 flex-1">
          <span className="block text-sm font-semibold break-words text-fg">{entry.title}</span>
          <span className="block text-sm break-words text-fg-muted">{entry.message}</span>
          <span className="block text-xs text-fg-subtle">{notificationTimeText(entry.timestamp)}</span>
        </span>
        {!entry.read && <span role="img" aria-label="Unread" className="mt-1.5 size-2 shrink-0 rounded-full bg-accent" />}
      </button>
    </li>
  );
}

export function NotificationBell({ onOpenModel }: { onOpenModel: (id: string) => void }) {
  const entries = useSyncExternalStore(onInboxChange, readInbox);
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useClosingWhileOpen(open, root, close);
  const unread = unreadNotificationCount(entries);

  const press = (entry: InboxEntry) => {
    markNotificationRead(entry.id);
    if (entry.fileID === null) return;
    setOpen(false);
    onOpenModel(entry.fileID);
  };

  return (
    <div ref={root} className="relative">
      <button
        type="button"
        data-testid="bell"
        title="Notifications"
        aria-label={unread > 0 ? `Notifications, ${unread} unread` : 'Notifications'}
        aria-expanded={open}
        onClick={() => setOpen((now) => !now)}
        className="relative rounded-lg p-2 text-fg-muted hover:bg-card-hover hover:text-fg"
      >
        <BellIcon />
        {unread > 0 && (
          <span
            aria-hidden="true"
            className="absolute -top-0.5 -right-0.5 flex h-4 min-w-4 items-center justify-center rounded-full bg-accent px-1 text-[10px] leading-none font-bold text-on-accent"
          >
            {unread > 9 ? '9+' : unread}
          </span>
        )}
      </button>
      {open && (
        <div
          role="dialog"
          aria-label="Notifications"
          data-testid="notifications"
          className="absolute top-full right-0 z-30 mt-2 flex max-h-[70vh] w-80 flex-col rounded-xl border border-line bg-surface shadow-2xl"
        >
          <header className="flex items-center gap-2 border-b border-line px-3 py-2">
            <h2 className="flex-1 text-xs font-semibold tracking-wider text-fg-subtle uppercase">Notifications</h2>
            {unread > 0 && (
              <button type="button" className={HEADER_BUTTON} onClick={markAllNotificationsRead}>
                Mark All Read
              </button>
            )}
            {entries.length > 0 && (
              <button type="button" className={HEADER_BUTTON} onClick={clearNotifications}>
                Clear All
              </button>
            )}
          </header>
          <div className="min-h-0 flex-1 overflow-y-auto">
            {entries.length === 0 ? (
              <p className="px-4 py-6 text-center text-sm text-fg-muted">{EMPTY_INBOX_TEXT}</p>
            ) : (
              <ul className="divide-y divide-line">
                {entries.map((entry, index) => (
                  <InboxRow key={`${index}-${entry.id}`} entry={entry} onPress={() => press(entry)} />
                ))}
              </ul>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
