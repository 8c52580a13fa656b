// The header over the shown models: the folder, collection, assembly or smart collection with its
// own actions, or the section's title; the count, the Select button, and emptying Recently Deleted.

import { useEffect, useRef, type ReactNode } from 'react';

import { useFocusReturn } from '../ui/focusTrap';
import { PLAIN_BUTTON } from '../ui/FolderCard';
import { CollectionHeader } from './CollectionHeader';
import { FolderHeader } from './FolderHeader';
import { sectionTitle, type ShownSection } from './libraryList';
import { emptyDeletedQuestion, modelsText, smartRulesLine } from './libraryMessages';

const SMALL_BUTTON = 'rounded-lg border border-line-bright px-3 py-1 text-sm text-fg hover:bg-card-hover disabled:opacity-40';

export interface SectionHeaderProps {
  shown: ShownSection;
  count: number;
  readOnly: boolean;
  busy: boolean;
  /** Null when selecting is not offered now. */
  onSelect: (() => void) | null;
  deletedCount: number;
  confirmingEmpty: boolean;
  onConfirmEmpty: (confirming: boolean) => void;
  onEmptyDeleted: () => void;
  onOpenFolder: (parts: string[]) => void;
  onRenameFolder: (name: string) => Promise<void>;
  onRenameCollection: (name: string) => Promise<void>;
  onDeleteRecord: () => Promise<void>;
  onShareCollection: () => void;
  onEditRecord: () => void;
}

function Count({ count }: { count: number }) {
  return (
    <span data-testid="count" aria-live="polite" className="text-sm text-fg-subtle">
      {modelsText(count)}
    </span>
  );
}

/** The header of a smart collection or an assembly: its mark in its colour, its name and its buttons. */
function RecordHeader({ testId, mark, color, name, children }: { testId: string; mark: string; color: string; name: string; children: ReactNode }) {
  return (
    <div data-testid={testId} className="flex flex-wrap items-center gap-2 px-4 py-2">
      <h2 className="flex min-w-0 items-center text-sm font-semibold text-fg">
        <span aria-hidden="true" style={{ color }}>
          {mark}
        </span>
        <span className="truncate">{` ${name}`}</span>
      </h2>
      {children}
    </div>
  );
}

function EmptyDeleted({ count, busy, confirming, onConfirm, onEmpty }: { count: number; busy: boolean; confirming: boolean; onConfirm: (on: boolean) => void; onEmpty: () => void }) {
  const focus = useFocusReturn();
  const keep = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (confirming) keep.current?.focus();
  }, [confirming]);
  if (!confirming) {
    return (
      <button type="button" ref={focus.target} className={SMALL_BUTTON} onClick={() => onConfirm(true)}>
        Empty Recently Deleted…
      </button>
    );
  }
  return (
    <div role="group" aria-label="Empty Recently Deleted" className="flex flex-wrap items-center gap-2 rounded-lg border border-bad/40 px-3 py-1.5">
      <span className="text-sm text-fg">{emptyDeletedQuestion(count)}</span>
      <button type="button" disabled={busy} className="rounded-lg bg-bad px-3 py-1 text-sm font-semibold text-on-accent disabled:opacity-40" onClick={onEmpty}>
        Delete Forever
      </button>
      <button
        type="button"
        ref={keep}
        className={SMALL_BUTTON}
        onClick={() => {
          focus.back();
          onConfirm(false);
        }}
      >
        Keep Them
      </button>
    </div>
  );
}

export function SectionHeader(props: SectionHeaderProps) {
  const { shown, readOnly } = props;
  const count = <Count count={props.count} />;
  const select = props.onSelect && (
    <button type="button" className={PLAIN_BUTTON} onClick={props.onSelect}>
      Select
    </button>
  );
  switch (shown.kind) {
    case 'folder':
      return <FolderHeader parts={shown.parts} readOnly={readOnly} count={count} actions={select} onOpen={props.onOpenFolder} onRename={props.onRenameFolder} />;
    case 'collection':
      return (
        <CollectionHeader
          collection={shown.collection}
          readOnly={readOnly}
          count={count}
          onRename={props.onRenameCollection}
          onDelete={props.onDeleteRecord}
          actions={
            <>
              <button type="button" className={PLAIN_BUTTON} disabled={props.busy} title="Save this collection and its models as one file to send to someone" onClick={props.onShareCollection}>
                Share…
              </button>
              {select}
            </>
          }
        />
      );
    case 'assembly':
    case 'smart': {
      const smart = shown.kind === 'smart' ? shown.smart : null;
      const record = smart ?? (shown.kind === 'assembly' ? shown.assembly : null)!;
      return (
        <div>
          <RecordHeader
            testId={smart ? 'smart-header' : 'assembly-header'}
            mark={smart ? '✦' : '⬡'}
            color={smart ? smart.colorHex : 'var(--color-assembly)'}
            name={record.name}
          >
            {count}
            <div className="ml-auto flex items-center gap-2">
              {select}
              {!readOnly && (
                <>
                  <button type="button" className={PLAIN_BUTTON} onClick={props.onEditRecord}>
                    {smart ? 'Edit Rules' : 'Edit Parts'}
                  </button>
                  <button type="button" className={PLAIN_BUTTON} disabled={props.busy} onClick={() => void props.onDeleteRecord()}>
                    Delete
                  </button>
                </>
              )}
            </div>
          </RecordHeader>
          {smart && <p className="px-4 pb-2 text-xs text-fg-subtle">{smartRulesLine(smart)}</p>}
        </div>
      );
    }
    default:
      return (
        <div className="flex flex-wrap items-center gap-2 px-4 py-2">
          <h2 className="text-sm font-semibold text-fg">{sectionTitle(shown)}</h2>
          {count}
          <div className="ml-auto flex flex-wrap items-center gap-2">
            {select}
            {shown.kind === 'deleted' && props.deletedCount > 0 && !readOnly && (
              <EmptyDeleted count={props.deletedCount} busy={props.busy} confirming={props.confirmingEmpty} onConfirm={props.onConfirmEmpty} onEmpty={props.onEmptyDeleted} />
            )}
          </div>
        </div>
      );
  }
}
