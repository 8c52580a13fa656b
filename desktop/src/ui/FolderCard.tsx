// The centred card that the screens before an open library share, with the box icon on an accent tile.

import type { ReactNode } from 'react';

import { PackageIcon } from './icons';

const BUTTON = 'rounded-lg px-4 py-2 text-sm font-semibold transition-colors disabled:opacity-50';
export const ACCENT_BUTTON = `${BUTTON} bg-accent text-on-accent hover:bg-accent-pressed`;
export const OUTLINED_BUTTON = `${BUTTON} border border-accent text-fg hover:bg-accent/10`;
export const PLAIN_BUTTON = `${BUTTON} text-fg-muted hover:bg-card-hover hover:text-fg`;

export function FolderCard({ testId, title, children }: { testId: string; title: string; children: ReactNode }) {
  return (
    <div className="flex h-full overflow-y-auto bg-bg p-4">
      <section
        data-testid={testId}
        aria-labelledby={`${testId}-title`}
        className="m-auto w-full max-w-2xl rounded-2xl border border-line bg-surface p-8"
      >
        <div className="mb-5 flex items-center gap-4">
          <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-accent text-on-accent">
            <PackageIcon size={26} />
          </div>
          <h1 id={`${testId}-title`} className="text-2xl font-bold tracking-tight text-fg">
            {title}
          </h1>
        </div>
        {children}
      </section>
    </div>
  );
}

export function Problem({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p role="alert" className="mb-4 rounded-lg border border-bad/60 bg-bad/15 px-3 py-2 text-sm text-bad">
      {text}
    </p>
  );
}
