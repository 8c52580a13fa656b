// The model page's 3D view: what every view of the page is given for the model shown (its key, its
// loader through the open library, the cloud-drive texts, the measurements it keeps), the main area
// with the transform panel under the view, the full-screen layer, and a sliced file's tool paths.

import { useEffect, useRef } from 'react';

import { useLibrary } from '../library/libraryContext';
import { categoryColors } from '../records/categories';
import { dimensionsText, volumeText } from '../records/formatting';
import { noteMeasurements } from '../records/items';
import { isSlicedProject, sizeText, type ItemView } from '../records/itemView';
import { fillLinkedHash } from '../records/links';
import { ModelViewer, type ModelViewerProps } from '../viewer/ModelViewer';
import { defaultTransformOptions, hasTransformChange, transformMatrix, type Matrix3, type TransformOptions } from '../viewer/transform';
import { ToolpathPreview } from '../viewer/ToolpathPreview';
import { SHORTCUTS_HINT } from '../viewer/viewerTexts';
import { TransformPanel } from './TransformPanel';

export const CLOUD_LOADING_TEXT = 'Downloading from your cloud drive…';
export const CLOUD_SLOW_TEXT =
  'The file has not arrived from your cloud drive yet. Check that the cloud drive app is signed in and online; the download may still finish. Try again in a moment.';
const FULLSCREEN_TAGS = 6;

type ViewerInputs = Pick<ModelViewerProps, 'modelKey' | 'ext' | 'load' | 'onMeasured' | 'loadingText' | 'slowText'>;

/**
 * A linked file is known by its model and size (its SHA-256 may be filled in after it is read), a
 * library file by its blob.
 */
export function viewerKey(item: Pick<ItemView, 'id' | 'linkID' | 'byteCount' | 'sha256' | 'ext'>): string {
  return item.linkID !== null ? `link:${item.id}:${item.byteCount}` : `${item.sha256}.${item.ext}`;
}

/** A linked file is known by its model and size, a library file by its SHA-256, else by its model. */
export function toolpathKey(item: Pick<ItemView, 'id' | 'linkID' | 'byteCount' | 'sha256'>): string {
  if (item.linkID !== null) return `link:${item.id}:${item.byteCount}`;
  return item.sha256 || item.id;
}

/** The inputs of the model's 3D view. `deleted`: in Recently Deleted; `readOnly`: no writes at all. */
function useViewerInputs(item: ItemView, deleted: boolean, readOnly: boolean): ViewerInputs {
  const { libraryStore, openModel, offline } = useLibrary();
  const linked = item.linkID !== null;
  return {
    modelKey: viewerKey(item),
    ext: item.ext,
    load: async () => {
      const bytes = await openModel(item);
      // A linked file read for the first time keeps its SHA-256; the view does not wait for it.
      if (bytes !== null && linked && item.sha256 === '' && !deleted) fillLinkedHash(libraryStore, item, bytes).catch(() => undefined);
      return bytes;
    },
    onMeasured: (measurements) => {
      if (!readOnly) noteMeasurements(libraryStore, item, measurements).catch(() => undefined);
    },
    loadingText: linked && offline.has(item.id) ? CLOUD_LOADING_TEXT : undefined,
    slowText: linked ? CLOUD_SLOW_TEXT : undefined,
  };
}

/** The view shows the pending transform only while it changes the model. */
function previewOf(options: TransformOptions | null): Matrix3 | null {
  return options && hasTransformChange(options) ? transformMatrix(options) : null;
}

export interface ModelViewAreaProps {
  item: ItemView;
  deleted: boolean;
  /** The library is read-only or the model is deleted. */
  readOnly: boolean;
  /** Whether the file may be replaced: the transform button is offered. */
  canChange: boolean;
  /** The pending options of the open transform panel; null while it is closed. */
  transform: TransformOptions | null;
  onTransformChange: (options: TransformOptions | null) => void;
  fullscreen: boolean;
  onFullscreen: (on: boolean) => void;
}

/** The page's main area, and the full-screen layer while it is on (the view then lives there alone). */
export function ModelViewArea({ item, deleted, readOnly, canChange, transform, onTransformChange, fullscreen, onFullscreen }: ModelViewAreaProps) {
  const inputs = useViewerInputs(item, deleted, readOnly);
  const preview = previewOf(transform);
  const toggleTransform = () => onTransformChange(transform === null ? { ...defaultTransformOptions } : null);
  return (
    <div className="flex min-h-64 flex-1 flex-col overflow-hidden bg-bg-alt">
      <div className="relative min-h-0 flex-1">
        {!fullscreen && (
          <div className="absolute inset-0">
            <ModelViewer
              {...inputs}
              preview={preview}
              onFullscreen={() => onFullscreen(true)}
              onTransform={canChange ? toggleTransform : undefined}
              transforming={transform !== null}
            />
          </div>
        )}
      </div>
      {canChange && transform !== null && (
        <TransformPanel item={item} options={transform} onOptionsChange={onTransformChange} onClose={() => onTransformChange(null)} />
      )}
      {fullscreen && <FullScreenView item={item} inputs={inputs} preview={preview} onLeave={() => onFullscreen(false)} />}
    </div>
  );
}

export interface ModelToolpathProps {
  item: ItemView;
  deleted: boolean;
  readOnly: boolean;
  /** In place of the 3D view. */
  large?: boolean;
}

/** The tool paths of a G-code file or a sliced project, read as the 3D view reads its file. */
export function ModelToolpath({ item, deleted, readOnly, large = false }: ModelToolpathProps) {
  const { load, loadingText, slowText } = useViewerInputs(item, deleted, readOnly);
  return (
    <ToolpathPreview fileKey={toolpathKey(item)} load={load} project={isSlicedProject(item)} large={large} readingText={loadingText} slowText={slowText} />
  );
}

/** The model's tags as "#tag" chips; nothing without tags. */
export function TagChips({ tags, className }: { tags: readonly string[]; className: string }) {
  if (tags.length === 0) return null;
  return (
    <ul className={`flex flex-wrap gap-1.5 ${className}`}>
      {tags.map((tag) => (
        <li key={tag} className="rounded-full bg-card-hover px-2 py-0.5 text-xs text-fg-muted">{`#${tag}`}</li>
      ))}
    </ul>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex flex-col">
      <dt className="text-xs text-fg-subtle">{label}</dt>
      <dd className="text-sm text-fg tabular-nums">{value}</dd>
    </div>
  );
}

interface FullScreenViewProps {
  item: ItemView;
  inputs: ViewerInputs;
  preview: Matrix3 | null;
  onLeave: () => void;
}

/** The model on the whole window, with the view's keyboard shortcuts on. */
function FullScreenView({ item, inputs, preview, onLeave }: FullScreenViewProps) {
  const layer = useRef<HTMLDivElement>(null);
  useEffect(() => layer.current?.focus(), []);
  const figures: [string, string | null][] = [
    ['Dimensions', dimensionsText(item)],
    ['Volume', volumeText(item)],
    ['File size', sizeText(item.byteCount)],
    ['Material', item.material ?? '—'],
  ];
  return (
    <div
      ref={layer}
      role="dialog"
      aria-modal="true"
      aria-label={`${item.displayName}, full screen`}
      data-testid="fullscreen"
      tabIndex={-1}
      className="fixed inset-0 z-[60] flex flex-col bg-bg outline-none"
    >
      <header className="flex items-center gap-3 border-b border-line px-4 py-2">
        <button
          type="button"
          title="Leave full screen"
          onClick={onLeave}
          className="rounded-md border border-line-bright bg-card px-2.5 py-1 text-xs text-fg hover:bg-card-hover"
        >
          Esc to exit
        </button>
        <span className="shrink-0 text-xs font-semibold" style={{ color: categoryColors[item.category] }}>
          {item.category}
        </span>
        <h2 className="min-w-0 flex-1 truncate text-sm font-semibold text-fg" title={item.displayName}>
          {item.displayName}
        </h2>
        <span className="shrink-0 text-xs text-fg-subtle">{SHORTCUTS_HINT}</span>
      </header>
      <div className="relative min-h-0 flex-1">
        <div className="absolute inset-0">
          <ModelViewer {...inputs} preview={preview} shortcuts />
        </div>
      </div>
      <footer className="flex flex-wrap items-end gap-x-6 gap-y-2 border-t border-line px-4 py-2">
        <TagChips tags={item.tags.slice(0, FULLSCREEN_TAGS)} className="min-w-0 flex-1" />
        <dl className="ml-auto flex gap-6">
          {figures.map(([label, value]) => value !== null && <Figure key={label} label={label} value={value} />)}
        </dl>
      </footer>
    </div>
  );
}
