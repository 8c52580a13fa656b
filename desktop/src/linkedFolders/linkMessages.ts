// The status texts that report a pass over a linked or a watched folder.

import { KEEP_FOLDER_OFFLINE } from '../platform/edition';
import type { LinkView } from '../records/links';
import { countText } from '../ui/countText';
import type { CopyInResult } from './copyInFolder';
import type { ReconcileResult } from './reconcileLink';

/** A count, and its part of the text given the count phrase of a singular and a plural. */
type Phrase = [count: number, part: (counted: (one: string, many: string) => string) => string];

/** The name, ": " and the parts whose count is above 0, joined by "; "; none when no count is. */
function passText(link: Pick<LinkView, 'name'>, phrases: Phrase[]): string | null {
  const parts = phrases.filter(([count]) => count > 0).map(([count, part]) => part((one, many) => countText(count, one, many)));
  return parts.length === 0 ? null : `${link.name}: ${parts.join('; ')}.`;
}

export function copyInMessage(link: Pick<LinkView, 'name'>, result: CopyInResult): string | null {
  return passText(link, [
    [result.added, (n) => `copied in ${n('new model', 'new models')}`],
    [result.duplicates, (n) => `${n('file was', 'files were')} already in the library`],
    [result.waiting, (n) => `${n('file is', 'files are')} still in the cloud and will be copied once on this PC (${KEEP_FOLDER_OFFLINE})`],
    [result.failed, (n) => `${n('file', 'files')} could not be read`],
  ]);
}

export function reconcileMessage(link: Pick<LinkView, 'name'>, result: ReconcileResult): string | null {
  if (result.heldBack) {
    return `${link.name} looks empty right now, so nothing was changed. If its drive is still signing in, it will be read again shortly.`;
  }
  return passText(link, [
    [result.added, (n) => `found ${n('new model', 'new models')}`],
    [result.moved, (n) => `${n('model had', 'models had')} moved inside the folder and kept ${result.moved === 1 ? 'its' : 'their'} details`],
    [result.changed, (n) => `${n('file', 'files')} had changed`],
    [result.returned, (n) => `${n('model', 'models')} came back`],
    [result.gone, (n) => `${n('model whose file left the folder is', 'models whose files left the folder are')} now in Recently Deleted`],
  ]);
}
