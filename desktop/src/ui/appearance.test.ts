import { afterEach, describe, expect, it } from 'vitest';

import {
  accentColors,
  applyAppearance,
  lightnessColors,
  lightnessPalette,
  logoSize,
  parseHexColor,
  pressedShade,
  readAccent,
  readAppName,
  readDiscoverName,
  readLightness,
  rememberDiscoverName,
  readThemeMode,
  setAppName,
  setLightness,
  setThemeMode,
  textOnAccent,
} from './appearance';

const root = document.documentElement;

afterEach(() => {
  localStorage.clear();
  root.removeAttribute('style');
  root.removeAttribute('data-theme');
});

describe('colour helpers', () => {
  it.each([
    ['#f97316', '#f97316'],
    ['F97316', '#f97316'],
    ['  #ABC ', '#aabbcc'],
    ['##abc', null],
    ['orange', null],
    ['#abcd', null],
    ['', null],
  ])('parseHexColor(%j) is %j', (text, color) => {
    expect(parseHexColor(text)).toBe(color);
  });

  it.each([
    ['#f97316', '#e06814'],
    ['#f59e0b', '#dd8e0a'],
    ['#10b981', '#0ea774'],
    ['#0ea5e9', '#0d95d2'],
    ['#8b5cf6', '#7d53dd'],
    ['#ec4899', '#d4418a'],
    ['#f43f5e', '#dc3955'],
    ['#06b6d4', '#05a4bf'],
    ['#ffffff', '#e6e6e6'],
  ])('pressedShade(%s) is %s', (color, shade) => {
    expect(pressedShade(color)).toBe(shade);
  });

  it('draws dark ink on every built-in accent and white on a deep blue', () => {
    for (const { color } of accentColors) expect(textOnAccent(color)).toBe('#0b0b12');
    expect(textOnAccent('#2563eb')).toBe('#ffffff');
    expect(textOnAccent('#000000')).toBe('#ffffff');
  });

  it('takes each anchor exactly at 0, 50 and 100, and rounds halves up in between', () => {
    const column = (index: 0 | 1 | 2) =>
      Object.fromEntries(
        lightnessPalette.map(({ token, anchors }) => [
          token,
          `#${anchors[index].map((c) => c.toString(16).padStart(2, '0')).join('')}`,
        ]),
      );
    expect(lightnessColors(0)).toEqual(column(0));
    expect(lightnessColors(50)).toEqual(column(1));
    expect(lightnessColors(100)).toEqual(column(2));
    expect(lightnessColors(-20)).toEqual(column(0));
    expect(lightnessColors(180)).toEqual(column(2));
    // --color-bg at 25: 210→240 gives 225, 214→242 gives 228, 228→248 gives 238
    expect(lightnessColors(25)['--color-bg']).toBe('#e1e4ee');
    // --color-fg at 25: 18→26 gives 22, 18→26 gives 22, 34→46 gives 40
    expect(lightnessColors(25)['--color-fg']).toBe('#161628');
    // --color-fg-subtle at 75: 102→92 gives 97, 134→124 gives 129
    expect(lightnessColors(75)['--color-fg-subtle']).toBe('#616181');
  });

  it.each([
    [1024, 512, 256, 128],
    [100, 50, 100, 50],
    [1, 1000, 1, 256],
    [3000, 1, 256, 1],
  ])('a %i × %i logo is kept at %i × %i', (width, height, keptWidth, keptHeight) => {
    expect(logoSize(width, height)).toEqual({ width: keptWidth, height: keptHeight });
  });
});

describe('stored preferences', () => {
  it.each([
    ['cn_theme_mode', 'light', () => readThemeMode(), 'light'],
    ['cn_theme_mode', 'System', () => readThemeMode(), 'dark'],
    ['cn_lightness', '0', () => readLightness(), 0],
    ['cn_lightness', '101', () => readLightness(), 50],
    ['cn_lightness', '12.5', () => readLightness(), 50],
    ['cn_accent', 'F97316', () => readAccent(), '#f97316'],
    ['cn_accent', '#ABC', () => readAccent(), '#aabbcc'],
    ['cn_accent', 'orange', () => readAccent(), '#f97316'],
    ['cn_app_name', '   ', () => readAppName(), null],
  ])('%s holding %j reads as %j', (key, value, read, expected) => {
    localStorage.setItem(key, value);
    expect(read()).toBe(expected);
  });

  it('folds an app name, keeps 40 characters, and removes it when empty', () => {
    setAppName('  My   Workshop  ');
    expect(localStorage.getItem('cn_app_name')).toBe('My Workshop');
    setAppName('x'.repeat(50));
    expect(readAppName()).toBe('x'.repeat(40));
    setAppName('   ');
    expect(localStorage.getItem('cn_app_name')).toBeNull();
  });

  it('counts the 40 characters of a name in code points, never splitting one', () => {
    const name = `${'x'.repeat(39)}🦊🦊`;
    setAppName(name);
    expect(readAppName()).toBe(`${'x'.repeat(39)}🦊`);
    rememberDiscoverName('🦊'.repeat(45));
    expect(readDiscoverName()).toBe('🦊'.repeat(40));
  });
});

describe('applying the look', () => {
  it('starts dark with the default accent and no palette values', () => {
    let announced = 0;
    const count = () => (announced += 1);
    window.addEventListener('cn-appearance', count);
    applyAppearance();
    window.removeEventListener('cn-appearance', count);
    expect(root.dataset.theme).toBe('dark');
    expect(root.style.getPropertyValue('--color-accent')).toBe('#f97316');
    expect(root.style.getPropertyValue('--color-accent-pressed')).toBe('#e06814');
    expect(root.style.getPropertyValue('--color-on-accent')).toBe('#0b0b12');
    expect(root.style.getPropertyValue('--color-bg')).toBe('');
    expect(announced).toBe(1);
  });

  it('writes the palette only in the light look away from the middle', () => {
    setLightness(0);
    expect(root.style.getPropertyValue('--color-bg')).toBe('');
    setThemeMode('light');
    expect(root.dataset.theme).toBe('light');
    expect(root.style.getPropertyValue('--color-bg')).toBe('#d2d6e4');
    setLightness(49.6);
    expect(localStorage.getItem('cn_lightness')).toBe('50');
    expect(root.style.getPropertyValue('--color-bg')).toBe('');
    setThemeMode('dark');
    setLightness(100);
    expect(root.style.getPropertyValue('--color-bg')).toBe('');
  });
});
