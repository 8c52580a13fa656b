// The page's commands reach the native side of the real window, and native events reach the page.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { pageOrigin, startDesktop, startLoopbackServer, waitFor } from './driver.mjs';

// A page of another origin, on a loopback web server.
const startForeignServer = () =>
  startLoopbackServer('text/html', '<!doctype html><title>Another origin</title><p>another origin</p>');

describe('the command bridge in the real window', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
  });
  // Whatever the calls were, the program ends normally.
  after(async () => assert.equal(await desktop?.close(), 0));

  const answers = [
    { name: 'updates_enabled', args: {}, expected: { ok: true } },
    { name: 'Library_info', args: {}, expected: { err: 'Command Library_info not found' } },
    { name: 'plugin:window|set_title', args: { value: 'x' }, expected: { err: 'Command plugin:window|set_title not allowed by ACL' } },
    { name: 'plugin:window|title', args: {}, expected: { err: 'Command plugin:window|title not found' } },
    // A target of the wrong shape names no window; the program goes on.
    { name: 'plugin:event|emit_to', args: { event: 'e', target: { kind: 5, label: [] } }, expected: { ok: null } },
    { name: 'plugin:event|listen', args: { event: 'e', handler: -1 }, expected: { err: 'invalid args for command `listen`: expected `event` and `handler`' } },
  ];
  for (const { name, args, expected } of answers) {
    it(`answers ${name} with ${JSON.stringify(expected)}`, async () => {
      assert.deepEqual(await desktop.invoke(name, args), expected);
    });
  }

  it('answers app_facts with the version, Linux and the web view version', async () => {
    const { ok } = await desktop.invoke('app_facts');
    assert.equal(ok.version, '0.6.2');
    assert.equal(ok.os, 'Linux');
    assert.match(ok.webview, /^2\.\d+\.\d+$/);
  });

  it('brings an event emitted through plugin:event|emit back to a page listener, as sent', async () => {
    const payload = { text: '</script><b>"\'`${x}\u2028', count: 3, list: [null, true] };
    await desktop.executeAsyncScript(async () => {
      window.heard = [];
      await window.__CORVANTILE_INTERNALS__.listen('bridge-check', (event) => window.heard.push(event));
    });
    assert.deepEqual(await desktop.invoke('plugin:event|emit', { event: 'bridge-check', payload }), { ok: null });
    const heard = await desktop.waitForPage(() => window.heard.length && window.heard);
    assert.deepEqual(heard, [{ event: 'bridge-check', payload }]);
  });

  it('sends one content type and its own key whatever headers a caller passes', async () => {
    const answers = await desktop.executeAsyncScript(async () => {
      const { invoke } = window.__CORVANTILE_INTERNALS__;
      const answer = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err: String(err) }));
      return Promise.all([
        answer(invoke('library_read_text', { path: 'items/none.json' })),
        answer(invoke('library_read_text', { path: 'items/none.json' }, { 'Content-Type': 'text/plain', 'X-Corvantile-Key': 'guessed' })),
      ]);
    });
    assert.deepEqual(answers[1], answers[0]);
  });

  it('refuses a call without the page\'s key', async () => {
    const answer = await desktop.executeAsyncScript(async () => {
      const response = await fetch('ipc://localhost/updates_enabled', {
        method: 'POST',
        headers: { 'content-type': 'application/json', 'x-corvantile-key': 'guessed' },
        body: '{}',
      });
      return { status: response.status, text: await response.text() };
    });
    assert.deepEqual(answer, { status: 400, text: "This call did not come from Corvantile's own page." });
  });

  it('opens no new window', async () => {
    assert.equal(await desktop.executeScript(() => window.open(location.href)), null);
  });
});

describe('pages of other origins in the real window', () => {
  let desktop;
  let foreign;
  before(async () => {
    foreign = await startForeignServer();
    // The test build lets the view show this one foreign origin; every other one stays refused.
    desktop = await startDesktop({ extraEnv: { CORVANTILE_TEST_FOREIGN_ORIGIN: foreign.origin } });
  });
  after(async () => {
    await desktop?.close();
    foreign?.close();
  });

  it('refuses to leave the page for another origin', async () => {
    // The same server under another name: another origin, which would answer if asked.
    const elsewhere = `${foreign.origin.replace('127.0.0.1', 'localhost')}/elsewhere`;
    await desktop.executeScript((address) => {
      location.href = address;
    }, elsewhere);
    await waitFor(() => desktop.output().includes(`refused to leave the program's page for ${elsewhere}`));
    assert.equal(await desktop.url(), `${pageOrigin}/index.html`);
    assert.deepEqual(foreign.requests, []);
  });

  it('a page of another origin gets no shell internals and cannot call a command, even with a key', async () => {
    const key = await desktop.executeAsyncScript(async () => {
      let seen;
      const original = window.fetch;
      window.fetch = (address, options) => {
        seen = new Headers(options.headers).get('x-corvantile-key');
        return original(address, options);
      };
      await window.__CORVANTILE_INTERNALS__.invoke('updates_enabled');
      window.fetch = original;
      return seen;
    });
    assert.match(key, /^[0-9a-f]{48}$/);
    await desktop.navigate(`${foreign.origin}/`);
    assert.equal(await desktop.executeScript(() => typeof window.__CORVANTILE_INTERNALS__), 'undefined');
    const outcome = await desktop.executeAsyncScript(async (key) => {
      try {
        const response = await fetch('ipc://localhost/updates_enabled', {
          method: 'POST',
          headers: { 'content-type': 'application/json', 'x-corvantile-key': key },
          body: '{}',
        });
        return `answered ${response.status}: ${await response.text()}`;
      } catch (error) {
        return 'failed';
      }
    }, key);
    assert.equal(outcome, 'failed');
    await waitFor(() =>
      desktop.output().includes("refused a call of /updates_enabled that did not come from the program's own page"),
    );
  });

  it('the program\'s page calls again after coming back', async () => {
    await desktop.navigate(`${pageOrigin}/index.html`);
    assert.deepEqual(await desktop.invoke('updates_enabled'), { ok: true });
  });

  it('loads its own page again from any address of it, and calls with the new key', async () => {
    for (const address of [`${pageOrigin}/`, `${pageOrigin}/a/view/`, `${pageOrigin}/index.html`]) {
      const marker = await desktop.executeScript(() => (window.loadMarker = Math.random()));
      await desktop.executeScript((to) => {
        location.href = to;
      }, address);
      await waitFor(async () => (await desktop.executeScript(() => window.loadMarker ?? null)) !== marker, {
        message: `the page loaded from ${address}`,
      });
      await desktop.waitForPage(() => Boolean(window.__CORVANTILE_INTERNALS__));
      assert.deepEqual(await desktop.invoke('updates_enabled'), { ok: true }, address);
    }
  });
});

describe('closing the window while a call waits', () => {
  it('ends the program normally when a command still waits on its folder dialog', async () => {
    // No scripted dialogs: the real folder dialog opens and stays open.
    const desktop = await startDesktop();
    await desktop.executeScript(() => {
      window.__CORVANTILE_INTERNALS__.invoke('library_choose', {});
    });
    await waitFor(() => desktop.windows().length === 2, { message: 'the folder dialog' });
    assert.equal(await desktop.close(), 0);
  });

  it('ends the program normally when a task thread holds a call last as the window closes', async () => {
    const desktop = await startDesktop();
    // Loaded again, the page has history entries, which WebKit lets go with the call's request and
    // aborts for when that happens on a task thread.
    for (let i = 0; i < 2; i += 1) {
      await desktop.navigate(await desktop.url());
      await desktop.waitForPage(() => Boolean(window.__CORVANTILE_INTERNALS__));
    }
    await desktop.executeScript(() => {
      window.__CORVANTILE_INTERNALS__.invoke('test_wait_for_close', {});
    });
    await waitFor(() => desktop.output().includes('test_wait_for_close waits'), { message: 'the call to wait' });
    assert.equal(await desktop.close(), 0);
  });
});
