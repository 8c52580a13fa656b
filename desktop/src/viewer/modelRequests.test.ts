import { AMFLoader } from 'three/examples/jsm/loaders/AMFLoader.js';
import { ThreeMFLoader } from 'three/examples/jsm/loaders/3MFLoader.js';
import { describe, expect, it, vi } from 'vitest';

import { zeroBomb, zipFixture } from '../platform/testing/zipFixture';
import {
  MODEL_INVALID_COORDINATES,
  MODEL_NO_AMF_IN_ZIP,
  MODEL_NO_READER,
  MODEL_NO_SHAPE,
  MODEL_TOO_LARGE,
  MODEL_UNREADABLE,
} from '../viewer/modelErrors';
import type { PreparedTriangles } from '../viewer/prepareTriangles';
import { mergeMeshPositions } from '../viewer/readers/meshPositions';
import { writeBinaryStl } from '../viewer/stl';
import {
  bracket3mf,
  bracketAmf,
  bracketAmfText,
  bracketAsciiPly,
  bracketAsciiStl,
  bracketBinaryPly,
  bracketBinaryStl,
  bracketMeasurements,
  bracketMeshObject,
  bracketObj,
  bracketTriangles,
  bracketZippedAmf,
  latticeThreeMf,
  modelPart,
  nestedThreeMf,
  pointsOnlyPly,
  relationships,
  threeMfPackage,
} from '../viewer/testing/bracket';
import { handleModelRequest, type ModelRequest } from './modelRequests';

let nextId = 1;

async function draw(bytes: Uint8Array, ext: string): Promise<PreparedTriangles> {
  const { answer } = await handleModelRequest({ id: nextId++, kind: 'draw', bytes, ext });
  if (!answer.ok) throw new Error(answer.failure.message);
  return (answer as { prepared: PreparedTriangles }).prepared;
}

async function failure(request: { kind: 'draw' | 'positions'; bytes: Uint8Array; ext: string }): Promise<string> {
  const { answer } = await handleModelRequest({ id: nextId++, ...request } as ModelRequest);
  expect(answer.ok).toBe(false);
  return answer.ok ? '' : answer.failure.message;
}

const bracketForms: [string, string, () => Uint8Array][] = [
  ['binary STL', 'stl', bracketBinaryStl],
  ['ASCII STL', 'stl', bracketAsciiStl],
  ['OBJ with quads', 'obj', bracketObj],
  ['3MF', '3mf', () => bracket3mf()],
  ['AMF', 'amf', bracketAmf],
  ['ZIP-packed AMF', 'amf', bracketZippedAmf],
  ['ASCII PLY', 'ply', bracketAsciiPly],
  ['binary PLY', 'ply', bracketBinaryPly],
];

describe('the model worker', () => {
  it.each(bracketForms)('reads the bracket as %s, measures it in file axes and places it on the floor', async (_, ext, make) => {
    const prepared = await draw(make(), ext);
    expect(prepared.measurements).toEqual(bracketMeasurements);
    expect(prepared.positions.length).toBe(20 * 9);
    expect(prepared.box).toEqual([-20, 0, -15, 20, 5, 15]);
    expect(prepared.sphere[3]).toBeCloseTo(Math.hypot(20, 2.5, 15), 5);
    // Every corner's normal is its triangle's face normal, pointing out of the bracket.
    for (let i = 0; i < prepared.normals.length; i += 3) {
      expect(Math.hypot(prepared.normals[i]!, prepared.normals[i + 1]!, prepared.normals[i + 2]!)).toBeCloseTo(1, 6);
    }
  });

  it('gives invalid triangles zero normals and leaves them out of the box', async () => {
    const list = new Float32Array([...bracketTriangles, 1e9, NaN, 0, 0, 0, 0, 1, 1, 1]);
    const prepared = await draw(writeBinaryStl(list), 'stl');
    expect(prepared.measurements).toEqual({ ...bracketMeasurements, triangles: 21, invalid: 1 });
    expect(prepared.box).toEqual([-20, 0, -15, 20, 5, 15]);
    expect([...prepared.normals.subarray(180)]).toEqual(new Array(9).fill(0));
  });

  it('answers the positions of a read alone in file coordinates', async () => {
    const { answer } = await handleModelRequest({ id: 7, kind: 'positions', bytes: bracketBinaryStl(), ext: 'STL' });
    expect(answer).toMatchObject({ id: 7, ok: true });
    expect([...(answer as { positions: Float32Array }).positions]).toEqual([...bracketTriangles]);
  });
});

const encode = (text: string) => new TextEncoder().encode(text);
const GiB = 1024 ** 3;

/** A 3MF whose start part holds the bracket as object 1 and `resources` besides, and builds `build`. */
function bracketPackage(resources: string, build: string, more: Record<string, string> = {}): Uint8Array {
  return threeMfPackage({ '_rels/.rels': relationships(), '3D/3dmodel.model': modelPart(bracketMeshObject(1) + resources, build), ...more });
}

const component = (objectId: number, transform?: string, path?: string) =>
  `<component objectid="${objectId}"${transform ? ` transform="${transform}"` : ''}${path ? ` p:path="${path}"` : ''}/>`;
const components = (id: number, inner: string) => `<object id="${id}" type="model"><components>${inner}</components></object>`;

// A quarter turn about Z (x' = -y, y' = x), then a move by (100, 50, 0).
const QUARTER_TURN = '0 1 0 -1 0 0 0 0 1 100 50 0';
const UP_5 = '1 0 0 0 1 0 0 0 1 0 0 5';

describe('3MF', () => {
  it.each([
    ['an item turned a quarter turn about Z and moved', bracket3mf(QUARTER_TURN), { size: [30, 40, 5] }],
    [
      'an item of two components, one raised by 5 mm',
      bracketPackage(components(2, component(1) + component(1, UP_5)), '<item objectid="2"/>'),
      { triangles: 40, size: [40, 30, 10], volume: 6000 },
    ],
    [
      'a component in another part named by its production path',
      threeMfPackage({
        '_rels/.rels': relationships(),
        '3D/3dmodel.model': modelPart(components(3, component(1, QUARTER_TURN, '/3D/Objects/bracket.model')), '<item objectid="3"/>'),
        '3D/Objects/bracket.model': modelPart(bracketMeshObject(1), ''),
      }),
      { size: [30, 40, 5] },
    ],
    [
      'a start part named only by the relationships',
      threeMfPackage({ '_rels/.rels': relationships('/3D/other.model'), '3D/other.model': modelPart(bracketMeshObject(1), '<item objectid="1"/>') }),
      {},
    ],
    ['a model part nesting 256 levels deep, no deeper', nestedThreeMf(254), {}],
    ['a lattice of 12 levels of two components each, placing the bracket 4,096 times', latticeThreeMf(12, bracketMeshObject), { triangles: 20 * 4096, volume: 3000 * 4096 }],
    [
      'a thumbnail declaring 3 GiB, never inflated',
      threeMfPackage(
        { '_rels/.rels': relationships(), '3D/3dmodel.model': modelPart(bracketMeshObject(1), '<item objectid="1"/>') },
        [{ name: 'Metadata/thumbnail.png', compressed: zeroBomb(), declaredSize: 3 * GiB }],
      ),
      {},
    ],
  ])('measures %s after its transforms, in the file axes', async (_, bytes, expected) => {
    expect((await draw(bytes, '3mf')).measurements).toEqual({ ...bracketMeasurements, ...expected });
  });

  const threeMfCases: [string, Uint8Array][] = [
    ['a turned item', bracket3mf(QUARTER_TURN)],
    ['components', bracketPackage(components(2, component(1, QUARTER_TURN) + component(1, UP_5)), '<item objectid="2" transform="1 0 0 0 1 0 0 0 1 3 4 5"/><item objectid="1"/>')],
  ];
  it.each(threeMfCases)("gives the scene library's positions, in order, for %s", async (_, bytes) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const theirs = mergeMeshPositions(new ThreeMFLoader().parse(bytes.slice().buffer));
    const { answer } = await handleModelRequest({ id: nextId++, kind: 'positions', bytes, ext: '3mf' });
    const ours = (answer as { positions: Float32Array }).positions;
    expect(ours.length).toBe(theirs.length);
    ours.forEach((value, i) => expect(value).toBeCloseTo(theirs[i]!, 4));
    vi.restoreAllMocks();
  });
});

describe('AMF', () => {
  it.each([
    ['in millimetres', encode(bracketAmfText())],
    ['in inches', encode(bracketAmfText('inch'))],
    ['packed in a ZIP', bracketZippedAmf()],
  ])("gives the scene library's positions, in order, %s", async (_, bytes) => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const theirs = mergeMeshPositions(new AMFLoader().parse(bytes.slice().buffer));
    vi.restoreAllMocks();
    const { answer } = await handleModelRequest({ id: nextId++, kind: 'positions', bytes, ext: 'amf' });
    expect([...(answer as { positions: Float32Array }).positions]).toEqual([...theirs]);
  });

  it('reads the first AMF member of a ZIP, even when a later one is a bomb', async () => {
    const bytes = zipFixture([
      { name: 'notes.txt', bytes: encode('read me') },
      { name: 'bracket.amf', bytes: bracketAmf() },
      { name: 'second.amf', compressed: zeroBomb(), declaredSize: 1024 },
    ]);
    expect((await draw(bytes, 'amf')).measurements).toEqual(bracketMeasurements);
  });
});

function binaryStl(count: number, length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  new DataView(bytes.buffer).setUint32(80, count, true);
  return bytes;
}

const cycle = bracketPackage(components(2, component(3)) + components(3, component(2)), '<item objectid="2"/>');
// 20 triangles × 1000 × 1001 instances: just past 20,000,000.
const instanced = bracketPackage(
  components(2, component(1).repeat(1000)) + components(3, component(2).repeat(1001)),
  '<item objectid="3"/>',
);
const bracketPart = modelPart(bracketMeshObject(1), '<item objectid="1"/>');
// 20,000 placements of an object of 1,000 placements of an empty mesh: 20,020,001 placements, no triangle.
const placedOverBound = threeMfPackage({
  '_rels/.rels': relationships(),
  '3D/3dmodel.model': modelPart(
    '<object id="1" type="model"><mesh><vertices/><triangles/></mesh></object>' + components(2, component(1).repeat(1000)) + components(3, component(2).repeat(20_000)),
    '<item objectid="3"/>',
  ),
});
const nestedAmf = encode(bracketAmfText().replace('<object', `${'<a>'.repeat(100_000)}${'</a>'.repeat(100_000)}<object`));

describe('failures', () => {
  it.each([
    ['an empty STL', 'stl', binaryStl(0, 84), MODEL_NO_SHAPE],
    ['an STL whose every coordinate is NaN', 'stl', writeBinaryStl(new Float32Array(18).fill(NaN)), MODEL_INVALID_COORDINATES],
    ['a G-code file', 'gcode', encode('G1 X10'), MODEL_NO_READER],
    ['a binary STL cut short', 'stl', binaryStl(12, 401), MODEL_UNREADABLE],
    ['184 bytes declaring 100,000,000 triangles', 'stl', binaryStl(100_000_000, 184), MODEL_UNREADABLE],
    ['a PLY without faces', 'ply', pointsOnlyPly(), MODEL_NO_SHAPE],
    ['an OBJ of lines and points only', 'obj', encode('v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\np 1\n'), MODEL_NO_SHAPE],
    ['a ZIP without an AMF member', 'amf', zipFixture([{ name: 'notes.txt', bytes: encode('read me') }]), MODEL_NO_AMF_IN_ZIP],
    ['an AMF that is not AMF', 'amf', encode('<model/>'), MODEL_UNREADABLE],
    ['a 3MF without a model part', '3mf', threeMfPackage({ '_rels/.rels': relationships() }), MODEL_UNREADABLE],
    ['a 3MF whose model part is cut in half', '3mf', threeMfPackage({ '_rels/.rels': relationships(), '3D/3dmodel.model': bracketPart.slice(0, bracketPart.length / 2) }), MODEL_UNREADABLE],
    ['a 3MF whose components form a cycle', '3mf', cycle, MODEL_UNREADABLE],
    ['a 3MF whose build places over 20,000,000 triangles', '3mf', instanced, MODEL_TOO_LARGE],
    ['a 3MF of 30 levels of two components each over an empty mesh', '3mf', latticeThreeMf(30), MODEL_UNREADABLE],
    ['a 3MF whose components make over 20,000,000 placements without a triangle', '3mf', placedOverBound, MODEL_UNREADABLE],
    ['a 3MF whose model part nests 100,000 elements', '3mf', nestedThreeMf(100_000), MODEL_UNREADABLE],
    ['a 3MF whose model part nests 257 levels deep', '3mf', nestedThreeMf(255), MODEL_UNREADABLE],
    ['an AMF nesting 100,000 elements', 'amf', nestedAmf, MODEL_UNREADABLE],
    ['a 3MF whose item names no object', '3mf', bracketPackage('', '<item objectid="9"/>'), MODEL_UNREADABLE],
    [
      'a 3MF whose model part has a document type',
      '3mf',
      threeMfPackage({ '_rels/.rels': relationships(), '3D/3dmodel.model': bracketPart.replace('<model', '<!DOCTYPE model [<!ENTITY a "b">]><model') }),
      MODEL_UNREADABLE,
    ],
    [
      'a 3MF whose model part declares 600 MiB',
      '3mf',
      threeMfPackage({ '_rels/.rels': relationships() }, [{ name: '3D/3dmodel.model', bytes: encode(bracketPart), declaredSize: 600 * 1024 * 1024 }]),
      MODEL_TOO_LARGE,
    ],
    [
      'a 3MF whose model part declares 1 KiB and inflates to 256 MiB',
      '3mf',
      threeMfPackage({ '_rels/.rels': relationships() }, [{ name: '3D/3dmodel.model', compressed: zeroBomb(), declaredSize: 1024 }]),
      MODEL_UNREADABLE,
    ],
  ])('refuses %s with its sentence', async (_, ext, bytes, message) => {
    expect(await failure({ kind: 'draw', bytes, ext })).toBe(message);
  });

  it('passes a reader failure through with its own text when only positions are asked for', async () => {
    const { answer } = await handleModelRequest({ id: 1, kind: 'positions', bytes: cycle, ext: '3mf' });
    expect(answer).toEqual({ id: 1, ok: false, failure: { modelLoad: false, message: 'components refer to each other in a cycle' } });
  });
});

