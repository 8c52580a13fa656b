import { act, cleanup, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import { MemoryFiles } from '../store/files';
import { LibraryStore } from '../store/store';
import { LibraryView } from './LibraryView';

afterEach(cleanup);

async function shown(adopt: number, progress: { carried: number }, store: LibraryStore) {
  const view = (
    <StrictMode>
      <LibraryView libraryStore={store} folderLabel="/lib" adoptPicked={adopt} adoptProgress={progress} onChangeFolder={() => {}} />
    </StrictMode>
  );
  await act(async () => void render(view));
}

describe('the library view', () => {
  it('adopts the waiting folder once per increase, also under StrictMode and when shown anew', async () => {
    const adopt = vi.spyOn(platform.links, 'adoptPicked').mockRejectedValue('No folder is waiting.');
    const store = await LibraryStore.open(new MemoryFiles(), 'win12345678');
    const progress = { carried: 0 };
    await shown(1, progress, store);
    expect(adopt).toHaveBeenCalledTimes(1);
    expect(adopt.mock.calls[0]?.[0]).toMatch(/^ln-\d+-[0-9a-f]{4}$/);
    expect(screen.getByRole('status').textContent).toBe('No folder is waiting.');
    cleanup();
    await shown(1, progress, store);
    expect(adopt).toHaveBeenCalledTimes(1);
    cleanup();
    await shown(3, progress, store);
    expect(adopt).toHaveBeenCalledTimes(3);
    expect(screen.getByText('0 models')).toBeTruthy();
  });
});
