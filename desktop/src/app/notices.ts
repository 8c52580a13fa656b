// The open-source notices as the page reads them: two text assets, fetched when their viewer
// opens, and the package lines of the notices' list.

export const NOTICES_ASSET = 'notices/THIRD-PARTY-NOTICES.txt';
export const OPEN_CASCADE_ASSET = 'notices/OPEN-CASCADE-NOTICE.txt';

const LIST_HEADING = 'THE SOFTWARE';
const RULE_START = '=====';
/** "name version (kind): …": a blank, a kind in parentheses, a colon and a blank after the name and version. */
const PACKAGE_LINE = /^\S.* \S+ \([^()]+\): /;

/** A notice text from the page's own files; fails when it is not there. */
export async function fetchNotice(asset: string): Promise<string> {
  const response = await fetch(asset);
  if (!response.ok) throw new Error(`${asset}: ${response.status}`);
  return response.text();
}

interface NoticeParts {
  /** The package lines of "THE SOFTWARE". */
  packageLines: string[];
  /** Everything from the rule that ends that list: the other sections and the license texts. */
  rest: string;
}

/** Splits at line feeds (a carriage return before one removed), so any line ends read alike. */
export function noticeParts(text: string): NoticeParts {
  const lines = text.split('\n').map((line) => line.replace(/\r$/, ''));
  const heading = lines.indexOf(LIST_HEADING);
  if (heading < 0) return { packageLines: [], rest: lines.join('\n') };
  const underline = lines[heading + 1]?.startsWith(RULE_START) ? heading + 1 : heading;
  const endAt = lines.findIndex((line, at) => at > underline && line.startsWith(RULE_START));
  const end = endAt < 0 ? lines.length : endAt;
  return {
    packageLines: lines.slice(underline + 1, end).filter((line) => PACKAGE_LINE.test(line)),
    rest: lines.slice(end).join('\n'),
  };
}

export function noticePackageLines(text: string): string[] {
  return noticeParts(text).packageLines;
}

/** The lines that hold the trimmed query anywhere, case ignored; all of them for an empty query. */
export function matchingPackageLines(lines: readonly string[], query: string): readonly string[] {
  const wanted = query.trim().toLowerCase();
  return wanted === '' ? lines : lines.filter((line) => line.toLowerCase().includes(wanted));
}
