// Serves the built page (desktop/dist) on 127.0.0.1 and opens it in Debian's chromium through
// playwright-core: the browser edition, with no shell internals object.
import { mkdirSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
export const distFolder = join(root, 'desktop', 'dist');
const { chromium } = createRequire(join(root, 'desktop', 'package.json'))('playwright-core');

// Without the background-networking flags chromium keeps calling out to a closed network.
const chromiumFlags = [
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
};

// The file a request path names inside the mounted folder of its longest prefix, or null.
async function fileFor(mounts, address) {
  const path = decodeURIComponent(new URL(address, 'http://localhost').pathname);
  const prefix = Object.keys(mounts)
    .sort((a, b) => b.length - a.length)
    .find((candidate) => path.startsWith(candidate));
  if (prefix === undefined) return null;
  const folder = resolve(mounts[prefix]);
  let file = resolve(folder, `.${sep}${path.slice(prefix.length)}`);
  if (file !== folder && !file.startsWith(folder + sep)) return null;
  if ((await stat(file).catch(() => null))?.isDirectory()) file = join(file, 'index.html');
  return (await stat(file).catch(() => null))?.isFile() ? file : null;
}

/**
 * Serves `mounts` (request path prefix → folder; default the built page at "/") on 127.0.0.1.
 * Answers `{origin, requests, close}`; `requests` lists every path asked for.
 */
export async function serveFolders(mounts = { '/': distFolder }) {
  const requests = [];
  const server = createServer(async (request, response) => {
    requests.push(request.url);
    const file = await fileFor(mounts, request.url).catch(() => null);
    if (!file) {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, { 'content-type': contentTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(await readFile(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** Keeps a picture of the page as `name` in the folder CORVANTILE_SCREENSHOTS names; none without it. */
export async function keepScreenshot(page, name) {
  const folder = process.env.CORVANTILE_SCREENSHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  await page.screenshot({ path: join(folder, name) });
}

/**
 * Serves the page and opens it in a fresh headless chromium (its own profile).
 * `mounts`: folders to serve (see serveFolders); `path`: the first address, default "/"; `args`:
 * more chromium flags, such as a fake camera's.
 * Answers `{origin, page, browser, errors, console, goto(path), close()}`: `errors` collects the
 * page's uncaught errors, `console` its console lines.
 */
export async function startBrowser({ mounts, path = '/', args = [] } = {}) {
  const site = await serveFolders(mounts);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: [...chromiumFlags, ...args] });
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  const errors = [];
  const console = [];
  page.on('pageerror', (error) => errors.push(error));
  page.on('console', (message) => console.push(`${message.type()}: ${message.text()}`));
  const session = {
    origin: site.origin,
    requests: site.requests,
    page,
    browser,
    errors,
    console,
    goto: (address) => page.goto(new URL(address, site.origin).href, { waitUntil: 'load' }),
    async close() {
      await browser.close();
      await site.close();
    },
  };
  await session.goto(path);
  return session;
}

/** The page in a fresh chromium with its in-memory library opened from the welcome screen, still empty. */
export async function startEmptyLibrary({ args = [] } = {}) {
  const session = await startBrowser({ args });
  await session.page.getByRole('button', { name: 'Try it in this tab' }).click();
  await session.page.getByText('Your library is empty').waitFor();
  return session;
}
