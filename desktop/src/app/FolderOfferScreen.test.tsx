import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { FolderOfferScreen, modelFileCount } from './FolderOfferScreen';

afterEach(cleanup);

describe('the folder offer', () => {
  it.each([
    [1, false, '1 model file'],
    [3, false, '3 model files'],
    [500, true, 'more than 500 model files'],
  ])('counts %i (more: %s) as "%s"', (models, more, text) => {
    expect(modelFileCount(models, more)).toBe(text);
  });

  it.each([
    [false, null, false, true, "in a library of Corvantile’s own."],
    [false, '/docs/Corvantile Library', false, false, "in a library of Corvantile’s own: /docs/Corvantile Library."],
    [true, null, false, false, 'in the library you already have open.'],
    [true, null, true, true, 'in the library you already have open.'],
  ])(
    'library open %s, default %s, busy %s: "Show These Models" disabled %s',
    (libraryOpen, defaultLibrary, busy, disabled, ending) => {
      const offer = { path: '/models', models: 3, more: false, defaultLibrary };
      const none = () => {};
      render(
        <FolderOfferScreen offer={offer} libraryOpen={libraryOpen} busy={busy} problem="It failed." onLink={none} onKeepLibraryHere={none} onBack={none} />,
      );
      expect((screen.getByRole('button', { name: 'Show These Models' }) as HTMLButtonElement).disabled).toBe(disabled);
      expect((screen.getByRole('button', { name: 'Keep the Library Here' }) as HTMLButtonElement).disabled).toBe(busy);
      expect(screen.getByTestId('folder-offer').textContent).toContain(`Tags, prints and pictures you add are kept ${ending}`);
      expect(screen.getByRole('alert').textContent).toBe('It failed.');
    },
  );
});
