// The page's text font named as the one family it is drawn in on this computer. Through a stack of
// families the web view looks each new size and weight up along the stack, families not installed
// included (about 20 ms each on the first screen of a library); named, each is one lookup.

import { platform } from '../platform/platform';
import type { PlatformAdapter } from '../platform/types';

const TEXT_FONT = '--font-sans';

/** The family names of a CSS font-family list, unquoted. */
export function familyNames(list: string): string[] {
  return list
    .split(',')
    .map((name) => name.trim().replace(/^(["'])(.*)\1$/, '$2'))
    .filter((name) => name !== '');
}

const quoted = (family: string) => `"${family.replace(/["\\]/g, '\\$&').replace(/[\n\r\f]/g, ' ')}"`;

/** Once the platform answers, the text font names the family its stack is drawn in; the stack stays where it cannot tell. */
export async function nameTextFont(root: HTMLElement = document.documentElement, adapter: Pick<PlatformAdapter, 'fontFamilyOf'> = platform): Promise<void> {
  const families = familyNames(getComputedStyle(root).getPropertyValue(TEXT_FONT));
  if (families.length === 0) return;
  const family = await adapter.fontFamilyOf(families).catch(() => null);
  if (family) root.style.setProperty(TEXT_FONT, quoted(family));
}
