// Model files made by tests and benchmarks: an asymmetric L bracket (boxes x 0–40 × y 0–10 and
// x 0–10 × y 0–30, 5 mm tall, 20 triangles), boxes of any size, as binary STL or OBJ text.

const outline = [[0, 0], [40, 0], [40, 10], [10, 10], [10, 30], [0, 30]];
const vertices = [...outline.map(([x, y]) => [x, y, 0]), ...outline.map(([x, y]) => [x, y, 5])];
const faces = [
  [0, 2, 1], [0, 3, 2], [0, 4, 3], [0, 5, 4],
  [6, 7, 8], [6, 8, 9], [6, 9, 10], [6, 10, 11],
  ...outline.flatMap((_, i) => {
    const j = (i + 1) % outline.length;
    return [[i, j, j + 6], [i, j + 6, i + 6]];
  }),
];

/** The bracket's 20 triangles as lists of three corners; `turned` is 90° about Z, `mirrored` across X. */
export function bracketTriangles({ turned = false, mirrored = false } = {}) {
  const place = ([x, y, z]) => (turned ? [-y, x, z] : mirrored ? [-x, y, z] : [x, y, z]);
  // A mirror turns each triangle's winding; its corners are taken in the other order.
  return faces.map((face) => (mirrored ? [face[0], face[2], face[1]] : face).map((corner) => place(vertices[corner])));
}

/** The bracket as OBJ text: top and bottom as triangles, the sides as quads. */
export function bracketObj() {
  const lines = vertices.map((vertex) => `v ${vertex.join(' ')}`);
  for (const face of faces.slice(0, 8)) lines.push(`f ${face.map((corner) => corner + 1).join(' ')}`);
  outline.forEach((_, i) => {
    const j = (i + 1) % outline.length;
    lines.push(`f ${i + 1} ${j + 1} ${j + 7} ${i + 7}`);
  });
  return `o bracket\n${lines.join('\n')}\n`;
}

/** The 12 triangles of a box from the origin, wound outward. */
export function boxTriangles(x, y, z) {
  const corner = (i) => [i & 1 ? x : 0, i & 2 ? y : 0, i & 4 ? z : 0];
  const quads = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]];
  return quads.flatMap(([a, b, c, d]) => [[a, b, c], [a, c, d]].map((triangle) => triangle.map(corner)));
}

/** A binary STL of the triangles (each a list of three corners). */
export function stlOf(triangles, header = 'e2e') {
  const stl = Buffer.alloc(84 + triangles.length * 50);
  stl.write(header, 0);
  stl.writeUInt32LE(triangles.length, 80);
  triangles.forEach((triangle, i) => {
    triangle.forEach((corner, j) => corner.forEach((value, k) => stl.writeFloatLE(value, 84 + i * 50 + 12 + j * 12 + k * 4)));
  });
  return stl;
}

/** OBJ text of separate triangles. */
export function objOf(triangles) {
  const lines = triangles.flatMap((triangle) => triangle.map((corner) => `v ${corner.join(' ')}`));
  triangles.forEach((_, t) => lines.push(`f ${t * 3 + 1} ${t * 3 + 2} ${t * 3 + 3}`));
  return `${lines.join('\n')}\n`;
}
