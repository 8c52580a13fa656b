import assert from 'node:assert/strict';
import { test } from 'node:test';

import { startHarness } from './harness.mjs';

test('the harness answers commands through the real router', async () => {
  const harness = startHarness();
  assert.deepEqual(await harness.call('updates_enabled'), { ok: true });
  assert.equal((await harness.call('app_facts')).ok.version, '0.6.2');
  assert.deepEqual(await harness.call('Library_info'), { err: 'Command Library_info not found' });
  assert.equal(await harness.close(), 0);
});
