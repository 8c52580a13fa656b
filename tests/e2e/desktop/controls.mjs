// The page's controls as the real-window tests use them: a button found by its text or label, the
// text of an element, a model's card that opens its page and Escape that closes it, the printer bed
// menu of the 3D view, a drag of the real X pointer across a part of the page, and the window's size.
import { execFileSync } from 'node:child_process';

import { geometry } from '../support/screen.mjs';
import { waitFor } from './driver.mjs';

/** Clicks the enabled button of that text or label inside the element `within` finds, once there is one. */
export function pressButton(desktop, label, within = 'body') {
  return waitFor(
    () =>
      desktop.executeScript(
        (text, selector) => {
          const button = [...(document.querySelector(selector)?.querySelectorAll('button') ?? [])].find(
            (element) => !element.disabled && (element.textContent === text || element.getAttribute('aria-label') === text),
          );
          button?.click();
          return button !== undefined;
        },
        label,
        within,
      ),
    { message: `the button "${label}"` },
  );
}

/** The text of the element the selector finds, or null when there is none. */
export const textOf = (desktop, selector) => desktop.executeScript((found) => document.querySelector(found)?.textContent ?? null, selector);

/** Waits until the text of the element the selector finds passes the check; answers the text. */
export const waitText = (desktop, selector, check, message = selector) =>
  waitFor(async () => {
    const text = await textOf(desktop, selector);
    return text !== null && check(text) && text;
  }, { message, timeoutMs: 30000 });

/** The Linux words of a time: a narrow or no-break space before AM or PM counts as a plain one. */
export const plainSpaces = (text) => text.replace(/[\u202f\u00a0]/g, ' ');

/** Clicks the card of the model of that name, once there is one, and waits for its page. */
export async function openModelCard(desktop, name) {
  const until = (message, script) => waitFor(() => desktop.executeScript(script, name), { message, timeoutMs: 30000 });
  await until(`the card ${name}`, (text) => {
    const card = [...document.querySelectorAll('[data-testid="model-card"]')].find((element) => element.querySelector('p').textContent === text);
    card?.querySelector('button').click();
    return card !== undefined;
  });
  await until(`the page of ${name}`, (text) => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label') === text);
}

/** Closes the open model page with Escape and waits until it is gone. */
export async function closeModelPage(desktop) {
  await desktop.type(await desktop.find('[data-testid="detail"]'), '\uE00C');
  await desktop.waitForPage(() => document.querySelector('[data-testid="detail"]') === null, { message: 'the page to close' });
}

/** Picks the bed of that profile id ("none" for no bed) in the 3D view's menu. */
export function chooseBed(desktop, id) {
  return desktop.executeScript((value) => {
    const menu = document.querySelector('select[aria-label="Printer bed to show under the model"]');
    menu.value = value;
    menu.dispatchEvent(new Event('change', { bubbles: true }));
  }, id);
}

/** Drags the real pointer with its first button rightwards and a little up across `rect` of the page. */
export function dragAcross(desktop, rect) {
  const xdotool = (...args) => execFileSync('xdotool', args.map(String));
  const window = geometry(process.env.DISPLAY, desktop.windows()[0]).inner;
  const at = (fx, fy) => [Math.round(window.x + rect.x + rect.width * fx), Math.round(window.y + rect.y + rect.height * fy)];
  xdotool('mousemove', ...at(0.3, 0.5));
  xdotool('mousedown', 1);
  for (let step = 1; step <= 10; step += 1) xdotool('mousemove', ...at(0.3 + step * 0.04, 0.5 - step * 0.01));
  xdotool('mouseup', 1);
}

/** Sets the window's inner size and waits until the page has it. */
export async function windowSize(desktop, width, height) {
  execFileSync('xdotool', ['windowsize', '--sync', desktop.windows()[0], String(width), String(height)]);
  await waitFor(() => desktop.executeScript((w, h) => innerWidth === w && innerHeight === h, width, height), { message: `a ${width}×${height} page` });
}
