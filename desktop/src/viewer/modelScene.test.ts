import { AmbientLight, BufferGeometry, Color, DirectionalLight, DoubleSide, Float32BufferAttribute, GridHelper, LineBasicMaterial, LineSegments, Mesh, PerspectiveCamera, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';

import { buildModelScene, cameraFraming, frameCamera, modelMaterial } from './modelScene';

/** A geometry whose finite corners span 40 × 5 × 30 on the floor, plus a corner that is not finite. */
function placedModel(): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new Float32BufferAttribute([-20, 0, -15, 20, 5, 15, 0, 0, 0, NaN, 1e9, 0, 1, 1, 1, 2, 2, 2], 3));
  return geometry;
}

function segmentsOf(lines: LineSegments): number[][] {
  const position = lines.geometry.getAttribute('position');
  return Array.from({ length: position.count / 2 }, (_, i) => [0, 1, 2, 3, 4, 5].map((k) => position.array[i * 6 + k]!));
}

describe('the model scene', () => {
  it('sizes the model by its finite corners and lights it around that size', () => {
    const model = buildModelScene(placedModel(), { background: 0x101018 });
    expect(model.size.toArray()).toEqual([40, 5, 30]);
    expect(model.target.toArray()).toEqual([0, 2.5, 0]);
    expect(model.frameSize.toArray()).toEqual([40, 5, 30]);
    expect((model.scene.background as Color).getHex()).toBe(0x101018);
    expect(model.material).toMatchObject({ roughness: 0.62, metalness: 0.08, side: DoubleSide });
    expect(model.material.color.getHex()).toBe(0xc4c8d6);
    const lights = model.scene.children.filter((child) => child instanceof DirectionalLight) as DirectionalLight[];
    expect(lights.map((light) => [light.color.getHex(), light.intensity, ...light.position.toArray()])).toEqual([
      [0xffffff, 2.2, 48, 88, 72],
      [0x9db4ff, 0.9, -80, 24, -48],
      [0xffd9b0, 0.7, -20, 60, -100],
    ]);
    expect(model.scene.children.some((child) => child instanceof AmbientLight && child.intensity === 0.75)).toBe(true);
    expect(model.scene.children.some((child) => child instanceof GridHelper)).toBe(false);
  });

  it('draws no background of its own unless given one', () => {
    expect(buildModelScene(placedModel()).scene.background).toBeNull();
  });

  it('draws a floor grid of four model sides in 40 divisions, hidden while a bed is shown', () => {
    const model = buildModelScene(placedModel(), { grid: true, gridColors: [0xff0000, 0x00ff00] });
    const grid = model.scene.children.find((child) => child instanceof GridHelper) as GridHelper;
    const xs = segmentsOf(grid as unknown as LineSegments).map(([x]) => x!);
    expect([Math.min(...xs), Math.max(...xs)]).toEqual([-80, 80]);
    expect(grid.geometry.getAttribute('position').count).toBe(41 * 4);
    model.setBed({ width: 250, depth: 210 });
    expect(grid.visible).toBe(false);
    model.setBed(null);
    expect(grid.visible).toBe(true);
  });

  it('draws a 250 × 210 bed with lines every 10 mm inside its four edges, and frames it', () => {
    const model = buildModelScene(placedModel());
    model.setBed({ width: 250, depth: 210 }, { edge: 0x123456 });
    const lines = model.scene.getObjectByName('bed-lines') as LineSegments;
    const across = segmentsOf(lines).filter(([, , z0, , , z1]) => z0 === -105 && z1 === 105);
    const along = segmentsOf(lines).filter(([x0, , , x1]) => x0 === -125 && x1 === 125);
    expect(across.map(([x]) => x)).toEqual(Array.from({ length: 24 }, (_, i) => -115 + 10 * i));
    expect(along.map(([, , z]) => z)).toEqual(Array.from({ length: 20 }, (_, i) => -95 + 10 * i));
    expect(across.length + along.length).toBe(segmentsOf(lines).length);
    expect((lines.material as LineBasicMaterial).color.getHex()).toBe(0x1f1f2e);
    const edges = model.scene.getObjectByName('bed-edges') as LineSegments;
    expect(segmentsOf(edges)).toEqual([
      [-125, 0, -105, 125, 0, -105],
      [125, 0, -105, 125, 0, 105],
      [125, 0, 105, -125, 0, 105],
      [-125, 0, 105, -125, 0, -105],
    ]);
    expect((edges.material as LineBasicMaterial).color.getHex()).toBe(0x123456);
    expect(model.frameSize.toArray()).toEqual([250, 5, 210]);
  });

  it("takes the previous bed away when the bed changes, and the model stays the caller's", () => {
    const geometry = placedModel();
    const model = buildModelScene(geometry);
    model.setBed({ width: 250, depth: 210 });
    model.setBed({ width: 20, depth: 10 });
    expect(model.scene.children.filter((child) => child.name === 'bed').length).toBe(1);
    expect(model.frameSize.toArray()).toEqual([40, 5, 30]);
    model.setBed(null);
    expect(model.scene.getObjectByName('bed')).toBeUndefined();
    let released = false;
    geometry.addEventListener('dispose', () => (released = true));
    model.setBed({ width: 250, depth: 210 });
    model.dispose();
    expect(model.scene.getObjectByName('bed')).toBeUndefined();
    expect(released).toBe(false);
  });
  it.each([
    ['its own material, released with the scene', false],
    ['a material given to it, which stays the caller\'s', true],
  ])('draws the model with %s', (_, given) => {
    const material = given ? modelMaterial() : undefined;
    const model = buildModelScene(placedModel(), { material });
    let released = false;
    model.material.addEventListener('dispose', () => (released = true));
    expect((model.scene.children.find((child) => child instanceof Mesh) as Mesh).material).toBe(model.material);
    if (material) expect(model.material).toBe(material);
    expect(model.material.side).toBe(DoubleSide);
    model.dispose();
    expect(released).toBe(!given);
  });
});

describe('framing the camera', () => {
  it('stands back far enough for the box diagonal at the narrower half-angle', () => {
    const frame = cameraFraming(new Vector3(10, 10, 10), 45, 1);
    const radius = Math.sqrt(300) / 2;
    const distance = (radius / Math.sin(Math.PI / 8)) * 1.15;
    expect(frame.radius).toBeCloseTo(radius, 12);
    expect(frame.distance).toBeCloseTo(distance, 12);
    expect(frame).toMatchObject({ gridSize: 40 });
    expect([frame.near, frame.far, frame.fogNear, frame.fogFar, frame.minDistance, frame.maxDistance].map((v) => v / distance)).toEqual([
      1 / 200, 40, 3, 12, (0.6 * radius) / distance, 2.5,
    ].map((v) => expect.closeTo(v, 12)));
  });

  it.each([
    ['a view taller than wide frames farther than a wide one', 0.5, 2, 'farther'],
    ['any aspect of at least 1 frames alike', 2, 1, 'same'],
    ['an aspect that is not above 0 counts as 1', 0, 1, 'same'],
  ])('%s', (_, aspect, other, relation) => {
    const size = new Vector3(250, 20, 210);
    const [a, b] = [aspect, other].map((value) => cameraFraming(size, 45, value).distance);
    if (relation === 'farther') expect(a).toBeGreaterThan(b!);
    else expect(a).toBeCloseTo(b!, 12);
  });

  it('keeps a shapeless box at the smallest radius and side', () => {
    expect(cameraFraming(new Vector3(0, 0, 0), 45, 1)).toMatchObject({ radius: 0.001, gridSize: 0.004 });
  });

  it('puts the camera front right above the target, aimed at it', () => {
    const model = buildModelScene(placedModel());
    const camera = new PerspectiveCamera(45, 1, 0.1, 10);
    const frame = frameCamera(camera, model, 1.5);
    const offset = camera.position.clone().sub(model.target);
    expect(offset.length()).toBeCloseTo(frame.distance, 9);
    expect(offset.clone().normalize().toArray().map((v) => Number(v.toFixed(9)))).toEqual(
      new Vector3(0.75, 0.6, 0.9).normalize().toArray().map((v) => Number(v.toFixed(9))),
    );
    expect([camera.aspect, camera.near, camera.far]).toEqual([1.5, frame.near, frame.far]);
    const ahead = new Vector3(0, 0, -1).applyQuaternion(camera.quaternion);
    expect(ahead.dot(offset.clone().normalize().negate())).toBeCloseTo(1, 9);
  });
});
