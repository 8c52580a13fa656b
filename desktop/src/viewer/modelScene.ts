// The lit scene around one model, the printer bed drawn under it, and the camera that frames them.

import {
  AmbientLight,
  Box3,
  BufferGeometry,
  Color,
  type ColorRepresentation,
  DirectionalLight,
  DoubleSide,
  Float32BufferAttribute,
  GridHelper,
  Group,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  MeshStandardMaterial,
  type PerspectiveCamera,
  Scene,
  Vector3,
} from 'three';

export interface ModelSceneOptions {
  /** Without it the scene draws no background of its own. */
  background?: ColorRepresentation;
  grid?: boolean;
  /** Centre lines, other lines. */
  gridColors?: [ColorRepresentation, ColorRepresentation];
  /** Drawn with this material, which stays the caller's; else the scene makes its own. */
  material?: MeshStandardMaterial;
}

/** A printer bed in millimetres. */
export interface Bed {
  width: number;
  depth: number;
}

export interface BedColors {
  edge?: ColorRepresentation;
  line?: ColorRepresentation;
}

export interface ModelScene {
  scene: Scene;
  mesh: Mesh;
  material: MeshStandardMaterial;
  target: Vector3;
  size: Vector3;
  /** The box the camera must fit: the model, or the model and the bed. */
  frameSize: Vector3;
  setBed(bed: Bed | null, colors?: BedColors): void;
  /** Releases what the scene made; the model geometry stays the caller's. */
  dispose(): void;
}

export interface CameraFrame {
  radius: number;
  distance: number;
  near: number;
  far: number;
  fogNear: number;
  fogFar: number;
  gridSize: number;
  minDistance: number;
  maxDistance: number;
}

/** The box over the corners whose coordinates are all finite; kept on the geometry. */
export function finiteBox(geometry: BufferGeometry): Box3 {
  if (geometry.boundingBox) return geometry.boundingBox;
  const box = new Box3();
  const position = geometry.getAttribute('position');
  const corner = new Vector3();
  for (let i = 0; position && i < position.count; i += 1) {
    corner.fromBufferAttribute(position, i);
    if (Number.isFinite(corner.x) && Number.isFinite(corner.y) && Number.isFinite(corner.z)) box.expandByPoint(corner);
  }
  geometry.boundingBox = box;
  return box;
}

const BED_LINE_STEP = 10;

function segments(points: number[], color: ColorRepresentation, name: string): LineSegments {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute(points, 3));
  const lines = new LineSegments(geometry, new LineBasicMaterial({ color }));
  lines.name = name;
  return lines;
}

/** Lines every 10 mm across the bed (none on its edges) and its four edges, on the floor. */
function bedOutline({ width, depth }: Bed, colors: BedColors): Group {
  const w = width / 2, d = depth / 2;
  const lines: number[] = [];
  for (let k = 1; -w + k * BED_LINE_STEP < w - 0.001; k += 1) lines.push(-w + k * BED_LINE_STEP, 0, -d, -w + k * BED_LINE_STEP, 0, d);
  for (let k = 1; -d + k * BED_LINE_STEP < d - 0.001; k += 1) lines.push(-w, 0, -d + k * BED_LINE_STEP, w, 0, -d + k * BED_LINE_STEP);
  const corners = [[-w, -d], [w, -d], [w, d], [-w, d]];
  const edges = corners.flatMap(([x, z], i) => {
    const [nx, nz] = corners[(i + 1) % 4]!;
    return [x!, 0, z!, nx!, 0, nz!];
  });
  const outline = new Group();
  outline.name = 'bed';
  outline.add(segments(lines, colors.line ?? 0x1f1f2e, 'bed-lines'), segments(edges, colors.edge ?? 0xf97316, 'bed-edges'));
  return outline;
}

function releaseOutline(outline: Group): void {
  outline.removeFromParent();
  outline.traverse((node) => {
    if (node instanceof LineSegments) {
      // The outline holds only the lines `segments` made.
      const lines = node as LineSegments<BufferGeometry, LineBasicMaterial>;
      lines.geometry.dispose();
      lines.material.dispose();
    }
  });
}

function light(color: ColorRepresentation, intensity: number, position: Vector3): DirectionalLight {
  const directional = new DirectionalLight(color, intensity);
  directional.position.copy(position);
  return directional;
}

/** The model's surface as every view draws it. */
export function modelMaterial(): MeshStandardMaterial {
  return new MeshStandardMaterial({ color: 0xc4c8d6, roughness: 0.62, metalness: 0.08, side: DoubleSide });
}

export function buildModelScene(geometry: BufferGeometry, options: ModelSceneOptions = {}): ModelScene {
  const scene = new Scene();
  if (options.background !== undefined) scene.background = new Color(options.background);
  const size = finiteBox(geometry).getSize(new Vector3());
  const m = Math.max(size.x, size.y, size.z, 0.001);
  const target = new Vector3(0, size.y / 2, 0);
  const material = options.material ?? modelMaterial();
  const mesh = new Mesh(geometry, material);
  scene.add(
    mesh,
    new AmbientLight(0xffffff, 0.75),
    light(0xffffff, 2.2, new Vector3(1.2 * m, 2.2 * m, 1.8 * m)),
    light(0x9db4ff, 0.9, new Vector3(-2 * m, 0.6 * m, -1.2 * m)),
    light(0xffd9b0, 0.7, new Vector3(-0.5 * m, 1.5 * m, -2.5 * m)),
  );
  let grid: GridHelper | null = null;
  if (options.grid) {
    const [centre, other] = options.gridColors ?? [0x34344a, 0x1f1f2e];
    grid = new GridHelper(4 * m, 40, centre, other);
    scene.add(grid);
  }
  let outline: Group | null = null;
  const model: ModelScene = {
    scene,
    mesh,
    material,
    target,
    size,
    frameSize: size.clone(),
    setBed(bed, colors = {}) {
      if (outline) releaseOutline(outline);
      outline = null;
      model.frameSize = size.clone();
      if (grid) grid.visible = !bed;
      if (!bed) return;
      outline = bedOutline(bed, colors);
      scene.add(outline);
      model.frameSize = new Vector3(Math.max(size.x, bed.width), size.y, Math.max(size.z, bed.depth));
    },
    dispose() {
      if (outline) releaseOutline(outline);
      outline = null;
      if (!options.material) material.dispose();
      grid?.geometry.dispose();
      grid?.dispose();
    },
  };
  return model;
}

/** How far a camera of that vertical field of view (degrees) and aspect must stand to fit the box. */
export function cameraFraming(frameSize: Vector3, fov: number, aspect: number): CameraFrame {
  const longest = Math.max(frameSize.x, frameSize.y, frameSize.z, 0.001);
  const radius = Math.max(frameSize.length() / 2, 0.001);
  const half = (fov * Math.PI) / 360;
  const horizontal = Math.atan(Math.tan(half) * Math.min(1, aspect > 0 ? aspect : 1));
  const distance = (radius / Math.sin(Math.min(half, horizontal))) * 1.15;
  return {
    radius,
    distance,
    near: distance / 200,
    far: distance * 40,
    fogNear: distance * 3,
    fogFar: distance * 12,
    gridSize: 4 * longest,
    minDistance: 0.6 * radius,
    maxDistance: 2.5 * distance,
  };
}

/** Front right, above. */
const VIEW_DIRECTION = new Vector3(0.75, 0.6, 0.9).normalize();

/** Puts the camera on the model scene's frame box, aimed at its target. */
export function frameCamera(camera: PerspectiveCamera, model: ModelScene, aspect: number): CameraFrame {
  const frame = cameraFraming(model.frameSize, camera.fov, aspect);
  camera.aspect = aspect > 0 ? aspect : 1;
  camera.near = frame.near;
  camera.far = frame.far;
  camera.position.copy(model.target).addScaledVector(VIEW_DIRECTION, frame.distance);
  camera.lookAt(model.target);
  camera.updateProjectionMatrix();
  return frame;
}
