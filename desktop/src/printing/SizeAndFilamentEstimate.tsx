// The model page's "Resize" and "Filament needed": every side's new length when one side is typed,
// and the filament the model needs at an infill and a cost per gram. It changes nothing stored.

import { useState } from 'react';

import { useLibraryData } from '../library/libraryContext';
import { trimNumber } from '../records/textNumber';
import type { ItemView } from '../records/itemView';
import { effectivePrintSettings } from '../records/presets';
import { PANEL_HEADING } from '../ui/headingClasses';
import { keepArrows } from '../ui/keepArrows';
import { estimateFilament, matchDensityMaterial, parseDecimalOrZero, scalePercent } from './filamentEstimate';

const SIDES = ['Width', 'Depth', 'Height'] as const;
type Side = 0 | 1 | 2;
const DEFAULT_INFILL = 20;
const DEFAULT_COST = '0.025';
const OPEN_SHAPE = 'This model’s shape is not closed, so its volume, and the filament it needs, cannot be worked out.';

const FIELD = 'w-24 rounded-lg border border-line-bright bg-input px-2 py-1 text-sm text-fg placeholder:text-fg-subtle';

function Tile({ value, label }: { value: string; label: string }) {
  return (
    <div className="flex flex-1 flex-col items-center rounded-lg border border-line bg-card px-2 py-1.5">
      <span className="text-sm font-semibold text-fg tabular-nums">{value}</span>
      <span className="text-xs text-fg-subtle">{label}</span>
    </div>
  );
}

export function SizeAndFilamentEstimate({ item }: { item: ItemView }) {
  const { presets } = useLibraryData();
  const { settings } = effectivePrintSettings(item.printSettings, presets);
  const modelInfill = settings?.infill ?? DEFAULT_INFILL;
  const material = matchDensityMaterial(settings?.material ?? item.material);
  const [side, setSide] = useState<Side>(0);
  const [typed, setTyped] = useState('');
  const [infill, setInfill] = useState(modelInfill);
  const [cost, setCost] = useState(DEFAULT_COST);
  // Another model clears the typed length; it, or a change of its settings, brings back its infill.
  const [shown, setShown] = useState({ id: item.id, infill: modelInfill });
  if (shown.id !== item.id || shown.infill !== modelInfill) {
    if (shown.id !== item.id) setTyped('');
    setShown({ id: item.id, infill: modelInfill });
    setInfill(modelInfill);
  }

  const measurements = item.measurements;
  if (!measurements || measurements.triangles === 0) return null;
  const percent = scalePercent(measurements.size[side], parseDecimalOrZero(typed));
  const factor = percent === null ? 1 : percent / 100;
  const sideName = SIDES[side].toLowerCase();
  const estimate = estimateFilament(measurements.volume * factor ** 3, infill, material);
  const sizeNote = percent === null ? '' : `, at ${trimNumber(percent)}% size`;

  return (
    <section data-testid="size-estimate" className="flex flex-col gap-2">
      <h3 className={PANEL_HEADING}>Resize</h3>
      <p className="text-xs text-fg-muted">Type a new size for one side; the others follow.</p>
      <div className="flex flex-wrap items-center gap-2 text-sm text-fg">
        <select aria-label="Side to resize" value={side} onChange={(event) => setSide(Number(event.target.value) as Side)} className={FIELD}>
          {SIDES.map((name, index) => (
            <option key={name} value={index}>
              {name}
            </option>
          ))}
        </select>
        <input
          inputMode="decimal"
          aria-label={`New ${sideName} in millimeters`}
          placeholder={trimNumber(measurements.size[side])}
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
          className={FIELD}
        />
        <span className="text-fg-muted">mm</span>
        {percent !== null && <span data-testid="scale-percent" className="tabular-nums text-fg-muted">{`${trimNumber(percent)}%`}</span>}
      </div>
      {percent !== null && (
        <p data-testid="scaled-size" className="text-sm text-fg tabular-nums">
          {`${measurements.size.map((length) => trimNumber(length * factor)).join(' × ')} mm`}
        </p>
      )}
      <h3 className={`${PANEL_HEADING} mt-3`}>Filament needed</h3>
      {measurements.volume === 0 ? (
        <p className="text-sm text-fg-muted">{OPEN_SHAPE}</p>
      ) : (
        <>
          <p className="text-xs text-fg-muted">{`${material} at ${infill}% infill${sizeNote}. An estimate; your slicer has the real figure.`}</p>
          <div data-testid="filament" className="flex gap-2">
            <Tile value={`${trimNumber(estimate.weightG)} g`} label="weight" />
            <Tile value={`${trimNumber(estimate.lengthMm / 1000, 2)} m`} label="filament" />
            <Tile value={`$${(estimate.weightG * parseDecimalOrZero(cost)).toFixed(2)}`} label="cost" />
          </div>
          <label className="flex items-center gap-2 text-sm text-fg-muted">
            Infill
            <input type="range" min={0} max={100} step={5} aria-label="Infill percent" value={infill} onChange={(event) => setInfill(Number(event.target.value))} onKeyDown={keepArrows} className="flex-1 accent-accent" />
            <span className="w-10 text-right tabular-nums text-fg">{`${infill}%`}</span>
          </label>
          <label className="flex flex-col gap-1 text-sm text-fg-muted">
            Cost per gram, in dollars
            <input inputMode="decimal" aria-label="Filament cost per gram in dollars" placeholder={DEFAULT_COST} value={cost} onChange={(event) => setCost(event.target.value)} className={FIELD} />
            <span className="text-xs text-fg-subtle">What a gram of filament costs you: a $25 spool of 1 kg is 0.025.</span>
          </label>
        </>
      )}
    </section>
  );
}
