// A file dragged with the pointer from another program's window onto the real window, over X's own
// drag-and-drop protocol, becomes a model of the library; the page hears the drag while it hovers.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { stampOf, writeAchievementsSeen, writeMarker } from '../support/libraryFolder.mjs';
import { geometry } from '../support/screen.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const dragSource = new URL('./drag_source.py', import.meta.url).pathname;

const xdotool = (...args) => execFileSync('xdotool', args.map(String));
/** A window's inner rectangle on the screen: {x, y, width, height}. */
const placeOf = (window) => geometry(process.env.DISPLAY, window).inner;

const centre = ({ x, y, width, height }) => ({ x: x + Math.floor(width / 2), y: y + Math.floor(height / 2) });
// GDK_ACTION_COPY
const copyAction = 2;
const contains = (box, point) => point.x >= box.x && point.x < box.x + box.width && point.y >= box.y && point.y < box.y + box.height;

/** Starts the drag source offering `files`; answers {window, lines, close} once its window is shown. */
async function startDragSource(files) {
  const child = spawn('/usr/bin/python3', [dragSource, ...files], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (line) => lines.push(line));
  const window = await waitFor(() => lines[0], { message: 'the drag source window' });
  return { window, lines, close: () => child.kill() };
}

describe('dragging a file from another program onto the real window', () => {
  let desktop;
  let library;
  let source;
  let pointer;
  let held = false;
  before(async () => {
    pointer = /x:(\d+) y:(\d+)/.exec(xdotool('getmouselocation').toString()).slice(1);
    const env = freshHome();
    library = join(env.HOME, 'Corvantile Library');
    writeMarker(library, 'e2e-drag');
    writeAchievementsSeen(library, stampOf('winE2E01'));
    writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
    desktop = await startDesktop({ env });
  });
  after(async () => {
    source?.close();
    // Later tests find the pointer where the screen had it, its button up.
    if (held) xdotool('mouseup', 1);
    if (pointer) xdotool('mousemove', ...pointer);
    await desktop?.close();
  });

  const statusText = () => desktop.executeScript(() => document.querySelector('[role="status"]')?.textContent ?? '');
  const countText = () => desktop.executeScript(() => document.querySelector('[data-testid="count"]')?.textContent);
  const heard = () => desktop.executeScript(() => window.__heard);
  /** Waits until the page has heard `name` more than `count` times. */
  const heardMore = (name, count) =>
    waitFor(async () => (await heard()).filter((event) => event.name === name).length > count, { message: `the page to hear ${name}` });

  it('tells the page of the hover, the leave and the drop, stays on the page and adds the model', async () => {
    await waitFor(async () => typeof (await countText()) === 'string', { message: 'the library view' });
    const page = await desktop.url();
    await desktop.executeAsyncScript(async () => {
      window.__heard = [];
      for (const name of ['shell:drag-enter', 'shell:drag-over', 'shell:drag-leave', 'shell:drag-drop'])
        await window.__CORVANTILE_INTERNALS__.listen(name, ({ payload }) => window.__heard.push({ name, payload }));
    });
    const model = join(desktop.env.HOME, 'Downloads', 'bracket.stl');
    mkdirSync(join(desktop.env.HOME, 'Downloads'));
    writeFileSync(model, 'solid bracket\nendsolid bracket\n');
    source = await startDragSource([model]);
    const outside = centre(placeOf(source.window));
    const view = placeOf(desktop.windows()[0]);
    const inside = { x: view.x + Math.floor(view.width * 0.75), y: view.y + Math.floor(view.height * 0.6) };
    assert.ok(!contains(placeOf(source.window), inside), 'the drag source leaves the drop point free');
    const onPage = ({ x, y }) => ({ x: x - view.x, y: y - view.y });
    const moveTo = ({ x, y }) => xdotool('mousemove', x, y);
    const nudged = { x: inside.x + 5, y: inside.y + 5 };

    moveTo(outside);
    xdotool('mousedown', 1);
    held = true;
    // Past the drag threshold on the source, then onto the window, out to the source and in again.
    moveTo({ x: outside.x + 10, y: outside.y + 10 });
    moveTo({ x: outside.x + 20, y: outside.y + 20 });
    for (const entry of [0, 1]) {
      moveTo(inside);
      await heardMore('shell:drag-enter', entry);
      moveTo(nudged);
      await heardMore('shell:drag-over', entry);
      if (entry === 0) {
        moveTo(outside);
        await heardMore('shell:drag-leave', 0);
      }
    }
    xdotool('mouseup', 1);
    held = false;

    await waitFor(async () => (await statusText()) === 'Added 1 model.', { message: 'the summary "Added 1 model."', timeoutMs: 30000 }).catch(
      async (error) => {
        throw new Error(`${error.message}; the status says "${await statusText()}"`);
      },
    );
    await waitFor(async () => (await countText()) === '1 model', { message: 'the count 1 model' });
    assert.equal(await desktop.url(), page);
    const items = readdirSync(join(library, 'items')).map((file) => JSON.parse(readFileSync(join(library, 'items', file), 'utf8')).fields);
    assert.deepEqual(
      items.map(({ displayName, folderPaths }) => [displayName.v, folderPaths.v]),
      [['bracket', []]],
    );
    // The source hears its drop taken as a copy, so a file manager keeps the file.
    await waitFor(() => source.lines.includes(`drag-end ${copyAction}`), { message: `a copy in ${source.lines}` });

    const events = await heard();
    const runs = events.filter((event, index) => index === 0 || event.name !== events[index - 1].name);
    assert.deepEqual(
      runs.map((event) => event.name),
      ['shell:drag-enter', 'shell:drag-over', 'shell:drag-leave', 'shell:drag-enter', 'shell:drag-over', 'shell:drag-drop'],
    );
    assert.deepEqual(runs[0].payload, onPage(inside));
    assert.deepEqual(runs[1].payload, onPage(nudged));
    assert.deepEqual(runs.at(-1).payload, { ...onPage(nudged), paths: [model] });
  });
});
