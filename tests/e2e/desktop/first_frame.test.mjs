// The window's first frames, watched through the X server from the program's start: before the
// page paints, the window shows only the page's own background colour, never the toolkit's white
// or the server's black. A new home starts in the dark look's; once the page has turned light, the
// next start shows the light look's from its first frame.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { pressButton } from './controls.mjs';
import { freshHome, programPath, startDesktop, waitFor } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
/** Set CORVANTILE_SCREENSHOTS to a folder to keep the window's pictures. */
const shots = process.env.CORVANTILE_SCREENSHOTS;
const DARK = '#07070e';
const LIGHT = '#f0f2f8';

/** One start of the program in `env`: the flat colours its window showed before the page, in turn. */
function colorsBeforeThePage(env, name) {
  const picture = join(mkdtempSync(join(tmpdir(), 'corvantile-first-frame-')), 'first.ppm');
  const report = execFileSync(join(root, 'build', 'first-paint'), ['--keep-home', '--first-frame', picture, programPath, '1'], {
    env: { ...process.env, ...env },
    encoding: 'utf8',
  });
  if (shots) {
    mkdirSync(shots, { recursive: true });
    execFileSync('convert', [picture, join(shots, `${name}.png`)]);
  }
  const before = report.match(/before the page: (.*)$/m);
  assert.ok(before, report);
  return [...before[1].matchAll(/(#[0-9a-f]{6}) for/g)].map((match) => match[1]);
}

describe('the first frame of the window', () => {
  let desktop;
  after(() => desktop?.close());

  it("shows the dark look's background and nothing else before the page in a new home", () => {
    assert.deepEqual(colorsBeforeThePage(freshHome(), 'first-frame-dark'), [DARK]);
  });

  it("shows the light look's background from the start after the page turned light", async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: 'winLOOK001' });
    desktop = await startDesktop({ env });
    await pressButton(desktop, 'Settings');
    await pressButton(desktop, 'Light', '[data-testid=appearance]');
    const kept = join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop', 'window.json');
    await waitFor(() => existsSync(kept) && JSON.parse(readFileSync(kept, 'utf8')).background === LIGHT, { message: 'the light background kept' });
    await desktop.close();
    desktop = null;
    assert.deepEqual(colorsBeforeThePage(env, 'first-frame-light'), [LIGHT]);
  });
});
