import { describe, expect, it } from 'vitest';

import { emptyPrintSettings, type PrintSettings } from '../records/printSettings';
import { openTestLibrary } from '../store/testing/testLibrary';
import { listSnapshots, SNAPSHOT, takeSnapshot } from './snapshots';

const NOW = Date.parse('2025-03-01T10:00:00.000Z');
const pla: PrintSettings = { ...emptyPrintSettings, material: 'PLA', infill: 20 };

describe('snapshots', () => {
  it('labels a blank snapshot by its number and keeps ten, trimming in the same batch', async () => {
    const { store, logFiles } = await openTestLibrary();
    const item = { id: 'cube' };
    for (let n = 0; n < 3; n += 1) await takeSnapshot(store, item, ` Try  ${n} `, pla, NOW + n);
    const fourth = await takeSnapshot(store, item, '   ', pla, NOW + 3);
    expect(fourth).toMatchObject({ fileID: 'cube', label: 'v4', timestamp: new Date(NOW + 3).toISOString(), settings: pla });
    expect(fourth.id).toMatch(/^sn-1740823200003-[0-9a-f]{4}$/);
    expect(listSnapshots(store, 'cube')[3]!.label).toBe('Try 0');
    await takeSnapshot(store, { id: 'other' }, '', pla, NOW + 100);
    for (let n = 4; n < 10; n += 1) await takeSnapshot(store, item, '', pla, NOW + n);
    const before = logFiles();
    await takeSnapshot(store, item, 'Eleventh', pla, NOW + 10);
    expect(logFiles()).toBe(before + 1);
    const kept = listSnapshots(store, 'cube');
    expect(kept).toHaveLength(10);
    expect(kept[0]!.label).toBe('Eleventh');
    expect(kept.map((snapshot) => snapshot.label)).not.toContain('Try 0');
    expect(store.deletedRecords(SNAPSHOT)).toHaveLength(1);
    expect(listSnapshots(store, 'other')).toHaveLength(1);
  });
});
