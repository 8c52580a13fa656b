// Renders a view inside an open library, with thumbnails and the set of files not on this PC
// chosen by the test.

import { render } from '@testing-library/react';
import type { ReactElement } from 'react';

import type { ItemView } from '../../records/itemView';
import type { LibraryStore } from '../../store/store';
import { openTestLibrary } from '../../store/testing/testLibrary';
import { noThumbnails, type Thumbnails } from '../thumbnails';
import { TestLibraryProvider, testOpenLibrary } from './libraryProvider';

export interface LibraryFacts {
  thumbs?: Thumbnails;
  offline?: ReadonlySet<string>;
}

/** Thumbnails that answer from a table by item id: a text is an address, null none, undefined never answers. */
export function fakeThumbnails(answers: Record<string, string | null | undefined>): Thumbnails {
  return {
    ...noThumbnails(),
    url: (item: ItemView) => {
      const answer = answers[item.id];
      return answer === undefined ? new Promise<never>(() => undefined) : Promise.resolve(answer);
    },
  };
}

export function renderInLibrary(store: LibraryStore, ui: ReactElement, facts: LibraryFacts = {}) {
  const library = testOpenLibrary(store, { thumbs: facts.thumbs ?? noThumbnails(), offline: facts.offline ?? new Set<string>() });
  const inLibrary = (view: ReactElement) => (
    <TestLibraryProvider store={store} library={library}>
      {view}
    </TestLibraryProvider>
  );
  const view = render(inLibrary(ui));
  return { ...view, rerender: (next: ReactElement) => view.rerender(inLibrary(next)) };
}

/** A store with nothing in it, for views that only read what they are given. */
export async function emptyLibrary(): Promise<LibraryStore> {
  return (await openTestLibrary()).store;
}
