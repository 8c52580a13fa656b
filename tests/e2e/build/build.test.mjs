// The build of a tree already built: nothing runs when nothing changed, the notices are made again
// only when a file they are made from changed, and the page folder keeps the times of the files
// whose bytes a new build left the same.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { describe, it } from 'node:test';

import { filesBelow, mirrorFolder } from '../../../scripts/same-bytes.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const build = join(root, 'build');
const dist = join(root, 'desktop', 'dist');

const modified = (path) => statSync(path, { bigint: true }).mtimeNs;
const times = (paths) => Object.fromEntries(paths.map((path) => [path, modified(path)]));

describe('scripts/build on a built tree', () => {
  it('runs no step and touches neither the page folder nor the program when nothing changed', () => {
    const watched = [join(build, 'corvantile'), join(build, 'notices-made-from.json'), ...filesBelow(dist).map((path) => join(dist, path))];
    const before = times(watched);
    const output = execFileSync(join(root, 'scripts', 'build'), ['--program'], { encoding: 'utf8' });
    assert.equal(output.match(/ninja: no work to do\./g)?.length, 2, output);
    assert.doesNotMatch(output, /Building|Embedding|Linking/);
    assert.deepEqual(times(watched), before);
  });

  it('makes the notices again after a file they are made from changed, writing none whose bytes stay', () => {
    const notices = ['THIRD-PARTY-NOTICES.txt', 'OPEN-CASCADE-NOTICE.txt'].flatMap((name) => [join(build, name), join(dist, 'notices', name)]);
    const before = times(notices);
    const input = join(build, 'page-modules.json');
    const later = new Date(Date.now() + 1000);
    utimesSync(input, later, later);
    execFileSync('node', [join(root, 'scripts', 'notices.mjs')]);
    const madeFrom = JSON.parse(readFileSync(join(build, 'notices-made-from.json'), 'utf8'));
    assert.equal(madeFrom[input], `${statSync(input).size} ${modified(input)}`, 'the run read the changed file');
    assert.deepEqual(times(notices), before);
  });
});

describe('mirrorFolder', () => {
  it('writes changed and new files, removes the ones gone except those kept, and leaves the same ones alone', () => {
    const place = mkdtempSync(join(tmpdir(), 'corvantile-mirror-'));
    const put = (path, text) => {
      mkdirSync(dirname(join(place, path)), { recursive: true });
      writeFileSync(join(place, path), text);
    };
    put('from/index.html', 'same');
    put('from/assets/new.js', 'new');
    put('from/assets/changed.css', 'after');
    put('to/index.html', 'same');
    put('to/assets/changed.css', 'before');
    put('to/assets/gone.js', 'old');
    put('to/old/gone.js', 'old');
    put('to/notices/NOTICES.txt', 'kept');
    const long = new Date('2001-01-01');
    utimesSync(join(place, 'to/index.html'), long, long);

    const { written, removed } = mirrorFolder(join(place, 'from'), join(place, 'to'), (path) => path.startsWith('notices/'));
    assert.deepEqual(written, ['assets/changed.css', 'assets/new.js']);
    assert.deepEqual(removed, ['assets/gone.js', 'old/gone.js']);
    assert.deepEqual(filesBelow(join(place, 'to')), ['assets/changed.css', 'assets/new.js', 'index.html', 'notices/NOTICES.txt']);
    assert.equal(readFileSync(join(place, 'to/assets/changed.css'), 'utf8'), 'after');
    assert.equal(statSync(join(place, 'to/index.html')).mtime.getTime(), long.getTime());
  });
});
