// The kinds of model file the page draws, known without loading the drawing code.

const drawableKinds = new Set(['stl', '3mf', 'obj', 'ply', 'amf', 'step', 'stp']);

export function canDrawKind(ext: string): boolean {
  return drawableKinds.has(ext);
}
