// The STEP worker: a classic worker (it loads the engine with importScripts), one request at a time.
// Request {id, engine, bytes, params}; answer {id, ok: true, meshes} or {id, ok: false, reason, detail}.
'use strict';

let engine = null;

function loadEngine(base) {
  if (!engine) {
    engine = new Promise((resolve) => {
      importScripts(base + 'occt-import-js.js');
      resolve(self.occtimportjs({ locateFile: (name) => base + name }));
    });
    // A load that fails is forgotten, so the next request tries again.
    engine.catch(() => {
      engine = null;
    });
  }
  return engine;
}

function detailOf(error) {
  return error instanceof Error ? error.message : String(error);
}

function meshesOf(result) {
  const meshes = [];
  const transfer = [];
  for (const mesh of result.meshes || []) {
    const position = Float32Array.from(mesh.attributes.position.array);
    const index = mesh.index ? Uint32Array.from(mesh.index.array) : null;
    meshes.push({ position, index });
    transfer.push(position.buffer);
    if (index) transfer.push(index.buffer);
  }
  return { meshes, transfer };
}

async function answer({ id, engine: base, bytes, params }) {
  let occt;
  try {
    occt = await loadEngine(base);
  } catch (error) {
    return { message: { id, ok: false, reason: 'engine', detail: detailOf(error) }, transfer: [] };
  }
  try {
    const result = occt.ReadStepFile(bytes, params);
    if (!result.success) return { message: { id, ok: false, reason: 'file' }, transfer: [] };
    const { meshes, transfer } = meshesOf(result);
    return { message: { id, ok: true, meshes }, transfer };
  } catch (error) {
    engine = null;
    return { message: { id, ok: false, reason: 'file', detail: detailOf(error) }, transfer: [] };
  }
}

let queue = Promise.resolve();

self.onmessage = ({ data }) => {
  queue = queue.then(async () => {
    const { message, transfer } = await answer(data);
    self.postMessage(message, transfer);
  });
};
