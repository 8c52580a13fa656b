import { describe, expect, it } from 'vitest';

import { siteSearchLink } from './siteSearch';

describe('site search links', () => {
  it.each([
    ['printables', 'benchy', 'https://www.printables.com/search/models?q=benchy'],
    ['thingiverse', 'cable clip', 'https://www.thingiverse.com/search?q=cable%20clip&type=things&sort=relevant'],
    ['makerworld', "it's (big)!*", 'https://makerworld.com/en/search/models?keyword=it%27s%20%28big%29%21%2A'],
    ['myminifactory', '  \u0007dragon\n ', 'https://www.myminifactory.com/search/?query=dragon'],
    ['printables', 'a&b=c/d', 'https://www.printables.com/search/models?q=a%26b%3Dc%2Fd'],
  ] as const)('%s for %j', (site, words, link) => {
    expect(siteSearchLink(site, words)).toBe(link);
  });

  it('keeps 100 characters, counting code points, and trims after cutting', () => {
    const words = `${'\u{1f600}'.repeat(99)} tail`;
    expect(siteSearchLink('printables', words)).toBe(
      `https://www.printables.com/search/models?q=${encodeURIComponent('\u{1f600}'.repeat(99))}`,
    );
  });
});
