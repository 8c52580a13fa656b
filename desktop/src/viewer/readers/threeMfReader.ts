// 3MF: the start part named by the package relationships, its build items in order, objects with a
// mesh or with components (composed down, also from other parts named by a production path).
// Only the relationships and the model parts the build reaches are read from the archive.

import { MAX_BUILD_TRIANGLES, MODEL_TOO_LARGE, ModelLoadError } from '../modelErrors';
import { openZip, readPart } from './zipParts';
import { attribute, localName, parseXml, type XmlTag } from './xmlEvents';

const PRODUCTION_NS = 'http://schemas.microsoft.com/3dmanufacturing/production/2015/06';
const MODEL_RELATIONSHIP = 'http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel';
const DEFAULT_START_PART = '3D/3dmodel.model';

/** m00 m01 m02 m10 m11 m12 m20 m21 m22 m30 m31 m32: points are rows, x' = x·m00 + y·m10 + z·m20 + m30. */
type Transform = number[];

const IDENTITY: Transform = [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0];

interface Reference {
  objectId: string;
  transform: Transform;
  /** The part the object is in, when not the referring one. */
  part: string | null;
}

interface ModelObject {
  vertices: Float32Array;
  triangles: Uint32Array;
  components: Reference[] | null;
}

interface ModelPart {
  objects: Map<string, ModelObject>;
  build: Reference[];
}

class Unreadable extends Error {}

/** What placing an object writes: its triangles, and the placements of components composed on the way. */
interface BuildCount {
  triangles: number;
  placements: number;
}

/** Adds one placement of `placed` to `total`. */
function addPlaced(total: BuildCount, placed: BuildCount): void {
  total.triangles += placed.triangles;
  total.placements += placed.placements + 1;
}

function parseTransform(text: string | undefined): Transform {
  if (text === undefined) return IDENTITY;
  const numbers = text.trim().split(/\s+/).map(parseFloat);
  return Array.from({ length: 12 }, (_, i) => numbers[i] ?? NaN);
}

/** The transform `first` followed by `then`. */
function compose(first: Transform, then: Transform): Transform {
  const out = new Array<number>(12);
  for (let row = 0; row < 4; row += 1) {
    for (let column = 0; column < 3; column += 1) {
      out[row * 3 + column] =
        first[row * 3]! * then[column]! + first[row * 3 + 1]! * then[3 + column]! + first[row * 3 + 2]! * then[6 + column]! + (row === 3 ? then[9 + column]! : 0);
    }
  }
  return out;
}

function partName(path: string): string {
  return path.replace(/^\/+/, '');
}

function reference(tag: XmlTag): Reference {
  let path: string | undefined;
  if ('local' in tag) {
    for (const attr of Object.values(tag.attributes)) if (attr.uri === PRODUCTION_NS && attr.local === 'path') path = attr.value;
  }
  return { objectId: attribute(tag, 'objectid') ?? '', transform: parseTransform(attribute(tag, 'transform')), part: path ? partName(path) : null };
}

/** One model part's objects and build, as the loaders see them: the first mesh of an object, its components, the first build. */
function parseModelPart(bytes: Uint8Array): ModelPart {
  const objects = new Map<string, ModelObject>();
  const build: Reference[] = [];
  let depth = 0;
  let rootSeen = false;
  let object: { id: string; vertices: number[]; triangles: number[]; hasMesh: boolean; components: Reference[] | null } | null = null;
  let inMesh = false, inVertices = false, inTriangles = false, inComponents = false, inBuild = false, buildDone = false;
  parseXml(
    bytes,
    {
      open(tag) {
        depth += 1;
        const name = localName(tag);
        if (depth === 1) {
          if (name !== 'model') throw new Unreadable('not a 3MF model part');
          rootSeen = true;
        } else if (name === 'object' && !object) {
          object = { id: attribute(tag, 'id') ?? '', vertices: [], triangles: [], hasMesh: false, components: null };
        } else if (object) {
          if (name === 'mesh' && !object.hasMesh) {
            object.hasMesh = true;
            inMesh = true;
          } else if (inMesh && name === 'vertices') inVertices = true;
          else if (inMesh && name === 'triangles') inTriangles = true;
          else if (inVertices && name === 'vertex') {
            object.vertices.push(parseFloat(attribute(tag, 'x') ?? ''), parseFloat(attribute(tag, 'y') ?? ''), parseFloat(attribute(tag, 'z') ?? ''));
          } else if (inTriangles && name === 'triangle') {
            object.triangles.push(parseInt(attribute(tag, 'v1') ?? '', 10), parseInt(attribute(tag, 'v2') ?? '', 10), parseInt(attribute(tag, 'v3') ?? '', 10));
          } else if (name === 'components' && !object.components) {
            object.components = [];
            inComponents = true;
          } else if (inComponents && name === 'component') object.components!.push(reference(tag));
        } else if (name === 'build' && !buildDone) inBuild = true;
        else if (inBuild && name === 'item') build.push(reference(tag));
      },
      close(tag) {
        depth -= 1;
        const name = localName(tag);
        if (name === 'object' && object) {
          objects.set(object.id, {
            vertices: Float32Array.from(object.vertices),
            triangles: Uint32Array.from(object.triangles),
            components: object.hasMesh ? null : object.components,
          });
          object = null;
          inMesh = inVertices = inTriangles = inComponents = false;
        } else if (name === 'mesh') inMesh = false;
        else if (name === 'vertices') inVertices = false;
        else if (name === 'triangles') inTriangles = false;
        else if (name === 'components') inComponents = false;
        else if (name === 'build' && inBuild) {
          inBuild = false;
          buildDone = true;
        }
      },
    },
    true,
  );
  if (!rootSeen) throw new Unreadable('an empty model part');
  return { objects, build };
}

/** The start part's name from the package relationships: the 3D model relationship, else the first .model target. */
function startPartOf(relationshipsXml: Uint8Array): string | null {
  const targets: { target: string; type: string }[] = [];
  parseXml(
    relationshipsXml,
    {
      open(tag) {
        if (localName(tag) === 'Relationship') targets.push({ target: attribute(tag, 'Target') ?? '', type: attribute(tag, 'Type') ?? '' });
      },
    },
    true,
  );
  const found = targets.find(({ type }) => type === MODEL_RELATIONSHIP) ?? targets.find(({ target }) => target.toLowerCase().endsWith('.model'));
  return found ? partName(found.target) : null;
}

export async function readThreeMf(bytes: Uint8Array): Promise<Float32Array> {
  const zip = await openZip(bytes);
  const relationships = zip.find('_rels/.rels');
  const startName = (relationships && startPartOf(await readPart(zip, relationships))) || DEFAULT_START_PART;

  const parts = new Map<string, ModelPart>();
  const load = async (name: string): Promise<ModelPart> => {
    const known = parts.get(name);
    if (known) return known;
    const member = zip.find(name) ?? zip.find(decodeURIComponent(name));
    if (!member) throw new Unreadable(`the package has no part ${name}`);
    const part = parseModelPart(await readPart(zip, member));
    parts.set(name, part);
    return part;
  };

  // Every part the build reaches is parsed, and what placing it costs counted, before anything is
  // placed: the triangles it writes and the component placements it composes, which a lattice of
  // components multiplies without a single triangle.
  const counts = new Map<string, BuildCount>();
  const resolving = new Set<string>();
  const count = async (partName: string, objectId: string): Promise<BuildCount> => {
    const key = `${partName}\n${objectId}`;
    const known = counts.get(key);
    if (known !== undefined) return known;
    if (resolving.has(key)) throw new Unreadable('components refer to each other in a cycle');
    const object = (await load(partName)).objects.get(objectId);
    if (!object) throw new Unreadable(`no object ${objectId}`);
    resolving.add(key);
    const total = { triangles: object.components ? 0 : Math.floor(object.triangles.length / 3), placements: 0 };
    for (const component of object.components ?? []) addPlaced(total, await count(component.part ?? partName, component.objectId));
    resolving.delete(key);
    counts.set(key, total);
    return total;
  };
  const start = await load(startName);
  const build = { triangles: 0, placements: 0 };
  for (const item of start.build) addPlaced(build, await count(item.part ?? startName, item.objectId));
  if (build.triangles > MAX_BUILD_TRIANGLES) throw new ModelLoadError(MODEL_TOO_LARGE);
  if (build.triangles + build.placements > MAX_BUILD_TRIANGLES) throw new Unreadable('components place more copies than any build holds');

  const out = new Float32Array(build.triangles * 9);
  let at = 0;
  const place = (partName: string, objectId: string, transform: Transform): void => {
    const object = parts.get(partName)!.objects.get(objectId)!;
    if (object.components) {
      for (const component of object.components) place(component.part ?? partName, component.objectId, compose(component.transform, transform));
      return;
    }
    at = writeMesh(object, transform, out, at);
  };
  for (const item of start.build) place(item.part ?? startName, item.objectId, item.transform);
  return out;
}

function writeMesh({ vertices, triangles }: ModelObject, m: Transform, out: Float32Array, offset: number): number {
  const vertexCount = vertices.length / 3;
  let at = offset;
  for (let i = 0; i + 3 <= triangles.length; i += 3) {
    for (let k = 0; k < 3; k += 1, at += 3) {
      const vertex = triangles[i + k]!;
      const inside = vertex < vertexCount;
      const x = inside ? vertices[vertex * 3]! : NaN, y = inside ? vertices[vertex * 3 + 1]! : NaN, z = inside ? vertices[vertex * 3 + 2]! : NaN;
      out[at] = x * m[0]! + y * m[3]! + z * m[6]! + m[9]!;
      out[at + 1] = x * m[1]! + y * m[4]! + z * m[7]! + m[10]!;
      out[at + 2] = x * m[2]! + y * m[5]! + z * m[8]! + m[11]!;
    }
  }
  return at;
}
