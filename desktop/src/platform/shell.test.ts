import { afterEach, describe, expect, it, vi } from 'vitest';

import { invoke, listen } from './shell';

describe('the command bridge', () => {
  afterEach(() => {
    delete window.__CORVANTILE_INTERNALS__;
  });

  it('hands calls to the shell internals object with an empty object by default', async () => {
    const fake = { invoke: vi.fn().mockResolvedValue(true), listen: vi.fn(), occtBase: 'corvantile-occt://localhost/' };
    window.__CORVANTILE_INTERNALS__ = fake;
    await expect(invoke('updates_enabled')).resolves.toBe(true);
    expect(fake.invoke).toHaveBeenCalledWith('updates_enabled', {}, undefined);
  });

  it('fails plainly outside the desktop program', () => {
    expect(() => invoke('app_facts')).toThrow('This needs the Corvantile desktop app.');
    expect(() => listen('models-dropped', () => {})).toThrow();
  });
});
