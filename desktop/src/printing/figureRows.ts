// The rows of the slicer figures view: label and text of each figure the file has, in their order.

import { trimNumber } from '../records/textNumber';
import { formatPrintTime, type SlicerFigures } from './figureLines';

const counts = new Intl.NumberFormat('en-US');

/** "3.7 g · 1.25 m", of what is known; null when neither is. */
function filamentText({ filamentUsedG, filamentUsedMm }: SlicerFigures): string | null {
  const parts = [
    filamentUsedG === null ? null : `${trimNumber(filamentUsedG, 1)} g`,
    filamentUsedMm === null ? null : `${trimNumber(filamentUsedMm / 1_000, 2)} m`,
  ].filter((part): part is string => part !== null);
  return parts.length === 0 ? null : parts.join(' · ');
}

/** [label, text] for each figure present. */
export function figureRows(figures: SlicerFigures): [string, string][] {
  const rows: [string, string | null][] = [
    ['Print time', figures.estimatedTimeSeconds === null ? null : formatPrintTime(figures.estimatedTimeSeconds)],
    ['Filament', filamentText(figures)],
    ['Material', figures.material],
    ['Layers', figures.layerCount === null ? null : counts.format(figures.layerCount)],
    ['Layer height', figures.layerHeight === null ? null : `${trimNumber(figures.layerHeight, 3)} mm`],
    ['Infill', figures.infill === null ? null : `${figures.infill}%`],
    ['Supports', figures.supportsEnabled === null ? null : figures.supportsEnabled ? 'On' : 'Off'],
    ['Sliced with', figures.slicerName],
  ];
  return rows.filter((row): row is [string, string] => row[1] !== null);
}
