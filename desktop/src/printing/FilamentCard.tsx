// One material of the filament guide as a card: temperatures, enclosure, drying, sunlight, three
// ratings, storage, and its tips and common problems behind a toggle.

import { useState } from 'react';

import { dryingOf, foodSafetyText, formatHours, type MaterialGuide } from './materialGuide';

const RATINGS = [
  { name: 'Strength', key: 'strength', fill: 'bg-accent' },
  { name: 'Flex', key: 'flexibility', fill: 'bg-sky' },
  { name: 'Ease', key: 'printability', fill: 'bg-good' },
] as const;

function Rating({ name, value, fill }: { name: string; value: number; fill: string }) {
  const text = `${name} ${value} of 5`;
  return (
    <div className="flex items-center gap-2 text-xs text-fg-muted">
      <span className="w-14">{name}</span>
      <span role="img" aria-label={text} title={text} className="flex gap-1">
        {[1, 2, 3, 4, 5].map((dot) => (
          <span key={dot} className={`h-2 w-2 rounded-full ${dot <= value ? fill : 'bg-line-bright'}`} />
        ))}
      </span>
    </div>
  );
}

function Temperature({ label, range, recommended }: { label: string; range: readonly [number, number]; recommended: number }) {
  return (
    <div>
      <p className="text-[10px] font-semibold uppercase tracking-wider text-fg-subtle">{label}</p>
      <p className="text-sm text-fg">{`${range[0]}–${range[1]} °C`}</p>
      <p className="text-xs text-fg-muted">{`${recommended} °C`}</p>
    </div>
  );
}

function enclosure(row: MaterialGuide): { text: string; tone: string } {
  if (row.enclosureRequired) return { text: 'Required', tone: 'text-bad' };
  if (row.enclosureRecommended) return { text: 'Recommended', tone: 'text-warn' };
  return { text: 'Not needed', tone: 'text-good' };
}

export function FilamentCard({ row, highlighted = false }: { row: MaterialGuide; highlighted?: boolean }) {
  const [open, setOpen] = useState(false);
  const drying = dryingOf(row);
  const box = enclosure(row);
  const aliases = row.aliases.slice(0, 2).join(' · ');
  return (
    <article data-testid="filament-card" className={`rounded-xl border bg-card p-4 ${highlighted ? 'border-accent' : 'border-line'}`}>
      <header className="flex items-start gap-2">
        {/* The guide's own colour for the material, from the built-in table. */}
        <span aria-hidden="true" className="mt-1 h-3 w-3 shrink-0 rounded-full" style={{ backgroundColor: row.color }} />
        <div className="min-w-0 flex-1">
          <h3 className="text-sm font-semibold text-fg">{row.material}</h3>
          {aliases !== '' && <p className="truncate text-xs text-fg-subtle">{aliases}</p>}
        </div>
        <span className={`shrink-0 rounded-full border border-line-bright px-2 py-0.5 text-[11px] ${row.foodSafe === 'no' ? 'text-fg-subtle' : 'text-good'}`}>
          {foodSafetyText(row)}
        </span>
      </header>
      <div className="mt-3 grid grid-cols-3 gap-2">
        <Temperature label="Nozzle" range={row.nozzleTempRange} recommended={row.nozzleTempRecommended} />
        <Temperature label="Bed" range={row.bedTempRange} recommended={row.bedTempRecommended} />
        <div>
          <p className="text-[10px] font-semibold uppercase tracking-wider text-fg-subtle">Enclosure</p>
          <p className={`text-sm ${box.tone}`}>{box.text}</p>
        </div>
      </div>
      <p className="mt-3 text-xs text-fg-muted">
        {drying ? `Dry at ${drying.tempC} °C for ${formatHours(drying.hours)}` : 'Drying optional'}
        {' · '}
        {row.uvResistant ? 'UV resistant' : 'Not UV resistant'}
      </p>
      <div className="mt-2 space-y-1">
        {RATINGS.map((rating) => (
          <Rating key={rating.key} name={rating.name} value={row[rating.key]} fill={rating.fill} />
        ))}
      </div>
      <p className="mt-2 text-xs text-fg-subtle">{row.storageNote}</p>
      <button type="button" aria-expanded={open} onClick={() => setOpen(!open)} className="mt-2 text-xs font-semibold text-accent hover:underline">
        Tips and common problems {open ? '▴' : '▾'}
      </button>
      {open && (
        <div className="mt-2 space-y-2 text-xs text-fg-muted">
          <ul className="list-disc space-y-0.5 pl-4">
            {row.tips.map((tip) => (
              <li key={tip}>{tip}</li>
            ))}
          </ul>
          <ul className="list-disc space-y-0.5 pl-4">
            {row.commonIssues.map((issue) => (
              <li key={issue}>{issue}</li>
            ))}
          </ul>
          {row.compatibleMaterials.length > 0 && <p>Pairs with {row.compatibleMaterials.join(', ')}</p>}
        </div>
      )}
    </article>
  );
}
