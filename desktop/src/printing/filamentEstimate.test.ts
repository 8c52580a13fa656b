import { describe, expect, it } from 'vitest';

import { estimateFilament, matchDensityMaterial, parseDecimalOrZero, scalePercent } from './filamentEstimate';

describe('the filament a model needs', () => {
  it.each([
    // volume mm³, infill %, material → cm³, g, mm
    [8000, 20, 'PLA', 3.2, 4, 1330],
    [8000, 0, 'PLA', 2, 2.5, 832],
    [8000, 100, 'PLA', 8, 9.9, 3326],
    [8000, 40, 'PETG', 4.4, 5.6, 1829],
    [64_000, 20, 'PLA', 25.6, 31.7, 10643],
    [0, 20, 'ABS', 0, 0, 0],
  ] as const)('%d mm³ at %d%% %s', (volume, infill, material, volumeCm3, weightG, lengthMm) => {
    expect(estimateFilament(volume, infill, material)).toEqual({ volumeCm3, weightG, lengthMm });
  });

  it.each([
    ['PLA', 'PLA'],
    ['  petg ', 'PETG'],
    ['pEtG', 'PETG'],
    ['pa-cf', 'PA-CF'],
    ['nylon', 'Nylon'],
    ['Other', 'PLA'],
    ['Wood PLA', 'PLA'],
    ['', 'PLA'],
    [null, 'PLA'],
  ] as const)('reads the material %j as %s', (name, key) => {
    expect(matchDensityMaterial(name)).toBe(key);
  });
});

describe('reading a typed number', () => {
  it.each([
    ['25', 25],
    [' 25,5 ', 25.5],
    ['-3', -3],
    ['.5', 0.5],
    ['2.', 2],
    ['1e2', 100],
    ['+1E-1', 0.1],
    ['', 0],
    ['word', 0],
    ['1e999', 0],
    ['Infinity', 0],
    ['0x10', 0],
    ['1,2,3', 0],
    ['12 mm', 0],
  ])('%j gives %d', (text, value) => {
    expect(parseDecimalOrZero(text)).toBe(value);
  });

  it.each([
    [20, 40, 200],
    [20, 10, 50],
    [0, 40, null],
    [20, 0, null],
    [20, -5, null],
    [20, Infinity, null],
  ])('a side of %d typed as %d is %j%%', (measured, typed, percent) => {
    expect(scalePercent(measured, typed)).toBe(percent);
  });
});
