// The tray icon and its printer lines, read back over D-Bus from a StatusNotifierWatcher of the
// test's own on a private session bus.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';

import { startDesktop, waitFor } from './driver.mjs';
import { python, startSessionBus } from '../support/session_bus.mjs';

const support = (name) => new URL(`../support/${name}`, import.meta.url).pathname;

describe('the tray icon', () => {
  let bus, watcher, desktop;
  const items = [];
  before(async () => {
    bus = await startSessionBus();
    watcher = spawn(python, [support('status_notifier_watcher.py')], {
      env: { ...process.env, ...bus.env },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const lines = createInterface({ input: watcher.stdout });
    await new Promise((resolve) => lines.once('line', resolve));
    lines.on('line', (line) => items.push(JSON.parse(line)));
    desktop = await startDesktop({ extraEnv: bus.env });
  });
  after(async () => {
    await desktop?.close();
    watcher?.kill();
    bus?.close();
  });

  const readItem = (...extra) => {
    const [item] = items;
    return execFileSync(python, [support('status_notifier_item.py'), item.service, item.path, ...extra], {
      env: { ...process.env, ...bus.env },
    }).toString();
  };
  const shown = () => JSON.parse(readItem());
  const windowState = () =>
    execFileSync('xprop', ['-id', mainWindow(), '_NET_WM_STATE']).toString();
  const mainWindow = () =>
    execFileSync('xdotool', ['search', '--pid', String(desktop.pid()), '--name', 'Corvantile']).toString().trim().split('\n').pop();

  it('registers with the title "Corvantile" and a menu of "Open Corvantile" alone', async () => {
    await waitFor(() => items.length > 0, { message: 'the tray icon to register' });
    const tray = shown();
    assert.equal(tray.title, 'Corvantile');
    assert.deepEqual(tray.menu, [{ label: 'Open Corvantile', enabled: true, type: 'standard' }]);
  });

  it('shows twelve of thirteen printer lines, and the title up to 120 characters', async () => {
    const lines = Array.from({ length: 13 }, (_, i) => `Printer ${String(i).padStart(2, '0')}: printing ` + 'x'.repeat(14));
    assert.deepEqual(await desktop.invoke('tray_printers', { lines }), { ok: null });
    // "Corvantile" and three lines of 34 characters make 115; a fourth would pass 120.
    const title = ['Corvantile', ...lines.slice(0, 3)].join('\n');
    const tray = await waitFor(() => {
      const now = shown();
      return now.title === title && now;
    }, { message: 'the title with the printer lines' });
    assert.deepEqual(tray.menu, [
      ...lines.slice(0, 12).map((label) => ({ label, enabled: false, type: 'standard' })),
      { label: '', enabled: true, type: 'separator' },
      { label: 'Open Corvantile', enabled: true, type: 'standard' },
    ]);
  });

  it('brings a minimized window back when "Open Corvantile" is chosen', async () => {
    execFileSync('xdotool', ['windowminimize', mainWindow()]);
    await waitFor(() => windowState().includes('_NET_WM_STATE_HIDDEN'), { message: 'the window to be minimized' });
    readItem('click', 'Open Corvantile');
    await waitFor(() => !windowState().includes('_NET_WM_STATE_HIDDEN'), { message: 'the window to come back' });
  });

  it('goes back to "Open Corvantile" alone for an empty list', async () => {
    assert.deepEqual(await desktop.invoke('tray_printers', { lines: [] }), { ok: null });
    const tray = await waitFor(() => {
      const now = shown();
      return now.menu.length === 1 && now;
    }, { message: 'the menu without printer lines' });
    assert.equal(tray.title, 'Corvantile');
  });
});
