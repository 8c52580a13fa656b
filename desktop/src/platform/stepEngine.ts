// Where the STEP reader finds the engine's files; the platform module gives the address once.

export const STEP_ENGINE_ERROR =
  'The STEP reader (Open CASCADE) could not be started. It is the occt folder in the folder Corvantile is installed in; reinstalling Corvantile puts it back.';

let engineBase: (() => string) | null = null;

export function setStepEngineBase(base: () => string): void {
  engineBase = base;
}

/** The engine's base address, asked at each read; fails with the engine error when none was given. */
export function stepEngineBase(): string {
  if (!engineBase) throw new Error(STEP_ENGINE_ERROR);
  return engineBase();
}
