// The page's commands reach the native side of the real window, and native events reach the page.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startDesktop } from './driver.mjs';

describe('the command bridge in the real window', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
  });
  after(() => desktop?.close());

  const answers = [
    { name: 'updates_enabled', args: {}, expected: { ok: true } },
    { name: 'Library_info', args: {}, expected: { err: 'Command Library_info not found' } },
    { name: 'plugin:window|set_title', args: { value: 'x' }, expected: { err: 'Command plugin:window|set_title not allowed by ACL' } },
    { name: 'plugin:window|title', args: {}, expected: { err: 'Command plugin:window|title not found' } },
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
});
