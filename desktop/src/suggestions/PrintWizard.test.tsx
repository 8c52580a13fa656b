import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { libraryOfModels, type TestModel, type TestPrint } from '../printRecords/testing/modelsWithPrints';
import { expectClosesOnEscapeAndBackdrop } from '../ui/testing/dialogClosing';
import { PrintWizard } from './PrintWizard';
import type { SurpriseBonus } from './suggestions';

afterEach(cleanup);

const models: TestModel[] = [
  ['clamp', { displayName: 'Clamp', category: 'Tools & Fixtures', material: 'PLA', isStarred: true }],
  ['hook', { displayName: 'Hook', category: 'Functional', material: 'PLA' }],
  ['vase', { displayName: 'Vase', category: 'Decor', material: 'PETG' }],
  ['dice', { displayName: 'Dice', category: 'Gaming', material: 'abs' }],
];
/** The hook printed well last time, the vase failed last time. */
const prints: TestPrint[] = [
  ['hook', '2026-03-02T00:00:00.000Z', true],
  ['hook', '2026-03-01T00:00:00.000Z', false],
  ['vase', '2026-03-02T00:00:00.000Z', false],
];

async function showWizard(shown: TestModel[] = models, printed: TestPrint[] = prints, bonus?: SurpriseBonus) {
  const store = await libraryOfModels(shown, printed);
  const open = vi.fn();
  const close = vi.fn();
  render(
    <TestLibraryProvider store={store}>
      <PrintWizard open={open} close={close} bonus={bonus} />
    </TestLibraryProvider>,
  );
  return { open, close };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const resultTexts = () => screen.queryAllByTestId('wizard-result').map((result) => result.textContent);
const resultNames = () => screen.queryAllByTestId('wizard-result').map((result) => within(result).getByText(/^[A-Z][a-z]+$/).textContent);

function toFilament(mood: string) {
  fireEvent.click(screen.getByTestId(`mood-${mood}`));
  fireEvent.click(button('Next'));
}

describe('the print wizard', () => {
  it('keeps Next disabled until a mood is chosen, and shows the chosen mood pressed', async () => {
    await showWizard();
    expect(screen.getByRole('dialog', { name: 'What should I print?' })).toBe(screen.getByTestId('wizard'));
    expect(screen.getByText("What's your mood?")).toBeTruthy();
    expect(button('Next').hasAttribute('disabled')).toBe(true);
    fireEvent.click(screen.getByTestId('mood-fun'));
    expect(screen.getByTestId('mood-fun').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByTestId('mood-gift').getAttribute('aria-pressed')).toBe('false');
    expect(button('Next').hasAttribute('disabled')).toBe(false);
  });

  it('offers each material by character code with its count, and Any filament chosen at first', async () => {
    await showWizard();
    toFilament('functional');
    expect(button(/Any filament/).getAttribute('aria-pressed')).toBe('true');
    const order = screen.getAllByRole('button', { name: /models?$/ }).map((choice) => choice.textContent);
    expect(order).toEqual(['PETG1 model', 'PLA2 models', 'abs1 model']);
    expect(screen.queryByText("Set a material on a model's page to match filament here.")).toBeNull();
  });

  it('gives the hint when no model has a material', async () => {
    await showWizard([['plain', { displayName: 'Plain' }]], []);
    toFilament('gift');
    expect(screen.getByText("Set a material on a model's page to match filament here.")).toBeTruthy();
  });

  it('puts the starred, never-printed tool in the chosen material first with its four reasons', async () => {
    const { open } = await showWizard();
    toFilament('functional');
    fireEvent.click(button(/^PLA/));
    fireEvent.click(screen.getByTestId('wizard-find'));
    expect(resultTexts()[0]).toBe('1ClampNever printed · Useful functional part · Matches your PLA filament · Starred');
    fireEvent.click(screen.getAllByTestId('wizard-result')[0]!);
    expect(open).toHaveBeenCalledWith(expect.objectContaining({ id: 'clamp' }));
  });

  it.each<[boolean, boolean, string[]]>([
    [false, false, ['Clamp', 'Hook', 'Dice', 'Vase']],
    [true, false, ['Clamp', 'Dice']],
    [false, true, ['Clamp', 'Hook', 'Dice']],
    [true, true, ['Clamp', 'Dice']],
  ])('with only never printed %s and skipping failed %s, finds %j', async (neverPrinted, skipFailed, names) => {
    await showWizard();
    toFilament('functional');
    if (neverPrinted) fireEvent.click(screen.getByLabelText('Only models never printed'));
    if (skipFailed) fireEvent.click(screen.getByLabelText('Skip models whose last print failed'));
    fireEvent.click(screen.getByTestId('wizard-find'));
    expect(resultNames()).toEqual(names);
  });

  it('says when nothing fits, and calls a model without reasons a fair match', async () => {
    await showWizard([['done', { displayName: 'Done' }]], [['done', '2026-03-01T00:00:00.000Z', true]]);
    toFilament('gift');
    fireEvent.click(screen.getByTestId('wizard-find'));
    expect(resultTexts()).toEqual(['1DoneA fair match']);
    fireEvent.click(button('Back'));
    fireEvent.click(screen.getByLabelText('Only models never printed'));
    fireEvent.click(screen.getByTestId('wizard-find'));
    expect(screen.getByText('No models fit those choices. Go back and loosen them.')).toBeTruthy();
  });

  it('goes back to the choices of step 2 as they were, and back again to the moods', async () => {
    await showWizard();
    toFilament('fun');
    fireEvent.click(button(/^PETG/));
    fireEvent.click(screen.getByLabelText('Skip models whose last print failed'));
    fireEvent.click(screen.getByTestId('wizard-find'));
    expect(screen.queryByRole('button', { name: 'Shuffle Again' })).toBeNull();
    fireEvent.click(button('Back'));
    expect(button(/^PETG/).getAttribute('aria-pressed')).toBe('true');
    expect((screen.getByLabelText('Skip models whose last print failed') as HTMLInputElement).checked).toBe(true);
    expect((screen.getByLabelText('Only models never printed') as HTMLInputElement).checked).toBe(false);
    fireEvent.click(button('Back'));
    expect(screen.getByTestId('mood-fun').getAttribute('aria-pressed')).toBe('true');
  });

  it('shuffles again with new random numbers for the mood surprise', async () => {
    const numbers = [10, -10, -10, -10, -10, -10, -10, 10];
    await showWizard(models, [], () => numbers.shift() ?? 0);
    toFilament('surprise');
    fireEvent.click(screen.getByTestId('wizard-find'));
    expect(resultNames()[0]).toBe('Clamp');
    fireEvent.click(button('Shuffle Again'));
    expect(resultNames()[0]).toBe('Dice');
  });

  it('closes on Escape before any window listener sees it, and on a press of the backdrop', async () => {
    const { close } = await showWizard();
    expectClosesOnEscapeAndBackdrop('wizard', screen.getByTestId('mood-fun'), close);
  });
});
