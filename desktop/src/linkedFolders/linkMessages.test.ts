import { describe, expect, it } from 'vitest';

import type { CopyInResult } from './copyInFolder';
import { copyInMessage, reconcileMessage } from './linkMessages';
import type { ReconcileResult } from './reconcileLink';

const link = { name: 'Prints' };
const reconciled = (counts: Partial<ReconcileResult>): ReconcileResult => ({
  added: 0,
  moved: 0,
  changed: 0,
  gone: 0,
  returned: 0,
  onlineOnly: [],
  onDisk: [],
  heldBack: false,
  ...counts,
});
const copied = (counts: Partial<CopyInResult>): CopyInResult => ({ added: 0, duplicates: 0, waiting: 0, failed: 0, handled: [], ...counts });

describe('the text of a pass over a linked folder', () => {
  it.each<[Partial<ReconcileResult>, string]>([
    [{ added: 1 }, 'Prints: found 1 new model.'],
    [{ added: 3 }, 'Prints: found 3 new models.'],
    [{ moved: 1 }, 'Prints: 1 model had moved inside the folder and kept its details.'],
    [{ moved: 2 }, 'Prints: 2 models had moved inside the folder and kept their details.'],
    [{ changed: 1 }, 'Prints: 1 file had changed.'],
    [{ changed: 4 }, 'Prints: 4 files had changed.'],
    [{ returned: 1 }, 'Prints: 1 model came back.'],
    [{ returned: 2 }, 'Prints: 2 models came back.'],
    [{ gone: 1 }, 'Prints: 1 model whose file left the folder is now in Recently Deleted.'],
    [{ gone: 2 }, 'Prints: 2 models whose files left the folder are now in Recently Deleted.'],
    [
      { gone: 1, returned: 1, changed: 1, moved: 1, added: 2 },
      'Prints: found 2 new models; 1 model had moved inside the folder and kept its details; 1 file had changed; ' +
        '1 model came back; 1 model whose file left the folder is now in Recently Deleted.',
    ],
  ])('%j reads %j', (counts, text) => {
    expect(reconcileMessage(link, reconciled(counts))).toBe(text);
  });

  it('says nothing when nothing changed, and why nothing changed when held back', () => {
    expect(reconcileMessage(link, reconciled({ onDisk: ['a'] }))).toBeNull();
    expect(reconcileMessage(link, reconciled({ heldBack: true, added: 1 }))).toBe(
      'Prints looks empty right now, so nothing was changed. If its drive is still signing in, it will be read again shortly.',
    );
  });
});

describe('the text of a pass over a watched folder', () => {
  const cloud = 'still in the cloud and will be copied once on this PC (set your cloud drive to keep this folder available offline)';
  it.each<[Partial<CopyInResult>, string | null]>([
    [{ added: 1 }, 'Prints: copied in 1 new model.'],
    [{ added: 2 }, 'Prints: copied in 2 new models.'],
    [{ duplicates: 1 }, 'Prints: 1 file was already in the library.'],
    [{ duplicates: 3 }, 'Prints: 3 files were already in the library.'],
    [{ waiting: 1 }, `Prints: 1 file is ${cloud}.`],
    [{ waiting: 2 }, `Prints: 2 files are ${cloud}.`],
    [{ failed: 1 }, 'Prints: 1 file could not be read.'],
    [{ failed: 5 }, 'Prints: 5 files could not be read.'],
    [{ failed: 1, waiting: 1, duplicates: 1, added: 1 }, `Prints: copied in 1 new model; 1 file was already in the library; 1 file is ${cloud}; 1 file could not be read.`],
    [{ handled: ['a|1|1'] }, null],
  ])('%j reads %j', (counts, text) => {
    expect(copyInMessage(link, copied(counts))).toBe(text);
  });
});
