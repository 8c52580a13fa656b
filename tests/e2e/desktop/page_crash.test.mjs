// A web process that dies brings its page back instead of leaving a blank window; one that keeps
// dying gets a plain message with a Reload button instead of a loop of reloads. WebDriver drops
// its session when the page's process dies, so the test page reports each load's command round
// trip on the program's output, and the window is worked with X key presses.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { pageOrigin, startDesktop, waitFor } from './driver.mjs';

/** The pid of the program's web process, found among its children. */
function webProcessOf(program) {
  const children = execFileSync('pgrep', ['-P', String(program)]).toString().trim().split('\n');
  const web = children.find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'));
  assert.ok(web, 'the program has no web process');
  return Number(web);
}

const roundTrips = (desktop) => desktop.output().split('round trip true').length - 1;

function waitForRoundTrips(desktop, count, message) {
  return waitFor(() => roundTrips(desktop) >= count, { timeoutMs: 30000, message });
}

// Keys reach the window once a click in an empty corner has given it the keyboard.
function press(desktop, keys) {
  const [window] = desktop.windows();
  execFileSync('xdotool', ['mousemove', '--window', window, '5', '5', 'click', '1']);
  execFileSync('xdotool', ['key', '--clearmodifiers', keys]);
}

describe('a web process that ends', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
    await desktop.navigate(`${pageOrigin}/test/record-root.html?main=test/round-trip.js`);
    await waitForRoundTrips(desktop, 1, 'the test page to call a command');
  });
  after(async () => {
    // Closed as a user would, since the WebDriver session is gone.
    press(desktop, 'alt+F4');
    assert.equal(await desktop.close(), 0);
  });

  it('is followed by the page loaded again, whose commands round-trip', async () => {
    const first = webProcessOf(desktop.pid());
    process.kill(first, 'SIGKILL');
    await waitForRoundTrips(desktop, 2, 'the page to load again and call a command');
    assert.match(desktop.output(), /the page stopped: its web process crashed; loading it again/);
    assert.notEqual(webProcessOf(desktop.pid()), first);
  });

  it('shows a message with a Reload button when it ends again within 10 s; Reload brings the page back', async () => {
    const message = /the page stopped again: its web process crashed; showing the reload message/;
    // The first end may lie more than 10 s back on a slow machine: then this end reloads too, and
    // the next one, moments later, is the one within 10 s.
    for (let tries = 0; tries < 2 && !message.test(desktop.output()); tries += 1) {
      const ended = webProcessOf(desktop.pid());
      const ends = desktop.output().split('the page stopped').length;
      const trips = roundTrips(desktop);
      process.kill(ended, 'SIGKILL');
      await waitFor(() => desktop.output().split('the page stopped').length > ends, { message: 'the end to be noticed' });
      // A web process killed while it starts takes the whole program down (WebKit's own abort):
      // the next one is ended only once its page has called a command.
      if (!message.test(desktop.output())) await waitForRoundTrips(desktop, trips + 1, 'the page again');
    }
    assert.match(desktop.output(), message);
    const before = roundTrips(desktop);
    press(desktop, 'Return');
    await waitForRoundTrips(desktop, before + 1, 'Reload to bring the page back');
  });
});
