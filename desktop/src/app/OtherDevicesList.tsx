// The other computers that open this library, with when each last did. Read once per open store;
// nothing at all is drawn until there is one to show.

import { useEffect, useState } from 'react';

import { useLibrary } from '../library/libraryContext';
import { type DeviceEntry, otherDevices } from '../records/devices';
import { notificationDayText, timeOfDayText } from '../ui/timeTexts';

/** " · last opened today at 9:05 PM", or "… on Mar 5 at 9:05 PM". */
export function lastOpenedText(lastOpenedAt: string, now = Date.now()): string {
  const time = Date.parse(lastOpenedAt);
  const day = notificationDayText(time, now);
  const when = day === 'Today' || day === 'Yesterday' ? day.toLowerCase() : `on ${day}`;
  return ` · last opened ${when} at ${timeOfDayText(time)}`;
}

function appText({ app, version }: DeviceEntry): string {
  if (app === '') return '';
  return ` · ${app}${version === '' ? '' : ` ${version}`}`;
}

export function OtherDevicesList() {
  const { libraryStore } = useLibrary();
  const [devices, setDevices] = useState<DeviceEntry[]>([]);
  useEffect(() => {
    let current = true;
    setDevices([]);
    void otherDevices(libraryStore).then((found) => current && setDevices(found));
    return () => {
      current = false;
    };
  }, [libraryStore]);
  if (devices.length === 0) return null;
  return (
    <section data-testid="other-devices" className="flex flex-col gap-1 text-sm text-fg-muted">
      <h3 className="text-xs font-semibold uppercase tracking-wide text-fg-subtle">Other devices on this library</h3>
      <ul className="flex flex-col gap-0.5">
        {devices.map((device) => (
          <li key={device.deviceID}>
            <strong className="font-semibold text-fg">{device.name}</strong>
            {appText(device)}
            {lastOpenedText(device.lastOpenedAt)}
          </li>
        ))}
      </ul>
      <p className="text-xs text-fg-subtle">
        A change made on another device reaches this one after that device has opened the library and the sync program has carried its files here.
      </p>
    </section>
  );
}
