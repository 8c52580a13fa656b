import { describe, expect, it } from 'vitest';

import { openTestLibrary } from '../store/testing/testLibrary';
import { ITEM } from './itemView';
import { reactionsOf, setReaction } from './reactions';

describe('reactions', () => {
  it('sets and takes back one reaction without touching the others; only true counts as set', async () => {
    const { store, logFiles } = await openTestLibrary();
    await store.put(ITEM, 'cube', { displayName: 'Cube', 'reaction.warn': 'yes' });
    expect(reactionsOf(store, 'cube')).toEqual({ fire: false, check: false, warn: false });
    await setReaction(store, 'cube', 'fire', true);
    await setReaction(store, 'cube', 'check', true);
    await setReaction(store, 'cube', 'check', false);
    expect(reactionsOf(store, 'cube')).toEqual({ fire: true, check: false, warn: false });
    expect(store.get(ITEM, 'cube')!.fields['reaction.check']!.v).toBe(false);
    expect(logFiles()).toBe(4);
    expect(reactionsOf(store, 'no-such-model')).toEqual({ fire: false, check: false, warn: false });
  });
});
