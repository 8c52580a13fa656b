// The main window fits the screen it opens on: each case on a screen of its own size.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, describe, it } from 'node:test';

import { freshHome, programPath, waitFor } from './driver.mjs';
import { geometry, startScreen, windowOf } from '../support/screen.mjs';

async function openOn(width, height, cleanups) {
  const screen = await startScreen(width, height);
  cleanups.push(() => screen.close());
  await waitFor(screen.managed, { message: 'openbox to manage the screen' });
  const program = spawn(programPath, [], {
    env: { ...process.env, ...freshHome(), DISPLAY: screen.display, GSETTINGS_BACKEND: 'memory' },
    stdio: 'ignore',
  });
  cleanups.push(() => program.kill());
  const window = await waitFor(() => windowOf(screen.display, program.pid), { message: 'the main window' });
  return () => geometry(screen.display, window);
}

// Waits until the window shows `wanted`; a mismatch fails with what the window last was.
async function settles(read, wanted, message) {
  let last;
  try {
    await waitFor(() => wanted((last = read())), { timeoutMs: 10000, message });
  } catch (error) {
    assert.fail(`${error.message}; the window was ${JSON.stringify(last)}`);
  }
}

describe('the main window fit', () => {
  const cleanups = [];
  after(() => cleanups.forEach((cleanup) => cleanup()));

  it('is maximized on a 1024×600 screen, lower than the smallest usable size', async () => {
    const read = await openOn(1024, 600, cleanups);
    await settles(read, (window) => window.maximized, 'the window to be maximized');
  });

  it('fills a 1280×720 screen with its outer rectangle at (0, 0)', async () => {
    const read = await openOn(1280, 720, cleanups);
    await settles(
      read,
      ({ outer, maximized }) =>
        !maximized && outer?.x === 0 && outer.y === 0 && outer.width === 1280 && outer.height === 720,
      'the outer rectangle 1280×720 at (0, 0)',
    );
  });

  it('keeps its configured inner size of 1280×820 on a large screen', async () => {
    const read = await openOn(1920, 1200, cleanups);
    await settles(
      read,
      ({ inner, outer, maximized }) => !maximized && outer && inner.width === 1280 && inner.height === 820,
      'the inner size 1280×820',
    );
  });
});
