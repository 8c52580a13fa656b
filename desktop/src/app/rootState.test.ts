import { describe, expect, it, vi } from 'vitest';

import { MemoryFiles } from '../store/files';
import type { FolderOffer, LibraryChoice } from '../platform/types';
import { choose, failedWelcome, keep, link, start, welcome, type OpenState, type RootDeps, type RootState } from './rootState';

interface FakeLibrary {
  identity: { libraryID: string };
  fs: unknown;
}

const fs = new MemoryFiles();
const offer: FolderOffer = { path: '/models', models: 3, more: false, defaultLibrary: '/docs/Corvantile Library' };

function choice(label: string | null, extra: Partial<LibraryChoice> = {}): LibraryChoice {
  return { location: label === null ? null : { label, fs }, missingFolder: null, deviceId: 'win12345678', offer: null, ...extra };
}

function deps(answers: Partial<Record<keyof RootDeps<FakeLibrary>['platform'], () => Promise<LibraryChoice>>>, open?: () => Promise<FakeLibrary>) {
  const refuse = () => Promise.reject(new Error('not expected'));
  return {
    platform: {
      info: answers.info ?? refuse,
      chooseFolder: answers.chooseFolder ?? refuse,
      useDefaultFolder: answers.useDefaultFolder ?? refuse,
      usePickedFolder: answers.usePickedFolder ?? refuse,
    },
    open: vi.fn(open ?? (async () => ({ identity: { libraryID: 'lib-1' }, fs }))),
  };
}

function openState(label: string, adopt = 0): OpenState<FakeLibrary> {
  return { kind: 'open', libraryStore: { identity: { libraryID: 'lib-0' }, fs }, folderLabel: label, adopt, progress: { carried: adopt } };
}

describe('start', () => {
  it.each([
    ['no folder', choice(null), welcome()],
    ['a missing folder', choice(null, { missingFolder: '/gone' }), welcome('/gone')],
  ])('with %s shows the welcome screen', async (_, answer, expected) => {
    expect(await start(deps({ info: async () => answer }))).toEqual(expected);
  });

  it('opens the library of a folder that is there, ignoring an offer', async () => {
    const state = await start(deps({ info: async () => choice('/lib', { offer }) }));
    expect(state).toMatchObject({ kind: 'open', folderLabel: '/lib', adopt: 0, progress: { carried: 0 } });
  });

  it.each([
    ['a text', 'settings are unavailable', 'settings are unavailable'],
    ['an error', new Error('device id must be 4 to 40 letters or digits'), 'device id must be 4 to 40 letters or digits'],
    ['anything else', 42, 'Something went wrong opening the library.'],
    ['null', null, 'Something went wrong opening the library.'],
    ['nothing', undefined, 'Something went wrong opening the library.'],
  ])('turns a failure that is %s into the welcome problem', async (_, failure, text) => {
    const failing = deps({ info: async () => choice('/lib') }, () => Promise.reject(failure));
    expect(await start(failing)).toEqual(failedWelcome(text));
    expect(await start(deps({ info: () => Promise.reject(failure) }))).toEqual(failedWelcome(text));
  });
});

describe('choose', () => {
  it('is ignored while starting or on the offer', async () => {
    const never = deps({});
    const starting: RootState<FakeLibrary> = { kind: 'starting' };
    expect(await choose(never, starting)).toBe(starting);
    const onOffer: RootState<FakeLibrary> = { kind: 'offer', offer, back: welcome(), problem: null };
    expect(await choose(never, onOffer)).toBe(onOffer);
  });

  it('keeps the open library for the same folder and for a cancelled dialog', async () => {
    const previous = openState('/lib');
    expect(await choose(deps({ chooseFolder: async () => choice('/lib') }), previous)).toBe(previous);
    expect(await choose(deps({ chooseFolder: async () => choice(null) }), previous)).toBe(previous);
  });

  it('leads a cancelled dialog without a library back to the welcome screen', async () => {
    expect(await choose(deps({ chooseFolder: async () => choice(null) }), failedWelcome('old problem'))).toEqual(welcome());
  });

  it('shows the offer and remembers where it came from', async () => {
    const previous = openState('/lib');
    const state = await choose(deps({ chooseFolder: async () => choice('/lib', { offer }) }), previous);
    expect(state).toEqual({ kind: 'offer', offer, back: previous, problem: null });
  });

  it('replaces an open library with the welcome problem when the dialog fails', async () => {
    const failing = deps({ chooseFolder: () => Promise.reject('The folder dialog could not be shown.') });
    expect(await choose(failing, openState('/lib'))).toEqual(failedWelcome('The folder dialog could not be shown.'));
  });

  it('opens another folder afresh', async () => {
    const state = await choose(deps({ chooseFolder: async () => choice('/other') }), openState('/lib', 2));
    expect(state).toMatchObject({ kind: 'open', folderLabel: '/other', adopt: 0, progress: { carried: 0 } });
  });
});

describe('the offer', () => {
  it('shows the open library again with one more adoption, sharing its progress', async () => {
    const back = openState('/lib', 1);
    const state = await link(deps({}), { kind: 'offer', offer, back, problem: null });
    expect(state).toMatchObject({ kind: 'open', folderLabel: '/lib', adopt: 2 });
    expect((state as OpenState<FakeLibrary>).progress).toBe(back.progress);
  });

  it('opens the default library with one adoption when none was open', async () => {
    const state = await link(deps({ useDefaultFolder: async () => choice('/docs/Corvantile Library') }), {
      kind: 'offer',
      offer,
      back: welcome(),
      problem: null,
    });
    expect(state).toMatchObject({ kind: 'open', folderLabel: '/docs/Corvantile Library', adopt: 1, progress: { carried: 0 } });
  });

  it.each([
    ['link', link, 'useDefaultFolder'],
    ['keep', keep, 'usePickedFolder'],
  ] as const)('%s stays on the offer with the failure', async (_, step, operation) => {
    const onOffer = { kind: 'offer' as const, offer, back: welcome(), problem: null };
    const failing = deps({ [operation]: () => Promise.reject('No folder is waiting to be used. Choose the folder again.') });
    expect(await step(failing, onOffer)).toEqual({
      ...onOffer,
      problem: 'No folder is waiting to be used. Choose the folder again.',
    });
  });

  it('keep opens the library in the offered folder, and a store failure goes to the welcome screen', async () => {
    const onOffer = { kind: 'offer' as const, offer, back: openState('/lib'), problem: null };
    const kept = await keep(deps({ usePickedFolder: async () => choice('/models/Corvantile Library') }), onOffer);
    expect(kept).toMatchObject({ kind: 'open', folderLabel: '/models/Corvantile Library', adopt: 0 });
    const broken = deps({ usePickedFolder: async () => choice('/models/Corvantile Library') }, () =>
      Promise.reject(new Error('This folder has a corvantile.json that is not a Corvantile library.')),
    );
    expect(await keep(broken, onOffer)).toEqual(failedWelcome('This folder has a corvantile.json that is not a Corvantile library.'));
  });

  it('an answer without a location returns to where the offer came from', async () => {
    const back = openState('/lib');
    expect(await keep(deps({ usePickedFolder: async () => choice(null) }), { kind: 'offer', offer, back, problem: null })).toBe(back);
  });
});
