// Reactions: three flags on a model's item record that anyone sharing the library may set; a
// reaction is set or not, whoever set it.

import type { LibraryStore } from '../store/store';
import { ITEM } from './itemView';
import { fieldValue } from './recordFields';

export const reactions = [
  { reaction: 'fire', emoji: '🔥', label: 'Great print', color: '#f97316' },
  { reaction: 'check', emoji: '✓', label: 'I printed this', color: '#34d399' },
  { reaction: 'warn', emoji: '⚠', label: 'Known issue', color: '#fbbf24' },
] as const;

export type Reaction = (typeof reactions)[number]['reaction'];
export type Reactions = Record<Reaction, boolean>;

const reactionField = (reaction: Reaction) => `reaction.${reaction}`;

/** Only true counts as set. */
export function reactionsOf(store: Pick<LibraryStore, 'get'>, itemId: string): Reactions {
  const record = store.get(ITEM, itemId);
  const isSet = (reaction: Reaction) => record !== undefined && fieldValue(record, reactionField(reaction)) === true;
  return { fire: isSet('fire'), check: isSet('check'), warn: isSet('warn') };
}

export async function setReaction(store: Pick<LibraryStore, 'put'>, itemId: string, reaction: Reaction, on: boolean): Promise<void> {
  await store.put(ITEM, itemId, { [reactionField(reaction)]: on });
}
