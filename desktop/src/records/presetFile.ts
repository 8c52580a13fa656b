// The shared preset file (.cvpreset): what a preset puts into it and what opening one adds.

import { savePreset, type PresetStore } from './presets';
import { compactPrintSettings, readPrintSettings, type PrintSettings } from './printSettings';
import { isoTime } from './recordFields';
import { shareFileName } from './shareFileNames';

const EXTENSION = /\.cvpreset$/i;

/** The file's text: cvpreset, exportedAt, label and the set settings, indented by two spaces. */
export function buildPresetFile(name: string, settings: PrintSettings, now: number = Date.now()): string {
  return JSON.stringify({ cvpreset: 1, exportedAt: isoTime(now), label: name, settings: compactPrintSettings(settings) }, null, 2);
}

export function presetFileName(name: string): string {
  return shareFileName(name, 'preset', 'cvpreset');
}

/** Adds the preset a parsed .cvpreset file carries, named by its label or the file's name; answers the message. */
export async function addSharedPreset(
  store: PresetStore,
  file: Record<string, unknown>,
  fileName: string,
  now: number = Date.now(),
): Promise<string> {
  const settings = readPrintSettings(file.settings);
  if (!settings) throw new Error(`${fileName} has no print settings in it.`);
  const label = typeof file.label === 'string' ? file.label.trim() : '';
  const preset = await savePreset(store, null, label || fileName.replace(EXTENSION, ''), settings, now);
  return `Added the print preset ${preset.name}.`;
}
