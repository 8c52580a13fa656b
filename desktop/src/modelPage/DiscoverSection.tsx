// The Discover section of a model's page: related models, reactions, the print claim and comments.
// Its actions run one at a time; the last failure stands in the alert line until the next action.

import { useEffect, useMemo, useState, type FormEvent, type ReactNode } from 'react';

import { useStoreChanges } from '../library/libraryContext';
import { logActivity, type ActivityKind } from '../records/activity';
import { activeClaim, claimModel, claimPrintMinutes, claimTimeLeft, MAX_PERSON_NAME, releaseClaim } from '../records/claims';
import { addComment, commentDetail, commentsOf, deleteComment, editComment, MAX_COMMENT, type Comment } from '../records/comments';
import type { ItemView } from '../records/itemView';
import type { Preset } from '../records/presets';
import { reactions, reactionsOf, setReaction } from '../records/reactions';
import type { LibraryStore } from '../store/store';
import { readDiscoverName, rememberDiscoverName } from '../ui/appearance';
import { BORDERED_BUTTON } from '../ui/buttonClasses';
import { PANEL_HEADING } from '../ui/headingClasses';
import { useOneAtATime, type RunChange } from '../ui/oneAtATime';
import { monthDayTimeText } from '../ui/timeTexts';
import { relatedModels } from './relatedModels';

const ACTION_FAILED = 'That did not work. Try again.';
/** How often the claim's time left and expiry are looked at again. */
const CLAIM_TICK_MS = 15_000;

interface DiscoverSectionProps {
  store: LibraryStore;
  item: ItemView;
  /** The library's live models, for "You might also print". */
  items: readonly ItemView[];
  /** For the print time of a model without settings of its own. */
  presets: readonly Preset[];
  readOnly: boolean;
  onOpenModel: (id: string) => void;
}

const FIELD = 'rounded-lg border border-line-bright bg-input px-3 py-2 text-sm text-fg placeholder:text-fg-subtle';
const ACCENT_BUTTON = 'rounded-lg bg-accent px-3 py-1.5 text-sm font-semibold text-on-accent disabled:opacity-40';
const LINK_BUTTON = 'text-xs text-fg-muted hover:text-fg disabled:opacity-40';

function useNow(intervalMs: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}

/** Notes a change to the model in the library's activity. */
function logModelActivity(store: LibraryStore, kind: ActivityKind, item: ItemView, detail: string): Promise<void> {
  return logActivity(store, kind, { fileID: item.id, fileName: item.displayName, detail });
}

/** After a claim or a comment: the name it went in under is kept for the next one, and the activity notes it. */
async function noteSigned(store: LibraryStore, item: ItemView, onName: (name: string) => void, kind: ActivityKind, by: string, detail: string) {
  rememberDiscoverName(by);
  onName(by);
  await logModelActivity(store, kind, item, detail);
}

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div>
      <h3 className={PANEL_HEADING}>{title}</h3>
      {children}
    </div>
  );
}

function RelatedModels({ related, onOpenModel }: { related: readonly ItemView[]; onOpenModel: (id: string) => void }) {
  return (
    <Block title="You might also print">
      <div className="grid grid-cols-2 gap-2">
        {related.map((other) => (
          <button
            key={other.id}
            type="button"
            title={`Open ${other.displayName}`}
            onClick={() => onOpenModel(other.id)}
            className="truncate rounded-lg border border-line bg-card px-3 py-2 text-left text-sm text-fg hover:bg-card-hover"
          >
            {other.displayName}
          </button>
        ))}
      </div>
    </Block>
  );
}

function ReactionButtons({ store, item, readOnly, run }: { store: LibraryStore; item: ItemView; readOnly: boolean; run: RunChange }) {
  const current = reactionsOf(store, item.id);
  const toggle = (reaction: (typeof reactions)[number]) =>
    void run(async () => {
      const on = !current[reaction.reaction];
      await setReaction(store, item.id, reaction.reaction, on);
      if (on) await logModelActivity(store, 'reaction', item, reaction.label);
    });
  return (
    <Block title="Reactions">
      <div className="flex flex-wrap gap-2">
        {reactions.map((reaction) => {
          const on = current[reaction.reaction];
          return (
            <button
              key={reaction.reaction}
              type="button"
              aria-pressed={on}
              disabled={readOnly}
              title={on ? `Take back “${reaction.label}”` : `React with “${reaction.label}”`}
              onClick={() => toggle(reaction)}
              style={on ? { borderColor: reaction.color, color: reaction.color, backgroundColor: `${reaction.color}1a` } : undefined}
              className="rounded-full border border-line-bright px-3 py-1 text-sm text-fg-muted hover:bg-card-hover disabled:opacity-40"
            >
              <span aria-hidden="true">{reaction.emoji}</span> {reaction.label}
            </button>
          );
        })}
      </div>
    </Block>
  );
}

interface ClaimProps {
  store: LibraryStore;
  item: ItemView;
  presets: readonly Preset[];
  readOnly: boolean;
  name: string;
  onName: (name: string) => void;
  busy: boolean;
  run: RunChange;
}

function PrintClaim({ store, item, presets, readOnly, name, onName, busy, run }: ClaimProps) {
  const now = useNow(CLAIM_TICK_MS);
  const [open, setOpen] = useState(false);
  const claim = activeClaim(store, item.id, now);
  if (claim) {
    return (
      <div data-testid="claim" className="flex items-center gap-3 rounded-lg border border-accent px-3 py-2 text-sm">
        <span aria-hidden="true" className="h-2 w-2 animate-pulse rounded-full bg-accent" />
        <span className="flex-1 text-fg">
          <strong>{claim.by}</strong> is printing this
          <span className="ml-2 text-fg-subtle">{claimTimeLeft(claim, now)}</span>
        </span>
        {!readOnly && (
          <button type="button" disabled={busy} onClick={() => void run(() => releaseClaim(store, item.id))} className={BORDERED_BUTTON}>
            Release
          </button>
        )}
      </div>
    );
  }
  if (readOnly) return null;
  if (!open) {
    return (
      <button
        type="button"
        title="Tell others on this library that you are printing this model now"
        onClick={() => setOpen(true)}
        className={BORDERED_BUTTON}
      >
        + I’m printing this
      </button>
    );
  }
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const made = await claimModel(store, item.id, name, claimPrintMinutes(item, presets));
      await noteSigned(store, item, onName, 'claim', made.by, `${made.by} is printing it`);
      setOpen(false);
    });
  };
  return (
    <form onSubmit={submit} className="flex flex-wrap items-center gap-2">
      <input
        aria-label="Your name"
        placeholder="Your name, such as Sam"
        maxLength={MAX_PERSON_NAME}
        autoFocus
        value={name}
        onChange={(event) => onName(event.target.value)}
        className={FIELD}
      />
      <button type="submit" disabled={busy} className={ACCENT_BUTTON}>
        Claim
      </button>
      <button type="button" onClick={() => setOpen(false)} className={BORDERED_BUTTON}>
        Cancel
      </button>
    </form>
  );
}

interface CommentRowProps {
  store: LibraryStore;
  comment: Comment;
  readOnly: boolean;
  busy: boolean;
  run: RunChange;
}

function CommentRow({ store, comment, readOnly, busy, run }: CommentRowProps) {
  const [editing, setEditing] = useState<string | null>(null);
  const save = () =>
    void run(async () => {
      await editComment(store, comment, editing ?? comment.text);
      setEditing(null);
    });
  return (
    <li className="rounded-lg border border-line bg-card px-3 py-2">
      <div className="flex flex-wrap items-baseline gap-2 text-xs">
        <strong className="text-sm text-fg">{comment.by}</strong>
        <span className="text-fg-subtle">{monthDayTimeText(Date.parse(comment.timestamp))}</span>
        {comment.edited !== null && <span className="text-fg-subtle">(edited)</span>}
        {!readOnly && editing === null && (
          <span className="ml-auto flex gap-3">
            <button type="button" disabled={busy} onClick={() => setEditing(comment.text)} className={LINK_BUTTON}>
              Edit
            </button>
            <button
              type="button"
              disabled={busy}
              aria-label={`Delete the comment by ${comment.by}`}
              onClick={() => void run(() => deleteComment(store, comment))}
              className={LINK_BUTTON}
            >
              Delete
            </button>
          </span>
        )}
      </div>
      {editing === null ? (
        <p className="mt-1 text-sm whitespace-pre-wrap text-fg select-text">{comment.text}</p>
      ) : (
        <div className="mt-2 space-y-2">
          <textarea
            aria-label="Comment"
            maxLength={MAX_COMMENT}
            autoFocus
            value={editing}
            onChange={(event) => setEditing(event.target.value)}
            className={`${FIELD} block w-full`}
          />
          <div className="flex gap-2">
            <button type="button" disabled={busy} onClick={save} className={ACCENT_BUTTON}>
              Save
            </button>
            <button type="button" onClick={() => setEditing(null)} className={BORDERED_BUTTON}>
              Cancel
            </button>
          </div>
        </div>
      )}
    </li>
  );
}

interface NewCommentProps {
  store: LibraryStore;
  item: ItemView;
  name: string;
  onName: (name: string) => void;
  busy: boolean;
  run: RunChange;
}

function NewComment({ store, item, name, onName, busy, run }: NewCommentProps) {
  const [text, setText] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const added = await addComment(store, item.id, name, text);
      await noteSigned(store, item, onName, 'comment', added.by, commentDetail(added.text));
      setText('');
    });
  };
  return (
    <form onSubmit={submit} className="space-y-2">
      <textarea
        aria-label="New comment"
        placeholder="A note for whoever prints this next, such as Print the hinge with 4 walls"
        maxLength={MAX_COMMENT}
        value={text}
        onChange={(event) => setText(event.target.value)}
        className={`${FIELD} block w-full`}
      />
      <div className="flex flex-wrap gap-2">
        <input
          aria-label="Your name for the comment"
          placeholder="Your name (optional)"
          maxLength={MAX_PERSON_NAME}
          value={name}
          onChange={(event) => onName(event.target.value)}
          className={`${FIELD} min-w-0 flex-1`}
        />
        <button type="submit" disabled={busy || text.trim() === ''} className={ACCENT_BUTTON}>
          Add Comment
        </button>
      </div>
    </form>
  );
}

function DiscoverContent({ store, item, items, presets, readOnly, onOpenModel }: DiscoverSectionProps) {
  useStoreChanges(store);
  const { busy, problem, run } = useOneAtATime(ACTION_FAILED);
  const [name, setName] = useState(readDiscoverName);
  const related = useMemo(() => relatedModels(items, item), [items, item]);
  const comments = commentsOf(store, item.id);
  return (
    <section data-testid="detail-discover" className="space-y-5">
      <h2 className="text-sm font-semibold text-fg">Discover</h2>
      {related.length > 0 && <RelatedModels related={related} onOpenModel={onOpenModel} />}
      <ReactionButtons store={store} item={item} readOnly={readOnly} run={run} />
      <PrintClaim store={store} item={item} presets={presets} readOnly={readOnly} name={name} onName={setName} busy={busy} run={run} />
      <Block title={comments.length > 0 ? `Comments (${comments.length})` : 'Comments'}>
        {comments.length > 0 && (
          <ul className="mb-3 space-y-2">
            {comments.map((comment) => (
              <CommentRow key={comment.id} store={store} comment={comment} readOnly={readOnly} busy={busy} run={run} />
            ))}
          </ul>
        )}
        {!readOnly && <NewComment store={store} item={item} name={name} onName={setName} busy={busy} run={run} />}
      </Block>
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
    </section>
  );
}

/** Another model starts afresh: no open form, typed comment or failure carries over to it. */
export function DiscoverSection(props: DiscoverSectionProps) {
  return <DiscoverContent key={props.item.id} {...props} />;
}
