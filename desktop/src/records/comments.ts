// Comments on a model (records of kind "comment"): a note from whoever printed it, with the
// writer's name, the time it was written and, once changed, the time of the last edit.

import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';
import { MAX_PERSON_NAME } from './claims';
import { fieldValue, isoTime, textOf } from './recordFields';
import { newRecordId } from './recordIds';
import { cleanName, cutText } from './recordNames';

export const COMMENT = 'comment';
export const MAX_COMMENT = 2000;
const MAX_DETAIL = 60;
const SHORT_DETAIL = 57;
/** The writer when a comment was added without a name. */
export const UNNAMED_WRITER = 'Me';

export interface Comment {
  id: string;
  fileID: string;
  by: string;
  text: string;
  timestamp: string;
  edited: string | null;
}

type CommentStore = Pick<LibraryStore, 'records' | 'put' | 'setDeleted'>;

function commentFromRecord(record: StoreRecord): Comment {
  const read = (name: string) => textOf(fieldValue(record, name));
  return {
    id: record.id,
    fileID: read('fileID'),
    by: read('by') || 'Someone',
    text: read('text'),
    timestamp: read('timestamp'),
    edited: read('edited') || null,
  };
}

/** Trimmed and cut to 2,000 characters; a blank comment is refused. */
function commentText(text: string): string {
  const kept = cutText(text.trim(), MAX_COMMENT);
  if (kept === '') throw new Error('Type a comment first.');
  return kept;
}

/** Every live comment that names a model and has text, in the store's order. */
export function allComments(store: Pick<LibraryStore, 'records'>): Comment[] {
  return store
    .records(COMMENT)
    .map(commentFromRecord)
    .filter((comment) => comment.fileID !== '' && comment.text !== '');
}

/** A model's comments that have text, oldest first by their time as text. */
export function commentsOf(store: Pick<LibraryStore, 'records'>, itemId: string): Comment[] {
  return allComments(store)
    .filter((comment) => comment.fileID === itemId)
    .sort((a, b) => (a.timestamp < b.timestamp ? -1 : a.timestamp > b.timestamp ? 1 : 0));
}

export async function addComment(store: CommentStore, itemId: string, name: string, text: string, now: number = Date.now()): Promise<Comment> {
  const fields = {
    fileID: itemId,
    by: cleanName(name, MAX_PERSON_NAME) || UNNAMED_WRITER,
    text: commentText(text),
    timestamp: isoTime(now),
  };
  return commentFromRecord(await store.put(COMMENT, newRecordId('cm', now, 3), fields));
}

/** Writes the new text and the edit time only when the text changed. */
export async function editComment(store: CommentStore, comment: Comment, text: string, now: number = Date.now()): Promise<void> {
  const changed = commentText(text);
  if (changed !== comment.text) await store.put(COMMENT, comment.id, { text: changed, edited: isoTime(now) });
}

export async function deleteComment(store: CommentStore, comment: Pick<Comment, 'id'>): Promise<void> {
  await store.setDeleted(COMMENT, comment.id, true);
}

/** The feed's detail of a comment: the text whole up to 60 characters, else its first 57 and "…". */
export function commentDetail(text: string): string {
  return Array.from(text).length > MAX_DETAIL ? `${cutText(text, SHORT_DETAIL)}…` : text;
}
