import { describe, expect, it } from 'vitest';

import { zipFixture } from '../platform/testing/zipFixture';
import { emptyFigures } from './figureLines';
import {
  applicationSlicerName,
  collectProjectPlates,
  findSlicedPlate,
  plateDisplayName,
  plateSummary,
  readProjectFigures,
  readProjectPlates,
  type ProjectPlate,
} from './projectPlates';
import { readSlicerFigures } from './slicerFigures';
import { cube3mf, cubeGcode } from './testing/slicedCube';
import { cubeProject, HOSTILE_NAME, slicedProject, tinyPng } from './testing/slicedFixtures';

const encoder = new TextEncoder();
const GiB = 1024 ** 3;

const plate = (index: number, change: Partial<ProjectPlate> = {}): ProjectPlate => ({
  index,
  name: null,
  objectNames: [],
  objectIDs: [],
  thumbnailEntry: null,
  gcodeEntry: null,
  estimatedTimeSeconds: null,
  filamentUsedG: null,
  materials: [],
  ...change,
});

describe('the cube project', () => {
  it('has three plates: two sliced with pictures, one with an object only', async () => {
    const { plates, pictures } = await readProjectPlates(cubeProject(cubeGcode(), cube3mf()));
    expect(plates).toEqual([
      plate(1, {
        name: HOSTILE_NAME,
        objectNames: ['cube'],
        objectIDs: ['1'],
        thumbnailEntry: 'Metadata/plate_1.png',
        gcodeEntry: 'Metadata/plate_1.gcode',
        estimatedTimeSeconds: 1737,
        filamentUsedG: 3.72,
        materials: ['PLA'],
      }),
      plate(2, {
        objectNames: ['cube', 'Spare cube'],
        objectIDs: ['1', '2'],
        thumbnailEntry: 'Metadata/plate_2.png',
        gcodeEntry: 'Metadata/plate_2.gcode',
        estimatedTimeSeconds: 3600,
        filamentUsedG: 7.44,
        materials: ['PETG'],
      }),
      plate(3, { objectNames: ['Spare cube'], objectIDs: ['2'] }),
    ]);
    expect([...pictures.keys()]).toEqual([1, 2]);
    expect(pictures.get(1)).toEqual(tinyPng(16, 16, [240, 120, 30]));
  });

  it.each([
    ['no plate', undefined, 1],
    ['plate 2', 2, 2],
    ['plate 3, which is not sliced', 3, 1],
  ])('findSlicedPlate asked for %s chooses plate %s with its G-code', async (_, asked, chosen) => {
    const choice = await findSlicedPlate(cubeProject(cubeGcode(), cube3mf()), asked);
    expect(choice!.sliced.map((each) => each.index)).toEqual([1, 2]);
    expect(choice!.chosen!.index).toBe(chosen);
    expect(Buffer.compare(choice!.gcode!, cubeGcode())).toBe(0);
  });

  it('reads the chosen plate’s G-code figures, fills them from slice_info and names the application', async () => {
    const figures = await readProjectFigures(cubeProject(cubeGcode(), cube3mf()));
    expect(figures).toEqual({ ...(await readSlicerFigures(cubeGcode())), slicerName: 'Bambu Studio' });
  });

  it('fills from the asked plate’s slice_info what its G-code lacks', async () => {
    const project = slicedProject({
      model: cube3mf(),
      objects: { '1': 'cube' },
      plates: [
        { index: 1, objects: ['1'], gcode: encoder.encode('; layer_height = 0.2\n'), prediction: 60, weight: 1 },
        { index: 2, objects: ['1'], gcode: encoder.encode('; filament used [g] = 9\n'), prediction: 1800, weight: 5, filaments: [{ type: 'ASA', usedM: 2.5, usedG: 4 }] },
      ],
    });
    expect(await readProjectFigures(project, 2)).toEqual({
      ...emptyFigures(),
      slicerName: 'PrusaSlicer',
      estimatedTimeSeconds: 1800,
      filamentUsedG: 9,
      filamentUsedMm: 2500,
      material: 'ASA',
      supportsEnabled: false,
    });
  });

  it.each([
    ['model_settings.config declaring 3 GiB', 'Metadata/model_settings.config', { declaredSize: 3 * GiB }],
    ['model_settings.config failing its CRC-32', 'Metadata/model_settings.config', { crc: 1 }],
  ])('%s leaves the plates without names and objects, and no error', async (_, name, change) => {
    const { plates, pictures } = await readProjectPlates(cubeProject(cubeGcode(), cube3mf(), { [name]: change }));
    expect(plates.map((each) => [each.index, each.name, each.objectNames])).toEqual([
      [1, null, ['cube']],
      [2, null, ['cube', 'Spare cube']],
    ]);
    expect(pictures.size).toBe(2);
  });

  it.each([
    ['a picture declaring 17 MiB', { 'Metadata/plate_1.png': { declaredSize: 17 * 1024 * 1024 } }, [2]],
    ['a picture failing its CRC-32', { 'Metadata/plate_2.png': { crc: 7 } }, [1]],
  ])('%s is not extracted; the others count', async (_, members, shown) => {
    const { plates, pictures } = await readProjectPlates(cubeProject(cubeGcode(), cube3mf(), members));
    expect(plates).toHaveLength(3);
    expect([...pictures.keys()]).toEqual(shown);
  });

  it('chooses a plate whose G-code declares more than 1 GiB, and extracts no G-code for it', async () => {
    const choice = await findSlicedPlate(cubeProject(cubeGcode(), cube3mf(), { 'Metadata/plate_1.gcode': { declaredSize: GiB + 1 } }));
    expect([choice!.chosen!.index, choice!.gcode]).toEqual([1, null]);
  });

  it('leaves the plates without their slice_info figures when slice_info.config declares 3 GiB', async () => {
    const { plates } = await readProjectPlates(cubeProject(cubeGcode(), cube3mf(), { 'Metadata/slice_info.config': { declaredSize: 3 * GiB } }));
    expect(plates.map((each) => [each.estimatedTimeSeconds, each.filamentUsedG, each.materials])).toEqual([
      [null, null, []],
      [null, null, []],
      [null, null, []],
    ]);
  });

  it.each([
    ['a 3D model over 16 MiB names the slicer of the G-code', '3D/3dmodel.model', { declaredSize: 16 * 1024 * 1024 + 1 }, { slicerName: 'PrusaSlicer', layerHeight: 0.2 }],
    [
      'a plate G-code that does not extract leaves slice_info’s figures',
      'Metadata/plate_1.gcode',
      { crc: 3 },
      { ...emptyFigures(), slicerName: 'Bambu Studio', estimatedTimeSeconds: 1737, filamentUsedG: 3.72, filamentUsedMm: 1250, material: 'PLA', supportsEnabled: false },
    ],
  ])('%s', async (_, name, change, figures) => {
    expect(await readProjectFigures(cubeProject(cubeGcode(), cube3mf(), { [name]: change }))).toMatchObject(figures);
  });

  it('chooses no plate and reads no G-code in a project with no sliced plate', async () => {
    const project = slicedProject({ model: cube3mf(), objects: { '1': 'cube' }, plates: [{ index: 1, objects: ['1'] }] });
    expect(await findSlicedPlate(project)).toEqual({ sliced: [], chosen: null, gcode: null });
    expect(await readProjectFigures(project)).toBeNull();
  });

  it('chooses plate 2 when it alone is sliced, also when plate 1 is asked for', async () => {
    const project = slicedProject({
      model: cube3mf(),
      objects: { '1': 'cube' },
      plates: [
        { index: 1, objects: ['1'] },
        { index: 2, objects: ['1'], gcode: encoder.encode('G1 X1\n') },
      ],
    });
    expect((await findSlicedPlate(project))!.chosen!.index).toBe(2);
    expect((await findSlicedPlate(project, 1))!.chosen!.index).toBe(2);
  });
});

describe('bytes that are no project', () => {
  it.each([
    ['22 bytes', new Uint8Array(22).fill(0x50)],
    ['no "PK"', encoder.encode('G1 X1 Y1 E1\n'.repeat(10))],
    ['"PK" and no archive', encoder.encode(`PK${'x'.repeat(100)}`)],
  ])('%s give no plates, no choice and no figures', async (_, bytes) => {
    expect(await readProjectPlates(bytes)).toEqual({ plates: [], pictures: new Map() });
    expect(await findSlicedPlate(bytes)).toBeNull();
    expect(await readProjectFigures(bytes)).toBeNull();
  });
});

const modelSettings = (body: string) => `<?xml version="1.0"?>\n<config>\n${body}</config>\n`;

describe('collectProjectPlates', () => {
  it.each<[string, string[], string | null, string | null, ProjectPlate[]]>([
    [
      'plate members in any letter case, held as written',
      ['METADATA/Plate_2.GCODE', 'Metadata/plate_2.png', 'Metadata/plate_2_small.png', 'Metadata/plate_10.gcode.md5'],
      null,
      null,
      [plate(2, { gcodeEntry: 'METADATA/Plate_2.GCODE', thumbnailEntry: 'Metadata/plate_2.png' }), plate(10)],
    ],
    [
      'a thumbnail_file naming an entry in another case, and one naming no entry',
      ['metadata/top_1.png'],
      modelSettings(
        '<plate>\n<metadata key="plater_id" value="1"/>\n<metadata key="thumbnail_file" value="Metadata/Top_1.png"/>\n</plate>\n' +
          '<plate>\n<metadata key="plater_id" value="2"/>\n<metadata key="thumbnail_file" value="Metadata/none.png"/>\n</plate>\n',
      ),
      null,
      [plate(1, { thumbnailEntry: 'metadata/top_1.png' }), plate(2)],
    ],
    [
      'object ids and names once each, entities replaced; a plate number that is not whole passed over',
      [],
      modelSettings(
        '<object id="7">\n<metadata key="name" value="Tom &amp; Jerry &lt;3"/>\n</object>\n' +
          '<plate>\n<metadata key="plater_id" value="1"/>\n<metadata key="plater_name" value="  "/>\n' +
          '<model_instance>\n<metadata key="object_id" value="7"/>\n</model_instance>\n<model_instance>\n<metadata key="object_id" value="7"/>\n</model_instance>\n' +
          '<model_instance>\n<metadata key="object_id" value="9"/>\n</model_instance>\n</plate>\n' +
          '<plate>\n<metadata key="plater_id" value="1.5"/>\n</plate>\n<plater>\n<metadata key="plater_id" value="4"/>\n</plater>\n',
      ),
      null,
      [plate(1, { name: '  ', objectIDs: ['7', '9'], objectNames: ['Tom & Jerry <3'] })],
    ],
    [
      'slice_info’s objects and filaments: skipped objects left out, each once',
      [],
      null,
      '<config>\n<plate>\n<metadata key="index" value="3"/>\n<metadata key="prediction" value="90.5"/>\n<metadata key="weight" value="-2"/>\n' +
        '<object identify_id="1" name="Cube" skipped="false" />\n<object identify_id="2" name="Gone" skipped="true" />\n<object identify_id="3" name="Cube" />\n' +
        '<filament id="1" type="PLA" used_m="1" used_g="2" />\n<filament id="2" type="" />\n<filament id="3" type="PLA" />\n<filament id="4" type="TPU" />\n</plate>\n</config>\n',
      [plate(3, { objectNames: ['Cube'], materials: ['PLA', 'TPU'], filamentUsedG: 2 })],
    ],
    [
      'an element left open gives no more plates, and no error',
      ['Metadata/plate_1.gcode'],
      modelSettings('<plate>\n<metadata key="plater_id" value="1"/>\n<metadata key="plater_name" value="One"/>\n'),
      '<config><plate><metadata key="index" value="1"/><metadata key="prediction" value="60"/>',
      [plate(1, { gcodeEntry: 'Metadata/plate_1.gcode' })],
    ],
  ])('%s', (_, names, settings, sliceInfo, plates) => {
    expect(collectProjectPlates(names, settings, sliceInfo)).toEqual(plates);
  });
});

describe('applicationSlicerName', () => {
  const model = (application: string) => encoder.encode(`<?xml version="1.0"?>\n<model>\n <metadata name="Application">${application}</metadata>\n</model>\n`);

  it.each<[string, string | null]>([
    ['BambuStudio-01.09.00.70', 'Bambu Studio'],
    ['PrusaSlicer-2.5.0', 'PrusaSlicer'],
    ['Orca Slicer 2.1', 'OrcaSlicer'],
    ['  _MySlicer_/3', 'MySlicer'],
    ['Cura', 'Cura'],
    ['1.0', null],
    ['', null],
    [`${'S'.repeat(41)}-1`, null],
    [`${'S'.repeat(40)}-1`, 'S'.repeat(40)],
  ])('"%s" names %s', (application, name) => {
    expect(applicationSlicerName(model(application))).toBe(name);
  });

  it('looks only in the first 64 KiB', () => {
    const late = encoder.encode(`<model>${' '.repeat(65_536)}<metadata name="Application">PrusaSlicer-2.5</metadata></model>`);
    expect(applicationSlicerName(late)).toBeNull();
  });
});

describe('plate texts', () => {
  it.each([
    ['a name', plate(1, { name: 'Brackets' }), 'Brackets'],
    ['a name of blanks', plate(2, { name: '   ' }), 'Plate 2'],
    ['no name', plate(3), 'Plate 3'],
  ])('plateDisplayName of %s is "%s"', (_, each, name) => {
    expect(plateDisplayName(each)).toBe(name);
  });

  it.each([
    ['all three', plate(1, { estimatedTimeSeconds: 3900, filamentUsedG: 10, materials: ['PLA', 'PETG'] }), '1h 5m · 10.0 g · PLA, PETG'],
    ['grams alone, one decimal', plate(1, { filamentUsedG: 3.75 }), '3.8 g'],
    ['time alone', plate(1, { estimatedTimeSeconds: 30 }), '0m'],
    ['nothing', plate(1), null],
  ])('plateSummary of %s is %s', (_, each, summary) => {
    expect(plateSummary(each)).toBe(summary);
  });
});

describe('zip members of a project', () => {
  it('reads entry names in any letter case', async () => {
    const project = zipFixture([
      { name: 'METADATA/MODEL_SETTINGS.CONFIG', bytes: encoder.encode(modelSettings('<plate>\n<metadata key="plater_id" value="1"/>\n<metadata key="plater_name" value="Loud"/>\n</plate>\n')) },
      { name: 'Metadata/Plate_1.gcode', bytes: encoder.encode('G1 X1\n') },
      { name: 'Metadata/plate_2.gcode', bytes: encoder.encode('G1 X2\n') },
    ]);
    const choice = await findSlicedPlate(project);
    expect(choice!.chosen).toMatchObject({ index: 1, name: 'Loud', gcodeEntry: 'Metadata/Plate_1.gcode' });
    expect(new TextDecoder().decode(choice!.gcode!)).toBe('G1 X1\n');
  });
});
