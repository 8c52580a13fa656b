// A screen of a chosen size for one test: its own Xvfb with openbox, and the geometry of a
// program's window on it as the X server and the window manager tell it.
import { execFileSync, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

/** Starts Xvfb at `width`×`height` with openbox on it; answers `{display, close}`. */
export async function startScreen(width, height) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
    createInterface({ input: server.stdio[3] }).once('line', (line) => resolve(`:${line.trim()}`));
  });
  const windowManager = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  return {
    display,
    /** Whether the window manager has taken the screen (it names itself on the root window). */
    managed: () => xprop(display, ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id'),
    close() {
      windowManager.kill();
      server.kill();
    },
  };
}

function xprop(display, args) {
  try {
    return execFileSync('xprop', ['-display', display, ...args], { stdio: ['ignore', 'pipe', 'ignore'] }).toString();
  } catch {
    return '';
  }
}

/** The visible top-level window of process `pid`, or none. */
export function windowOf(display, pid) {
  try {
    const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.'], {
      env: { ...process.env, DISPLAY: display },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    return ids.toString().trim().split('\n').filter(Boolean).pop();
  } catch {
    return undefined;
  }
}

/**
 * The window's inner rectangle, its frame (from _NET_FRAME_EXTENTS, once the window manager has
 * set it), the outer rectangle made of both, and whether it is maximized.
 */
export function geometry(display, window) {
  const info = execFileSync('xwininfo', ['-display', display, '-id', window]).toString();
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  const inner = { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y'), width: number('Width'), height: number('Height') };
  const properties = xprop(display, ['-id', window, '_NET_FRAME_EXTENTS', '_NET_WM_STATE']);
  const extents = /_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)/.exec(properties);
  const [left, right, top, bottom] = extents ? extents.slice(1).map(Number) : [];
  const outer = extents && {
    x: inner.x - left,
    y: inner.y - top,
    width: inner.width + left + right,
    height: inner.height + top + bottom,
  };
  const maximized = /_NET_WM_STATE_MAXIMIZED_VERT/.test(properties) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(properties);
  return { inner, outer, maximized };
}
