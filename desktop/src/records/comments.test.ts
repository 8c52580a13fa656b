import { describe, expect, it } from 'vitest';

import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { addComment, COMMENT, commentDetail, commentsOf, deleteComment, editComment } from './comments';

const NOW = Date.parse('2025-06-15T12:00:00.000Z');

describe('comments', () => {
  it('stores the cleaned name and the trimmed text under a new id; no name is "Me"', async () => {
    const { store } = await openTestLibrary();
    const named = await addComment(store, 'cube', '  Sam \n Lee ', '  Print the hinge\nwith 4 walls  ', NOW);
    const unnamed = await addComment(store, 'cube', '   ', 'Worked fine', NOW + 1);
    expect(named).toEqual({
      id: expect.stringMatching(new RegExp(`^cm-${NOW}-[0-9a-f]{6}$`)),
      fileID: 'cube',
      by: 'Sam Lee',
      text: 'Print the hinge\nwith 4 walls',
      timestamp: '2025-06-15T12:00:00.000Z',
      edited: null,
    });
    expect(unnamed.by).toBe('Me');
    expect(commentsOf(store, 'cube').map((comment) => comment.id)).toEqual([named.id, unnamed.id]);
  });

  it.each<[string, string]>([
    ['a'.repeat(2500), 'a'.repeat(2000)],
    [`${'a'.repeat(1999)}😀😀`, `${'a'.repeat(1999)}😀`],
  ])('keeps the first 2,000 characters of a long comment', async (text, stored) => {
    const { store } = await openTestLibrary();
    expect((await addComment(store, 'cube', 'Sam', text, NOW)).text).toBe(stored);
  });

  it('refuses a blank comment and a blank edit, writing nothing', async () => {
    const { store, logFiles } = await openTestLibrary();
    await expect(addComment(store, 'cube', 'Sam', ' \n\t ', NOW)).rejects.toThrow('Type a comment first.');
    const comment = await addComment(store, 'cube', 'Sam', 'Fine', NOW);
    await expect(editComment(store, comment, '   ', NOW)).rejects.toThrow('Type a comment first.');
    expect(logFiles()).toBe(1);
  });

  it('writes an edit only when the text changed, with its time', async () => {
    const { store, logFiles } = await openTestLibrary();
    const comment = await addComment(store, 'cube', 'Sam', 'Fine', NOW);
    await editComment(store, comment, '  Fine ', NOW + 5);
    expect(logFiles()).toBe(1);
    expect(commentsOf(store, 'cube')[0]!.edited).toBeNull();
    await editComment(store, comment, 'Fine with 4 walls', NOW + 5);
    expect(commentsOf(store, 'cube')[0]).toMatchObject({ text: 'Fine with 4 walls', edited: new Date(NOW + 5).toISOString() });
  });

  it('lists only the live comments with text of the model, oldest first, and reads other writers', async () => {
    const { store } = await openTestLibrary();
    await store.apply([
      { kind: COMMENT, id: 'late', changes: { fileID: 'cube', by: '', text: 'Second', timestamp: '2025-02-01T00:00:00.000Z', edited: '' } },
      { kind: COMMENT, id: 'early', changes: { fileID: 'cube', text: 'First', timestamp: '2025-01-01T00:00:00.000Z' } },
      { kind: COMMENT, id: 'empty', changes: { fileID: 'cube', text: '', timestamp: '2025-01-05T00:00:00.000Z' } },
      { kind: COMMENT, id: 'other', changes: { fileID: 'vase', text: 'Elsewhere', timestamp: '2025-01-03T00:00:00.000Z' } },
      { kind: COMMENT, id: 'gone', changes: { fileID: 'cube', text: 'Deleted', timestamp: '2025-01-04T00:00:00.000Z' } },
    ]);
    await deleteComment(store, { id: 'gone' });
    expect(commentsOf(store, 'cube').map((comment) => [comment.id, comment.by, comment.edited])).toEqual([
      ['early', 'Someone', null],
      ['late', 'Someone', null],
    ]);
  });

  it('fails with the read-only reason on a library opened for viewing', async () => {
    const { store } = await openReadOnlyLibrary();
    await expect(addComment(store, 'cube', 'Sam', 'Fine', NOW)).rejects.toThrow(store.readOnlyReason!);
  });

  it.each<[number, string]>([
    [60, 'x'.repeat(60)],
    [61, `${'x'.repeat(57)}…`],
  ])('gives a comment of %d characters the feed detail %j', (length, detail) => {
    expect(commentDetail('x'.repeat(length))).toBe(detail);
  });

  it('counts characters, not code units, for the detail', () => {
    expect(commentDetail('😀'.repeat(60))).toBe('😀'.repeat(60));
    expect(commentDetail('😀'.repeat(61))).toBe(`${'😀'.repeat(57)}…`);
  });
});
