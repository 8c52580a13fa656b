// notice_show against a notification service on a private session bus (python3-dbusmock).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, describe, it } from 'node:test';

import { waitFor } from '../desktop/driver.mjs';
import { nameHasOwner, python, startSessionBus } from '../support/session_bus.mjs';
import { startHarness } from './harness.mjs';

const callsScript = new URL('../support/notification_calls.py', import.meta.url).pathname;

async function startNotificationService(bus, capabilities) {
  const service = spawn(
    python,
    ['-m', 'dbusmock', '--template', 'notification_daemon', '-p', JSON.stringify({ capabilities })],
    { env: { ...process.env, ...bus.env }, stdio: 'ignore' },
  );
  await waitFor(() => nameHasOwner(bus.address, 'org.freedesktop.Notifications'), {
    message: 'the notification service on the bus',
  });
  return service;
}

const receivedNotices = (bus) => JSON.parse(execFileSync(python, [callsScript, bus.address]).toString());

const unescape = (text) =>
  text.replace(/&(lt|gt|quot|apos|#39|amp);/g, (_, name) => ({ lt: '<', gt: '>', quot: '"', apos: "'", '#39': "'", amp: '&' })[name]);

const title = 'Print finished on "Bench" <MK4> & co. — ' + 'x'.repeat(60); // 100 characters
const body = '🖨 <b>Benchy</b> & friends\nline two ' + 'y'.repeat(400);

describe('desktop notices', () => {
  const cleanups = [];
  after(() => cleanups.forEach((cleanup) => cleanup()));

  for (const capabilities of ['body body-markup', 'body']) {
    it(`shows the title cut to 80 and the body cut to 300 characters (server: ${capabilities})`, async () => {
      const bus = await startSessionBus();
      cleanups.push(() => bus.close());
      const service = await startNotificationService(bus, capabilities);
      cleanups.push(() => service.kill());
      const harness = startHarness({ extraEnv: bus.env });
      assert.deepEqual(await harness.call('notice_show', { title, body }), { ok: null });
      await harness.close();
      const [notice] = receivedNotices(bus);
      assert.equal(notice.summary, [...title].slice(0, 80).join(''));
      const shownBody = capabilities.includes('body-markup') ? unescape(notice.body) : notice.body;
      assert.equal(shownBody, [...body].slice(0, 300).join(''));
      if (capabilities.includes('body-markup')) assert.match(notice.body, /&lt;b&gt;Benchy&lt;\/b&gt; &amp; friends/);
    });
  }

  it('fails with the reason when no notification service is on the bus', async () => {
    const bus = await startSessionBus();
    cleanups.push(() => bus.close());
    const harness = startHarness({ extraEnv: bus.env });
    const { err } = await harness.call('notice_show', { title: 't', body: 'b' });
    await harness.close();
    assert.match(err, /^The notification could not be shown: .*org\.freedesktop\.Notifications/);
  });

  it('refuses a bytes body', async () => {
    const harness = startHarness();
    const answer = await harness.callBytes('notice_show', [1, 2, 3]);
    await harness.close();
    assert.deepEqual(answer, {
      err:
        'invalid args `title` for command `notice_show`: command notice_show expected a value for key title but the IPC call used a bytes payload',
    });
  });
});
