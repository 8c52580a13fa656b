import { describe, expect, it } from 'vitest';

import type { ItemsChange } from '../records/items';
import type { ShownSection } from './libraryList';
import {
  backupSavedMessage,
  bulkChangeMessage,
  collectionSharedMessage,
  deletedRecordMessage,
  emptyDeletedQuestion,
  emptyListText,
  purgedMessage,
  siteLineWords,
  smartRulesLine,
  zipName,
  zipSavedMessage,
} from './libraryMessages';

describe('what a change of the selected models answers', () => {
  it.each<[ItemsChange, number, string]>([
    [{ kind: 'delete' }, 3, 'Moved 3 models to Recently Deleted.'],
    [{ kind: 'delete' }, 0, 'Moved 0 models to Recently Deleted.'],
    [{ kind: 'star', isStarred: true }, 0, 'The selected models were already that way; nothing changed.'],
    [{ kind: 'star', isStarred: true }, 1, 'Starred 1 model.'],
    [{ kind: 'star', isStarred: false }, 2, 'Removed the star from 2 models.'],
    [{ kind: 'addTag', tag: 'desk' }, 2, 'Added the tag to 2 models.'],
    [{ kind: 'category', category: 'Decor' }, 1, 'Moved 1 model to Decor.'],
    [{ kind: 'material', material: 'PLA' }, 2, 'Set the material of 2 models.'],
    [{ kind: 'material', material: null }, 2, 'Cleared the material of 2 models.'],
    [{ kind: 'material', material: '  ' }, 1, 'Cleared the material of 1 model.'],
  ])('%j of %i models', (change, changed, text) => {
    expect(bulkChangeMessage(change, changed)).toBe(text);
  });

  it.each<['collection' | 'smart' | 'assembly', string]>([
    ['collection', 'Deleted the collection Gifts. Its models are still in your library.'],
    ['smart', 'Deleted the smart collection Gifts. Its models are still in your library.'],
    ['assembly', 'Deleted the assembly Gifts. Its parts are still in your library.'],
  ])('deleting a %s', (kind, text) => {
    expect(deletedRecordMessage(kind, 'Gifts')).toBe(text);
  });
});

describe('the name of a ZIP of the selected models', () => {
  const record = { id: 'x', createdAt: '', colorHex: '#38bdf8' };
  it.each<[ShownSection, string]>([
    [{ kind: 'collection', collection: { ...record, name: 'Gifts', itemIds: new Set() } }, 'Gifts'],
    [{ kind: 'smart', smart: { ...record, name: 'Desk PLA', rules: [], conjunction: 'AND' } }, 'Desk PLA'],
    [{ kind: 'assembly', assembly: { ...record, name: 'Robot', partIds: new Set() } as never }, 'Robot'],
    [{ kind: 'folder', parts: ['Gifts', '2026'], path: 'Gifts/2026' }, '2026'],
    [{ kind: 'all' }, 'Corvantile models'],
    [{ kind: 'starred' }, 'Corvantile models'],
    [{ kind: 'category', category: 'Tools & Fixtures' }, 'Tools & Fixtures'],
  ])('%j suggests %s', (shown, name) => {
    expect(zipName(shown)).toBe(name);
  });

  it.each([
    [null, 'Nothing was saved.'],
    [{ fileName: 'Gifts.zip', count: 3, missing: 0 }, 'Saved 3 models as Gifts.zip.'],
    [
      { fileName: 'Gifts.zip', count: 2, missing: 1 },
      'Saved 2 models as Gifts.zip. 1 model could not be included because the file is not in the library folder yet.',
    ],
  ])('a saved ZIP %j answers %s', (saved, text) => {
    expect(zipSavedMessage(saved)).toBe(text);
  });
});

describe('what the actions answer', () => {
  const saved = 'Saved b.cvbackup with 3 models, their prints, spools, presets and collections. On the Mac, open it with Corvantile, or choose Import Models (⌘O) and pick it.';
  it.each<[number, number, string]>([
    [0, 0, saved],
    [1, 0, `${saved} 1 model went in as details only, because its file is not on this PC.`],
    [2, 1, `${saved} 2 models went in as details only, because their files are not on this PC. 1 model with ids the Apple apps cannot read were left out.`],
  ])('a backup with %i models without their file and %i skipped', (missing, skipped, text) => {
    expect(backupSavedMessage({ fileName: 'b.cvbackup', models: 3, missing }, skipped)).toBe(text);
    expect(backupSavedMessage(null, skipped)).toBe('Nothing was saved.');
  });

  it('a shared collection of three models, one linked and one without its file', () => {
    expect(collectionSharedMessage({ fileName: 'Gifts.cvcollection', withFile: 1, withoutFile: 1, leftOut: 1 })).toBe(
      'Saved Gifts.cvcollection with 1 model. Anyone with Corvantile on Linux, Windows, a Mac, iPhone or iPad can open it. ' +
        '1 model went in as details only, because its file is not on this PC. 1 model from linked folders was left out.',
    );
    expect(collectionSharedMessage({ fileName: 'G.cvcollection', withFile: 0, withoutFile: 2, leftOut: 2 })).toMatch(
      /with 0 models\. .* 2 models went in as details only, because their files are not on this PC\. 2 models from linked folders were left out\.$/,
    );
  });

  it.each([
    [1, 1, 'Deleted 1 model for good. Because other computers use this library, its file stays in the folder for a week before being removed.'],
    [2, 2, 'Deleted 2 models for good. Because other computers use this library, their files stay in the folder for a week before being removed.'],
    [2, 0, 'Deleted 2 models for good.'],
  ])('purging %i with %i files waiting', (purged, waiting, text) => {
    expect(purgedMessage({ purged, waiting })).toBe(text);
  });

  it.each([
    [1, 'Delete this model and its file for good? This cannot be undone.'],
    [2, 'Delete all 2 models and their files for good? This cannot be undone.'],
  ])('the question before emptying Recently Deleted of %i', (count, text) => {
    expect(emptyDeletedQuestion(count)).toBe(text);
  });
});

describe('an empty list', () => {
  const smart: ShownSection = { kind: 'smart', smart: { id: 's', name: 'S', colorHex: '', createdAt: '', rules: [], conjunction: 'AND' } };
  it.each<[ShownSection, boolean, boolean, string]>([
    [{ kind: 'deleted' }, false, false, 'Nothing is waiting in Recently Deleted.'],
    [{ kind: 'deleted' }, true, false, 'No models match.'],
    [{ kind: 'folder', parts: ['a'], path: 'a' }, true, true, 'No models match.'],
    [{ kind: 'folder', parts: ['a'], path: 'a' }, false, true, 'No models sit directly in this folder. They are in the folders above.'],
    [{ kind: 'collection', collection: { id: 'c', name: 'C', colorHex: '', createdAt: '', itemIds: new Set() } }, false, false, 'This collection is empty. Open a model, or use Select, to add models to it.'],
    [{ kind: 'assembly', assembly: { id: 'a', name: 'A', createdAt: '', partIds: new Set() } as never }, false, false, 'No parts in this assembly yet. Edit Parts picks them, or add one from its model’s page.'],
    [smart, false, false, 'No models match these rules yet. Edit Rules to change them.'],
    [{ kind: 'starred' }, false, false, 'No models here yet.'],
  ])('%j, filtering %s, with subfolders %s', (shown, filtering, hasSubfolders, text) => {
    expect(emptyListText({ shown, filtering, hasSubfolders })).toBe(text);
  });

  it.each([
    ['  dragon  ', 'dragon'],
    ['a'.repeat(61), 'a'.repeat(60)],
    // An emoji of two UTF-16 units at the cut is kept whole, never halved.
    [`${'a'.repeat(59)}🐉b`, `${'a'.repeat(59)}🐉`],
    [`${'a'.repeat(60)}🐉`, 'a'.repeat(60)],
  ])('the site line quotes %s as %s', (search, words) => {
    expect(siteLineWords(search)).toBe(words);
  });
});

describe('the line under a smart collection', () => {
  it.each<[Parameters<typeof smartRulesLine>[0], string]>([
    [
      { conjunction: 'AND', rules: [{ field: 'material', op: 'is', value: 'PLA' }, { field: 'tag', op: 'contains', value: 'desk' }] },
      'Models matching all of: material is PLA and tag contains desk',
    ],
    [
      { conjunction: 'OR', rules: [{ field: 'fileSize', op: 'gte', value: '10' }, { field: 'printCount', op: 'lte', value: '0' }] },
      'Models matching any of: file size (MB) ≥ 10 or print count ≤ 0',
    ],
    [
      { conjunction: 'AND', rules: [{ field: 'starred', op: 'is', value: '' }, { field: 'starred', op: 'is_not', value: '' }] },
      'Models matching all of: starred yes and starred no',
    ],
  ])('%j', (smart, line) => {
    expect(smartRulesLine(smart)).toBe(line);
  });
});
