import { afterEach, describe, expect, it, vi } from 'vitest';

import { familyNames, nameTextFont } from './pageFont';

const STACK = `'Segoe UI Variable Text', 'Segoe UI', system-ui, -apple-system, sans-serif`;

function pageWithStack(stack: string | null): HTMLElement {
  document.head.replaceChildren();
  document.documentElement.removeAttribute('style');
  if (stack === null) return document.documentElement;
  const style = document.createElement('style');
  style.textContent = `:root { --font-sans: ${stack}; }`;
  document.head.append(style);
  return document.documentElement;
}

afterEach(() => {
  document.head.replaceChildren();
  document.documentElement.removeAttribute('style');
});

describe('the text font', () => {
  it('reads the family names of a font-family list', () => {
    const cases: [string, string[]][] = [
      [STACK, ['Segoe UI Variable Text', 'Segoe UI', 'system-ui', '-apple-system', 'sans-serif']],
      [` "Noto Sans" ,,serif `, ['Noto Sans', 'serif']],
      [`"It's", 'Say "hi"'`, ["It's", 'Say "hi"']],
      ['', []],
    ];
    for (const [list, names] of cases) expect(familyNames(list)).toEqual(names);
  });

  it('names the family the platform finds for its stack, quoted', async () => {
    const cases: [string, string][] = [
      ['Noto Sans', '"Noto Sans"'],
      ['Odd "Quoted" \\ Sans', '"Odd \\"Quoted\\" \\\\ Sans"'],
    ];
    for (const [found, named] of cases) {
      const root = pageWithStack(STACK);
      const fontFamilyOf = vi.fn(async () => found);
      await nameTextFont(root, { fontFamilyOf });
      expect(fontFamilyOf).toHaveBeenCalledWith(['Segoe UI Variable Text', 'Segoe UI', 'system-ui', '-apple-system', 'sans-serif']);
      expect(root.style.getPropertyValue('--font-sans')).toBe(named);
    }
  });

  it('keeps the stack where the platform cannot tell, fails, or there is none', async () => {
    const answers = [async () => null, async () => '', () => Promise.reject(new Error('no fontconfig'))];
    for (const answer of answers) {
      const root = pageWithStack(STACK);
      await nameTextFont(root, { fontFamilyOf: answer });
      expect(root.style.getPropertyValue('--font-sans')).toBe('');
    }
    const asked = vi.fn(async () => 'Noto Sans');
    await nameTextFont(pageWithStack(null), { fontFamilyOf: asked });
    expect(asked).not.toHaveBeenCalled();
  });
});
