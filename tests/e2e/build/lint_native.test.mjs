// scripts/lint-native over a made-up tree with the project's .clang-tidy: a finding names its file,
// line and check and fails each source that includes it, only sources under src/ count, a source
// found clean is not checked again, and any edit to it (a comment too) has it checked anew.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const UNSAFE = '#include <cstring>\ninline const char* why(int error) { return std::strerror(error); }\n';

describe('the native lint', () => {
  let tree;
  const write = (path, text) => writeFileSync(join(tree, path), text);
  const lint = () => {
    const run = spawnSync('python3', [join(tree, 'scripts/lint-native')], { encoding: 'utf8' });
    return { code: run.status, lines: run.stdout.trim().split('\n'), stderr: run.stderr };
  };

  before(() => {
    tree = mkdtempSync(join(tmpdir(), 'lint-native-'));
    for (const folder of ['scripts', 'src', 'tests', 'build']) mkdirSync(join(tree, folder));
    copyFileSync(join(root, 'scripts/lint-native'), join(tree, 'scripts/lint-native'));
    copyFileSync(join(root, '.clang-tidy'), join(tree, '.clang-tidy'));
    write('src/shared.h', '#pragma once\ninline int twice(int n) { return 2 * n; }\n');
    write('src/uses_shared.cpp', '#include "shared.h"\nint four() { return twice(2); }\n');
    write('src/alone.cpp', 'int one() { return 1; }\n');
    write('tests/outside.cpp', UNSAFE);
    const entry = (file) => ({
      directory: join(tree, 'build'),
      command: `/usr/bin/c++ -I${join(tree, 'src')} -O2 -std=c++20 -o ${file}.o -c ${join(tree, file)}`,
      file: join(tree, file),
    });
    write('build/compile_commands.json',
      JSON.stringify(['src/uses_shared.cpp', 'src/alone.cpp', 'tests/outside.cpp'].map(entry)));
  });

  it('checks every source under src/ and passes the clean ones', () => {
    const { code, lines, stderr } = lint();
    assert.equal(code, 0, stderr);
    assert.deepEqual(lines, ['clang-tidy checked 2 of 2 sources; the rest were clean as they are', '2 passed, 0 failed']);
  });

  it('does not check a clean source again while it stays the same', () => {
    assert.equal(lint().lines[0], 'clang-tidy checked 0 of 2 sources; the rest were clean as they are');
  });

  it('names the header, line and check of a finding and fails the source that includes it', () => {
    write('src/shared.h', `#pragma once\ninline int twice(int n) { return 2 * n; }\n${UNSAFE}`);
    const { code, lines } = lint();
    assert.equal(code, 1);
    assert.deepEqual(lines, [
      'src/shared.h:4:44: concurrency-mt-unsafe: function is not thread safe',
      'clang-tidy checked 1 of 2 sources; the rest were clean as they are',
      '1 passed, 1 failed',
    ]);
  });

  it('checks a source again after an edit to a comment alone, and keeps failing until it is fixed', () => {
    write('src/alone.cpp', '// One.\nint one() { return 1; }\n');
    assert.deepEqual(lint().lines.slice(-2), ['clang-tidy checked 2 of 2 sources; the rest were clean as they are', '1 passed, 1 failed']);
    write('src/shared.h', '#pragma once\ninline int twice(int n) { return 2 * n; }\n');
    assert.deepEqual(lint().lines, ['clang-tidy checked 1 of 2 sources; the rest were clean as they are', '2 passed, 0 failed']);
  });
});
