// The 3D view on the geometry test page: chromium and the real window mount `ModelViewer` with a
// load the test chooses and read back what the view holds.

import '../../styles.css';

import { createRoot, type Root } from 'react-dom/client';

import type { Measurements } from '../../records/itemView';
import { ModelViewer } from '../ModelViewer';
import { writeBinaryStl } from '../stl';
import type { Matrix3 } from '../transform';
import { viewerSessionOf } from '../viewerSession';
import { bracketBinaryStl, bracketStep } from './bracket';
import { triangleRows } from './shapes';

type LoadKind = 'bracket' | 'step' | 'nothing' | 'hang' | 'rows';

export interface MountOptions {
  load: LoadKind;
  ext?: string;
  modelKey?: string;
  /** Triangles of the 'rows' model. */
  count?: number;
  shortcuts?: boolean;
  preview?: Matrix3 | null;
  slowText?: string;
}

const stage = document.getElementById('stage')!;
let root: Root | null = null;
let current: MountOptions = { load: 'nothing' };
const measured: Measurements[] = [];
const timing = { answeredAt: 0, firstFrameAt: 0 };
/** Which mount's load has answered: a view still showing the state of an earlier model does not count. */
let mounts = 0;
let answered = 0;
let measuredMount = 0;
/** The WebGL context of every view that became ready. */
const contexts: (WebGLRenderingContext | WebGL2RenderingContext)[] = [];

function bytesOf(options: MountOptions): Promise<Uint8Array | null> {
  switch (options.load) {
    case 'bracket':
      return Promise.resolve(bracketBinaryStl());
    case 'step':
      return Promise.resolve(bracketStep());
    case 'rows':
      return Promise.resolve(writeBinaryStl(triangleRows(options.count ?? 1000)));
    case 'hang':
      return new Promise(() => {});
    case 'nothing':
      return Promise.resolve(null);
  }
}

/** The next animation frame after the view has become ready. */
function noteFirstFrame(): void {
  const check = (time: number) => {
    if (stage.querySelector('[data-testid="model-viewer"]')?.getAttribute('data-state') === 'ready') timing.firstFrameAt = time;
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}

function draw(): void {
  const options = current;
  const mount = mounts;
  const load = async () => {
    const bytes = await bytesOf(options);
    answered = mount;
    timing.answeredAt = performance.now();
    timing.firstFrameAt = 0;
    noteFirstFrame();
    return bytes;
  };
  root!.render(
    <ModelViewer
      modelKey={options.modelKey ?? `${options.load}.${options.ext ?? 'stl'}`}
      ext={options.ext ?? 'stl'}
      load={load}
      onMeasured={(measurements) => {
        measuredMount = mount;
        measured.push(measurements);
      }}
      shortcuts={options.shortcuts}
      preview={options.preview ?? null}
      slowText={options.slowText}
      onFullscreen={() => {}}
    />,
  );
}

function session() {
  return viewerSessionOf(stage.querySelector('[data-testid="model-viewer"] canvas'));
}

const viewerChecks = {
  mount(options: MountOptions) {
    measured.length = 0;
    root ??= createRoot(stage);
    current = options;
    mounts += 1;
    draw();
  },
  /** The state once this mount's view has left loading: resolves when its load has answered and been shown. */
  settled(): Promise<string> {
    return new Promise((resolve) => {
      const check = () => {
        const state = stage.querySelector('[data-testid="model-viewer"]')?.getAttribute('data-state');
        // A view still showing the last model's state has not measured this one, nor loaded it.
        const shown = state === 'ready' ? measuredMount === mounts : current.ext === 'gcode' || answered === mounts;
        if (shown && state && state !== 'loading') {
          const context = session()?.renderer.getContext();
          if (context && !contexts.includes(context)) contexts.push(context);
          resolve(state);
        }
        else setTimeout(check, 10);
      };
      check();
    });
  },
  /** Changes some inputs of the mounted view. */
  update(change: Partial<MountOptions>) {
    current = { ...current, ...change };
    draw();
  },
  unmount() {
    root?.unmount();
    root = null;
  },
  measured: () => measured.slice(),
  /** How many contexts of the views seen so far are given back, and how many are still live. */
  contexts: () => ({ lost: contexts.filter((context) => context.isContextLost()).length, live: contexts.filter((context) => !context.isContextLost()).length }),
  timing: () => ({ ...timing }),
  /** The camera around its target, the material's mode and the geometry's identity. */
  view() {
    const held = session();
    if (!held) return null;
    const { camera, controls, model, geometry } = held;
    const offset = camera.position.clone().sub(controls.target);
    return {
      position: camera.position.toArray(),
      radius: offset.length(),
      polar: Math.acos(Math.min(1, Math.max(-1, offset.y / offset.length()))),
      minDistance: controls.minDistance,
      maxDistance: controls.maxDistance,
      autoRotate: controls.autoRotate,
      wireframe: model.material.wireframe,
      opacity: model.material.opacity,
      geometry: geometry.uuid,
      live: !held.renderer.getContext().isContextLost(),
    };
  },
  /** Milliseconds between animation frames over a span, while the view turns by itself. */
  async frameTimes(spanMs: number) {
    const held = session()!;
    held.setRotating(true);
    const stamps: number[] = [];
    await new Promise<void>((resolve) => {
      const tick = (time: number) => {
        stamps.push(time);
        if (time - stamps[0]! < spanMs) requestAnimationFrame(tick);
        else resolve();
      };
      requestAnimationFrame(tick);
    });
    held.setRotating(false);
    return stamps.slice(1).map((stamp, i) => stamp - stamps[i]!);
  },
  /** The canvas's place on the page above the controls bar, for cropping a screenshot. */
  canvasRect() {
    const canvas = stage.querySelector('canvas');
    if (!canvas) return null;
    const { x, y, width, height } = canvas.getBoundingClientRect();
    const bar = stage.querySelector('[role="group"]')?.parentElement?.getBoundingClientRect();
    return { x, y, width, height: bar ? bar.top - y : height, devicePixelRatio: window.devicePixelRatio };
  },
};

Object.assign(window, { viewerChecks });
