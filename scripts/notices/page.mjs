// The npm packages built into the page: every package that has a module or a stylesheet in the
// bundle, by the list of shipped module paths that the page's build writes.
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

export const PAGE_KIND = 'npm package, built into the page';

const LICENSE_FILE = /^(licen[cs]e|copying|notice|unlicense)([.-].*)?$/i;

/** The folder of the package a shipped path lies in: after its last "node_modules/", one name, or two for a scope. */
export function packageFolderOf(path) {
  const at = path.lastIndexOf('node_modules/');
  if (at < 0) throw new Error(`notices: ${path} is in no package`);
  const parts = path.slice(at + 'node_modules/'.length).split('/');
  const length = parts[0].startsWith('@') ? 2 : 1;
  return path.slice(0, at) + 'node_modules/' + parts.slice(0, length).join('/');
}

/** A repository address as a web address: no "git+", no ".git", GitHub shorthands written out. */
export function sourceAddress(repository) {
  const url = typeof repository === 'string' ? repository : repository?.url;
  if (!url) return null;
  const shorthand = url.match(/^(?:github:)?([\w.-]+\/[\w.-]+)$/);
  if (shorthand) return `https://github.com/${shorthand[1]}`;
  return url.replace(/^git\+/, '').replace(/^git:\/\//, 'https://').replace(/^ssh:\/\/git@/, 'https://').replace(/\.git$/, '');
}

function personText(person) {
  if (typeof person === 'string') return person;
  if (!person?.name) return null;
  return person.email ? `${person.name} <${person.email}>` : person.name;
}

function authorsOf(manifest) {
  const people = [manifest.author, ...(Array.isArray(manifest.contributors) ? manifest.contributors : [])].map(personText).filter(Boolean);
  return people.length > 0 ? people.join(', ') : null;
}

function licenseOf(manifest) {
  if (typeof manifest.license === 'string') return manifest.license;
  if (Array.isArray(manifest.licenses)) return manifest.licenses.map((entry) => entry.type ?? entry).join(' OR ');
  throw new Error(`notices: ${manifest.name} ${manifest.version} names no license`);
}

/** One package as the notices list it. */
function pagePackage(read, folder) {
  const manifest = JSON.parse(read.text(join(folder, 'package.json')));
  const files = readdirSync(folder)
    .filter((name) => LICENSE_FILE.test(name))
    .sort()
    .map((name) => ({ name, text: read.text(join(folder, name)) }));
  return {
    name: manifest.name,
    version: manifest.version,
    kind: PAGE_KIND,
    license: licenseOf(manifest),
    source: sourceAddress(manifest.repository) ?? manifest.homepage ?? `https://www.npmjs.com/package/${manifest.name}`,
    authors: authorsOf(manifest),
    files,
  };
}

/** The packages of the shipped paths (relative to the page's folder), each once. */
export function pagePackages(read, desktopFolder, modulesFile) {
  const shipped = JSON.parse(read.text(modulesFile));
  const folders = [...new Set(shipped.map(packageFolderOf))].sort();
  for (const folder of folders) {
    if (!existsSync(join(desktopFolder, folder, 'package.json'))) throw new Error(`notices: ${folder} is no installed package`);
  }
  return folders.map((folder) => pagePackage(read, join(desktopFolder, folder)));
}
