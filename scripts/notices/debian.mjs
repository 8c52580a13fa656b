// The Debian packages of the program: those whose code is compiled into it (header-only or static
// libraries) and those of the shared libraries it loads from the system.
import { lstatSync, readlinkSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';

export const PROGRAM_KIND = 'Debian package, built into the program';

/** What dpkg knows changes with every package installed or removed, and with it this file. */
const DPKG_STATUS = '/var/lib/dpkg/status';

/** The file a chain of links in the last part of the path ends at, in the same folder forms. */
function linkTarget(path) {
  let current = path;
  for (let step = 0; step < 8 && lstatSync(current).isSymbolicLink(); step += 1) current = resolve(dirname(current), readlinkSync(current));
  return current;
}

/** The merged /usr makes /lib and /usr/lib one folder, but dpkg knows each file under one of the two. */
const alias = (path) => (path.startsWith('/usr/lib/') ? path.slice(4) : path.startsWith('/lib/') ? `/usr${path}` : path);

/** The packages that own the given files, as dpkg names them (without the architecture). */
function owners(read, files) {
  const candidates = (file) => [...new Set([file, linkTarget(file)].flatMap((path) => [path, alias(path)]))];
  const owner = new Map();
  const all = [...new Set(files.flatMap(candidates))];
  if (all.length === 0) return new Map();
  for (const line of read.run('dpkg-query', ['-S', ...all], { allowFailure: true, from: [DPKG_STATUS] }).split('\n')) {
    const match = line.match(/^([^:,\s]+)(?::[\w-]+)?(?:, [^:]+)*: (\/.*)$/);
    if (match) owner.set(match[2], match[1]);
  }
  return new Map(
    files.map((file) => {
      const found = candidates(file).find((path) => owner.has(path));
      if (!found) throw new Error(`notices: no Debian package owns ${file}`);
      return [file, owner.get(found)];
    }),
  );
}

/** The program's objects and the static libraries it links that lie outside the build. */
function linkInputs(read, build, target) {
  // The inputs also name the page's files, which the notices themselves join: only objects and libraries count.
  const keep = (output) => output.split('\n').filter((input) => input.endsWith('.o') || (input.startsWith('/') && input.endsWith('.a'))).join('\n');
  const inputs = read.run('ninja', ['-C', build, '-t', 'inputs', target], { keep, from: [join(build, 'build.ninja')] }).split('\n').filter(Boolean);
  return {
    objects: inputs.filter((input) => input.endsWith('.o')),
    staticLibraries: inputs.filter((input) => input.endsWith('.a')),
  };
}

/** Every system header the objects were compiled from (real paths, so dpkg knows them). */
function systemHeaders(read, build, objects) {
  // The listing also tells each object's time, which changes with every compile: only the headers count.
  const keep = (output) => [...new Set(output.split('\n').map((line) => line.trim()).filter((line) => line.startsWith('/usr/')).map((header) => resolve(header)))].sort().join('\n');
  return read.run('ninja', ['-C', build, '-t', 'deps', ...objects], { keep, from: objects.map((object) => resolve(build, object)) }).split('\n').filter(Boolean);
}

function fields(read, pkg) {
  const [version, depends] = read.run('dpkg-query', ['-W', '-f', '${Version}\t${Depends}', pkg], { from: [DPKG_STATUS] }).split('\t');
  return { version, depends: depends.split(/[,|]/).map((entry) => entry.trim().split(/[\s(:]/)[0]).filter(Boolean) };
}

const shipsSharedObject = (read, pkg) => read.run('dpkg-query', ['-L', pkg], { from: [DPKG_STATUS] }).split('\n').some((file) => /\.so$/.test(file));

/**
 * The header packages that belong to a system library: those that ship a shared object, and the
 * header packages these need (the kernel headers of the C library, the X protocol of libX11).
 */
function systemHeaderPackages(read, packages) {
  const system = new Set(packages.filter((pkg) => shipsSharedObject(read, pkg)));
  for (const pkg of [...system]) for (const needed of fields(read, pkg).depends) if (packages.includes(needed)) system.add(needed);
  return system;
}

/** The `Files: *` stanza's licence and the upstream address of a machine-readable copyright file. */
export function copyrightFacts(text) {
  const paragraphs = text.replace(/\r\n/g, '\n').split(/\n\s*\n/);
  const header = paragraphs[0] ?? '';
  const all = paragraphs.find((paragraph) => /^Files:\s*\*\s*$/m.test(paragraph));
  const field = (paragraph, name) => paragraph?.match(new RegExp(`^${name}:[ \\t]*(.*)$`, 'm'))?.[1].trim() || null;
  return { license: field(all, 'License'), source: field(header, 'Source') };
}

function debianPackage(read, pkg) {
  const copyright = read.text(join('/usr/share/doc', pkg, 'copyright'));
  const facts = copyrightFacts(copyright);
  if (!facts.license) throw new Error(`notices: the copyright file of ${pkg} has no "Files: *" license`);
  const homepage = read.run('dpkg-query', ['-W', '-f', '${Homepage}', pkg], { from: [DPKG_STATUS] }).trim();
  return {
    name: pkg,
    version: fields(read, pkg).version,
    kind: PROGRAM_KIND,
    license: facts.license,
    source: facts.source ?? (homepage || `https://packages.debian.org/source/${pkg}`),
    authors: null,
    files: [{ name: 'copyright', text: copyright }],
  };
}

/** The packages whose code is compiled into the program file `target` of the build. */
export function programPackages(read, build, target) {
  const { objects, staticLibraries } = linkInputs(read, build, target);
  const headerOwners = owners(read, systemHeaders(read, build, objects));
  const headerPackages = [...new Set(headerOwners.values())].sort();
  const system = systemHeaderPackages(read, headerPackages);
  const staticPackages = [...owners(read, staticLibraries).values()];
  const compiledIn = [...new Set([...headerPackages.filter((pkg) => !system.has(pkg)), ...staticPackages])].sort();
  return compiledIn.map((pkg) => debianPackage(read, pkg));
}

/** The packages of the shared libraries the program names (its NEEDED entries), in name order. */
export function sharedLibraryPackages(read, program) {
  // The dynamic section also holds addresses that move with the program's size: only the names count.
  const keep = (output) => [...output.matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)].map((match) => match[1]).join('\n');
  const needed = read.run('readelf', ['-d', program], { keep, from: [program] }).split('\n').filter(Boolean);
  const cache = new Map();
  for (const line of read.run('ldconfig', ['-p'], { from: ['/etc/ld.so.cache'] }).split('\n')) {
    const match = line.match(/^\s*(\S+) \(([^)]*)\) => (\S+)$/);
    if (match && match[2].includes('x86-64') && !cache.has(match[1])) cache.set(match[1], match[3]);
  }
  const paths = needed.map((soname) => {
    if (!cache.has(soname)) throw new Error(`notices: the system has no ${soname}`);
    return cache.get(soname);
  });
  return [...new Set(owners(read, paths).values())].sort();
}
