import { afterEach, describe, expect, it, vi } from 'vitest';

import { MemoryFiles } from '../store/files';
import { openReadOnlyLibrary, openTestLibrary, TEST_DEVICE } from '../store/testing/testLibrary';
import { DEVICES_FOLDER, HEARTBEAT_MS, otherDevices, startHeartbeat, writeDeviceEntry } from './devices';

const NOW = Date.UTC(2025, 4, 1, 9, 30, 0);
const APP = 'Corvantile for Linux';
const entryPath = (id: string) => `${DEVICES_FOLDER}/${id}.json`;

async function written(name: string, version = '0.6.2') {
  const { store, files } = await openTestLibrary();
  await writeDeviceEntry(store, { name, app: APP, version }, NOW);
  const text = (await files.readText(entryPath(TEST_DEVICE)))!;
  return { text, entry: JSON.parse(text) };
}

describe("this computer's entry", () => {
  it('is two-space JSON with its members in order and a final line feed', async () => {
    const { text } = await written('Workshop PC');
    expect(text).toBe(
      '{\n  "deviceID": "winTEST1",\n  "name": "Workshop PC",\n  "app": "Corvantile for Linux",\n  "version": "0.6.2",\n  "lastOpenedAt": "2025-05-01T09:30:00.000Z"\n}\n',
    );
  });

  it.each([
    ['a name of 100 characters as its first 80', 'n'.repeat(100), 'n'.repeat(80)],
    ['an emoji across the cut whole, one unit short', `${'n'.repeat(79)}\u{1F98A}`, 'n'.repeat(79)],
    ['an emoji that ends at the cut whole', `${'n'.repeat(78)}\u{1F98A}more`, `${'n'.repeat(78)}\u{1F98A}`],
    ['an empty name as "This PC"', '', 'This PC'],
  ])('stores %s', async (_, name, stored) => {
    const { text, entry } = await written(name);
    expect(entry.name).toBe(stored);
    expect(text).not.toMatch(/\\ud[89ab]/i);
  });

  it('cuts the version to 40 units without splitting a character', async () => {
    const { entry } = await written('PC', `${'1'.repeat(39)}\u{1F98A}`);
    expect(entry.version).toBe('1'.repeat(39));
  });

  it('is not written on a library opened for viewing only, nor under an id the list would not read', async () => {
    const { store, files } = await openReadOnlyLibrary();
    await writeDeviceEntry(store, { name: 'PC', app: APP, version: '' }, NOW);
    const odd = { readOnlyReason: null, deviceId: 'win_TEST1', fs: files };
    await writeDeviceEntry(odd, { name: 'PC', app: APP, version: '' }, NOW);
    expect([...files.files.keys()].filter((path) => path.startsWith(DEVICES_FOLDER))).toEqual([]);
  });

  it('lets a failed write reach the caller', async () => {
    const files = new MemoryFiles();
    const store = { readOnlyReason: null, deviceId: TEST_DEVICE, fs: files };
    vi.spyOn(files, 'writeText').mockRejectedValue(new Error('The drive is full.'));
    await expect(writeDeviceEntry(store, { name: 'PC', app: APP, version: '' }, NOW)).rejects.toThrow('The drive is full.');
  });
});

describe('the other devices of a library', () => {
  const device = (deviceID: string, lastOpenedAt: string, more: Record<string, unknown> = {}) =>
    JSON.stringify({ deviceID, name: `PC ${deviceID}`, app: APP, version: '0.6.2', lastOpenedAt, ...more });

  it('lists the readable entries of the others, last opened first', async () => {
    const { store, files } = await openTestLibrary();
    const entries: Record<string, string> = {
      'winOLD1.json': device('winOLD1', '2025-01-02T03:04:05.000Z'),
      'winNEW1.json': device('winNEW1', '2025-04-30T03:04:05.000Z', { name: '', app: 7, version: 'v'.repeat(50) }),
      [`${TEST_DEVICE}.json`]: device(TEST_DEVICE, '2025-05-01T00:00:00.000Z'),
      'broken.json': '{"deviceID": "winBAD1", ',
      'list.json': '["winLIST1"]',
      'text.json': '"winTEXT1"',
      'underscore.json': device('win_BAD1', '2025-03-01T00:00:00.000Z'),
      'noTime.json': device('winNOTIME', 'yesterday'),
      'numberTime.json': device('winNUMBER', 1714550000000 as unknown as string),
      'long.json': device('winLONG1', '2025-02-01T00:00:00.000Z', { name: 'x'.repeat(90), app: 'a'.repeat(90) }),
    };
    for (const [name, text] of Object.entries(entries)) await files.writeText(`${DEVICES_FOLDER}/${name}`, text);
    expect(await otherDevices(store)).toEqual([
      { deviceID: 'winNEW1', name: 'A device', app: '', version: 'v'.repeat(40), lastOpenedAt: '2025-04-30T03:04:05.000Z' },
      { deviceID: 'winLONG1', name: 'x'.repeat(80), app: 'a'.repeat(80), version: '0.6.2', lastOpenedAt: '2025-02-01T00:00:00.000Z' },
      { deviceID: 'winOLD1', name: 'PC winOLD1', app: APP, version: '0.6.2', lastOpenedAt: '2025-01-02T03:04:05.000Z' },
    ]);
  });

  it('is empty without a devices folder, or when it cannot be read', async () => {
    const { store, files } = await openTestLibrary();
    expect(await otherDevices(store)).toEqual([]);
    vi.spyOn(files, 'readTexts').mockRejectedValue(new Error('Permission denied.'));
    expect(await otherDevices(store)).toEqual([]);
  });
});

describe('the heartbeat', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  function platformOf(name: () => Promise<string>, version: () => Promise<string>) {
    return {
      computerName: vi.fn(name),
      help: { facts: vi.fn(async () => ({ version: await version(), os: 'Linux', arch: 'x86_64', webview: '2.50.6' })) },
    };
  }

  async function beating(platform: ReturnType<typeof platformOf>) {
    vi.useFakeTimers({ now: NOW });
    const { store, files } = await openTestLibrary();
    const write = vi.spyOn(files, 'writeText');
    const stop = startHeartbeat(store, platform, APP);
    await vi.advanceTimersByTimeAsync(0);
    const entry = async () => JSON.parse((await files.readText(entryPath(TEST_DEVICE))) ?? 'null');
    const writes = () => write.mock.calls.filter(([path]) => path === entryPath(TEST_DEVICE)).length;
    return { stop, entry, writes };
  }

  it('writes at once and then every hour', async () => {
    const beat = await beating(platformOf(async () => 'Workshop', async () => '0.6.2'));
    expect(await beat.entry()).toMatchObject({ name: 'Workshop', app: APP, version: '0.6.2', lastOpenedAt: '2025-05-01T09:30:00.000Z' });
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS - 1);
    expect(beat.writes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(beat.writes()).toBe(2);
    expect((await beat.entry()).lastOpenedAt).toBe('2025-05-01T10:30:00.000Z');
    beat.stop();
    await vi.advanceTimersByTimeAsync(3 * HEARTBEAT_MS);
    expect(beat.writes()).toBe(2);
  });

  it('writes nothing in an hour without a name, and an empty version without facts', async () => {
    let named = false;
    const beat = await beating(
      platformOf(
        async () => (named ? 'Workshop' : Promise.reject('no name')),
        () => Promise.reject(new Error('no facts')),
      ),
    );
    expect(beat.writes()).toBe(0);
    named = true;
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
    expect(await beat.entry()).toMatchObject({ name: 'Workshop', version: '' });
    beat.stop();
  });

  it('writes nothing for an answer that comes after the stop', async () => {
    let answer: (name: string) => void = () => undefined;
    const beat = await beating(platformOf(() => new Promise((resolve) => (answer = resolve)), async () => '0.6.2'));
    beat.stop();
    answer('Workshop');
    await vi.advanceTimersByTimeAsync(0);
    expect(beat.writes()).toBe(0);
  });

  it('goes on beating after a failed write', async () => {
    vi.useFakeTimers({ now: NOW });
    const { store, files } = await openTestLibrary();
    const write = vi.spyOn(files, 'writeText').mockRejectedValueOnce(new Error('The drive is full.'));
    const stop = startHeartbeat(store, platformOf(async () => 'Workshop', async () => '0.6.2'), APP);
    await vi.advanceTimersByTimeAsync(HEARTBEAT_MS);
    expect(write.mock.calls.filter(([path]) => path === entryPath(TEST_DEVICE))).toHaveLength(2);
    expect(await files.readText(entryPath(TEST_DEVICE))).toContain('"lastOpenedAt": "2025-05-01T10:30:00.000Z"');
    stop();
  });
});
