// Library data guessed from the names models arrive with: a category and tags from the file name,
// a category and tags from the folders it came in, tags in their normal form, and readable titles
// from folder and download names. Pure text work; nothing here fails.

import type { ModelCategory } from './categories';

interface CategoryRule {
  patterns: RegExp;
  category: ModelCategory;
  tags: string[];
}

function anyOf(...patterns: string[]): RegExp {
  return new RegExp(patterns.join('|'), 'i');
}

export const categoryRules: CategoryRule[] = [
  { patterns: anyOf('benchy', 'calibrat', 'test.?print', 'temp.?tower', 'stringing', 'retract'), category: 'Test Prints', tags: ['calibration', 'test'] },
  {
    patterns: anyOf('raspberry.?pi', 'rpi', 'arduino', 'esp32', 'esp8266', 'enclosur', 'electronics', 'pcb.?case', 'circuit'),
    category: 'Electronics',
    tags: ['electronics', 'enclosure'],
  },
  {
    patterns: anyOf('cable.?clip', 'cable.?holder', 'cable.?tie', 'cable.?channel', 'wire.?manage'),
    category: 'Functional',
    tags: ['cable-management', 'organization'],
  },
  {
    patterns: anyOf('phone.?stand', 'phone.?holder', 'tablet.?stand', 'monitor.?stand', 'laptop.?stand'),
    category: 'Functional',
    tags: ['desk', 'stand', 'ergonomics'],
  },
  { patterns: anyOf('gopro', 'camera.?mount', 'bar.?mount', 'handlebar', 'bike.?mount'), category: 'Functional', tags: ['mount', 'camera'] },
  { patterns: anyOf('wall.?mount', 'wall.?bracket', 'ceiling.?mount'), category: 'Functional', tags: ['mount', 'wall'] },
  {
    patterns: anyOf('wrench', 'spanner', 'hex.?key', 'allen', 'screwdriver', 'jig', 'fixture', 'tool.?holder', 'bit.?holder'),
    category: 'Tools & Fixtures',
    tags: ['tools', 'workshop'],
  },
  { patterns: anyOf('spool.?holder', 'filament.?holder', 'filament'), category: 'Functional', tags: ['filament', 'organization', 'printer-mod'] },
  { patterns: anyOf('skadis', 'pegboard', 'hook(?!y)'), category: 'Decor', tags: ['organization', 'pegboard'] },
  { patterns: anyOf('ikea', 'kallax', 'expedit', 'billy', 'lack'), category: 'Decor', tags: ['ikea', 'hack'] },
  {
    patterns: anyOf('mini(?:ature)?', 'minis', 'dnd', 'd&d', 'dungeon', 'dragon', 'warhammer', '40k', 'sigmar', 'figurin', 'bust'),
    category: 'Miniatures',
    tags: ['miniature', 'gaming'],
  },
  { patterns: anyOf('chess'), category: 'Miniatures', tags: ['chess', 'game'] },
  { patterns: anyOf('controller', 'joystick', 'gamepad', 'nintendo', 'playstation', 'xbox'), category: 'Gaming', tags: ['gaming', 'controller'] },
  { patterns: anyOf('litho'), category: 'Decor', tags: ['lithophane', 'photo', 'gift'] },
  { patterns: anyOf('vase', 'planter', 'pot(?!.?ent)', 'candl', 'lamp', 'shade'), category: 'Decor', tags: ['decor', 'home'] },
  { patterns: anyOf('frame'), category: 'Decor', tags: ['frame', 'display'] },
  {
    patterns: anyOf('voron', 'ender', 'cr.?10', 'prusa', 'bambu', 'mk\\d', 'printer.?mod', 'mod.?printer', 'hotend', 'extruder', 'nozzle'),
    category: 'Tools & Fixtures',
    tags: ['printer-mod'],
  },
  { patterns: anyOf('organiz', 'storage', 'drawer', 'box', 'tray', 'bin'), category: 'Functional', tags: ['organization', 'storage'] },
  { patterns: anyOf('holder', 'stand', 'cradle'), category: 'Functional', tags: ['holder'] },
];

export const extraTagRules: [RegExp, string][] = [
  [/\b(remix|modified)\b/i, 'remix'],
  [/parametric/i, 'parametric'],
  [/magnetic/i, 'magnetic'],
  [/modular/i, 'modular'],
  [/stackable/i, 'stackable'],
  [/wall/i, 'wall'],
  [/desk/i, 'desk'],
  [/outdoor/i, 'outdoor'],
  [/adjustable/i, 'adjustable'],
];

export const folderCategoryRules: [RegExp, ModelCategory][] = [
  [anyOf('calibrat', 'test.?print', 'benchy'), 'Test Prints'],
  [anyOf('electronic', 'arduino', 'raspberry'), 'Electronics'],
  [anyOf('tool', 'fixture', 'jig', 'workshop', 'printer.?mod'), 'Tools & Fixtures'],
  [anyOf('mini(?:ature)?s?\\b', 'figur', 'bust', 'character', 'warhammer', 'dnd'), 'Miniatures'],
  [anyOf('game', 'gaming', 'lego', 'toy', '\\bfun\\b'), 'Gaming'],
  [anyOf('decor', 'ornament', 'vase', 'planter', 'home'), 'Decor'],
  [anyOf('utility', 'utilities', 'functional', 'organiz', 'storage', 'household', 'kitchen', 'garage', 'car\\b', 'auto'), 'Functional'],
];

export const genericFolderNames = new Set([
  'files', 'file', 'stl', 'stls', '3mf', 'obj', 'gcode', 'models', 'model', 'parts', 'part', 'source', 'sources',
  'images', 'image', 'supported', 'unsupported', 'presupported', 'pre-supported', 'print files', 'printfiles',
  'export', 'exports', 'final', 'output', 'downloads', 'misc', 'other', 'stl files', '3mf files',
]);

const VERSION_FOLDER = /^(v|ver|version|rev|revision)\s*\d+(\.\d+)*$/;

export const upperCaseWords = new Set([
  'dc', 'dji', 'fdm', 'sla', 'lcd', 'led', 'usb', 'usb-c', 'hdmi', 'rgb', 'psu', 'ssd', 'sd', 'nfc', 'gpu', 'cpu', 'pc',
  'ps5', 'ps4', 'xbox', 'vr', 'mk3', 'mk3s', 'mk4', 'mk4s', 'mk39', 'mk35', 'xl', 'x1c', 'x1', 'p1s', 'p1p', 'a1', 'pla',
  'petg', 'tpu', 'abs', 'asa', 'stl', '3mf', 'obj', 'diy', 'rc', 'tv', 'ikea',
]);

export const brandWords = new Map([
  ['magsafe', 'MagSafe'],
  ['iphone', 'iPhone'],
  ['ipad', 'iPad'],
  ['macbook', 'MacBook'],
  ['airpods', 'AirPods'],
  ['gridfinity', 'Gridfinity'],
  ['prusa', 'Prusa'],
  ['bambu', 'Bambu'],
  ['octoprint', 'OctoPrint'],
  ['klipper', 'Klipper'],
  ['airtag', 'AirTag'],
]);

export const smallWords = new Set(['a', 'an', 'and', 'as', 'at', 'by', 'for', 'from', 'in', 'of', 'on', 'or', 'the', 'to', 'with', 'vs']);

export const downloadSuffixes = [
  '-model_files', '_model_files', '-other_files', '_other_files', '-model-files', '-beta_files', '-beta-files',
  '_beta_files', '_files', '-files', '_stls', '-stls', '_stl', '-stl', '-model', '_model',
];

const MAX_TAGS = 20;
const MAX_TAG_CHARS = 32;
const MAX_GUESSED_TAGS = 6;

/** A tag that is in normal form as it stands, the common case, which needs no work. */
const PLAIN_TAG = new RegExp(`^[a-z0-9-]{1,${MAX_TAG_CHARS}}$`);

function firstChars(text: string, count: number): string {
  return Array.from(text).slice(0, count).join('');
}

function spacedWords(name: string): string {
  return name.replace(/[-_]/g, ' ');
}

function unique(values: string[]): string[] {
  return [...new Set(values)];
}

function normalTag(tag: string): string {
  const words = tag.trim().toLowerCase().replace(/^#+/, '').split(/\s+/).filter(Boolean);
  return firstChars(words.join('-'), MAX_TAG_CHARS);
}

/** Tags in normal form: lower case, no leading "#", words joined by "-", at most 32 characters, 20 tags. */
export function cleanTags(tags: readonly string[]): string[] {
  const cleaned: string[] = [];
  for (const tag of tags) {
    const normal = PLAIN_TAG.test(tag) ? tag : normalTag(tag);
    if (normal && !cleaned.includes(normal)) cleaned.push(normal);
    if (cleaned.length === MAX_TAGS) break;
  }
  return cleaned;
}

export function guessFromName(fileName: string): { category: ModelCategory; tags: string[] } {
  const words = spacedWords(fileName.replace(/\.stl$/i, '').replace(/\.3mf$/i, ''));
  const matching = categoryRules.filter((rule) => rule.patterns.test(words));
  const tags = [...matching.flatMap((rule) => rule.tags), ...extraTagRules.filter(([pattern]) => pattern.test(words)).map(([, tag]) => tag)];
  return { category: matching[0]?.category ?? 'Uncategorized', tags: unique(tags).slice(0, MAX_GUESSED_TAGS) };
}

/** The category the folder names suggest, the innermost name first; undefined when none does. */
export function categoryFromFolders(names: readonly string[]): ModelCategory | undefined {
  for (const name of [...names].reverse()) {
    const words = spacedWords(name);
    const byFolder = folderCategoryRules.find(([pattern]) => pattern.test(words));
    if (byFolder) return byFolder[1];
    const byName = categoryRules.find((rule) => rule.patterns.test(words));
    if (byName) return byName.category;
  }
  return undefined;
}

/** The words with a whole repeated block kept once: "Cool Vase Cool Vase" gives "Cool Vase". */
export function collapseRepeats(words: string[]): string[] {
  const lower = words.map((word) => word.toLowerCase());
  for (let n = 1; n <= Math.floor(words.length / 2); n += 1) {
    if (words.length % n !== 0) continue;
    if (lower.every((word, i) => word === lower[i % n])) return words.slice(0, n);
  }
  return words;
}

function titleWord(word: string, position: number): string {
  const lower = word.toLowerCase();
  if (/^\d{1,3}$/.test(word)) return word;
  if (upperCaseWords.has(lower)) return word.toUpperCase();
  const brand = brandWords.get(lower);
  if (brand) return brand;
  if (position > 0 && smallWords.has(lower)) return lower;
  const [first = '', ...rest] = Array.from(word);
  return first.toUpperCase() + rest.join('').toLowerCase();
}

function decodedName(name: string): string {
  try {
    return decodeURIComponent(name);
  } catch {
    return name;
  }
}

function withoutDownloadSuffixes(text: string): string {
  for (;;) {
    const suffix = downloadSuffixes.find((candidate) => text.toLowerCase().endsWith(candidate));
    if (!suffix) return text;
    text = text.slice(0, text.length - suffix.length);
  }
}

/** A folder or download name made readable: "Cool_Vase_v2-1234567" gives "Cool Vase V2". */
export function cleanTitle(name: string): string {
  let text = withoutDownloadSuffixes(decodedName(name).replace(/\+/g, ' '));
  text = text.replace(/\s*[-_]?\s*\d{5,}\s*$/, '');
  if (!text.includes(' ') && /[-_]/.test(text)) {
    text = collapseRepeats(text.split(/[-_]+/).filter(Boolean)).map(titleWord).join(' ');
  } else {
    text = collapseRepeats(text.split(' ')).join(' ');
  }
  const aka = /\s+aka\s+/i.exec(text.slice(1));
  if (aka) text = text.slice(0, aka.index + 1);
  return text.replace(/\s+/g, ' ').trim();
}

export function isGenericFolder(name: string): boolean {
  const lower = name.trim().toLowerCase();
  return genericFolderNames.has(lower) || VERSION_FOLDER.test(lower);
}

/** The index of the model's own folder among the names (outermost first), or -1. */
export function modelFolderIndex(names: readonly string[]): number {
  if (names.length < 2) return -1;
  const own = names.findIndex((name, i) => i > 0 && !isGenericFolder(name));
  return own === -1 ? 1 : own;
}

/** The entries one folder name gives: its main words and each bracketed note. */
export function tagsFromFolderName(name: string): string[] {
  const title = cleanTitle(name).replace(/^\s*\d{4}[._-]\d{1,2}[._-]\d{1,2}\s*[-_–]?\s*/, '');
  let main = '';
  let gathered = '';
  let depth = 0;
  const brackets: string[] = [];
  for (const c of title) {
    if (c === '[' || c === '(') {
      depth += 1;
    } else if (c === ']' || c === ')') {
      depth = Math.max(0, depth - 1);
      if (depth === 0) {
        brackets.push(gathered);
        gathered = '';
      }
    } else if (depth > 0) {
      gathered += c;
    } else {
      main += c;
    }
  }
  if (gathered) brackets.push(gathered);
  const dash = /\s[-–]\s/.exec(main);
  if (dash) main = main.slice(0, dash.index);
  return [main, ...brackets].map((entry) => entry.trim()).filter(Boolean);
}

/** Tags from the folder names a model came in (outermost first), in normal form. */
export function tagsFromFolders(names: readonly string[]): string[] {
  if (names.length === 0) return [];
  const entries = [cleanTitle(names[0]!)];
  const own = modelFolderIndex(names);
  if (own !== -1) {
    for (const name of names.slice(own + 1)) if (!isGenericFolder(name)) entries.push(...tagsFromFolderName(name));
  }
  return cleanTags(entries.slice(0, MAX_GUESSED_TAGS).map((entry) => entry.replace(/\s-\s/g, ' ')));
}
