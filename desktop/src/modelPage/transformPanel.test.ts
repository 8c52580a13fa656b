import { describe, expect, it } from 'vitest';

import { angleText, fitScaleText, normalizeAngle, scaleFromText } from './transformPanel';

const measured = (size: [number, number, number]) => ({ triangles: 12, size, volume: 1 });

describe('Transform panel input', () => {
  it.each([
    [-15, -15],
    [375, 15],
    [-375, -15],
    [360, 0],
    [-360, 0],
    [720.004, 0],
    [12.345, 12.35],
    [-0.001, 0],
    [359.999, 360],
  ])('normalizeAngle(%s) is %s', (angle, normal) => {
    expect(Object.is(normalizeAngle(angle), normal)).toBe(true);
  });

  it.each<[string, number | null]>([
    ['150', 1.5],
    ['1,5', 0.015],
    [' 75 ', 0.75],
    ['10000', 100],
    ['0', null],
    ['-20', null],
    ['20000', null],
    ['big', null],
    ['', null],
  ])('scale text %j gives %s', (text, scale) => {
    expect(scaleFromText(text)).toBe(scale);
  });

  it.each<[string, ReturnType<typeof measured> | null, string | null]>([
    ['a longest side of 150', measured([150, 40, 10]), '133'],
    ['a longest side of 400, the height', measured([10, 20, 400]), '50'],
    ['a half rounded upward', measured([8000, 1, 1]), '3'],
    ['no size', measured([0, 0, 0]), null],
    ['no measurements', null, null],
  ])('"Fit 200 mm" for %s types %s', (_, measurements, text) => {
    expect(fitScaleText(measurements)).toBe(text);
  });

  it.each([
    [-15, '-15°'],
    [12.35, '12.4°'],
    [0, '0°'],
    [-0.01, '0°'],
  ])('shows the angle %s as %s', (angle, text) => {
    expect(angleText(angle)).toBe(text);
  });
});
