import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { costsOf, goalsOf } from '../printRecords/librarySettings';
import { parsePrice, parseWeeklyGoal } from '../printRecords/prices';
import { LibraryStore } from '../store/store';
import { CloudDrive } from '../store/testing/cloudDrive';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { CostsSection } from './CostsSection';
import { GoalsSection } from './GoalsSection';

afterEach(cleanup);

describe('typed prices and goals', () => {
  it.each([
    ['24.99', 24.99],
    ['$24,99', 24.99],
    [' $ 24.99 ', 24.99],
    ['24.999', 25],
    ['0', 0],
    ['-1', null],
    ['Infinity', null],
    ['1e999', null],
    ['9'.repeat(400), null],
    ['$', null],
    ['twelve', null],
  ])('reads the price %j as %j', (text, price) => expect(parsePrice(text)).toBe(price));

  it.each([
    ['1', 1],
    ['0', 0],
    ['1000', 1000],
    ['1001', null],
    ['2.5', null],
    ['-1', null],
    ['', null],
  ])('reads the weekly goal %j as %j', (text, goal) => expect(parseWeeklyGoal(text)).toBe(goal));
});

async function draw(store: LibraryStore, section: 'costs' | 'goals') {
  const readOnly = store.readOnlyReason !== null;
  await act(async () =>
    void render(<TestLibraryProvider store={store}>{section === 'costs' ? <CostsSection readOnly={readOnly} /> : <GoalsSection readOnly={readOnly} />}</TestLibraryProvider>),
  );
}

async function shown(section: 'costs' | 'goals', readOnly = false) {
  const { store } = readOnly ? await openReadOnlyLibrary() : await openTestLibrary();
  await draw(store, section);
  return store;
}

/** Types into the field and saves it; answers the line under the field. */
async function save(label: string, text: string): Promise<string> {
  const field = screen.getByLabelText(label);
  fireEvent.change(field, { target: { value: text } });
  const form = field.closest('form')!;
  await act(async () => void fireEvent.click(within(form).getByRole('button', { name: 'Save' })));
  return form.querySelector('[role=status], [role=alert]')!.textContent!;
}

describe('the Costs section', () => {
  it('tells the price in force, 25 until one is set, and prices only what may be saved', async () => {
    const store = await shown('costs');
    expect(screen.getByTestId('costs').textContent).toContain('Now $25.00. Stats prices prints from their logged grams.');
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByLabelText('Filament cost per kg').getAttribute('placeholder')).toBe('e.g. 24.99');
    expect(await save('Filament cost per kg', 'Infinity')).toBe('Type a price, such as 24.99.');
    expect(costsOf(store).materialCostPerKg).toBe(25);
    expect(await save('Filament cost per kg', '24.999')).toBe('Saved: $25.00 per kg.');
    expect(await save('Filament cost per kg', '$24,99')).toBe('Saved: $24.99 per kg.');
    expect(costsOf(store).materialCostPerKg).toBe(24.99);
    expect(await save('Filament cost per kg', '-1')).toBe('Type a price, such as 24.99.');
    expect(screen.getByRole('alert').className).toContain('text-bad');
  });

  it('keeps Save disabled in a read-only library', async () => {
    await shown('costs', true);
    fireEvent.change(screen.getByLabelText('Filament cost per kg'), { target: { value: '20' } });
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the Goals and budget section', () => {
  it.each([
    ['Weekly print goal', '1', 'Saved: 1 print a week.', 'Now 1 print a week, with a meter in the toolbar. 0 turns it off.'],
    ['Weekly print goal', '3', 'Saved: 3 prints a week.', 'Now 3 prints a week, with a meter in the toolbar. 0 turns it off.'],
    ['Weekly print goal', '0', 'Saved: the weekly goal is off.', 'Off. A goal shows a meter in the toolbar.'],
    ['Weekly print goal', '1001', 'Type a whole number of prints, such as 3, or 0 to turn the goal off.', 'Off. A goal shows a meter in the toolbar.'],
    ['Weekly print goal', '2.5', 'Type a whole number of prints, such as 3, or 0 to turn the goal off.', 'Off. A goal shows a meter in the toolbar.'],
    ['Monthly filament budget', '40', 'Saved: $40.00 a month.', 'Now $40.00. Stats shows a meter, and Corvantile warns at 80% and 100%. 0 turns it off.'],
    ['Monthly filament budget', '0', 'Saved: the monthly budget is off.', 'Off. A budget shows a meter in Stats and warns at 80% and 100%.'],
    ['Monthly filament budget', '1e999', 'Type a price, such as 24.99.', 'Off. A budget shows a meter in Stats and warns at 80% and 100%.'],
  ])('saves %s %j: %j, then tells %j', async (label, text, said, now) => {
    const store = await shown('goals');
    expect(await save(label, text)).toBe(said);
    cleanup();
    await draw(store, 'goals');
    expect(screen.getByTestId('goals').textContent).toContain(now);
  });

  it('saves one field without touching the other', async () => {
    const store = await shown('goals');
    await save('Weekly print goal', '3');
    await save('Monthly filament budget', '40');
    await save('Weekly print goal', '0');
    expect(goalsOf(store)).toEqual({ weeklyGoal: 0, monthlyBudget: 40 });
  });
});

describe('goals on two computers', () => {
  it('keeps the goal one saved and the budget the other saved at the same time', async () => {
    const drive = new CloudDrive(2);
    const a = await LibraryStore.open(drive.folders[0]!, 'winAAAA1');
    drive.syncAll();
    const b = await LibraryStore.open(drive.folders[1]!, 'winBBBB2');
    // The budget is saved first: a save of the whole record by the other would carry its older budget with a later stamp.
    await draw(b, 'goals');
    await save('Monthly filament budget', '60');
    cleanup();
    await draw(a, 'goals');
    await save('Weekly print goal', '4');
    for (let round = 0; round < 3; round += 1) {
      for (const [device, store] of [a, b].entries()) {
        drive.sync(device);
        await store.load();
        drive.sync(device);
      }
    }
    expect(goalsOf(a)).toEqual({ weeklyGoal: 4, monthlyBudget: 60 });
    expect(goalsOf(b)).toEqual({ weeklyGoal: 4, monthlyBudget: 60 });
  });
});
