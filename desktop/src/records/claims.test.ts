import { describe, expect, it } from 'vitest';

import { LibraryStore } from '../store/store';
import { CloudDrive } from '../store/testing/cloudDrive';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { activeClaim, claimModel, claimPrintMinutes, claimTimeLeft, releaseClaim } from './claims';
import { ITEM, itemView } from './itemView';
import { listPresets, savePreset, setDefaultPreset } from './presets';
import { emptyPrintSettings } from './printSettings';
import { fieldValue } from './recordFields';

const NOW = Date.parse('2025-06-15T12:00:00.000Z');
const MINUTE = 60_000;

async function libraryWithModel(printTime: string | null, presetTime: string | null = null) {
  const { store, logFiles } = await openTestLibrary();
  await store.put(ITEM, 'cube', { displayName: 'Cube', ...(printTime === null ? {} : { printSettings: { printTime } }) });
  if (presetTime !== null) {
    const preset = await savePreset(store, null, 'Default', { ...emptyPrintSettings, printTime: presetTime }, NOW);
    await setDefaultPreset(store, preset, true, NOW);
  }
  const minutes = claimPrintMinutes(itemView(store.get(ITEM, 'cube')!), listPresets(store));
  return { store, logFiles, minutes };
}

describe('claiming a model', () => {
  it.each<[string, string | null, string | null, number]>([
    ['its own print time 1h 20m', '1h 20m', null, 140],
    ['no print time', null, null, 90],
    ['10m', '10m', null, 90],
    ['0m', '0m', null, 90],
    ['the default preset when it has no settings of its own', null, '1h 20m', 140],
    ['its own settings without a time over the preset', '', '3h', 90],
  ])('with %s expires after the print and an hour', async (_case, printTime, presetTime, minutesToExpiry) => {
    const { store, minutes } = await libraryWithModel(printTime, presetTime);
    const claim = await claimModel(store, 'cube', '  Sam  ', minutes, NOW);
    expect(claim).toEqual({ by: 'Sam', at: '2025-06-15T12:00:00.000Z', expiresAt: new Date(NOW + minutesToExpiry * MINUTE).toISOString() });
    expect(activeClaim(store, 'cube', NOW)).toEqual(claim);
  });

  it('reads as none once expired, and releasing writes only the name', async () => {
    const { store, logFiles } = await libraryWithModel(null);
    const claim = await claimModel(store, 'cube', 'Sam', null, NOW);
    const expiry = Date.parse(claim.expiresAt);
    expect(activeClaim(store, 'cube', expiry - 1)).toEqual(claim);
    expect(activeClaim(store, 'cube', expiry)).toBeNull();
    const before = logFiles();
    await releaseClaim(store, 'cube');
    expect(logFiles()).toBe(before + 1);
    const record = store.get(ITEM, 'cube')!;
    expect([fieldValue(record, 'claimBy'), fieldValue(record, 'claimAt'), fieldValue(record, 'claimExpiresAt')]).toEqual([
      '',
      claim.at,
      claim.expiresAt,
    ]);
    expect(activeClaim(store, 'cube', NOW)).toBeNull();
  });

  it('cuts the name at 40 characters, never inside one, and refuses a blank name', async () => {
    const { store, logFiles } = await libraryWithModel(null);
    const long = `${'a'.repeat(39)}😀b`;
    expect((await claimModel(store, 'cube', long, null, NOW)).by).toBe(`${'a'.repeat(39)}😀`);
    const before = logFiles();
    await expect(claimModel(store, 'cube', ' \t ', null, NOW)).rejects.toThrow(
      'Type a name, such as Sam, so others know who is printing it.',
    );
    expect(logFiles()).toBe(before);
  });

  it.each<[Record<string, unknown>]>([
    [{ claimBy: 'Sam', claimAt: 5, claimExpiresAt: '2025-06-15T14:00:00.000Z' }],
    [{ claimBy: 7, claimAt: '2025-06-15T12:00:00.000Z', claimExpiresAt: '2025-06-15T14:00:00.000Z' }],
    [{ claimBy: 'Sam', claimAt: '2025-06-15T12:00:00.000Z', claimExpiresAt: 'later' }],
  ])('reads a claim with fields of the wrong kind as none: %j', async (fields) => {
    const { store } = await openTestLibrary();
    await store.put(ITEM, 'cube', fields as Record<string, string>);
    expect(activeClaim(store, 'cube', NOW)).toBeNull();
    expect(activeClaim(store, 'no-such-model', NOW)).toBeNull();
  });

  it('fails with the read-only reason on a library opened for viewing', async () => {
    const { store } = await openReadOnlyLibrary();
    await expect(claimModel(store, 'cube', 'Sam', null, NOW)).rejects.toThrow(store.readOnlyReason!);
  });

  it('is active on the other computer after a sync', async () => {
    const drive = new CloudDrive(2);
    const a = await LibraryStore.open(drive.folders[0]!, 'winAAAA1');
    await a.put(ITEM, 'cube', { displayName: 'Cube' });
    drive.syncAll();
    const b = await LibraryStore.open(drive.folders[1]!, 'winBBBB2');
    const claim = await claimModel(a, 'cube', 'Sam', 45, NOW);
    drive.syncAll();
    await b.load();
    expect(activeClaim(b, 'cube', NOW + 104 * MINUTE)).toEqual(claim);
    expect(activeClaim(b, 'cube', NOW + 105 * MINUTE)).toBeNull();
  });
});

describe('time left of a claim', () => {
  it.each<[number, string]>([
    [59 * MINUTE + 59_000, '~59m left'],
    [60 * MINUTE, '~1h 0m left'],
    [65 * MINUTE + 30_000, '~1h 5m left'],
    [120 * MINUTE, '~2h 0m left'],
    [59_999, '~0m left'],
    [0, 'finishing up'],
    [-MINUTE, 'finishing up'],
  ])('%d ms before the expiry reads %j', (left, expected) => {
    expect(claimTimeLeft({ expiresAt: new Date(NOW + left).toISOString() }, NOW)).toBe(expected);
  });
});
