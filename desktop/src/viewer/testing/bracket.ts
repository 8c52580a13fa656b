// An asymmetric L bracket in every model format the page reads, made here so tests need no files:
// boxes x 0–40 × y 0–10 and x 0–10 × y 0–30, 5 mm tall, 20 outward-wound triangles, volume 3000.

import { zipFixture, type FixtureMember } from '../../platform/testing/zipFixture';
import { writeBinaryStl } from '../stl';
import { polyhedronStep, stepFile } from './stepWriter';

const outline: [number, number][] = [[0, 0], [40, 0], [40, 10], [10, 10], [10, 30], [0, 30]];
const HEIGHT = 5;

/** Twelve corners: the outline at z = 0, then at z = 5. */
export const bracketVertices: [number, number, number][] = [
  ...outline.map(([x, y]): [number, number, number] => [x, y, 0]),
  ...outline.map(([x, y]): [number, number, number] => [x, y, HEIGHT]),
];

/** Corner numbers of the 20 triangles, each counter-clockwise seen from outside. */
export const bracketFaces: [number, number, number][] = [
  [0, 2, 1], [0, 3, 2], [0, 4, 3], [0, 5, 4],
  [6, 7, 8], [6, 8, 9], [6, 9, 10], [6, 10, 11],
  ...outline.flatMap((_, i): [number, number, number][] => {
    const j = (i + 1) % outline.length;
    return [[i, j, j + 6], [i, j + 6, i + 6]];
  }),
];

export const bracketTriangles = Float32Array.from(bracketFaces.flatMap((face) => face.flatMap((corner) => bracketVertices[corner]!)));

/** What every form of the bracket measures. */
export const bracketMeasurements = { triangles: 20, size: [40, 30, 5], volume: 3000, invalid: 0, degenerate: 0 };

const encode = (text: string) => new TextEncoder().encode(text);

export function bracketBinaryStl(): Uint8Array {
  return writeBinaryStl(bracketTriangles, encode('binary bracket'));
}

/**
 * The bracket followed by four broken triangles: two without area, one with a corner that is not a
 * number and one that collapses when corners 0.0004 mm apart are joined. Repair gives 20 back.
 */
export function damagedBracketStl(): Uint8Array {
  const broken = [
    [0, 0, 0, 10, 0, 0, 20, 0, 0],
    [0, 30, 5, 0, 30, 5, 5, 20, 5],
    [1, 2, 3, Number.NaN, 5, 6, 7, 8, 9],
    [40, 10, 5, 40.0004, 10, 5, 20, 5, 5],
  ].flat();
  return writeBinaryStl([...bracketTriangles, ...broken], encode('damaged bracket'));
}

export function bracketAsciiStl(): Uint8Array {
  const facets = bracketFaces.map((face) => {
    const corners = face.map((corner) => `      vertex ${bracketVertices[corner]!.join(' ')}`).join('\n');
    return `  facet normal 0 0 0\n    outer loop\n${corners}\n    endloop\n  endfacet`;
  });
  return encode(`solid bracket\n${facets.join('\n')}\nendsolid bracket\n`);
}

/** Top and bottom as triangles, the six sides as quads. */
export function bracketObj(): Uint8Array {
  const vertices = bracketVertices.map((vertex) => `v ${vertex.join(' ')}`);
  const caps = bracketFaces.slice(0, 8).map((face) => `f ${face.map((corner) => corner + 1).join(' ')}`);
  const sides = outline.map((_, i) => {
    const j = (i + 1) % outline.length;
    return `f ${i + 1} ${j + 1} ${j + 7} ${i + 7}`;
  });
  return encode(`# bracket\no bracket\n${[...vertices, ...caps, ...sides].join('\n')}\n`);
}

export const CORE_NS = 'http://schemas.microsoft.com/3dmanufacturing/core/2015/02';
export const PRODUCTION_NS = 'http://schemas.microsoft.com/3dmanufacturing/production/2015/06';
const MODEL_TYPE = 'http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel';

/** An `<object>` holding the bracket's mesh. */
export function bracketMeshObject(id: number): string {
  const vertices = bracketVertices.map(([x, y, z]) => `<vertex x="${x}" y="${y}" z="${z}"/>`).join('');
  const triangles = bracketFaces.map(([a, b, c]) => `<triangle v1="${a}" v2="${b}" v3="${c}"/>`).join('');
  return `<object id="${id}" type="model"><mesh><vertices>${vertices}</vertices><triangles>${triangles}</triangles></mesh></object>`;
}

export function modelPart(resources: string, build: string): string {
  return `<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" xml:lang="en-US" xmlns="${CORE_NS}" xmlns:p="${PRODUCTION_NS}"><resources>${resources}</resources><build>${build}</build></model>`;
}

export function relationships(target = '/3D/3dmodel.model'): string {
  return `<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Target="${target}" Id="rel0" Type="${MODEL_TYPE}"/></Relationships>`;
}

/** A 3MF package: content types, the relationships, then the given parts by name. */
export function threeMfPackage(parts: Record<string, string | Uint8Array>, more: FixtureMember[] = []): Uint8Array {
  const types = `<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>`;
  const members: FixtureMember[] = [
    { name: '[Content_Types].xml', bytes: encode(types) },
    ...Object.entries(parts).map(([name, content]) => ({ name, bytes: typeof content === 'string' ? encode(content) : content })),
    ...more,
  ];
  return zipFixture(members);
}

export function bracket3mf(itemTransform?: string): Uint8Array {
  const transform = itemTransform ? ` transform="${itemTransform}"` : '';
  return threeMfPackage({
    '_rels/.rels': relationships(),
    '3D/3dmodel.model': modelPart(bracketMeshObject(1), `<item objectid="1"${transform}/>`),
  });
}

const emptyMeshObject = (id: number) => `<object id="${id}" type="model"><mesh><vertices/><triangles/></mesh></object>`;

/**
 * A 3MF whose objects form a lattice: each of `levels` objects holds two components of the next,
 * over the object `floor` makes (an empty mesh), so the build places it 2^levels times.
 */
export function latticeThreeMf(levels: number, floor: (id: number) => string = emptyMeshObject): Uint8Array {
  const objects = Array.from({ length: levels }, (_, level) => {
    const next = `<component objectid="${level + 2}"/>`;
    return `<object id="${level + 1}" type="model"><components>${next}${next}</components></object>`;
  });
  return threeMfPackage({ '_rels/.rels': relationships(), '3D/3dmodel.model': modelPart(objects.join('') + floor(levels + 1), '<item objectid="1"/>') });
}

/** A 3MF whose model part nests `depth` elements inside its resources. */
export function nestedThreeMf(depth: number): Uint8Array {
  const nested = '<a>'.repeat(depth) + '</a>'.repeat(depth);
  return threeMfPackage({ '_rels/.rels': relationships(), '3D/3dmodel.model': modelPart(nested + bracketMeshObject(1), '<item objectid="1"/>') });
}

export function bracketAmfText(unit = 'millimeter'): string {
  const vertices = bracketVertices
    .map(([x, y, z]) => `<vertex><coordinates><x>${x}</x><y>${y}</y><z>${z}</z></coordinates></vertex>`)
    .join('\n');
  const triangles = bracketFaces.map(([a, b, c]) => `<triangle><v1>${a}</v1><v2>${b}</v2><v3>${c}</v3></triangle>`).join('\n');
  return `<?xml version="1.0" encoding="UTF-8"?>\n<amf unit="${unit}" version="1.1"><metadata type="name">bracket</metadata><object id="0"><mesh><vertices>\n${vertices}\n</vertices><volume>\n${triangles}\n</volume></mesh></object></amf>\n`;
}

export function bracketAmf(): Uint8Array {
  return encode(bracketAmfText());
}

/** A ZIP whose first member is a text file and whose AMF member's name is in capitals. */
export function bracketZippedAmf(): Uint8Array {
  return zipFixture([
    { name: 'readme.txt', bytes: encode('An L bracket.') },
    { name: 'BRACKET.AMF', bytes: bracketAmf() },
  ]);
}

function plyHeader(format: string): string {
  return `ply\nformat ${format} 1.0\ncomment bracket\nelement vertex ${bracketVertices.length}\nproperty float x\nproperty float y\nproperty float z\nelement face ${bracketFaces.length}\nproperty list uchar int vertex_indices\nend_header\n`;
}

export function bracketAsciiPly(): Uint8Array {
  const vertices = bracketVertices.map((vertex) => vertex.join(' '));
  const faces = bracketFaces.map((face) => `3 ${face.join(' ')}`);
  return encode(plyHeader('ascii') + [...vertices, ...faces].join('\n') + '\n');
}

export function bracketBinaryPly(): Uint8Array {
  const header = encode(plyHeader('binary_little_endian'));
  const body = new DataView(new ArrayBuffer(bracketVertices.length * 12 + bracketFaces.length * 13));
  let at = 0;
  for (const vertex of bracketVertices) {
    for (const value of vertex) {
      body.setFloat32(at, value, true);
      at += 4;
    }
  }
  for (const face of bracketFaces) {
    body.setUint8(at, 3);
    at += 1;
    for (const corner of face) {
      body.setInt32(at, corner, true);
      at += 4;
    }
  }
  const bytes = new Uint8Array(header.length + body.byteLength);
  bytes.set(header);
  bytes.set(new Uint8Array(body.buffer), header.length);
  return bytes;
}

/** A faceless PLY: the bracket's corners as points only. */
export function pointsOnlyPly(): Uint8Array {
  const header = `ply\nformat ascii 1.0\nelement vertex ${bracketVertices.length}\nproperty float x\nproperty float y\nproperty float z\nend_header\n`;
  return encode(header + bracketVertices.map((vertex) => vertex.join(' ')).join('\n') + '\n');
}

/** The bracket as a STEP solid: the two L-shaped caps and six rectangular sides. */
export function bracketStep(): Uint8Array {
  const bottom = [0, 5, 4, 3, 2, 1];
  const top = [6, 7, 8, 9, 10, 11];
  const sides = outline.map((_, i) => {
    const j = (i + 1) % outline.length;
    return [i, j, j + 6, i + 6];
  });
  return encode(polyhedronStep(bracketVertices, [bottom, top, ...sides], 'bracket'));
}

/** A STEP file whose data holds a point and no solid. */
export function shapelessStep(): Uint8Array {
  return encode(stepFile('nothing', ["#1=CARTESIAN_POINT('',(0.,0.,0.));"]));
}
