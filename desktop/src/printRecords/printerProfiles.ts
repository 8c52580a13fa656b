// The printers whose beds the 3D view can draw under a model, and whether a model fits one.

export interface PrinterProfile {
  id: string;
  name: string;
  vendor: string;
  /** Build volume in whole millimetres: left-right, front-back, upward. */
  width: number;
  depth: number;
  height: number;
}

type Row = [id: string, name: string, vendor: string, width: number, depth: number, height: number];

const PRUSA = 'Prusa Research';
const BAMBU = 'Bambu Lab';
const CREALITY = 'Creality';
const ANYCUBIC = 'Anycubic';
const MOONRAKER = 'Voron / Rat Rig (Moonraker)';

const rows: Row[] = [
  ['prusa-mk4', 'Prusa MK4', PRUSA, 250, 210, 220],
  ['prusa-core-one', 'Prusa CORE One', PRUSA, 250, 220, 270],
  ['prusa-mk3s', 'Prusa MK3S+', PRUSA, 250, 210, 210],
  ['prusa-mini', 'Prusa MINI+', PRUSA, 180, 180, 180],
  ['prusa-xl', 'Prusa XL', PRUSA, 360, 360, 360],
  ['bambu-x1c', 'Bambu Lab X1C', BAMBU, 256, 256, 256],
  ['bambu-x1e', 'Bambu Lab X1E', BAMBU, 256, 256, 256],
  ['bambu-h2d', 'Bambu Lab H2D', BAMBU, 350, 320, 350],
  ['bambu-p1s', 'Bambu Lab P1S', BAMBU, 256, 256, 256],
  ['bambu-p1p', 'Bambu Lab P1P', BAMBU, 256, 256, 256],
  ['bambu-a1', 'Bambu Lab A1', BAMBU, 256, 256, 256],
  ['bambu-a1-mini', 'Bambu Lab A1 Mini', BAMBU, 180, 180, 180],
  ['ender3-v3', 'Creality Ender-3 V3', CREALITY, 220, 220, 250],
  ['ender3-v3-ke', 'Creality Ender-3 V3 KE', CREALITY, 220, 220, 240],
  ['ender3-s1', 'Creality Ender-3 S1 Pro', CREALITY, 220, 220, 270],
  ['ender5-s1', 'Creality Ender-5 S1', CREALITY, 220, 220, 280],
  ['cr-10', 'Creality CR-10', CREALITY, 300, 300, 400],
  ['k1-max', 'Creality K1 Max', CREALITY, 300, 300, 300],
  ['kobra-neo', 'Anycubic Kobra Neo', ANYCUBIC, 220, 220, 250],
  ['kobra-2-pro', 'Anycubic Kobra 2 Pro', ANYCUBIC, 220, 220, 250],
  ['photon-m3', 'Anycubic Photon M3', ANYCUBIC, 163, 102, 180],
  ['neptune-4-pro', 'Elegoo Neptune 4 Pro', 'Elegoo', 225, 225, 265],
  ['mars-4-ultra', 'Elegoo Mars 4 Ultra', 'Elegoo', 153, 77, 165],
  ['adventurer-5m', 'FlashForge Adventurer 5M', 'FlashForge', 220, 220, 220],
  ['adventurer-5m-pro', 'FlashForge Adventurer 5M Pro', 'FlashForge', 220, 220, 220],
  ['voron-24', 'Voron 2.4', MOONRAKER, 300, 300, 300],
  ['voron-trident', 'Voron Trident', MOONRAKER, 250, 250, 250],
  ['voron-sw', 'Voron Switchwire', MOONRAKER, 250, 210, 210],
  ['ratrig-vcore4', 'Rat Rig V-Core 4', MOONRAKER, 300, 300, 300],
  ['octoprint', 'OctoPrint (Generic)', 'Generic', 200, 200, 200],
  ['moonraker', 'Moonraker / Klipper', 'Generic', 235, 235, 250],
];

/** In the order of the bed menu. */
export const printerProfiles: readonly PrinterProfile[] = Object.freeze(
  rows.map(([id, name, vendor, width, depth, height]) => Object.freeze({ id, name, vendor, width, depth, height })),
);

export function printerProfileById(id: string): PrinterProfile | undefined {
  return printerProfiles.find((profile) => profile.id === id);
}

export const NO_BED = 'none';

/** The stored bed choice: "none" or a profile id. */
export const BED_CHOICE_KEY = 'cn_bed';
export const bedChoices: readonly string[] = Object.freeze([NO_BED, ...printerProfiles.map((profile) => profile.id)]);

/** "Prusa MK4 · 250 × 210 × 220 mm". */
export function bedMenuLabel(profile: PrinterProfile): string {
  return `${profile.name} · ${profile.width} × ${profile.depth} × ${profile.height} mm`;
}

/** Width, depth, height in millimetres, in the model file's own axes. */
export type ModelSize = readonly [number, number, number];

export type Side = 'wide' | 'deep' | 'tall';

export interface Excess {
  side: Side;
  /** Not rounded. */
  mm: number;
}

export interface BedFit {
  fits: boolean;
  /** Fits only after a quarter turn about the upward axis. */
  turned: boolean;
  over: Excess[];
}

function excesses(a: number, b: number, h: number, profile: PrinterProfile): Excess[] {
  const over: Excess[] = [];
  if (a > profile.width) over.push({ side: 'wide', mm: a - profile.width });
  if (b > profile.depth) over.push({ side: 'deep', mm: b - profile.depth });
  if (h > profile.height) over.push({ side: 'tall', mm: h - profile.height });
  return over;
}

const total = (over: Excess[]) => over.reduce((sum, excess) => sum + excess.mm, 0);

export function bedFit([w, d, h]: ModelSize, profile: PrinterProfile): BedFit {
  const placed = excesses(w, d, h, profile);
  if (placed.length === 0) return { fits: true, turned: false, over: [] };
  const turned = excesses(d, w, h, profile);
  if (turned.length === 0) return { fits: true, turned: true, over: [] };
  return { fits: false, turned: false, over: total(turned) < total(placed) ? turned : placed };
}

function joined(items: string[]): string {
  if (items.length <= 1) return items.join('');
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

export function bedFitText(fit: BedFit, profile: PrinterProfile): string {
  if (fit.fits) return fit.turned ? `Fits the ${profile.name} turned a quarter turn.` : `Fits the ${profile.name}.`;
  const items = fit.over.map((excess) => `${Math.ceil(excess.mm)} mm too ${excess.side}`);
  return `Too big for the ${profile.name}: ${joined(items)}.`;
}
