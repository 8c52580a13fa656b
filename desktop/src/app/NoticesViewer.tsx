// The two notice viewers of Settings › About: the open-source notices, searchable by package,
// and the Open CASCADE notice. Each asks for its text when it opens; Escape is the sheet's.

import { useEffect, useMemo, useState, type ReactNode } from 'react';

import { CloseIcon } from '../ui/icons';
import { ModalDialog } from '../ui/ModalDialog';
import { SETTINGS_FIELD } from '../ui/SettingsSection';
import { fetchNotice, matchingPackageLines, noticeParts, NOTICES_ASSET, OPEN_CASCADE_ASSET } from './notices';

type Loaded = { state: 'loading' } | { state: 'failed' } | { state: 'loaded'; text: string };

/** The text of an asset, asked for once; a result that comes after the viewer closed is dropped. */
function useNoticeText(asset: string): Loaded {
  const [loaded, setLoaded] = useState<Loaded>({ state: 'loading' });
  useEffect(() => {
    let open = true;
    fetchNotice(asset).then(
      (text) => open && setLoaded({ state: 'loaded', text }),
      () => open && setLoaded({ state: 'failed' }),
    );
    return () => {
      open = false;
    };
  }, [asset]);
  return loaded;
}

const PREFORMATTED = 'select-text whitespace-pre-wrap break-words font-mono text-xs leading-relaxed text-fg-muted';

interface NoticeFrameProps {
  label: string;
  testId: string;
  title: string;
  asset: string;
  /** The sentence shown when the text cannot be loaded. */
  failure: string;
  onClose: () => void;
  /** What the loaded text shows as. */
  children: (text: string) => ReactNode;
}

function NoticeFrame({ label, testId, title, asset, failure, onClose, children }: NoticeFrameProps) {
  const loaded = useNoticeText(asset);
  return (
    <ModalDialog label={label} testId={testId} className="flex max-h-full w-full max-w-3xl flex-col" backdrop="z-[60] bg-black/70" onClose={onClose}>
      <header className="flex items-center justify-between gap-4 border-b border-line px-5 py-3">
        <h2 className="text-base font-semibold text-fg">{title}</h2>
        <button type="button" aria-label="Close" onClick={onClose} className="rounded-lg p-1 text-fg-muted hover:bg-card-hover hover:text-fg">
          <CloseIcon />
        </button>
      </header>
      <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-5 py-4">
        {loaded.state === 'loading' && <p className="text-sm text-fg-muted">Loading…</p>}
        {loaded.state === 'failed' && <p className="text-sm text-bad">{failure}</p>}
        {loaded.state === 'loaded' && children(loaded.text)}
      </div>
    </ModalDialog>
  );
}

function NoticesList({ text }: { text: string }) {
  const parts = useMemo(() => noticeParts(text), [text]);
  const [query, setQuery] = useState('');
  const shown = matchingPackageLines(parts.packageLines, query);
  const example = parts.packageLines[0]?.split(' ')[0] ?? 'react';
  return (
    <>
      <p className="text-sm leading-relaxed text-fg-muted">
        Corvantile is built with the open-source software below, each used under the license its authors chose. The full license texts follow the
        list, and the same text is in THIRD-PARTY-NOTICES.txt in the folder Corvantile is installed in.
      </p>
      <input
        type="search"
        aria-label="Find a package"
        placeholder={`Find a package by name, such as ${example}`}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        className={`w-full ${SETTINGS_FIELD}`}
      />
      <ul data-testid="notices-list" className="select-text space-y-0.5 font-mono text-xs text-fg">
        {shown.length === 0 ? <li className="text-fg-subtle">No package by that name.</li> : shown.map((line) => <li key={line}>{line}</li>)}
      </ul>
      <pre className={PREFORMATTED}>{parts.rest}</pre>
    </>
  );
}

export function NoticesViewer({ onClose }: { onClose: () => void }) {
  return (
    <NoticeFrame
      label="Open-source notices"
      testId="open-source-notices"
      title="Open-source notices"
      asset={NOTICES_ASSET}
      failure="The notices could not be loaded. They are also in THIRD-PARTY-NOTICES.txt in the folder Corvantile is installed in."
      onClose={onClose}
    >
      {(text) => <NoticesList text={text} />}
    </NoticeFrame>
  );
}

export function OcctNoticeViewer({ onClose }: { onClose: () => void }) {
  return (
    <NoticeFrame
      label="Open CASCADE notice"
      testId="open-cascade-notice"
      title="Open CASCADE Technology"
      asset={OPEN_CASCADE_ASSET}
      failure="The notice could not be loaded. It is also in OPEN-CASCADE-NOTICE.txt in the folder Corvantile is installed in."
      onClose={onClose}
    >
      {(text) => <pre className={PREFORMATTED}>{text}</pre>}
    </NoticeFrame>
  );
}
