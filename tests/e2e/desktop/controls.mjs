// The page's controls as the real-window tests and the benchmarks use them: a button found by its
// text or label, the text of an element, a form's field, the printers sheet, a model's card that opens its page and Escape that closes
// it, the printer bed menu of the 3D view, a drag of the real X pointer across a part of the page,
// the window's size, and the library view's parts and controls.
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

/** Sets the field named `name` (an input or a select) inside the element `within` finds, as typing or choosing would. */
export function fillField(desktop, within, name, value) {
  return desktop.executeScript(
    (selector, field, text) => {
      const element = document.querySelector(`${selector} [name="${field}"]`);
      const prototype = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(prototype, 'value').set.call(element, text);
      element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
    },
    within,
    name,
    value,
  );
}

/** Opens the printers sheet from its sidebar row once the library shows it. */
export async function openPrintersSheet(desktop) {
  await waitFor(() => desktop.executeScript(() => {
    const row = document.querySelector('[data-testid="open-printers"]');
    row?.click();
    return row !== null;
  }), { message: 'the Printers row' });
  await waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid="printers"]') !== null), { message: 'the printers sheet' });
}

/** The Linux words of a time: a narrow or no-break space before AM or PM counts as a plain one. */
export const plainSpaces = (text) => text.replace(/[\u202f\u00a0]/g, ' ');

/** Clicks the card of the model of that name, once there is one, and waits for its page. */
export async function openModelCard(desktop, name) {
  const until = (message, script) => waitFor(() => desktop.executeScript(script, name, libraryViewParts.card, modelPageParts.page), { message, timeoutMs: 30000 });
  await until(`the card ${name}`, (text, cards) => {
    const card = [...document.querySelectorAll(cards)].find((element) => element.querySelector('p').textContent === text);
    card?.querySelector('button').click();
    return card !== undefined;
  });
  await until(`the page of ${name}`, (text, _cards, page) => document.querySelector(page)?.getAttribute('aria-label') === text);
}

/** Closes the open model page with Escape and waits until it is gone. */
export async function closeModelPage(desktop) {
  await desktop.type(await desktop.find(modelPageParts.page), '\uE00C');
  await waitFor(() => desktop.executeScript((page) => document.querySelector(page) === null, modelPageParts.page), { message: 'the page to close' });
}

/** Where the model page's parts are in the page, for the tests and the benchmarks' page scripts. */
export const modelPageParts = {
  page: '[data-testid="detail"]',
  layerCanvas: '[data-testid="layer-canvas"]',
  layerSlider: '[data-testid="layer-slider"]',
};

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

/**
 * Where the library view's parts are in the page: the real-window tests find them through
 * `libraryWindow`, and page scripts that time them (the benchmarks) take these selectors along.
 */
export const libraryViewParts = {
  view: '[data-testid="library"]',
  statusLine: '[data-testid="status"]',
  status: '[data-testid="status"] span',
  count: '[data-testid="count"]',
  search: '#library-search',
  models: '#models',
  more: '[data-testid="more"] button',
  card: '[data-testid="model-card"]',
  anyCard: '#models [data-testid="model-card"], #models [data-testid="model-row"], #models [data-testid="showcase-card"]',
  sidebar: 'nav[aria-label="Library"]',
};

/** The library view's controls in one window, as the real-window tests and the benchmarks use them. */
export function libraryWindow(desktop) {
  const parts = libraryViewParts;
  /** Waits until the library view is drawn. */
  const shown = (timeoutMs = 15_000) =>
    waitFor(() => desktop.executeScript((view) => document.querySelector(view) !== null, parts.view), { message: 'the library view', timeoutMs });
  const text = (selector) => textOf(desktop, selector);
  /** The status line's text, or null while it has none. */
  const statusText = () => text(parts.status);
  const cardNames = () =>
    desktop.executeScript((card) => [...document.querySelectorAll(card)].map((found) => found.querySelector('p').textContent).sort(), parts.card);
  const press = (label, within = 'body') =>
    waitFor(
      () =>
        desktop.executeScript(
          (name, selector) => {
            const button = [...(document.querySelector(selector)?.querySelectorAll('button') ?? [])].find(
              (element) => !element.disabled && (element.textContent.trim() === name || element.getAttribute('aria-label') === name),
            );
            button?.click();
            return button !== undefined;
          },
          label,
          within,
        ),
      { message: `the button "${label}"` },
    );
  const waitStatus = (expected, timeoutMs = 30_000) =>
    waitFor(async () => (typeof expected === 'string' ? (await statusText()) === expected : expected.test((await statusText()) ?? '')), {
      message: `the status ${expected}`,
      timeoutMs,
    }).catch(async (error) => {
      throw new Error(`${error.message}; the status says "${await statusText()}"`);
    });
  const waitCount = (count) => waitFor(async () => (await text(parts.count)) === count, { message: `the count ${count}` });
  /** Types into the field the selector finds, replacing its text, as the user would. */
  const fill = async (selector, value) => {
    await desktop.executeScript((query) => {
      const field = document.querySelector(query);
      field.focus();
      field.select?.();
    }, selector);
    const field = await desktop.find(selector);
    await desktop.type(field, '\uE003'.repeat(60) + value);
  };
  const clickCard = (name) =>
    desktop.executeScript(
      (wanted, card) => {
        const found = [...document.querySelectorAll(card)].find((element) => element.querySelector('p').textContent === wanted);
        found.querySelector('button').click();
      },
      name,
      parts.card,
    );
  /** Selects the models of these names, makes the change to them, and leaves the selection. */
  const withSelected = async (names, change) => {
    await press('Select');
    for (const name of names) await clickCard(name);
    await change();
    await press('Done');
  };
  /** Presses the sidebar's row whose text (label and count) is the given one. */
  const sidebarRow = (rowText) => press(rowText, parts.sidebar);
  /** The count beside the sidebar's row of that label, or null without the row. */
  const sidebarCount = (label) =>
    desktop.executeScript(
      (wanted, sidebar) =>
        [...document.querySelectorAll(`${sidebar} button`)].find((button) => button.querySelector('span.truncate')?.textContent === wanted)?.querySelector('span.tabular-nums')
          ?.textContent ?? null,
      label,
      parts.sidebar,
    );
  const waitSidebarCount = (label, count) =>
    waitFor(async () => (await sidebarCount(label)) === count, { message: `the sidebar's ${label} ${count}`, timeoutMs: 30_000 }).catch(async (error) => {
      throw new Error(`${error.message}; it shows ${await sidebarCount(label)}`);
    });
  /** Presses the sidebar's row of that label, whatever its count. */
  const openSection = (label) =>
    waitFor(
      () =>
        desktop.executeScript(
          (wanted, sidebar) => {
            const row = [...document.querySelectorAll(`${sidebar} button`)].find((button) => button.querySelector('span.truncate')?.textContent === wanted);
            row?.click();
            return row !== undefined;
          },
          label,
          parts.sidebar,
        ),
      { message: `the sidebar's row ${label}` },
    );
  const waitCards = (names) =>
    waitFor(async () => JSON.stringify(await cardNames()) === JSON.stringify([...names].sort()), { message: `the cards ${names.join(', ')}`, timeoutMs: 30_000 }).catch(
      async (error) => {
        throw new Error(`${error.message}; the cards are ${JSON.stringify(await cardNames())}`);
      },
    );
  /** Picks the option of that value in the menu the selector finds, as a choice of the user. */
  const choose = (selector, value) =>
    desktop.executeScript(
      (query, wanted) => {
        const menu = document.querySelector(query);
        menu.value = wanted;
        menu.dispatchEvent(new Event('change', { bubbles: true }));
      },
      selector,
      value,
    );
  const closeWith = async (selector) => {
    await desktop.type(await desktop.find(selector), '\uE00C');
    await waitFor(() => desktop.executeScript((query) => document.querySelector(query) === null, selector), { message: `${selector} to close` });
  };
  return { shown, statusText, text, cardNames, press, waitStatus, waitCount, fill, clickCard, withSelected, sidebarRow, sidebarCount, waitSidebarCount, openSection, waitCards, choose, closeWith };
}
