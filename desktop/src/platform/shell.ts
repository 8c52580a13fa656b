// The page's side of the command bridge: calls native commands and listens to native events
// through the shell's internals object, present only inside the desktop program.

import type { HeldFile } from '../store/files';

export type EventHandler<T> = (event: { event: string; payload: T }) => void;
export type Unlisten = () => Promise<void>;

interface ShellInternals {
  invoke(name: string, payload?: unknown, headers?: Record<string, string>, options?: { address: boolean }): Promise<unknown>;
  listen(event: string, handler: EventHandler<unknown>): Promise<Unlisten>;
  occtBase: string;
}

declare global {
  interface Window {
    __CORVANTILE_INTERNALS__?: ShellInternals;
  }
}

export function shellInternals(): ShellInternals | undefined {
  return typeof window === 'undefined' ? undefined : window.__CORVANTILE_INTERNALS__;
}

function internals(): ShellInternals {
  const found = shellInternals();
  if (!found) throw new Error('This needs the Corvantile desktop app.');
  return found;
}

/** Calls a native command with a JSON object of arguments, or raw bytes and `x-…` headers. */
export function invoke<T>(name: string, args?: object | Uint8Array, headers?: Record<string, string>): Promise<T> {
  return internals().invoke(name, args ?? {}, headers) as Promise<T>;
}

/**
 * Calls a native command whose answer is raw bytes, and answers the address they wait at when the
 * program holds them there (see `heldBytes.ts`), else the bytes.
 */
export function invokeHeld(name: string, args: object): Promise<HeldFile> {
  return internals().invoke(name, args, undefined, { address: true }) as Promise<HeldFile>;
}

/** Listens to a native event; the answer is the function that stops listening. */
export function listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
  return internals().listen(event, handler as EventHandler<unknown>);
}

/** The root address of the STEP engine's scheme, ending in "/". */
export function occtBase(): string {
  return internals().occtBase;
}
