// Backups and shared files through the real commands: backup_export of imported blobs read back by
// Python's zipfile, backup_pick and backup_open, and share_export, share_pick and share_read.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { writeSettings } from './page.mjs';

const sha256 = (data) => createHash('sha256').update(data).digest('hex');

/** A harness with a library folder and a work folder; `dialogs(work)` answers the dialogs in order. */
function libraryHarness(dialogs) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  const work = join(env.HOME, 'work');
  mkdirSync(library);
  mkdirSync(work);
  writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
  return { harness: startHarness({ env, dialogs: dialogs(work) }), library, work };
}

/** The archive as Python's zipfile reads it: each entry's name, method, date and bytes (as text). */
function zipfileEntries(path) {
  const script = [
    'import json, sys, zipfile',
    'with zipfile.ZipFile(sys.argv[1]) as z:',
    '    print(json.dumps([[i.filename, i.compress_type, list(i.date_time), z.read(i).decode("latin-1")] for i in z.infolist()]))',
  ].join('\n');
  return JSON.parse(execFileSync('python3', ['-c', script, path], { encoding: 'utf8' }));
}

const ID1 = '0F8FAD5B-D9CB-469F-A165-70867728950E';
const ID2 = '7C9E6679-7425-40DE-944B-E07FC1F90AE7';

test('backup_export writes the manifest, the models and their sliced files as zipfile reads them, and backup_open lists them', async () => {
  const { harness, library, work } = libraryHarness((work) => [
    [join(work, 'Gear.3mf'), join(work, 'Bracket.stl'), join(work, 'Bracket.gcode')],
    join(work, 'out.cvbackup'),
    null,
    join(work, 'out.cvbackup'),
  ]);
  try {
    const files = { 'Gear.3mf': 'PK gear', 'Bracket.stl': `solid bracket\n${'facet '.repeat(2000)}`, 'Bracket.gcode': 'G1 X1\n' };
    for (const [name, data] of Object.entries(files)) writeFileSync(join(work, name), data);
    const picked = (await harness.call('models_pick')).ok;
    const blobs = [];
    for (const { source } of picked) blobs.push((await harness.call('model_import', { source, entry: null })).ok);
    const [gear, bracket, gcode] = blobs;
    const ref = (blob, name) => ({ sha256: blob.sha256, ext: blob.ext, name });
    const manifest = JSON.stringify({ version: 2, app: 'Corvantile for Linux', files: [] });
    const args = {
      manifest,
      models: [
        { entry: `stls/${ID1}.3mf`, model: ref(gear, 'Gear') },
        { entry: `stls/${ID2}.stl`, model: ref(bracket, 'Bracket') },
        { entry: 'stls/GONE.stl', model: { sha256: 'f'.repeat(64), ext: 'stl', name: 'Gone' } },
        { entry: 'stls/BAD.stl', model: { sha256: bracket.sha256, ext: 'STL', name: 'Bad kind' } },
      ],
      sliced: [
        { entry: `sidecars/${ID2}/part.gcode`, sha256: gcode.sha256, ext: 'gcode' },
        { entry: `sidecars/${ID1}/gone.gcode`, sha256: 'e'.repeat(64), ext: 'gcode' },
      ],
      suggested: 'corvantile-backup-2025-03-07.cvbackup',
    };

    for (const entry of ['stl/a.stl', 'Stls/a.stl', 'stls/a..b.stl', 'stls\\a.stl', 'sidecars']) {
      const refused = await harness.call('backup_export', { ...args, sliced: [...args.sliced, { entry, sha256: gcode.sha256, ext: 'gcode' }] });
      assert.deepEqual(refused, { err: 'That is not a place inside a backup.' }, entry);
    }
    assert.equal(harness.dialogs.filter((dialog) => dialog.kind === 'save').length, 0, 'no dialog before the places are checked');

    const saved = await harness.call('backup_export', args);
    assert.deepEqual(saved, { ok: { fileName: 'out.cvbackup', models: 2, missing: 2 } });
    assert.deepEqual(harness.dialogs.at(-1), {
      kind: 'save',
      title: 'Save a backup for the Mac, iPhone or iPad',
      suggested: 'corvantile-backup-2025-03-07.cvbackup',
      filters: [{ name: 'Corvantile backup', extensions: ['cvbackup'] }],
    });
    const backup = join(work, 'out.cvbackup');
    assert.deepEqual(
      zipfileEntries(backup).map(([name, method, date]) => [name, method, date.join('-')]),
      [
        ['manifest.json', 8, '1980-1-1-0-0-0'],
        [`stls/${ID1}.3mf`, 0, '1980-1-1-0-0-0'],
        [`stls/${ID2}.stl`, 8, '1980-1-1-0-0-0'],
        [`sidecars/${ID2}/part.gcode`, 8, '1980-1-1-0-0-0'],
      ],
    );
    assert.equal(zipfileEntries(backup)[0][3], manifest);
    assert.deepEqual(readdirSync(work).sort(), ['Bracket.gcode', 'Bracket.stl', 'Gear.3mf', 'out.cvbackup'], 'no temporary file');

    const before = readFileSync(backup);
    assert.deepEqual(await harness.call('backup_export', args), { ok: null }, 'a cancelled dialog writes nothing');
    assert.deepEqual(readFileSync(backup), before);

    const opened = await harness.call('backup_pick');
    assert.deepEqual(Object.keys(opened.ok), ['source', 'name']);
    assert.equal(opened.ok.name, 'out.cvbackup');
    assert.deepEqual(harness.dialogs.at(-1), {
      kind: 'open',
      title: 'Open a Corvantile backup from the Mac, iPhone or iPad',
      suggested: null,
      filters: [{ name: 'Corvantile backup', extensions: ['cvbackup'] }],
    });
    const listing = (await harness.call('backup_open', { source: opened.ok.source })).ok;
    assert.equal(listing.manifest, manifest);
    assert.deepEqual(listing.files, [
      { index: 1, name: `stls/${ID1}.3mf` },
      { index: 2, name: `stls/${ID2}.stl` },
      { index: 3, name: `sidecars/${ID2}/part.gcode` },
    ]);
    const member = await harness.call('model_import', { source: opened.ok.source, entry: 2 });
    assert.deepEqual(member.ok, { sha256: bracket.sha256, ext: 'stl', size: files['Bracket.stl'].length, originalName: `${ID2}.stl`, added: false });
    assert.deepEqual(await harness.call('backup_open', { source: 'file-999' }), { err: 'Corvantile no longer knows that file. Add it again.' });
    assert.deepEqual(await harness.call('backup_pick'), { ok: null });
    assert.ok(existsSync(join(library, 'blobs')));
  } finally {
    await harness.close();
  }
});

test('share_export saves a shared file with its extension, and share_pick and share_read read it back', async () => {
  const { harness, work } = libraryHarness((work) => [join(work, 'Bracket'), join(work, 'Taken'), null, join(work, 'Bracket.cvpack')]);
  try {
    const text = JSON.stringify({ cvpack: 1, file: { displayName: 'Bracket ✓' } });
    assert.deepEqual(await harness.call('share_export', { text, suggested: 'x', kind: 'CVPACK' }), { err: 'CVPACK is not a kind of share file.' });
    assert.equal(harness.dialogs.length, 0);

    assert.deepEqual(await harness.call('share_export', { text, suggested: 'Bracket.cvpack', kind: 'cvpack' }), { ok: 'Bracket.cvpack' });
    assert.deepEqual(harness.dialogs.at(-1), {
      kind: 'save',
      title: 'Share a model',
      suggested: 'Bracket.cvpack',
      filters: [{ name: 'Corvantile model', extensions: ['cvpack'] }],
    });
    assert.equal(readFileSync(join(work, 'Bracket.cvpack'), 'utf8'), text);

    writeFileSync(join(work, 'Taken.cvpreset'), 'mine');
    assert.deepEqual(await harness.call('share_export', { text: 'preset', suggested: '', kind: 'cvpreset' }), { ok: 'Taken' });
    assert.equal(harness.dialogs.at(-1).suggested, 'model.cvpreset');
    assert.equal(readFileSync(join(work, 'Taken'), 'utf8'), 'preset', 'written under the name as typed when the longer one is taken');
    assert.equal(readFileSync(join(work, 'Taken.cvpreset'), 'utf8'), 'mine');
    assert.deepEqual(await harness.call('share_export', { text, suggested: 'C', kind: 'cvcollection' }), { ok: null });

    const picked = (await harness.call('share_pick')).ok;
    assert.deepEqual(harness.dialogs.at(-1).filters, [{ name: 'Corvantile shared file', extensions: ['cvpack', 'cvcollection', 'cvpreset'] }]);
    assert.deepEqual(await harness.call('share_read', { source: picked.source }), { ok: text });
    assert.deepEqual(readdirSync(work).sort(), ['Bracket.cvpack', 'Taken', 'Taken.cvpreset'], 'no temporary file');
    assert.equal(sha256(readFileSync(join(work, 'Bracket.cvpack'))), sha256(text));
  } finally {
    await harness.close();
  }
});

test('share_read refuses a shared file of zeros, as a download still under way leaves it, with the sentence', async () => {
  const { harness, work } = libraryHarness((work) => [join(work, 'Bracket.cvpack')]);
  try {
    writeFileSync(join(work, 'Bracket.cvpack'), Buffer.alloc(1 << 20));
    const picked = (await harness.call('share_pick')).ok;
    assert.deepEqual(await harness.call('share_read', { source: picked.source }), {
      err: 'The shared file could not be read. It may be damaged or still downloading.',
    });
  } finally {
    await harness.close();
  }
});
