// Streams an XML document through the SAX parser in slices, so no whole-document string is made.
// A document type declaration is refused: no DTD is read and no entity of its own is expanded.
// So is nesting past MAX_XML_DEPTH, as the parser's cost grows with the square of the depth.

import { SaxesParser, type SaxesTagNS, type SaxesTagPlain } from 'saxes';

export type XmlTag = SaxesTagNS | SaxesTagPlain;

export interface XmlHandlers {
  open(tag: XmlTag): void;
  close?(tag: XmlTag): void;
  text?(text: string): void;
}

const SLICE = 1 << 20;
/** The deepest element a model document may have, its root at depth 1. */
export const MAX_XML_DEPTH = 256;

export class XmlRefused extends Error {}

export function parseXml(bytes: Uint8Array, handlers: XmlHandlers, namespaces: boolean): void {
  const parser = new SaxesParser({ xmlns: namespaces, position: false });
  parser.on('doctype', () => {
    throw new XmlRefused('a document type declaration');
  });
  let depth = 0;
  parser.on('opentag', (tag) => {
    depth += 1;
    if (depth > MAX_XML_DEPTH) throw new XmlRefused(`elements nested deeper than ${MAX_XML_DEPTH} levels`);
    handlers.open(tag as XmlTag);
  });
  parser.on('closetag', (tag) => {
    depth -= 1;
    handlers.close?.(tag as XmlTag);
  });
  if (handlers.text) parser.on('text', (text) => handlers.text!(text));
  const decoder = new TextDecoder();
  for (let at = 0; at < bytes.length; at += SLICE) {
    parser.write(decoder.decode(bytes.subarray(at, at + SLICE), { stream: at + SLICE < bytes.length }));
  }
  parser.close();
}

/** The local name of a tag, whether or not namespaces are resolved. */
export function localName(tag: XmlTag): string {
  return 'local' in tag ? tag.local : tag.name;
}

/** An attribute's value by its name without a prefix (namespaces resolved: in no namespace or any). */
export function attribute(tag: XmlTag, name: string): string | undefined {
  const found = tag.attributes[name];
  if (found === undefined) return undefined;
  return typeof found === 'string' ? found : found.value;
}
