import { describe, expect, it } from 'vitest';

import { bedChoices, bedFit, bedFitText, bedMenuLabel, printerProfileById, printerProfiles, type ModelSize } from './printerProfiles';

const mk4 = printerProfileById('prusa-mk4')!;
const mini = printerProfileById('prusa-mini')!;

describe('printer profiles', () => {
  it('lists 31 beds in menu order, with unique ids and whole sizes', () => {
    expect(printerProfiles).toHaveLength(31);
    expect(printerProfiles[0]!.id).toBe('prusa-mk4');
    expect(printerProfiles[30]!.id).toBe('moonraker');
    expect(new Set(printerProfiles.map((profile) => profile.id)).size).toBe(31);
    for (const { id, width, depth, height } of printerProfiles) {
      expect(id).toMatch(/^[a-z0-9-]+$/);
      expect([width, depth, height].every(Number.isInteger)).toBe(true);
    }
    expect(bedChoices).toEqual(['none', ...printerProfiles.map((profile) => profile.id)]);
  });

  it.each([
    ['prusa-mk4', 'Prusa MK4 · 250 × 210 × 220 mm'],
    ['photon-m3', 'Anycubic Photon M3 · 163 × 102 × 180 mm'],
    ['voron-sw', 'Voron Switchwire · 250 × 210 × 210 mm'],
  ])('labels %s in the bed menu as %s', (id, label) => {
    expect(bedMenuLabel(printerProfileById(id)!)).toBe(label);
  });

  it('finds a profile only by its exact id', () => {
    expect(printerProfileById('bambu-a1-mini')?.name).toBe('Bambu Lab A1 Mini');
    expect(printerProfileById('Prusa-MK4')).toBeUndefined();
    expect(printerProfileById('none')).toBeUndefined();
  });
});

describe('bed fit', () => {
  it.each<[string, ModelSize, typeof mk4, string]>([
    ['exactly the bed', [250, 210, 220], mk4, 'Fits the Prusa MK4.'],
    ['only after a quarter turn', [210, 250, 100], mk4, 'Fits the Prusa MK4 turned a quarter turn.'],
    ['too wide and too tall, turned would be worse', [260.4, 200, 250], mk4, 'Too big for the Prusa MK4: 11 mm too wide and 30 mm too tall.'],
    ['three sides, a tie keeps the placed list', [200.2, 180.5, 185], mini, 'Too big for the Prusa MINI+: 21 mm too wide, 1 mm too deep and 5 mm too tall.'],
    ['only too tall', [100, 100, 300], mk4, 'Too big for the Prusa MK4: 80 mm too tall.'],
  ])('%s', (_, size, profile, text) => {
    expect(bedFitText(bedFit(size, profile), profile)).toBe(text);
  });

  it('keeps excesses unrounded and picks the turned list when it is smaller', () => {
    expect(bedFit([260.4, 200, 250], mk4)).toEqual({ fits: false, turned: false, over: [{ side: 'wide', mm: 260.4 - 250 }, { side: 'tall', mm: 30 }] });
    // Placed: 50 too deep; turned: 10 too wide.
    expect(bedFit([200, 260, 10], mk4)).toEqual({ fits: false, turned: false, over: [{ side: 'wide', mm: 10 }] });
  });
});
