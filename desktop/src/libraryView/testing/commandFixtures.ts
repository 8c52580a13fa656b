// The command list's inputs for tests: a desktop library with no places, and actions that are
// spies or that do nothing.

import { vi } from 'vitest';

import type { CommandActions, CommandState } from '../libraryCommands';

export const emptyLibraryCommands: CommandState = {
  isDesktop: true,
  readOnly: false,
  busy: false,
  section: 'all',
  sidebarHidden: false,
  duplicateCount: 0,
  liveCount: 0,
  collections: [],
  smart: [],
  assemblies: [],
  savedSearches: [],
};

/** Every action a spy, made when first asked for. */
export function spiedActions(): CommandActions & Record<string, ReturnType<typeof vi.fn>> {
  return new Proxy({} as CommandActions & Record<string, ReturnType<typeof vi.fn>>, {
    get(target, name: string) {
      target[name] ??= vi.fn();
      return target[name];
    },
  });
}

const nothing = () => undefined;
export const inertActions = new Proxy({} as CommandActions, { get: () => nothing });
