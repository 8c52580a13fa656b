// A small tag scanner for the metadata files of 3MF projects: elements by name, their attributes
// and their `metadata` values. Not an XML parser: elements of one name are not nested, and what
// does not scan gives fewer elements, never an error.

export interface ScannedElement {
  /** From the tag name to the ">" that closes the opening tag. */
  head: string;
  /** Up to the next closing tag of the same name; empty for a self-closing tag. */
  body: string;
}

const NAME_ENDS = new Set(['>', ' ', '\t', '\r', '\n', '/']);

export function elements(text: string, name: string): ScannedElement[] {
  const found: ScannedElement[] = [];
  const opening = `<${name}`;
  const closing = `</${name}>`;
  let at = text.indexOf(opening);
  while (at >= 0) {
    const after = at + opening.length;
    if (!NAME_ENDS.has(text[after] ?? '')) {
      at = text.indexOf(opening, after);
      continue;
    }
    const headEnd = text.indexOf('>', after);
    if (headEnd < 0) break;
    const head = text.slice(after, headEnd);
    if (head.endsWith('/')) {
      found.push({ head, body: '' });
      at = text.indexOf(opening, headEnd + 1);
      continue;
    }
    const bodyEnd = text.indexOf(closing, headEnd + 1);
    if (bodyEnd < 0) break;
    found.push({ head, body: text.slice(headEnd + 1, bodyEnd) });
    at = text.indexOf(opening, bodyEnd + closing.length);
  }
  return found;
}

const ENTITIES: [RegExp, string][] = [
  [/&quot;/g, '"'],
  [/&apos;/g, "'"],
  [/&lt;/g, '<'],
  [/&gt;/g, '>'],
  [/&amp;/g, '&'],
];

export function replaceEntities(text: string): string {
  return ENTITIES.reduce((value, [entity, character]) => value.replace(entity, character), text);
}

/** An attribute of an element's head, its entities replaced; null when absent. */
export function attribute(head: string, name: string): string | null {
  const found = new RegExp(`(?:^|\\s)${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`).exec(head);
  return found ? replaceEntities(found[1] ?? found[2]!) : null;
}

/** The `value` of the first `<metadata` in the body whose `key` is the one asked for. */
export function metadataValue(body: string, key: string): string | null {
  for (const element of body.split('<metadata ').slice(1)) {
    const end = element.indexOf('>');
    const head = end < 0 ? element : element.slice(0, end);
    if (attribute(head, 'key') === key) return attribute(head, 'value');
  }
  return null;
}

/** A metadata value that is a whole number, else null. */
export function wholeNumber(text: string | null): number | null {
  return text !== null && /^\d+$/.test(text.trim()) ? Number(text) : null;
}
