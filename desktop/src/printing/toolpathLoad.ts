// What the tool-path preview asks for and gets: a G-code file's or a project plate's tool paths,
// with a project's sliced plates. Runs in the tool-path worker, and on the page thread when no
// worker can.

import { isBinaryGcode } from '../printing/binaryGcode';
import { findSlicedPlate, type ProjectPlate } from '../printing/projectPlates';
import { readToolpath, type Toolpath } from './toolpath';

export interface ToolpathRequest {
  bytes: Uint8Array;
  /** The bytes are a 3MF project. */
  project: boolean;
  /** The plate asked for; null for the first sliced plate. */
  plate: number | null;
}

/** `unsliced`: a project with no sliced plate; `binary`: binary G-code that does not unpack. */
export type ToolpathProblem = 'unsliced' | 'binary' | 'unreadable';

export interface ToolpathResult {
  toolpath: Toolpath | null;
  /** A project's sliced plates; empty for a G-code file. */
  plates: ProjectPlate[];
  /** The plate shown. */
  plate: number | null;
  problem: ToolpathProblem | null;
}

async function gcodeResult(bytes: Uint8Array, plates: ProjectPlate[], plate: number | null): Promise<ToolpathResult> {
  const toolpath = await readToolpath(bytes);
  if (toolpath) return { toolpath, plates, plate, problem: null };
  return { toolpath: null, plates, plate, problem: isBinaryGcode(bytes) ? 'binary' : 'unreadable' };
}

export async function loadToolpath({ bytes, project, plate }: ToolpathRequest): Promise<ToolpathResult> {
  if (!project) return gcodeResult(bytes, [], null);
  const choice = await findSlicedPlate(bytes, plate);
  if (!choice) return { toolpath: null, plates: [], plate: null, problem: 'unreadable' };
  if (!choice.chosen) return { toolpath: null, plates: choice.sliced, plate: null, problem: 'unsliced' };
  if (!choice.gcode) return { toolpath: null, plates: choice.sliced, plate: choice.chosen.index, problem: 'unreadable' };
  return gcodeResult(choice.gcode, choice.sliced, choice.chosen.index);
}

/** The segment lists' buffers, moved rather than copied. */
export function toolpathTransfer(result: ToolpathResult): ArrayBuffer[] {
  return result.toolpath?.layers.map((layer) => layer.segments.buffer as ArrayBuffer) ?? [];
}
