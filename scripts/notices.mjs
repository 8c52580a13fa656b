// Writes the open-source notices and the Open CASCADE notice from what this build ships: the npm
// packages with a module or stylesheet in the built page, the Debian packages compiled into the
// program, the shared libraries it loads, and the STEP engine beside it. Run by scripts/build after
// the program is built; the same inputs give the same bytes, and a file that already holds its
// bytes is not written again. Nothing is made when no file the last run into build/ read or wrote
// has changed since.
//
//   node scripts/notices.mjs            into build/ (the files beside the program, the engine's
//                                       licence texts in build/occt/) and desktop/dist/notices/
//   node scripts/notices.mjs --out DIR  the same files under DIR instead (DIR/dist/notices/…)
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

import { programPackages, sharedLibraryPackages } from './notices/debian.mjs';
import { enginePackage, engineLicenseFiles, openCascadeNotice } from './notices/engine.mjs';
import { fileStamps, inputReader, unchanged } from './notices/inputs.mjs';
import { pagePackages } from './notices/page.mjs';
import { standardTexts } from './notices/standardTexts.mjs';
import { thirdPartyNotices } from './notices/texts.mjs';
import { writeWhenChanged } from './same-bytes.mjs';

const root = dirname(dirname(new URL(import.meta.url).pathname));
const build = join(root, 'build');
const desktop = join(root, 'desktop');
const outArgument = process.argv.indexOf('--out');
const out = outArgument > 0 ? process.argv[outArgument + 1] : null;
/** The files of the last run into build/ (what it read and what it wrote), with their stamps. */
const lastRun = join(build, 'notices-made-from.json');

/** The scripts that make the notices are among what they are made from. */
function scripts() {
  const here = join(root, 'scripts');
  return [join(here, 'notices.mjs'), join(here, 'same-bytes.mjs'), ...readdirSync(join(here, 'notices')).map((name) => join(here, 'notices', name))];
}

function upToDate() {
  try {
    return unchanged(JSON.parse(readFileSync(lastRun, 'utf8')));
  } catch {
    return false;
  }
}

/** The edition's words, from the page's own module of them. */
async function editionWords(read) {
  const ts = createRequire(join(desktop, 'package.json'))('typescript');
  const source = read.text(join(desktop, 'src', 'platform', 'edition.ts'));
  const { outputText } = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } });
  return import(`data:text/javascript;base64,${Buffer.from(outputText).toString('base64')}`);
}

const countLine = (program, page) =>
  `${program.length + page.length + 1} packages: ${program.length} of the program, ${page.length} of the page and 1 engine`;

async function main() {
  if (!out && upToDate()) return;
  const read = inputReader(root);
  const words = await editionWords(read);
  const settings = JSON.parse(read.text(join(root, 'scripts', 'notices', 'settings.json')));
  const page = pagePackages(read, desktop, join(build, 'page-modules.json'));
  const program = programPackages(read, build, 'corvantile');
  const systemLibraries = sharedLibraryPackages(read, join(build, 'corvantile'));
  const engineFiles = engineLicenseFiles(read);
  const engine = enginePackage(read, desktop, engineFiles);
  const packages = [...program, ...page, engine];
  const standard = standardTexts(read, packages);
  const occtNotice = openCascadeNotice(read, join(build, 'occt'), settings, engineFiles);

  const notices = thirdPartyNotices({
    title: words.NOTICES_TITLE,
    generator: 'scripts/notices.mjs',
    inputs: read.digest(),
    paragraphs: [
      `${words.EDITION_NAME} includes the software listed below. Each package is used under the license ` +
        'its authors chose, which the list names and whose full text follows further down. The program ' +
        'also uses WebKitGTK and the other shared libraries of the system that these Debian packages ' +
        `install, which are not included: ${systemLibraries.join(', ')}.`,
      'Corvantile uses Open CASCADE Technology to show STEP files. It is installed as separate files in ' +
        'the occt folder beside the program; its notice, with where its source is, is ' +
        'OPEN-CASCADE-NOTICE.txt beside the program and Settings › About › Open CASCADE Notice.',
    ],
    countLine: countLine(program, page),
    packages,
    standardTexts: standard,
  });

  const files = {
    'THIRD-PARTY-NOTICES.txt': notices,
    'OPEN-CASCADE-NOTICE.txt': occtNotice,
    'dist/notices/THIRD-PARTY-NOTICES.txt': notices,
    'dist/notices/OPEN-CASCADE-NOTICE.txt': occtNotice,
    ...Object.fromEntries(engineFiles.map((file) => [`occt/${file.name}`, file.text])),
  };
  const paths = Object.entries(files).map(([name, text]) => {
    const path = out ? join(out, name) : name.startsWith('dist/') ? join(desktop, name) : join(build, name);
    writeWhenChanged(path, text);
    return path;
  });
  if (!out) writeFileSync(lastRun, `${JSON.stringify(fileStamps([...read.sources(), ...scripts(), ...paths]), null, 2)}\n`);
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
