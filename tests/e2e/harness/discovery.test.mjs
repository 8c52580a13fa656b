// printers_find through the real router, inside network namespaces of the test's own: the harness
// sees only 10.77.0.0/24, where test printers answer at .5 (OctoPrint), .6 (Moonraker) and .7 (an
// OctoPrint that asks for a key).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { namespacesUnavailable, runNamespace, startNamespaces, startPrintersIn } from '../support/network_namespaces.mjs';
import { startHarness } from './harness.mjs';

const inNamespace = new URL('../support/in_namespace.sh', import.meta.url).pathname;
const unavailable = namespacesUnavailable();

describe('Find Printers', { skip: unavailable ?? false }, () => {
  let spaces;
  let harness;
  before(() => {
    spaces = startNamespaces(['10.77.0.5', '10.77.0.6', '10.77.0.7']);
    harness = startHarness({ wrapper: [...spaces.exec, inNamespace], extraEnv: { CORVANTILE_RUN_NET_NS: runNamespace } });
  });
  after(async () => {
    await harness?.close();
    spaces?.remove();
  });

  it('lists the printers that answer on the subnet, by address, whatever members the call holds', async () => {
    const printers = await startPrintersIn(spaces.printers, [
      { type: 'octoprint', host: '10.77.0.5', port: 80 },
      { type: 'moonraker', host: '10.77.0.6', port: 7125 },
      { type: 'octoprint', host: '10.77.0.7', port: 80, key: 'secret' },
    ]);
    try {
      const expected = [
        { name: 'OctoPrint at 10.77.0.5', url: 'http://10.77.0.5', apiType: 'octoprint' },
        { name: 'Moonraker at 10.77.0.6', url: 'http://10.77.0.6:7125', apiType: 'moonraker' },
      ];
      const started = Date.now();
      assert.deepEqual(await harness.call('printers_find'), { ok: expected });
      assert.ok(Date.now() - started < 16000);
      assert.deepEqual(await harness.call('printers_find', { unread: true, subnet: '0.0.0.0/0' }), { ok: expected });
    } finally {
      await printers.stop();
    }
  });

  it('answers an empty list when nothing answers', async () => {
    assert.deepEqual(await harness.call('printers_find'), { ok: [] });
  });
});

describe('the namespace wrapper', () => {
  it('refuses to run a command in the namespace the run started in', () => {
    const refused = spawnSync(inNamespace, ['true'], { env: { ...process.env, CORVANTILE_RUN_NET_NS: runNamespace } });
    assert.equal(refused.status, 97);
    assert.match(refused.stderr.toString(), /refusing to run outside a network namespace/);
    assert.equal(spawnSync(inNamespace, ['true'], { env: { ...process.env, CORVANTILE_RUN_NET_NS: '' } }).status, 97);
  });
});
