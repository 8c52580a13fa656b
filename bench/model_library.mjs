// A generated model library for benchmarks: item records with word-list names, tags, categories,
// materials and sizes (a third of them measured), and journal records of prints over two years.
// The same seed gives the same library, so figures of two runs compare.
//
//   import { generateModelLibrary } from './model_library.mjs';
//   const { items, journal, now } = generateModelLibrary({ categories: page.modelCategories });
//
// Records have the stored form ({format, id, kind, fields: {name: {v, t}}}): hand them to the page's
// readers (itemView, journalEntry) or write them as files.

import { randomSource } from '../tests/e2e/harness/randomSource.mjs';
import { sized } from './timing.mjs';

const DEVICE = 'winBENCH1';
const DAY_MS = 86_400_000;
const TWO_YEARS_MS = 730 * DAY_MS;
const KB = 1024;
const MB = 1024 * KB;

const adjectives = [
  'Articulated', 'Modular', 'Parametric', 'Compact', 'Heavy', 'Tiny', 'Folding', 'Stackable', 'Hex', 'Round',
  'Low-poly', 'Geared', 'Hinged', 'Twisted', 'Vented', 'Slim', 'Rugged', 'Magnetic', 'Snap-fit', 'Spiral',
];
const nouns = [
  'Dragon', 'Lamp', 'Vase', 'Hook', 'Bracket', 'Box', 'Stand', 'Holder', 'Clip', 'Gear', 'Knob', 'Shelf', 'Tray',
  'Planter', 'Case', 'Mount', 'Spool', 'Benchy', 'Calibration Cube', 'Skull', 'Robot', 'Castle', 'Tower', 'Drawer',
  'Cable Clip', 'Headphone Stand', 'Phone Dock', 'Pen Cup', 'Coaster', 'Hinge', 'Bearing', 'Wrench', 'Frame', 'Lid',
];
const suffixes = ['', '', '', ' v2', ' v3', ' (fixed)', ' Large', ' Mini', ' Remix', ' Final'];
const tagWords = [
  'desk', 'kitchen', 'garden', 'office', 'workshop', 'toy', 'gift', 'cosplay', 'tabletop', 'organizer', 'storage',
  'repair', 'spare-part', 'bathroom', 'cable', 'lighting', 'decor', 'art', 'print-in-place', 'no-supports', 'calibration',
  'miniature', 'terrain', 'fidget', 'holiday', 'pet', 'bike', 'car', 'camera', 'phone', 'audio', 'drone', 'rc', 'tool',
  'jig', 'fixture', 'enclosure', 'raspberry-pi', 'arduino', 'esp32',
];
const materials = ['PLA', 'PLA', 'PLA', 'PETG', 'PETG', 'ABS', 'ASA', 'TPU', 'Nylon', 'PLA+', 'PETG-CF', 'Resin', null, null];
const extensions = ['stl', 'stl', 'stl', 'stl', '3mf', '3mf', 'obj', 'step'];

/** Seeded picks: a number in [0, 1), a whole number below `count`, an entry of a list. */
function seededPicks(seed) {
  const next = randomSource(seed);
  const below = (count) => Math.floor(next() * count);
  return { next, below, pick: (list) => list[below(list.length)] };
}

/** 200 tags: the tag words, then pairs of them. */
function tagList(random) {
  const tags = new Set(tagWords);
  while (tags.size < 200) tags.add(`${random.pick(tagWords)}-${random.pick(tagWords)}`);
  return [...tags];
}

function stamp(ms) {
  return `${String(ms).padStart(15, '0')}-0000-${DEVICE}`;
}

function record(kind, id, values, ms) {
  const t = stamp(ms);
  const fields = {};
  for (const [name, v] of Object.entries(values)) fields[name] = { v, t };
  return { format: 1, id, kind, fields };
}

function measurements(random) {
  const triangles = Math.round(10 ** (1 + random.next() * 5.5));
  const size = [0, 0, 0].map(() => Math.round(random.next() * 200_000) / 1000);
  const faulty = random.next();
  return {
    triangles,
    size,
    volume: Math.round(size[0] * size[1] * size[2] * 300) / 1000,
    invalid: faulty < 0.05 ? 1 + random.below(20) : 0,
    degenerate: faulty < 0.15 ? Math.round(triangles * random.next() * 0.1) : 0,
  };
}

function itemRecord(random, index, tags, categories, now) {
  const name = `${random.next() < 0.6 ? `${random.pick(adjectives)} ` : ''}${random.pick(nouns)}${random.pick(suffixes)}`;
  const ext = random.pick(extensions);
  const importedAt = now - random.next() * TWO_YEARS_MS;
  const chosen = new Set(Array.from({ length: 1 + random.below(5) }, () => random.pick(tags)));
  const values = {
    displayName: name,
    originalFilename: `${name.toLowerCase().replace(/[^a-z0-9]+/g, '_')}.${ext}`,
    sha256: (index + 1).toString(16).padStart(64, '0'),
    ext,
    // From 1 KB to 50 MB, evenly over the orders of magnitude.
    byteCount: Math.round(KB * (50 * MB / KB) ** random.next()),
    importedAt: new Date(importedAt).toISOString(),
    category: random.pick(categories),
    isStarred: random.next() < 0.1,
    tags: [...chosen],
    folderPaths: [],
  };
  const material = random.pick(materials);
  if (material !== null) values.material = material;
  if (index % 3 === 0) values.measurements = measurements(random);
  return record('item', `item-${String(index).padStart(5, '0')}`, values, Math.round(importedAt));
}

function journalRecord(random, index, items, now) {
  // Some models are printed far more often than others.
  const item = items[Math.floor(items.length * random.next() ** 2)];
  const time = now - random.next() * TWO_YEARS_MS;
  const success = random.next() < 0.85;
  const values = {
    fileID: item.id,
    timestamp: new Date(time).toISOString(),
    success,
    rating: success && random.next() < 0.6 ? 1 + random.below(5) : 0,
    materialUsed: item.fields.material?.v ?? 'PLA',
  };
  if (random.next() < 0.8) values.estimatedGrams = Math.round(1 + random.next() * 300);
  return record('journal', `jr-${String(index).padStart(6, '0')}`, values, Math.round(time));
}

/**
 * `models` items and `prints` journal records (20 and 60 in a smoke run); `categories` the page's model categories; `now` the
 * time the library is seen at (prints and imports lie in the two years before it).
 */
export function generateModelLibrary({ models = sized(10_000, 20), prints = sized(30_000, 60), seed = 1, now = Date.UTC(2025, 5, 1, 12), categories }) {
  if (!categories?.length) throw new Error('generateModelLibrary needs the page\'s model categories');
  const random = seededPicks(seed);
  const tags = tagList(random);
  const items = Array.from({ length: models }, (_, index) => itemRecord(random, index, tags, categories, now));
  const journal = Array.from({ length: prints }, (_, index) => journalRecord(random, index, items, now));
  return { items, journal, tags, now };
}
