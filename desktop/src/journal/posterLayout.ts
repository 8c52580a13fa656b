// Where everything goes on the library poster: a 1080 × 1350 picture of the brand name, the model
// and print counts, a bar per category and the six newest models' pictures.

export const POSTER_WIDTH = 1080;
export const POSTER_HEIGHT = 1350;
export const POSTER_PICTURES = 6;

const MARGIN = 80;
const BAR_ROW = 52;
const MOST_BARS = 8;
const PICTURE_GAP = 24;
const PICTURE_COLUMNS = 3;

export type PosterShape =
  | { kind: 'text'; text: string; x: number; y: number; size: number; bold: boolean; colour: 'fg' | 'muted' | 'accent' }
  | { kind: 'bar'; x: number; y: number; width: number; height: number }
  | { kind: 'picture'; index: number; x: number; y: number; width: number; height: number };

export interface PosterFacts {
  name: string;
  models: number;
  prints: number;
  /** Each category's count of live models. */
  categories: readonly { name: string; count: number }[];
  /** How many pictures there are, at most six. */
  pictures: number;
}

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

/** The shapes in drawing order; the fullest categories first, at most eight. */
export function posterLayout(facts: PosterFacts): PosterShape[] {
  const shapes: PosterShape[] = [
    { kind: 'text', text: facts.name, x: MARGIN, y: 150, size: 72, bold: true, colour: 'fg' },
    { kind: 'text', text: plural(facts.models, 'model', 'models'), x: MARGIN, y: 240, size: 44, bold: true, colour: 'accent' },
    { kind: 'text', text: `${plural(facts.prints, 'print', 'prints')} logged`, x: MARGIN, y: 300, size: 36, bold: false, colour: 'muted' },
  ];
  const bars = facts.categories.filter((one) => one.count > 0).sort((a, b) => b.count - a.count).slice(0, MOST_BARS);
  const most = bars[0]?.count ?? 1;
  const barLeft = MARGIN + 300;
  const barSpace = POSTER_WIDTH - MARGIN - barLeft - 70;
  bars.forEach((one, row) => {
    const y = 370 + row * BAR_ROW;
    shapes.push({ kind: 'text', text: one.name, x: MARGIN, y: y + 28, size: 26, bold: false, colour: 'fg' });
    const width = Math.max(8, (one.count / most) * barSpace);
    shapes.push({ kind: 'bar', x: barLeft, y, width, height: 36 });
    shapes.push({ kind: 'text', text: String(one.count), x: barLeft + width + 14, y: y + 28, size: 26, bold: true, colour: 'muted' });
  });
  const top = 370 + Math.max(bars.length, 1) * BAR_ROW + 40;
  const width = (POSTER_WIDTH - 2 * MARGIN - (PICTURE_COLUMNS - 1) * PICTURE_GAP) / PICTURE_COLUMNS;
  const height = (width * 3) / 4;
  for (let index = 0; index < Math.min(POSTER_PICTURES, facts.pictures); index += 1) {
    const column = index % PICTURE_COLUMNS;
    const row = Math.floor(index / PICTURE_COLUMNS);
    shapes.push({ kind: 'picture', index, x: MARGIN + column * (width + PICTURE_GAP), y: top + row * (height + PICTURE_GAP), width, height });
  }
  return shapes;
}
