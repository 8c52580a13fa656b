// Updates, feedback and the diagnostics report in the real window, against a test feed and a test
// feedback service over HTTPS: the bar under the toolbar, Settings › About and Help, and an update
// that installs itself into the marked folder of a copy of the program and starts its program.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { certificateAuthority } from '../support/certificates.mjs';
import { startTestServer } from '../support/test_server.mjs';
import { feedRecord, installedCopy, packageEntries, signature, signingKeys, snapshot, zipPackage } from '../support/update_packages.mjs';
import { plainSpaces, pressButton, textOf, waitText, windowSize } from './controls.mjs';
import { freshHome, programPath, startDesktop, waitFor } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const screenshots = join(root, 'build', 'screenshots');
mkdirSync(screenshots, { recursive: true });
const feedPath = '/updates/linux.json';
const sizes = [
  [1280, 820],
  [900, 600],
];

let authority, server, keys, otherKeys;

before(async () => {
  authority = certificateAuthority();
  server = await startTestServer({ tls: authority.issue(), routes: { 'POST /feedback': { status: 200 } } });
  keys = signingKeys();
  otherKeys = signingKeys();
});
after(() => server?.close());

/** Offers 0.6.3 with a package signed by `signer`. */
function offer(signer = keys) {
  const bytes = zipPackage(packageEntries('0.6.3'));
  server.route('/packages/0.6.3.zip', { body: bytes });
  server.route(feedPath, {
    body: feedRecord({ version: '0.6.3', notes: 'Faster slicing.\nFewer surprises.', url: server.url('/packages/0.6.3.zip'), signature: signature(bytes, signer) }),
  });
}

/** A fresh computer with an empty library, a copy of the test build in a marked folder, and the test services. */
function computer() {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  mkdirSync(library);
  writeSettings(env, { libraryFolder: library, deviceId: 'winUPDT01' });
  const copy = installedCopy(programPath);
  const extraEnv = {
    CORVANTILE_TEST_UPDATE_FEED: server.url(feedPath),
    CORVANTILE_TEST_UPDATE_PUBKEY: keys.publicBase64,
    CORVANTILE_TEST_FEEDBACK_URL: server.url('/feedback'),
    CORVANTILE_TEST_CA: authority.certFile,
    CORVANTILE_STUB_RECORD: join(env.HOME, 'stub-record'),
  };
  return { env, copy, extraEnv, report: join(env.HOME, 'report.txt') };
}


/**
 * Pictures of `name` in both themes at both sizes: the page is loaded anew in each theme with no
 * check stored (so that the daily check runs again), `show` brings it to what is pictured, and
 * `frame` scrolls it into view at each size.
 */
async function eachLook(desktop, name, show, frame = async () => undefined) {
  for (const theme of ['dark', 'light']) {
    await desktop.executeScript((mode) => {
      localStorage.setItem('cn_theme_mode', mode);
      localStorage.removeItem('corvantile.lastUpdateCheck');
    }, theme);
    await desktop.navigate(await desktop.url());
    await windowSize(desktop, 1280, 820);
    await show();
    for (const [width, height] of sizes) {
      await windowSize(desktop, width, height);
      await frame();
      await desktop.screenshot(join(screenshots, `${name}-${width}x${height}-${theme}.png`));
    }
  }
  await desktop.executeScript(() => {
    localStorage.setItem('cn_theme_mode', 'dark');
    localStorage.removeItem('corvantile.lastUpdateCheck');
  });
  await desktop.navigate(await desktop.url());
  await windowSize(desktop, 1280, 820);
}

const scrollTo = (desktop, selector) => () => desktop.executeScript((found) => document.querySelector(found).scrollIntoView({ block: 'center' }), selector);

describe('the update bar, About and Help in the real window', () => {
  let machine, desktop;
  before(async () => {
    offer(otherKeys);
    machine = computer();
    desktop = await startDesktop({ env: machine.env, extraEnv: machine.extraEnv, program: machine.copy.program, dialogs: [machine.report] });
    await windowSize(desktop, 1280, 820);
  });
  after(() => desktop?.close());

  it('offers the release under the toolbar 8 seconds after the library opens, and fails an install that does not verify', async () => {
    const opened = Date.now();
    const text = await waitText(desktop, '[data-testid=update-bar]', (bar) => bar.includes('is ready to install.'));
    assert.ok(Date.now() - opened >= 7000, 'not before the daily check is due');
    assert.ok(text.startsWith('Corvantile 0.6.3 is ready to install.'), text);
    assert.ok(
      await desktop.executeScript(() => !!document.querySelector('[data-testid=update-bar]').previousElementSibling.querySelector('input[type=search], button[aria-label=Settings]')),
      'the bar follows the toolbar',
    );
    const before = snapshot(machine.copy.folder);
    await pressButton(desktop, 'Install and Restart', '[data-testid=update-bar]');
    await waitText(desktop, '[data-testid=update-bar]', (bar) =>
      bar.includes('Corvantile 0.6.3 is ready to install.The update could not be downloaded or did not pass its signature check. Nothing was changed.'),
    );
    assert.deepEqual(snapshot(machine.copy.folder), before);
    await eachLook(desktop, 'update-bar', async () => {
      await waitText(desktop, '[data-testid=update-bar]', (bar) => bar.includes('is ready to install.'), 'the bar after a reload');
      await pressButton(desktop, 'Install and Restart', '[data-testid=update-bar]');
      await waitText(desktop, '[data-testid=update-bar]', (bar) => bar.includes('Nothing was changed.'), 'the failure in the bar');
    });
    await waitText(desktop, '[data-testid=update-bar]', (bar) => bar.includes('is ready to install.'), 'the bar after a reload');
  });

  it('puts the version off for good with "Later", across a restart', async () => {
    await pressButton(desktop, 'Later', '[data-testid=update-bar]');
    await waitFor(async () => (await textOf(desktop, '[data-testid=update-bar]')) === null, { message: 'the bar gone' });
    await desktop.executeScript(() => localStorage.removeItem('corvantile.lastUpdateCheck'));
    const asked = server.requests.filter((request) => request.path === feedPath).length;
    await desktop.restart();
    await waitFor(() => server.requests.filter((request) => request.path === feedPath).length > asked, { message: 'the daily check after the restart', timeoutMs: 30000 });
    await waitFor(() => desktop.executeScript(() => localStorage.getItem('corvantile.lastUpdateCheck') !== null), { message: 'the check answered' });
    await desktop.painted();
    assert.equal(await textOf(desktop, '[data-testid=update-bar]'), null);
  });

  it('checks in Settings › About: the latest version and when the last check was', async () => {
    // The offer the daily check found lives in the page: a new page starts without one.
    server.route(feedPath, { status: 204 });
    const checkNow = async () => {
      await pressButton(desktop, 'Settings');
      await pressButton(desktop, 'Check for Updates', '[data-testid=updates]');
      await waitText(desktop, '[data-testid=updates] [role=status]', (text) => text === 'You have the latest version.');
    };
    await desktop.navigate(await desktop.url());
    await checkNow();
    assert.match(plainSpaces(await textOf(desktop, '[data-testid=update-last-checked]')), /^Last checked today at \d{1,2}:\d\d [AP]M$/);
    await eachLook(desktop, 'settings-about-updates', checkNow, scrollTo(desktop, '[data-testid=updates]'));
  });

  it('sends feedback from Settings › Help with the app line, and keeps the text when the service refuses it', async () => {
    const type = async (selector, text) => desktop.type(await desktop.find(selector), text);
    await pressButton(desktop, 'Settings');
    await type('[data-testid=help] textarea', 'The bed view is upside down.');
    await type('[data-testid=help] input[type=email]', 'me@example.org');
    const before = server.requests.length;
    await pressButton(desktop, 'Send', '[data-testid=help]');
    await waitText(desktop, '[data-testid=feedback-result]', (text) => text === 'Thank you. Your message was sent.');
    const sent = JSON.parse(server.requests[before].body.toString());
    assert.match(sent.app, /^Corvantile 0\.6\.2 · Linux x86_64 · WebView \d+\.\d+\.\d+$/);
    assert.deepEqual([sent.message, sent.replyTo], ['The bed view is upside down.', 'me@example.org']);
    assert.deepEqual(await desktop.executeScript(() => [...document.querySelectorAll('[data-testid=help] textarea, [data-testid=help] input')].map((field) => field.value)), ['', '']);

    server.route('POST /feedback', { status: 429 });
    const refused = async () => {
      await type('[data-testid=help] textarea', 'Again, please.');
      await pressButton(desktop, 'Send', '[data-testid=help]');
      await waitText(desktop, '[data-testid=feedback-result]', (text) => text === 'Too many messages were sent from this network. Try again in a minute.');
    };
    await refused();
    assert.equal(await desktop.executeScript(() => document.querySelector('[data-testid=help] textarea').value), 'Again, please.');
    await eachLook(
      desktop,
      'settings-help',
      async () => {
        await pressButton(desktop, 'Settings');
        await refused();
      },
      scrollTo(desktop, '[data-testid=help] form'),
    );
    server.route('POST /feedback', { status: 200 });
    await pressButton(desktop, 'Settings');
  });

  it('saves the report with the home folder blanked', async () => {
    // A page error naming a file below the home folder goes into the log the report carries.
    await desktop.executeScript((home) => window.dispatchEvent(new ErrorEvent('error', { message: `could not read ${home}/Corvantile Library/blobs/a.stl` })), machine.env.HOME);
    await pressButton(desktop, 'Save Report…', '[data-testid=help]');
    const saved = await waitText(desktop, '[data-testid=report-result]', (text) => text.startsWith('Saved the report as'));
    assert.equal(saved, 'Saved the report as report.txt. Open it and look it over before you send it to anyone.');
    const report = readFileSync(machine.report, 'utf8');
    assert.match(report, /^Corvantile diagnostics\n/);
    assert.match(report, /\[error\] could not read ‹path›/);
    assert.ok(!report.includes(machine.env.HOME), report);
  });
});

describe('an update installed in the real window', () => {
  it('replaces the marked folder, closes the window with 0 and starts the new program', async () => {
    offer(keys);
    const machine = computer();
    const desktop = await startDesktop({ env: machine.env, extraEnv: machine.extraEnv, program: machine.copy.program });
    await waitText(desktop, '[data-testid=update-bar]', (bar) => bar.includes('Corvantile 0.6.3 is ready to install.'));
    await pressButton(desktop, 'Install and Restart', '[data-testid=update-bar]');
    // The old program has ended once the new one has started; its window is gone by then.
    const record = await waitFor(() => {
      try {
        return readFileSync(machine.extraEnv.CORVANTILE_STUB_RECORD, 'utf8');
      } catch {
        return null;
      }
    }, { message: "the new program's start", timeoutMs: 30000 });
    assert.equal(record, 'started with 0 arguments: \n');
    assert.equal(await desktop.close(), 0);
    assert.deepEqual(Object.keys(snapshot(machine.copy.folder)), ['THIRD-PARTY-NOTICES.txt', 'corvantile', 'corvantile.install', 'occt', 'occt/occt-import-js.js']);
  });
});
