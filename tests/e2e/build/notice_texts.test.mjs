// The notices' layout over a small made-up set of packages: the cases this build's own packages
// may not have (a package without a license file, MPL-2.0 software, licenses shared by several
// packages, names that sort by their punctuation and digits).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { sourceAddress } from '../../../scripts/notices/page.mjs';
import { licenseIds } from '../../../scripts/notices/standardTexts.mjs';
import { compareNames, thirdPartyNotices, wrap } from '../../../scripts/notices/texts.mjs';

const MIT = { name: 'LICENSE', text: 'MIT License\n\nCopyright (c) Someone\n\n' };
const pkg = (name, license, files, extra = {}) => ({
  name,
  version: '1.0.0',
  kind: 'npm package, built into the page',
  license,
  source: `https://example.org/${name}`,
  authors: null,
  files,
  ...extra,
});

const packages = [
  pkg('zeta', 'MIT', [MIT]),
  pkg('Alpha', 'MIT', [MIT]),
  pkg('no-file', 'ISC', [], { authors: 'Ann <ann@example.org>' }),
  pkg('mozilla-thing', 'MPL-2.0', [{ name: 'LICENSE', text: 'Mozilla Public License Version 2.0\r\n' }]),
  pkg('dual', 'MIT OR Apache-2.0', [{ name: 'LICENSE-MIT', text: 'MIT' }, { name: 'LICENSE-APACHE', text: 'Apache' }]),
];

const notices = thirdPartyNotices({
  title: 'Title',
  generator: 'gen.mjs',
  inputs: '0123456789abcdef',
  paragraphs: ['word '.repeat(40).trim()],
  countLine: '5 packages: 0 of the program, 5 of the page and 1 engine',
  packages,
  standardTexts: [{ id: 'ISC', text: 'ISC License\n' }],
});
const lines = notices.split('\r\n');
const after = (heading, count) => lines.slice(lines.indexOf(heading) + 2, lines.indexOf(heading) + 2 + count);

describe('the layout of the open-source notices', () => {
  it('sorts names case-blind (ties by code unit), punctuation before digits before letters, an underscore before a hyphen', () => {
    const names = ['b', 'a-b', 'A', 'a1', 'a_b', '@scope/x', 'a'];
    assert.deepEqual([...names].sort(compareNames), ['@scope/x', 'A', 'a', 'a_b', 'a-b', 'a1', 'b']);
  });

  it('lists every package in name order and wraps paragraphs at 98 characters', () => {
    assert.deepEqual(after('THE SOFTWARE', 6), [
      '',
      'Alpha 1.0.0 (npm package, built into the page): MIT | https://example.org/Alpha',
      'dual 1.0.0 (npm package, built into the page): MIT OR Apache-2.0 | https://example.org/dual',
      'mozilla-thing 1.0.0 (npm package, built into the page): MPL-2.0 | https://example.org/mozilla-thing',
      'no-file 1.0.0 (npm package, built into the page): ISC | https://example.org/no-file',
      'zeta 1.0.0 (npm package, built into the page): MIT | https://example.org/zeta',
    ]);
    assert.ok(wrap('word '.repeat(40)).every((line) => line.length <= 98));
    assert.ok(lines.slice(0, 8).every((line) => line.length <= 110));
    assert.equal(notices.replace(/\r\n/g, '').search(/[\r\n]/), -1);
  });

  it('names the package without a license file with its authors, and the MPL-2.0 software with its source', () => {
    assert.deepEqual(after('PACKAGES THAT SHIP NO LICENSE FILE', 5).slice(4), ['no-file 1.0.0: ISC, by Ann <ann@example.org>']);
    assert.deepEqual(after('SOURCE CODE OF THE MPL-2.0 SOFTWARE', 5).slice(4), ['mozilla-thing 1.0.0: https://example.org/mozilla-thing']);
  });

  it('shares one block among packages with the same license files and gives the standard text its own', () => {
    const titles = lines.filter((line, at) => lines[at - 1] === '-'.repeat(98) && lines[at + 1] === '-'.repeat(98));
    assert.deepEqual(titles, [
      'Used by: Alpha 1.0.0, zeta 1.0.0',
      'Used by: dual 1.0.0',
      'Used by: mozilla-thing 1.0.0',
      'Standard text of ISC, for the packages that ship no license file',
    ]);
    const dual = lines.indexOf('Used by: dual 1.0.0');
    assert.deepEqual(lines.slice(dual + 3, dual + 7), ['[LICENSE-MIT]', 'MIT', '', '[LICENSE-APACHE]']);
  });

  for (const [expression, ids] of [
    ['MIT', ['MIT']],
    ['(MIT OR Apache-2.0)', ['MIT', 'Apache-2.0']],
    ['GPL-2.0+ WITH Classpath-exception-2.0', ['GPL-2.0']],
    ['BSD-3-Clause AND ISC', ['BSD-3-Clause', 'ISC']],
  ]) {
    it(`reads the licenses of "${expression}"`, () => assert.deepEqual(licenseIds(expression), ids));
  }

  for (const [repository, address] of [
    ['github:kovacsv/occt-import-js', 'https://github.com/kovacsv/occt-import-js'],
    ['lddubeau/saxes', 'https://github.com/lddubeau/saxes'],
    [{ type: 'git', url: 'git+https://github.com/vitejs/vite.git' }, 'https://github.com/vitejs/vite'],
    ['git://github.com/a/b.git', 'https://github.com/a/b'],
    [undefined, null],
  ]) {
    it(`writes the repository ${JSON.stringify(repository)} as ${address}`, () => assert.equal(sourceAddress(repository), address));
  }
});
