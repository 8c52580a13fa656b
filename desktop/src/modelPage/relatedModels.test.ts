import { describe, expect, it } from 'vitest';

import { testItem } from '../records/testing/testItems';
import { relatedModels } from './relatedModels';

describe('related models', () => {
  it('scores two a shared tag and one the same category; leaves out the model and those scoring nothing', () => {
    const item = testItem({ displayName: 'Lamp', tags: ['a', 'b'], category: 'Decor' });
    const five = testItem({ displayName: 'Five', tags: ['a', 'b'], category: 'Decor' });
    const two = testItem({ displayName: 'Two', tags: ['a'], category: 'Functional' });
    const one = testItem({ displayName: 'One', tags: [], category: 'Decor' });
    const none = testItem({ displayName: 'None', tags: ['c'], category: 'Functional' });
    expect(relatedModels([none, one, item, two, five], item).map((related) => related.displayName)).toEqual(['Five', 'Two', 'One']);
  });

  it('keeps the best four, equal scores by display name as people sort them', () => {
    const item = testItem({ tags: ['desk'], category: 'Decor' });
    const names = ['item 10', 'Item 2', 'élan', 'Zebra', 'apple'];
    const others = names.map((displayName) => testItem({ displayName, tags: ['desk'], category: 'Functional' }));
    const best = testItem({ displayName: 'Zz best', tags: ['desk'], category: 'Decor' });
    expect(relatedModels([...others, best], item).map((related) => related.displayName)).toEqual(['Zz best', 'apple', 'élan', 'Item 2']);
  });
});
