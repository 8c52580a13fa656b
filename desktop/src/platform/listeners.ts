// Listener registration whose release works even before the registration has completed.

import type { Unlisten } from './shell';
import type { Release } from './types';

/** Starts every registration and answers at once a release that removes what they made. */
export function releaseAll(registrations: Promise<Unlisten>[]): Release {
  let released = false;
  const removers: Unlisten[] = [];
  for (const registration of registrations) {
    registration.then(
      (remove) => {
        if (released) void remove();
        else removers.push(remove);
      },
      () => {},
    );
  }
  return () => {
    if (released) return;
    released = true;
    for (const remove of removers.splice(0)) void remove();
  };
}
