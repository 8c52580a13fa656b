// The Appearance section of the settings sheet: theme, lightness, accent, logo and name.

import { useRef, useState, type FormEvent } from 'react';

import {
  accentColors,
  clearAppLogo,
  isLightLook,
  lightnessLabel,
  parseHexColor,
  readAccent,
  readAppLogo,
  readAppName,
  readLightness,
  readThemeMode,
  setAccent,
  setAppLogo,
  setAppName,
  setLightness,
  setThemeMode,
  themeModes,
  type ThemeMode,
} from '../ui/appearance';
import { failureText } from '../ui/failureText';
import { radioGroupKeys, rovingTabIndex } from '../ui/radioGroup';
import { SECTION_HEADING } from '../ui/SettingsSection';
import { useAppearanceValue } from '../ui/useAppearance';

const LABEL = 'mb-2 text-sm font-medium text-fg';
const FIELD =
  'min-w-0 flex-1 rounded-lg border border-line-bright bg-input px-3 py-2 text-sm text-fg placeholder:text-fg-subtle';
const PLAIN_BUTTON =
  'rounded-lg border border-line-bright px-3 py-2 text-sm text-fg hover:bg-card-hover disabled:opacity-40';

function ProblemLine({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p role="alert" className="text-sm text-bad">
      {text}
    </p>
  );
}

const modes = themeModes.map((entry) => entry.mode);
const accents = accentColors.map((entry) => entry.color);

const lightLook = () => isLightLook();

function ThemeChoice({ mode, onMode }: { mode: ThemeMode; onMode: (mode: ThemeMode) => void }) {
  return (
    <div role="radiogroup" aria-label="Theme" className="flex gap-2" onKeyDown={radioGroupKeys(modes, mode, onMode)}>
      {themeModes.map((entry) => (
        <button
          key={entry.mode}
          type="button"
          role="radio"
          aria-checked={entry.mode === mode}
          tabIndex={rovingTabIndex(modes, mode, entry.mode)}
          onClick={() => onMode(entry.mode)}
          className={
            entry.mode === mode
              ? 'rounded-lg bg-accent px-3 py-1.5 text-sm font-semibold text-on-accent'
              : 'rounded-lg border border-line-bright px-3 py-1.5 text-sm text-fg-muted hover:bg-card-hover'
          }
        >
          {entry.label}
        </button>
      ))}
    </div>
  );
}

function LightnessRow({ value, onValue }: { value: number; onValue: (value: number) => void }) {
  return (
    <div data-testid="lightness" className="space-y-1">
      <div className="flex items-center justify-between text-sm">
        <label htmlFor="lightness-level" className="text-fg">
          Lightness
        </label>
        <span className="text-fg-subtle">{lightnessLabel(value)}</span>
      </div>
      <input
        id="lightness-level"
        type="range"
        min={0}
        max={100}
        step={1}
        value={value}
        onChange={(event) => onValue(Number(event.target.value))}
        className="w-full accent-[var(--color-accent)]"
      />
      <div className="flex justify-between text-xs text-fg-subtle">
        <span>Muted</span>
        <span>Crisp</span>
      </div>
    </div>
  );
}

function AccentChoice({ accent, onAccent }: { accent: string; onAccent: (color: string) => void }) {
  const [typed, setTyped] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const parsed = parseHexColor(typed);
    if (parsed === null) {
      setProblem('Type a color as six hexadecimal digits, such as #f97316.');
      return;
    }
    setProblem(null);
    setTyped('');
    onAccent(parsed);
  };
  return (
    <div className="space-y-3">
      <p className={LABEL}>Accent</p>
      <div
        role="radiogroup"
        aria-label="Accent color"
        className="flex flex-wrap gap-2"
        onKeyDown={radioGroupKeys(accents, accent, onAccent)}
      >
        {accentColors.map((entry) => (
          <button
            key={entry.color}
            type="button"
            role="radio"
            aria-checked={entry.color === accent}
            aria-label={`${entry.name} accent`}
            title={entry.name}
            tabIndex={rovingTabIndex(accents, accent, entry.color)}
            onClick={() => onAccent(entry.color)}
            style={{ backgroundColor: entry.color }}
            className={`h-7 w-7 rounded-full border-2 ${entry.color === accent ? 'border-fg' : 'border-transparent'}`}
          />
        ))}
      </div>
      <form onSubmit={submit} className="flex items-center gap-2">
        <input
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
          placeholder="Your own, such as #2563eb"
          aria-label="Accent color as a hexadecimal code"
          spellCheck={false}
          className={FIELD}
        />
        <button type="submit" disabled={typed.trim() === ''} className={PLAIN_BUTTON}>
          Apply
        </button>
        <span className="text-xs text-fg-subtle">Now {accent}</span>
      </form>
      <ProblemLine text={problem} />
    </div>
  );
}

function LogoChoice() {
  const [logo, setLogo] = useState(readAppLogo);
  const [problem, setProblem] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const chosen = async (file: File | undefined, field: HTMLInputElement) => {
    field.value = '';
    if (!file) return;
    setProblem(null);
    try {
      await setAppLogo(file);
    } catch (error) {
      setProblem(failureText(error, 'The picture could not be kept on this PC.'));
    }
    setLogo(readAppLogo());
  };
  return (
    <div className="space-y-2">
      <p className={LABEL}>App logo</p>
      <div data-testid="app-logo" className="flex items-center gap-3">
        {logo !== null ? (
          <img src={logo} alt="Your logo" className="max-h-12 max-w-28 object-contain" />
        ) : (
          <div className="flex h-12 w-12 items-center justify-center rounded-lg border border-line-bright font-mono font-bold text-fg-muted">
            CN
          </div>
        )}
        <button type="button" onClick={() => input.current?.click()} className={PLAIN_BUTTON}>
          Choose a Picture…
        </button>
        {logo !== null && (
          <button
            type="button"
            title="Go back to the Corvantile mark"
            onClick={() => {
              clearAppLogo();
              setLogo(null);
            }}
            className={PLAIN_BUTTON}
          >
            Remove
          </button>
        )}
        <input
          ref={input}
          type="file"
          hidden
          data-testid="logo-input"
          accept="image/png,image/jpeg,image/gif,image/webp,image/bmp"
          onChange={(event) => void chosen(event.target.files?.[0], event.target)}
        />
      </div>
      <ProblemLine text={problem} />
    </div>
  );
}

function NameChoice() {
  const [name, setName] = useState(readAppName);
  const [typed, setTyped] = useState('');
  const [note, setNote] = useState('Shown in place of the wordmark. Save an empty name to go back to Corvantile.');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    setAppName(typed);
    setTyped('');
    const saved = readAppName();
    setName(saved);
    setNote(saved !== null ? 'Saved.' : 'Saved: back to Corvantile.');
  };
  return (
    <div className="space-y-2">
      <p className={LABEL}>App name</p>
      <form onSubmit={submit} className="flex items-center gap-2">
        <input
          value={typed}
          maxLength={40}
          onChange={(event) => setTyped(event.target.value)}
          placeholder={name !== null ? `Now ${name}` : 'A name, such as Workshop Library'}
          aria-label="App name"
          className={FIELD}
        />
        <button type="submit" disabled={typed === '' && name === null} className={PLAIN_BUTTON}>
          Save
        </button>
      </form>
      <p role="status" className="text-xs text-fg-subtle">
        {note}
      </p>
    </div>
  );
}

export function AppearanceSection() {
  const [mode, setMode] = useState(readThemeMode);
  const [accent, setAccentState] = useState(readAccent);
  const [lightness, setLightnessState] = useState(readLightness);
  const light = useAppearanceValue(lightLook);

  return (
    <section data-testid="appearance" className="space-y-5">
      <h2 className={SECTION_HEADING}>Appearance</h2>
      <ThemeChoice
        mode={mode}
        onMode={(next) => {
          setMode(next);
          setThemeMode(next);
        }}
      />
      {light && (
        <LightnessRow
          value={lightness}
          onValue={(next) => {
            setLightnessState(next);
            setLightness(next);
          }}
        />
      )}
      <AccentChoice
        accent={accent}
        onAccent={(next) => {
          setAccentState(next);
          setAccent(next);
        }}
      />
      <LogoChoice />
      <NameChoice />
      <p className="text-xs text-fg-subtle">Remembered on this PC only. Model pictures keep their dark background.</p>
    </section>
  );
}
