// Smart Names: tidier display names proposed from the names alone, each with the reasons for the
// change. Nothing here writes; the dialog renames the ticked proposals in one batch.

import type { ItemView } from '../records/itemView';
import { cleanTitle } from '../records/nameGuesses';

export interface NameProposal {
  item: ItemView;
  proposed: string;
  /** One sentence, such as "Removed a download ID, cleaned separators." */
  reason: string;
  confidence: 'high' | 'review';
}

const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f-\u009f]/g;
const DOWNLOAD_ID = /\s*[-_]?\s*\d{5,}\s*$/;
const BRACKETED_MARKER =
  /[[(]\s*(?:final|fixed|repaired|repair|supported|presupported|pre-supported|print ready|print-ready|printready|ready to print)\s*[\])]/gi;
const SEPARATOR_HINT = /[_–—]|\s-|-\s/;
const VERSION = /\b(v|ver|version|rev|revision)\s*[-.]?\s*(\d+(?:\.\d+)*)\b/i;
const TRAILING_MARKER =
  /\s+(?:final|fixed|repaired|repair|supported|presupported|pre-supported|print ready|ready to print|model files?|copy(?:\s*\d+)?)\s*$/i;

const withoutControls = (text: string) => text.replace(CONTROL_CHARACTERS, '');
const collapsed = (text: string) => text.replace(/\s+/g, ' ').trim();

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The text with the version taken out, and its label ("V2", "Rev 3"), when it holds one. */
function takeVersion(text: string): { text: string; label: string } | null {
  const match = VERSION.exec(text);
  if (!match) return null;
  const [found, word, number] = match;
  const label = word!.toLowerCase().startsWith('rev') ? `Rev ${number}` : `V${number}`;
  return { text: collapsed(text.slice(0, match.index) + text.slice(match.index + found.length)), label };
}

function reasonSentence(reasons: readonly string[]): string {
  const joined = reasons.join(', ');
  return `${joined.charAt(0).toUpperCase()}${joined.slice(1)}.`;
}

/** The proposal for one model, or null when its name is already tidy. */
export function smartName(item: ItemView): NameProposal | null {
  const start = item.displayName.trim();
  if (start === '') return null;
  const reasons = new Set<string>();
  let text = start;
  const change = (next: string, reason: string, counts = true) => {
    if (next !== text && counts) reasons.add(reason);
    text = next;
  };

  const decodedName = decoded(text);
  change(withoutControls(decodedName), 'decoded the download name', decodedName !== text);
  change(text.replace(DOWNLOAD_ID, ''), 'removed a download ID');
  change(text.replace(BRACKETED_MARKER, ''), 'removed a production marker');
  change(collapsed(text.replace(/_+/g, ' ').replace(/\s*[-–—]\s*/g, ' ')), 'cleaned separators', SEPARATOR_HINT.test(text));
  const version = takeVersion(text);
  if (version) {
    text = version.text;
    reasons.add('preserved the version');
  }
  for (let next = text.replace(TRAILING_MARKER, '').trim(); next !== text; next = text.replace(TRAILING_MARKER, '').trim()) {
    change(next, 'removed a production marker');
  }

  const title = withoutControls(cleanTitle(text));
  if (title.toLowerCase() !== text.toLowerCase()) change(title, 'collapsed repeated words');
  if (text === '') return null;

  text = withoutControls(cleanTitle(text.replace(/ /g, '-'))).replace(/USB C/g, 'USB-C');
  const proposed = collapsed(version ? `${text} — ${version.label}` : text);
  if (proposed === '' || proposed === start) return null;
  return {
    item,
    proposed,
    reason: reasonSentence(reasons.size > 0 ? [...reasons] : ['normalized capitalization']),
    confidence: reasons.size > 0 ? 'high' : 'review',
  };
}

/** The proposals of the models that have one, in the given order. */
export function smartNames(items: readonly ItemView[]): NameProposal[] {
  return items.map(smartName).filter((proposal): proposal is NameProposal => proposal !== null);
}
