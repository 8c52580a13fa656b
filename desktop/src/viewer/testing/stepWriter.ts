// Writes a closed polyhedron as an AP214 STEP file: one manifold solid B-rep of planar faces.
// Every entity stands on its own numbered line and is referred to by number, never written inline.

type Point = [number, number, number];

const sub = (a: Point, b: Point): Point => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const unit = (v: Point): Point => {
  const length = Math.hypot(...v);
  return [v[0] / length, v[1] / length, v[2] / length];
};
const real = (value: number) => (Number.isInteger(value) ? `${value}.` : `${value}`);
const reals = (values: number[]) => `(${values.map(real).join(',')})`;

/** Newell's normal of a polygon, counter-clockwise seen from outside. */
function polygonNormal(points: Point[]): Point {
  const normal: Point = [0, 0, 0];
  points.forEach((p, i) => {
    const q = points[(i + 1) % points.length]!;
    normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
    normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
    normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
  });
  return unit(normal);
}

/** `polygons` list corner numbers counter-clockwise seen from outside. */
export function polyhedronStep(vertices: Point[], polygons: number[][], name = 'part'): string {
  const lines: string[] = [];
  const add = (entity: string): number => {
    lines.push(`#${lines.length + 1}=${entity};`);
    return lines.length;
  };
  const applicationContext = add(`APPLICATION_CONTEXT('automotive design')`);
  add(`APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,#${applicationContext})`);
  const productContext = add(`PRODUCT_CONTEXT('',#${applicationContext},'mechanical')`);
  const product = add(`PRODUCT('${name}','${name}','',(#${productContext}))`);
  const formation = add(`PRODUCT_DEFINITION_FORMATION('','',#${product})`);
  const definitionContext = add(`PRODUCT_DEFINITION_CONTEXT('part definition',#${applicationContext},'design')`);
  const definition = add(`PRODUCT_DEFINITION('design','',#${formation},#${definitionContext})`);
  const definitionShape = add(`PRODUCT_DEFINITION_SHAPE('','',#${definition})`);
  const millimetre = add(`(LENGTH_UNIT()NAMED_UNIT(*)SI_UNIT(.MILLI.,.METRE.))`);
  const radian = add(`(NAMED_UNIT(*)PLANE_ANGLE_UNIT()SI_UNIT($,.RADIAN.))`);
  const steradian = add(`(NAMED_UNIT(*)SI_UNIT($,.STERADIAN.)SOLID_ANGLE_UNIT())`);
  const uncertainty = add(`UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07),#${millimetre},'distance_accuracy_value','confusion accuracy')`);
  const context = add(
    `(GEOMETRIC_REPRESENTATION_CONTEXT(3)GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#${uncertainty}))GLOBAL_UNIT_ASSIGNED_CONTEXT((#${millimetre},#${radian},#${steradian}))REPRESENTATION_CONTEXT('',''))`,
  );

  const vertexPoints = vertices.map((vertex) => add(`VERTEX_POINT('',#${add(`CARTESIAN_POINT('',${reals(vertex)})`)})`));
  const direction = (v: Point) => add(`DIRECTION('',${reals(v)})`);
  const edges = new Map<string, number>();
  const edgeFrom = (a: number, b: number): { edge: number; forward: boolean } => {
    const known = edges.get(`${b}-${a}`);
    if (known !== undefined) return { edge: known, forward: false };
    const along = sub(vertices[b]!, vertices[a]!);
    const start = add(`CARTESIAN_POINT('',${reals(vertices[a]!)})`);
    const vector = add(`VECTOR('',#${direction(unit(along))},${real(Math.hypot(...along))})`);
    const line = add(`LINE('',#${start},#${vector})`);
    const edge = add(`EDGE_CURVE('',#${vertexPoints[a]},#${vertexPoints[b]},#${line},.T.)`);
    edges.set(`${a}-${b}`, edge);
    return { edge, forward: true };
  };
  const faces = polygons.map((polygon) => {
    const oriented = polygon.map((corner, i) => {
      const { edge, forward } = edgeFrom(corner, polygon[(i + 1) % polygon.length]!);
      return add(`ORIENTED_EDGE('',*,*,#${edge},${forward ? '.T.' : '.F.'})`);
    });
    const loop = add(`EDGE_LOOP('',(${oriented.map((id) => `#${id}`).join(',')}))`);
    const bound = add(`FACE_OUTER_BOUND('',#${loop},.T.)`);
    const points = polygon.map((corner) => vertices[corner]!);
    const origin = add(`CARTESIAN_POINT('',${reals(points[0]!)})`);
    const placement = add(`AXIS2_PLACEMENT_3D('',#${origin},#${direction(polygonNormal(points))},#${direction(unit(sub(points[1]!, points[0]!)))})`);
    const plane = add(`PLANE('',#${placement})`);
    return add(`ADVANCED_FACE('',(#${bound}),#${plane},.T.)`);
  });
  const shell = add(`CLOSED_SHELL('',(${faces.map((id) => `#${id}`).join(',')}))`);
  const solid = add(`MANIFOLD_SOLID_BREP('${name}',#${shell})`);
  const representation = add(`ADVANCED_BREP_SHAPE_REPRESENTATION('',(#${solid}),#${context})`);
  add(`SHAPE_DEFINITION_REPRESENTATION(#${definitionShape},#${representation})`);
  return stepFile(name, lines);
}

export function stepFile(name: string, dataLines: string[]): string {
  return [
    'ISO-10303-21;',
    'HEADER;',
    `FILE_DESCRIPTION(('${name}'),'2;1');`,
    `FILE_NAME('${name}.step','2025-01-01T00:00:00',(''),(''),'','','');`,
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));",
    'ENDSEC;',
    'DATA;',
    ...dataLines,
    'ENDSEC;',
    'END-ISO-10303-21;',
    '',
  ].join('\n');
}
