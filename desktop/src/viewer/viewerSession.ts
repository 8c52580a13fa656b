// One drawn model in the 3D view: the WebGL renderer, the lit scene, the camera with its orbit
// controls, the keys on the canvas, the drawing loop, the bed and the transform preview. Made once
// the geometry is loaded; `dispose` gives back every graphics resource and the WebGL context.

import { type BufferGeometry, Fog, PerspectiveCamera, Spherical, WebGLRenderer } from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

import { buildModelScene, frameCamera, type ModelScene } from './modelScene';
import { previewPlacement } from './previewPlacement';
import type { ModelSize, PrinterProfile } from '../printRecords/printerProfiles';
import type { Matrix3 } from './transform';
import { CANVAS_LABEL, type DrawMode } from './viewerTexts';

const FIELD_OF_VIEW = 40;
const DAMPING = 0.08;
/** In the controls' units: 0.14 degrees per drawn frame. */
const ROTATION_SPEED = 1.4;
const KEY_STEP = Math.PI / 12;
const POLAR_MARGIN = 0.05;
const ZOOM_STEP = 1.2;
const XRAY_OPACITY = 0.32;

/** A colour of the page theme, or the fall-back when the property is empty. */
export function themeColor(property: string, fallback: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(property).trim();
  return value === '' ? fallback : value;
}

const sessions = new WeakMap<HTMLCanvasElement, ViewerSession>();

/** The session drawing on a canvas of the 3D view, for the page's own checks. */
export function viewerSessionOf(canvas: Element | null): ViewerSession | undefined {
  return canvas instanceof HTMLCanvasElement ? sessions.get(canvas) : undefined;
}

export class ViewerSession {
  readonly renderer: WebGLRenderer;
  readonly camera = new PerspectiveCamera(FIELD_OF_VIEW, 1, 0.1, 1000);
  readonly controls: OrbitControls;
  readonly model: ModelScene;
  private frame = 0;
  private readonly resizeWatch: ResizeObserver;
  private readonly onCanvasKey = (event: KeyboardEvent) => this.canvasKey(event);

  constructor(
    private readonly container: HTMLElement,
    readonly geometry: BufferGeometry,
  ) {
    this.model = buildModelScene(geometry, {
      grid: true,
      gridColors: [themeColor('--color-line-bright', '#2d2d3e'), themeColor('--color-line', '#1e1e2a')],
    });
    try {
      this.renderer = new WebGLRenderer({ antialias: true, alpha: true });
    } catch (error) {
      this.model.dispose();
      throw error;
    }
    try {
      this.renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
      const canvas = this.renderer.domElement;
      canvas.style.display = 'block';
      canvas.setAttribute('role', 'img');
      canvas.tabIndex = 0;
      canvas.setAttribute('aria-label', CANVAS_LABEL);
      container.appendChild(canvas);
      this.controls = new OrbitControls(this.camera, canvas);
      this.controls.enableDamping = true;
      this.controls.dampingFactor = DAMPING;
      this.controls.autoRotateSpeed = ROTATION_SPEED;
      this.resize();
      this.reset();
      canvas.addEventListener('keydown', this.onCanvasKey);
      this.resizeWatch = new ResizeObserver(() => this.resize());
      this.resizeWatch.observe(container);
      sessions.set(canvas, this);
      this.draw();
    } catch (error) {
      this.model.dispose();
      this.releaseRenderer();
      throw error;
    }
  }

  private containerSize(): [number, number] {
    return [Math.max(1, this.container.clientWidth), Math.max(1, this.container.clientHeight)];
  }

  resize(): void {
    const [width, height] = this.containerSize();
    this.renderer.setSize(width, height);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
  }

  /** Frames the model (and the bed when one is drawn) from the front right, and drops any leftover swing. */
  reset(): void {
    const [width, height] = this.containerSize();
    // Without damping one update spends and clears what a drag left to glide.
    this.controls.enableDamping = false;
    this.controls.update();
    this.controls.enableDamping = true;
    const frame = frameCamera(this.camera, this.model, width / height);
    this.controls.target.copy(this.model.target);
    this.controls.minDistance = frame.minDistance;
    this.controls.maxDistance = frame.maxDistance;
    this.model.scene.fog = new Fog(themeColor('--color-bg-alt', '#0a0a12'), frame.fogNear, frame.fogFar);
    this.controls.update();
  }

  setDrawMode(mode: DrawMode): void {
    const { material } = this.model;
    material.wireframe = mode === 'wireframe';
    material.transparent = mode === 'xray';
    material.opacity = mode === 'xray' ? XRAY_OPACITY : 1;
    material.depthWrite = mode !== 'xray';
    material.needsUpdate = true;
  }

  setRotating(rotating: boolean): void {
    this.controls.autoRotate = rotating;
  }

  setBed(profile: PrinterProfile | null): void {
    const bed = profile ? { width: profile.width, depth: profile.depth } : null;
    this.model.setBed(bed, { edge: themeColor('--color-accent', '#f97316'), line: themeColor('--color-line-bright', '#2d2d3e') });
  }

  /** Moves what is drawn by the pending transform, never the geometry; answers the previewed size. */
  setPreview(preview: Matrix3 | null): ModelSize | null {
    const { mesh } = this.model;
    mesh.matrixAutoUpdate = false;
    let size: ModelSize | null = null;
    if (preview) {
      const placement = previewPlacement(this.geometry, preview);
      mesh.matrix.copy(placement.matrix);
      size = placement.size;
    } else {
      mesh.matrix.identity();
    }
    mesh.matrixWorldNeedsUpdate = true;
    return size;
  }

  private canvasKey(event: KeyboardEvent): void {
    if (event.key === '0') {
      event.preventDefault();
      event.stopPropagation();
      this.reset();
      return;
    }
    const offset = this.camera.position.clone().sub(this.controls.target);
    const around = new Spherical().setFromVector3(offset);
    const { minDistance, maxDistance } = this.controls;
    switch (event.key) {
      case 'ArrowLeft':
        around.theta -= KEY_STEP;
        break;
      case 'ArrowRight':
        around.theta += KEY_STEP;
        break;
      case 'ArrowUp':
        around.phi = Math.max(POLAR_MARGIN, around.phi - KEY_STEP);
        break;
      case 'ArrowDown':
        around.phi = Math.min(Math.PI - POLAR_MARGIN, around.phi + KEY_STEP);
        break;
      case '+':
      case '=':
        around.radius = Math.max(minDistance, around.radius / ZOOM_STEP);
        break;
      case '-':
      case '_':
        around.radius = Math.min(maxDistance, around.radius * ZOOM_STEP);
        break;
      default:
        return;
    }
    event.preventDefault();
    event.stopPropagation();
    this.camera.position.copy(this.controls.target).add(offset.setFromSpherical(around));
    this.controls.update();
  }

  private draw = (): void => {
    this.frame = requestAnimationFrame(this.draw);
    this.controls.update();
    this.renderer.render(this.model.scene, this.camera);
  };

  private releaseRenderer(): void {
    this.renderer.dispose();
    // The web view keeps only a few live WebGL contexts: give this one back now, not when collected.
    this.renderer.forceContextLoss();
    this.renderer.domElement.remove();
  }

  /** Stops drawing and releases the scene, the geometry, the renderer and its context. */
  dispose(): void {
    cancelAnimationFrame(this.frame);
    this.resizeWatch.disconnect();
    this.renderer.domElement.removeEventListener('keydown', this.onCanvasKey);
    sessions.delete(this.renderer.domElement);
    this.controls.dispose();
    this.model.dispose();
    this.geometry.dispose();
    this.releaseRenderer();
  }
}
