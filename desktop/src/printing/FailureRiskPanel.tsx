// The failure-risk score of the settings being edited: a gauge with the level, and behind its
// toggle the factors with their points and what to do.

import { useState } from 'react';

import { countText } from '../ui/countText';
import type { FailureRisk, RiskLevel, Severity } from './failureRisk';

const LEVELS: Readonly<Record<RiskLevel, { text: string; tone: string; stroke: string }>> = {
  low: { text: 'Low risk', tone: 'text-good', stroke: 'stroke-good' },
  moderate: { text: 'Moderate risk', tone: 'text-warn', stroke: 'stroke-warn' },
  elevated: { text: 'Elevated risk', tone: 'text-accent', stroke: 'stroke-accent' },
  high: { text: 'High risk', tone: 'text-rose', stroke: 'stroke-rose' },
};

const SEVERITY_TONES: Readonly<Record<Severity, string>> = { high: 'text-rose', medium: 'text-orange', low: 'text-warn' };

const RADIUS = 16;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

function Gauge({ score, stroke }: { score: number; stroke: string }) {
  return (
    <svg viewBox="0 0 40 40" className="h-11 w-11 shrink-0 -rotate-90" aria-hidden="true">
      <circle cx="20" cy="20" r={RADIUS} fill="none" strokeWidth="4" className="stroke-line-bright" />
      <circle cx="20" cy="20" r={RADIUS} fill="none" strokeWidth="4" strokeLinecap="round" strokeDasharray={`${(score / 100) * CIRCUMFERENCE} ${CIRCUMFERENCE}`} className={stroke} />
      <text x="20" y="20" transform="rotate(90 20 20)" textAnchor="middle" dominantBaseline="central" className="fill-fg text-[11px] font-semibold">
        {score}
      </text>
    </svg>
  );
}

export function FailureRiskPanel({ risk }: { risk: FailureRisk }) {
  const [open, setOpen] = useState(false);
  const level = LEVELS[risk.level];
  const count = risk.factors.length;
  return (
    <section data-testid="failure-risk" className="rounded-lg border border-line bg-card">
      <button
        type="button"
        aria-expanded={open}
        title={open ? 'Hide the risk factors' : "Show what raises this model's failure risk"}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-3 p-3 text-left"
      >
        <Gauge score={risk.score} stroke={level.stroke} />
        <span className="min-w-0 flex-1">
          <span className="block text-sm font-semibold text-fg">Print failure risk</span>
          <span className="block text-xs">
            <span data-testid="risk-level" className={level.tone}>
              {level.text}
            </span>
            {count > 0 && <span className="text-fg-muted">{` · ${countText(count, 'risk factor', 'risk factors')}`}</span>}
          </span>
        </span>
        <span aria-hidden="true" className="text-xs text-fg-muted">
          {open ? '▲' : '▼'}
        </span>
      </button>
      {open && (
        <div className="space-y-2 border-t border-line p-3 text-sm">
          {count === 0 ? (
            <p className="text-fg-muted">Nothing in these settings or this model&apos;s history raises the risk.</p>
          ) : (
            <ul className="space-y-2">
              {risk.factors.map((factor) => (
                <li key={factor.id} data-testid="risk-factor">
                  <p className="flex gap-2">
                    <span className={`flex-1 font-semibold ${SEVERITY_TONES[factor.severity]}`}>{factor.label}</span>
                    <span className="text-xs text-fg-muted">{`+${factor.contribution} pts`}</span>
                  </p>
                  <p className="text-xs text-fg-subtle">{factor.description}</p>
                </li>
              ))}
            </ul>
          )}
          {risk.mitigations.length > 0 && (
            <>
              <h4 className="pt-1 text-xs font-semibold uppercase tracking-wider text-fg-subtle">What to do</h4>
              <ul className="space-y-1">
                {risk.mitigations.map((text) => (
                  <li key={text} className="flex gap-2 text-xs text-fg-muted">
                    <span aria-hidden="true" className="text-good">
                      ✓
                    </span>
                    {text}
                  </li>
                ))}
              </ul>
            </>
          )}
        </div>
      )}
    </section>
  );
}
