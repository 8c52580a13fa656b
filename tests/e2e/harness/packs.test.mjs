// Packs and folders of models through the real commands: archive_list, model_import with an entry,
// models_pick_folder, and the page's import over them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { bridgeToHarness, importPage, writeSettings } from './page.mjs';
import { writeRar4, writeRar5 } from './rar.mjs';

function put(root, files) {
  for (const [path, data] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), data);
  }
}

function sha256(data) {
  return createHash('sha256').update(data).digest('hex');
}

/** A harness with a library folder; `dialogs` answers the pickers in order. */
function libraryHarness(dialogs = []) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  mkdirSync(library);
  writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
  const work = join(env.HOME, 'work');
  mkdirSync(work);
  const harness = startHarness({ env, dialogs: typeof dialogs === 'function' ? dialogs(work) : dialogs });
  return { harness, library, work, env };
}

/** Grants the files by the file picker and answers their tokens. */
async function grant(harness, count) {
  const answer = await harness.call('models_pick');
  assert.ok(answer.ok, JSON.stringify(answer));
  assert.equal(answer.ok.length, count);
  return answer.ok.map((file) => file.source);
}

function blobFiles(library) {
  const folder = join(library, 'blobs');
  return existsSync(folder) ? readdirSync(folder).sort() : [];
}

test('a ZIP made by zip lists its model members and imports them out of the pack', async () => {
  const { harness, library, work } = libraryHarness((work) => [[join(work, 'Clips.zip')]]);
  try {
    put(join(work, 'in'), {
      'Clips/a.stl': 'solid a',
      'Clips/parts/b.STL': 'solid b',
      'readme.txt': 'read me',
      '__MACOSX/._a.stl': 'fork',
      '.hidden/c.stl': 'hidden',
      'e.stl': 'secret',
    });
    const zip = (args) => execFileSync('zip', ['-q', ...args], { cwd: join(work, 'in') });
    zip(['-r', '../Clips.zip', 'Clips', 'readme.txt', '__MACOSX', '.hidden']);
    zip(['-P', 'pw', '../Clips.zip', 'e.stl']);
    const [source] = await grant(harness, 1);

    const listing = (await harness.call('archive_list', { source })).ok;
    assert.deepEqual(
      listing.models.map(({ name, folder }) => `${folder} | ${name}`),
      ['Clips | a.stl', 'Clips/parts | b.STL'],
    );
    assert.equal(listing.skipped, 4, 'readme, resource fork, hidden part and the encrypted member');
    assert.ok(listing.models.every((model) => !('source' in model)));

    const member = listing.models[1];
    const blob = await harness.call('model_import', { source, entry: member.index });
    assert.deepEqual(blob, { ok: { sha256: sha256('solid b'), ext: 'stl', size: 7, originalName: 'b.STL', added: true } });
    assert.equal(readFileSync(join(library, 'blobs', `${sha256('solid b')}.stl`), 'utf8'), 'solid b');
    assert.equal((await harness.call('model_import', { source, entry: member.index })).ok.added, false);
    assert.equal((await harness.call('model_import', { source, entry: 99 })).err.startsWith('This file inside the ZIP could not be read.'), true);
    assert.deepEqual(blobFiles(library), [`${sha256('solid b')}.stl`], 'no temporary file is left');
  } finally {
    await harness.close();
  }
});

test('a 7z pack is unpacked into its own folder, its members granted, links skipped and "../" refused', async () => {
  const { harness, library, work, env } = libraryHarness((work) => [[join(work, 'Models.7z'), join(work, 'evil.7z')]]);
  try {
    put(join(work, 'in'), { 'Models/a.stl': 'solid a', 'Models/sub/b.obj': 'v 1 2 3', 'notes.txt': 'n', 'evil.stl': 'evil' });
    symlinkSync('a.stl', join(work, 'in', 'Models', 'link.stl'));
    const bsdtar = (args) => execFileSync('bsdtar', args, { cwd: join(work, 'in') });
    bsdtar(['--format', '7zip', '-cf', '../Models.7z', 'Models', 'notes.txt']);
    bsdtar(['-P', '--format', '7zip', '-cf', '../evil.7z', '../in/evil.stl']);
    const [pack, evil] = await grant(harness, 2);

    const listing = (await harness.call('archive_list', { source: pack })).ok;
    assert.deepEqual(
      listing.models.map(({ index, name, folder }) => `${index} ${folder} | ${name}`),
      ['0 Models | a.stl', '0 Models/sub | b.obj'],
    );
    assert.equal(listing.skipped, 2, 'the link and the text file');
    const blob = (await harness.call('model_import', { source: listing.models[1].source, entry: null })).ok;
    assert.deepEqual(blob, { sha256: sha256('v 1 2 3'), ext: 'obj', size: 7, originalName: 'b.obj', added: true });

    const again = (await harness.call('archive_list', { source: pack })).ok;
    assert.notEqual(again.models[0].source, listing.models[0].source, 'each listing unpacks anew');
    // This run's own folder in "Unpacked" holds one folder for each listing whose members wait.
    const unpacked = join(env.XDG_CACHE_HOME, 'app.corvantile.desktop', 'Unpacked');
    const packFolders = () => readdirSync(unpacked).flatMap((run) => readdirSync(join(unpacked, run)).filter((name) => name !== '.lock'));
    assert.equal(packFolders().length, 2);

    assert.deepEqual(await harness.call('archive_list', { source: evil }), {
      err: 'This 7z file holds names that point outside its own folder, so Corvantile does not unpack it.',
    });
    assert.equal(packFolders().length, 2, 'nothing was written for the refused pack');
    assert.deepEqual(blobFiles(library), [`${sha256('v 1 2 3')}.obj`]);
  } finally {
    await harness.close();
  }
});

test('a 7z pack that writes through a link of its own is refused with the tool\'s cause and no empty tail', async () => {
  const { harness, work } = libraryHarness((work) => [[join(work, 'Through.7z')]]);
  try {
    put(join(work, 'file'), { 'Models/dir/c.stl': 'solid c' });
    mkdirSync(join(work, 'link', 'Models'), { recursive: true });
    symlinkSync(join(work, 'elsewhere'), join(work, 'link', 'Models', 'dir'));
    const bsdtar = (args, cwd = work) => execFileSync('bsdtar', args, { cwd });
    bsdtar(['--format', '7zip', '-cf', '../link.7z', 'Models'], join(work, 'link'));
    bsdtar(['--format', '7zip', '-cf', '../file.7z', 'Models'], join(work, 'file'));
    bsdtar(['--format', '7zip', '-cf', 'Through.7z', '@link.7z', '@file.7z']);
    const [pack] = await grant(harness, 1);
    assert.deepEqual(await harness.call('archive_list', { source: pack }), {
      err:
        "This computer's archive tool (bsdtar) cannot open this 7z file. Unpack it by hand and drop the folder on the window " +
        'instead. (Models/dir/c.stl: Cannot extract through symlink Models/dir/c.stl)',
    });
    assert.equal(existsSync(join(work, 'elsewhere')), false);
  } finally {
    await harness.close();
  }
});

test('stored RAR 4 and RAR 5 packs list and import their members', async () => {
  const { harness, work } = libraryHarness((work) => [[join(work, 'Parts4.rar'), join(work, 'Parts5.RAR')]]);
  try {
    const entries = [
      { name: 'Parts', folder: true },
      { name: 'Parts/a.stl', data: 'solid a' },
      { name: 'Parts/sub/Ünïcode.3mf', data: 'pk' },
      { name: 'notes.txt', data: 'n' },
    ];
    writeRar4(join(work, 'Parts4.rar'), entries.map((e) => (e.name.startsWith('Parts') ? { ...e, name: e.name.replace('Parts', 'Parts4') } : e)));
    writeRar5(join(work, 'Parts5.RAR'), entries.map((e) => (e.name.startsWith('Parts') ? { ...e, name: e.name.replace('Parts', 'Parts5') } : e)));
    for (const [n, source] of (await grant(harness, 2)).entries()) {
      const label = `Parts${n + 4}`;
      const listing = (await harness.call('archive_list', { source })).ok;
      assert.ok(listing, label);
      assert.deepEqual(
        listing.models.map(({ name, folder }) => `${folder} | ${name}`),
        [`${label} | a.stl`, `${label}/sub | Ünïcode.3mf`],
        label,
      );
      assert.equal(listing.skipped, 1);
      const blob = (await harness.call('model_import', { source: listing.models[1].source, entry: null })).ok;
      assert.deepEqual(blob, { sha256: sha256('pk'), ext: '3mf', size: 2, originalName: 'Ünïcode.3mf', added: n === 0 });
    }
  } finally {
    await harness.close();
  }
});

test('a picked folder gives its models down to 11 folders deep, without dot-folders, links or backups', async () => {
  const { harness, work } = libraryHarness((work) => [join(work, 'Picked'), null]);
  try {
    const eleven = Array.from({ length: 11 }, (_, i) => `d${i + 1}`).join('/');
    put(join(work, 'Picked'), {
      'top.stl': 't',
      [`${eleven}/deep.stl`]: 'kept',
      [`${eleven}/d12/deeper.stl`]: 'not kept',
      '.git/hidden.stl': 'h',
      'sub/.dot.stl': 'h',
      'sub/pack.ZIP': 'zip',
      'sub/old.cvbackup': 'b',
      'sub/shared.cvpack': 's',
      'sub/notes.txt': 'n',
    });
    put(join(work, 'outside'), { 'linked.stl': 'l' });
    symlinkSync(join(work, 'outside'), join(work, 'Picked', 'link'));
    symlinkSync(join(work, 'outside', 'linked.stl'), join(work, 'Picked', 'file-link.stl'));

    const picked = (await harness.call('models_pick_folder')).ok;
    assert.deepEqual(
      picked.map(({ name, folder }) => `${folder} | ${name}`),
      [`Picked/${eleven} | deep.stl`, 'Picked/sub | pack.ZIP', 'Picked | top.stl'],
    );
    assert.ok(picked.every((file) => /^file-\d+$/.test(file.source)));
    assert.deepEqual(await harness.call('models_pick_folder'), { ok: [] }, 'a cancelled dialog answers an empty list');
  } finally {
    await harness.close();
  }
});

test('the page imports a picked folder of files and packs once, and says so the second time', async () => {
  const { harness, library } = libraryHarness((work) => {
    put(join(work, 'Drop'), { 'part.stl': 'solid part', 'part.gcode': 'G1 X1', 'Vase.3mf': 'pk vase', 'notes.txt': 'n' });
    put(join(work, 'in'), { 'Benchy/benchy.stl': 'solid benchy' });
    execFileSync('zip', ['-q', '-r', join(work, 'Drop', 'Calibration.zip'), 'Benchy'], { cwd: join(work, 'in') });
    writeRar5(join(work, 'Drop', 'Mini.rar'), [{ name: 'orc.obj', data: 'v 0 0 0' }]);
    return [join(work, 'Drop'), join(work, 'Drop')];
  });
  try {
    bridgeToHarness(harness);
    const { DesktopAdapter, LibraryStore, NativeFiles, importChosen, importSummary, allItems } = await importPage(
      'platform/DesktopAdapter.ts',
      'store/store.ts',
      'platform/nativeFiles.ts',
      'intake/importChosen.ts',
      'records/itemView.ts',
    );
    const adapter = new DesktopAdapter();
    const store = await LibraryStore.open(new NativeFiles(), 'winE2E01');

    const first = await importChosen(adapter, store, await adapter.pickFolder());
    assert.equal(importSummary(first), 'Added 4 models. Kept 1 G-code file with the model of the same name.');
    const items = allItems(store).map(({ displayName, category, folderPaths, slicedFile }) => ({ displayName, category, folderPaths, sliced: slicedFile?.name }));
    assert.deepEqual(
      items.sort((a, b) => a.displayName.localeCompare(b.displayName)),
      [
        { displayName: 'benchy', category: 'Test Prints', folderPaths: ['Drop/Calibration/Benchy'], sliced: undefined },
        { displayName: 'orc', category: 'Miniatures', folderPaths: ['Drop/Mini'], sliced: undefined },
        { displayName: 'part', category: 'Uncategorized', folderPaths: ['Drop'], sliced: 'part.gcode' },
        { displayName: 'Vase', category: 'Decor', folderPaths: ['Drop'], sliced: undefined },
      ],
    );
    assert.equal(readdirSync(join(library, 'blobs')).length, 5);

    const second = await importChosen(adapter, store, await adapter.pickFolder());
    assert.equal(importSummary(second), 'Kept 1 G-code file with the model of the same name. 4 files were already in your library.');
    assert.equal(allItems(store).length, 4);
  } finally {
    await harness.close();
  }
});
