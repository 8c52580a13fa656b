// How the page looks on this computer: theme, lightness, accent, custom name and logo,
// kept in local storage and applied through data-theme and the design tokens.

import { MATCH_SYSTEM_THEME } from '../platform/edition';
import { readKey, removeKey, writeKey } from './localKeys';

export type ThemeMode = 'dark' | 'light' | 'system';

export const APPEARANCE_EVENT = 'cn-appearance';
export const DEFAULT_ACCENT = '#f97316';
const DEFAULT_LIGHTNESS = 50;
const MAX_NAME_CHARACTERS = 40;
const LOGO_PREFIX = 'data:image/png;base64,';
const MAX_LOGO_SIDE = 256;
const LIGHT_QUERY = '(prefers-color-scheme: light)';

const KEYS = {
  mode: 'cn_theme_mode',
  lightness: 'cn_lightness',
  accent: 'cn_accent',
  name: 'cn_app_name',
  logo: 'cn_app_logo',
  discoverName: 'cn_discover_name',
} as const;

export const themeModes: readonly { mode: ThemeMode; label: string }[] = [
  { mode: 'dark', label: 'Dark' },
  { mode: 'light', label: 'Light' },
  { mode: 'system', label: MATCH_SYSTEM_THEME },
];

export const accentColors: readonly { name: string; color: string }[] = [
  { name: 'Orange', color: '#f97316' },
  { name: 'Amber', color: '#f59e0b' },
  { name: 'Emerald', color: '#10b981' },
  { name: 'Sky', color: '#0ea5e9' },
  { name: 'Violet', color: '#8b5cf6' },
  { name: 'Pink', color: '#ec4899' },
  { name: 'Rose', color: '#f43f5e' },
  { name: 'Cyan', color: '#06b6d4' },
];

type Rgb = readonly [number, number, number];

/** The tokens the lightness slider changes, with their colours at lightness 0, 50 and 100. */
export const lightnessPalette: readonly { token: string; anchors: readonly [Rgb, Rgb, Rgb] }[] = [
  { token: '--color-bg', anchors: [[210, 214, 228], [240, 242, 248], [248, 249, 252]] },
  { token: '--color-bg-alt', anchors: [[200, 204, 220], [232, 234, 242], [240, 242, 248]] },
  { token: '--color-surface', anchors: [[228, 230, 242], [255, 255, 255], [255, 255, 255]] },
  { token: '--color-sidebar', anchors: [[218, 220, 234], [244, 245, 251], [248, 249, 253]] },
  { token: '--color-card', anchors: [[228, 230, 242], [255, 255, 255], [255, 255, 255]] },
  { token: '--color-card-hover', anchors: [[210, 214, 228], [240, 242, 248], [244, 246, 252]] },
  { token: '--color-input', anchors: [[210, 214, 228], [240, 242, 248], [244, 246, 252]] },
  { token: '--color-line', anchors: [[180, 184, 204], [216, 218, 232], [228, 230, 240]] },
  { token: '--color-line-subtle', anchors: [[196, 200, 216], [228, 230, 242], [236, 238, 248]] },
  { token: '--color-line-bright', anchors: [[160, 164, 188], [192, 195, 216], [210, 213, 228]] },
  { token: '--color-fg', anchors: [[18, 18, 34], [26, 26, 46], [10, 10, 24]] },
  { token: '--color-fg-muted', anchors: [[60, 60, 88], [74, 74, 104], [60, 60, 92]] },
  { token: '--color-fg-subtle', anchors: [[86, 86, 118], [102, 102, 134], [92, 92, 124]] },
];

function toHex(channels: readonly number[]): string {
  const hex = (value: number) =>
    Math.min(255, Math.max(0, Math.floor(value + 0.5)))
      .toString(16)
      .padStart(2, '0');
  return `#${channels.map(hex).join('')}`;
}

function channelsOf(color: string): Rgb {
  const value = Number.parseInt(color.slice(1), 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

/** "#" and six lower-case digits from a typed colour (three digits are doubled), or null. */
export function parseHexColor(text: string): string | null {
  const digits = text.trim().replace(/^#/, '').toLowerCase();
  if (/^[0-9a-f]{6}$/.test(digits)) return `#${digits}`;
  if (/^[0-9a-f]{3}$/.test(digits)) return `#${Array.from(digits, (digit) => digit + digit).join('')}`;
  return null;
}

export function pressedShade(color: string): string {
  return toHex(channelsOf(color).map((channel) => channel * 0.9));
}

function relativeLuminance(color: string): number {
  const [r, g, b] = channelsOf(color).map((channel) => {
    const c = channel / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }) as unknown as Rgb;
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The text colour on the accent: the dark ink when it contrasts at least as well as white. */
export function textOnAccent(color: string): string {
  const luminance = relativeLuminance(color);
  return (luminance + 0.05) / 0.0538 >= 1.05 / (luminance + 0.05) ? '#0b0b12' : '#ffffff';
}

/** The palette tokens' colours at a lightness from 0 to 100. */
export function lightnessColors(value: number): Record<string, string> {
  const t = Math.min(100, Math.max(0, value)) / 100;
  const colors: Record<string, string> = {};
  for (const { token, anchors } of lightnessPalette) {
    const [from, to, share] = t < 0.5 ? [anchors[0], anchors[1], 2 * t] : [anchors[1], anchors[2], 2 * (t - 0.5)];
    colors[token] = toHex(from.map((channel, index) => channel + ((to[index] ?? 0) - channel) * share));
  }
  return colors;
}

export function lightnessLabel(value: number): string {
  if (value < 30) return 'Muted';
  if (value < 70) return 'Default';
  return 'Crisp';
}

export function readThemeMode(): ThemeMode {
  const stored = readKey(KEYS.mode);
  return stored === 'light' || stored === 'system' ? stored : 'dark';
}

export function readLightness(): number {
  const stored = readKey(KEYS.lightness);
  if (stored === null || !/^\d{1,3}$/.test(stored)) return DEFAULT_LIGHTNESS;
  const value = Number(stored);
  return value <= 100 ? value : DEFAULT_LIGHTNESS;
}

export function readAccent(): string {
  return parseHexColor(readKey(KEYS.accent) ?? '') ?? DEFAULT_ACCENT;
}

export function prefersLight(): boolean {
  return typeof matchMedia === 'function' && matchMedia(LIGHT_QUERY).matches;
}

export function isLightLook(mode: ThemeMode = readThemeMode()): boolean {
  return mode === 'light' || (mode === 'system' && prefersLight());
}

function announce(): void {
  window.dispatchEvent(new Event(APPEARANCE_EVENT));
}

export function applyAppearance(mode: ThemeMode = readThemeMode(), accent: string = readAccent()): void {
  const root = document.documentElement;
  const light = isLightLook(mode);
  root.dataset.theme = light ? 'light' : 'dark';
  const lightness = readLightness();
  const palette = light && lightness !== DEFAULT_LIGHTNESS ? lightnessColors(lightness) : null;
  for (const { token } of lightnessPalette) {
    if (palette) root.style.setProperty(token, palette[token] ?? '');
    else root.style.removeProperty(token);
  }
  root.style.setProperty('--color-accent', accent);
  root.style.setProperty('--color-accent-pressed', pressedShade(accent));
  root.style.setProperty('--color-on-accent', textOnAccent(accent));
  announce();
}

export function setThemeMode(mode: ThemeMode): void {
  writeKey(KEYS.mode, mode);
  applyAppearance(mode);
}

export function setLightness(value: number): void {
  writeKey(KEYS.lightness, String(Math.min(100, Math.max(0, Math.round(value)))));
  applyAppearance();
}

export function setAccent(color: string): void {
  writeKey(KEYS.accent, color);
  applyAppearance(readThemeMode(), color);
}

/** The first 40 characters, counted in code points so that none is cut in half. */
function cutName(name: string): string {
  return Array.from(name).slice(0, MAX_NAME_CHARACTERS).join('');
}

function foldName(name: string): string {
  return cutName(name.replace(/\s+/g, ' ').trim());
}

export function readAppName(): string | null {
  const stored = readKey(KEYS.name)?.trim();
  return stored ? stored : null;
}

export function setAppName(name: string): void {
  const folded = foldName(name);
  if (folded === '') removeKey(KEYS.name);
  else writeKey(KEYS.name, folded);
  announce();
}

export function readAppLogo(): string | null {
  const stored = readKey(KEYS.logo);
  return stored?.startsWith(LOGO_PREFIX) ? stored : null;
}

/** The canvas size that fits a picture within 256 px on its longer side, never enlarged. */
export function logoSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, MAX_LOGO_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export async function setAppLogo(file: Blob): Promise<void> {
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new Error('That image could not be read. Choose a PNG, JPEG, GIF, WebP or BMP picture.');
  }
  const canvas = document.createElement('canvas');
  const size = logoSize(bitmap.width, bitmap.height);
  canvas.width = size.width;
  canvas.height = size.height;
  canvas.getContext('2d')?.drawImage(bitmap, 0, 0, size.width, size.height);
  bitmap.close();
  if (!writeKey(KEYS.logo, canvas.toDataURL('image/png'))) {
    throw new Error('The picture could not be kept on this PC.');
  }
  announce();
}

export function clearAppLogo(): void {
  removeKey(KEYS.logo);
  announce();
}

export function readDiscoverName(): string {
  return readKey(KEYS.discoverName) ?? '';
}

export function rememberDiscoverName(name: string): void {
  writeKey(KEYS.discoverName, cutName(name.trim()));
}

let followingSystem = false;

/** Applies the stored look; the first time also follows the system's setting while in "system" mode. */
export function startAppearance(): void {
  applyAppearance();
  if (followingSystem || typeof matchMedia !== 'function') return;
  followingSystem = true;
  matchMedia(LIGHT_QUERY).addEventListener('change', () => {
    if (readThemeMode() === 'system') applyAppearance();
  });
}

export function themeColor(property: string, fallback: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(property).trim() || fallback;
}
