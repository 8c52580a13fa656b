import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { assembliesOf, saveAssembly } from '../records/assemblies';
import { allItems, ITEM, type ItemView } from '../records/itemView';
import { listPresets, seedStarterPresets, setDefaultPreset } from '../records/presets';
import { materialForRules, smartCollectionsOf } from '../records/smartCollections';
import type { Json } from '../store/canonical';
import { NEWER_VERSION_REASON } from '../store/marker';
import type { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { AssemblyEditor } from './AssemblyEditor';
import { SmartCollectionEditor } from './SmartCollectionEditor';

afterEach(cleanup);

async function libraryOf(models: Record<string, Record<string, Json>>, readOnly = false) {
  const writable = await openTestLibrary();
  await writable.store.apply(
    Object.entries(models).map(([displayName, fields]) => ({ kind: ITEM, id: displayName.toLowerCase(), changes: { displayName, ...fields } })),
  );
  const store = readOnly ? (await openReadOnlyLibrary()).store : writable.store;
  return { store, writable: writable.store, items: allItems(writable.store) };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

function assemblyEditor(store: LibraryStore, items: ItemView[], existing = null as Parameters<typeof AssemblyEditor>[0]['existing']) {
  const onSaved = vi.fn();
  const onClose = vi.fn();
  render(<AssemblyEditor store={store} existing={existing} items={items} onSaved={onSaved} onClose={onClose} />);
  return { onSaved, onClose };
}

describe('the assembly editor', () => {
  it('saves a ticked part that the find text hides', async () => {
    const { store, items } = await libraryOf({ Base: {}, Arm: {}, Clip: {} });
    const { onSaved } = assemblyEditor(store, items);
    expect(screen.getByRole('dialog', { name: 'New assembly' })).toBe(screen.getByTestId('assembly-sheet'));
    expect(document.activeElement).toBe(field('Name'));
    expect(button('Create Assembly').disabled).toBe(true);
    fireEvent.change(field('Name'), { target: { value: ' Phone stand ' } });
    fireEvent.click(screen.getByLabelText('Base'));
    expect(screen.getByTestId('assembly-count').textContent).toBe('1 part');
    fireEvent.change(field('Find a part'), { target: { value: ' ARM ' } });
    expect(screen.queryByLabelText('Base')).toBeNull();
    fireEvent.click(screen.getByLabelText('Arm'));
    expect(screen.getByTestId('assembly-count').textContent).toBe('2 parts');
    fireEvent.change(field('Find a part'), { target: { value: 'gear' } });
    expect(screen.getByRole('list').textContent).toBe('No model has that in its name.');
    await act(async () => fireEvent.click(button('Create Assembly')));
    const [saved] = assembliesOf(store);
    expect(onSaved).toHaveBeenCalledWith(saved);
    expect([...saved!.partIds].sort()).toEqual(['arm', 'base']);
    expect(saved!.name).toBe('Phone stand');
  });

  it('edits an existing assembly with its parts ticked', async () => {
    const { store, items } = await libraryOf({ Base: {}, Arm: {} });
    const stand = await saveAssembly(store, null, 'Stand', ['arm']);
    const { onSaved } = assemblyEditor(store, items, stand);
    expect(screen.getByRole('dialog', { name: 'Edit assembly' }).textContent).toContain('Edit Assembly');
    expect(field('Name').value).toBe('Stand');
    expect((screen.getByLabelText('Arm') as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByLabelText('Arm'));
    await act(async () => fireEvent.click(button('Save Assembly')));
    expect(onSaved.mock.calls[0]![0].partIds.size).toBe(0);
  });

  it('shows the reason a library opened for viewing only refuses the save, and stays open', async () => {
    const { store, items } = await libraryOf({ Base: {} }, true);
    const { onSaved, onClose } = assemblyEditor(store, items);
    fireEvent.change(field('Name'), { target: { value: 'Stand' } });
    await act(async () => fireEvent.click(button('Create Assembly')));
    expect(screen.getByRole('alert').textContent).toBe(NEWER_VERSION_REASON);
    expect(screen.getByTestId('assembly-sheet')).toBeTruthy();
    expect(onSaved).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('closes on Escape, which no window listener sees, and on a press on the backdrop', async () => {
    const { store, items } = await libraryOf({ Base: {} });
    const { onClose } = assemblyEditor(store, items);
    const onWindowKey = vi.fn();
    window.addEventListener('keydown', onWindowKey);
    try {
      fireEvent.keyDown(field('Name'), { key: 'a' });
      expect(onWindowKey).toHaveBeenCalledTimes(1);
      fireEvent.keyDown(field('Name'), { key: 'Escape' });
      expect(onClose).toHaveBeenCalledTimes(1);
      expect(onWindowKey).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('keydown', onWindowKey);
    }
    fireEvent.mouseDown(screen.getByTestId('assembly-sheet'));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByTestId('assembly-sheet-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

async function smartEditor(models: Parameters<typeof libraryOf>[0], prints: Record<string, number> = {}) {
  const { store, items } = await libraryOf(models);
  await seedStarterPresets(store);
  await setDefaultPreset(store, listPresets(store)[3]!, true);
  const presets = listPresets(store);
  const onSaved = vi.fn();
  const onClose = vi.fn();
  render(
    <SmartCollectionEditor
      store={store}
      existing={null}
      items={items}
      materialFor={(item) => materialForRules(item, presets)}
      printCount={(item) => prints[item.id] ?? 0}
      onSaved={onSaved}
      onClose={onClose}
    />,
  );
  return { store, onSaved, onClose };
}

const rules = () => screen.getAllByTestId('smart-rule');
const count = () => screen.getByTestId('smart-count').textContent;

describe('the smart collection editor', () => {
  it('resets the operator and value when the field changes, and shows no value for starred', async () => {
    await smartEditor({ Cube: {} });
    const [row] = rules();
    const look = within(row!).getByLabelText('What to look at') as HTMLSelectElement;
    expect([...look.options].map((option) => option.text)).toEqual(['Category', 'Material', 'Tag', 'Name', 'Starred', 'Print count', 'File size (MB)']);
    expect(within(row!).getByLabelText<HTMLInputElement>('Value').value).toBe('Functional');
    fireEvent.change(within(row!).getByLabelText('How to compare'), { target: { value: 'contains' } });
    fireEvent.change(look, { target: { value: 'printCount' } });
    const compare = within(row!).getByLabelText('How to compare') as HTMLSelectElement;
    expect([compare.value, [...compare.options].map((option) => option.text).join(' ')]).toEqual(['gte', '≥ ≤ is']);
    const value = within(row!).getByLabelText<HTMLInputElement>('Value');
    expect([value.value, value.placeholder, value.inputMode]).toEqual(['0', 'Such as 1', 'decimal']);
    fireEvent.change(look, { target: { value: 'starred' } });
    expect(within(row!).queryByLabelText('Value')).toBeNull();
    expect([...(within(row!).getByLabelText('How to compare') as HTMLSelectElement).options].map((option) => option.text)).toEqual(['yes', 'no']);
  });

  it('keeps one rule at least and adds tag rules', async () => {
    await smartEditor({ Cube: {} });
    expect(button('Remove this rule').disabled).toBe(true);
    fireEvent.click(button('+ Add a rule'));
    expect(rules()).toHaveLength(2);
    const added = rules()[1]!;
    expect((within(added).getByLabelText('What to look at') as HTMLSelectElement).value).toBe('tag');
    expect(within(added).getByLabelText<HTMLInputElement>('Value').value).toBe('');
    fireEvent.click(within(rules()[0]!).getByRole('button', { name: 'Remove this rule' }));
    expect(rules()).toHaveLength(1);
    expect((within(rules()[0]!).getByLabelText('What to look at') as HTMLSelectElement).value).toBe('tag');
  });

  it('counts the models matching the draft as typed, through the default preset’s material', async () => {
    const functional = { category: 'Functional' };
    await smartEditor({ Cube: { ...functional, printSettings: { material: 'PLA' } }, Vase: functional, Hook: { ...functional, tags: ['desk'] }, Toy: {} });
    expect(count()).toBe('3 models match now.');
    const [row] = rules();
    fireEvent.change(within(row!).getByLabelText('What to look at'), { target: { value: 'material' } });
    expect(count()).toBe('0 models match now.');
    const value = within(row!).getByLabelText<HTMLInputElement>('Value');
    expect(value.placeholder).toBe('Such as PETG');
    fireEvent.change(value, { target: { value: ' petg' } });
    expect(count()).toBe('3 models match now.');
    fireEvent.change(within(row!).getByLabelText('How to compare'), { target: { value: 'is_not' } });
    expect(count()).toBe('1 model matches now.');
    fireEvent.change(within(row!).getByLabelText('How to compare'), { target: { value: 'is' } });
    fireEvent.click(button('+ Add a rule'));
    fireEvent.change(within(rules()[1]!).getByLabelText('Value'), { target: { value: 'desk' } });
    expect(count()).toBe('1 model matches now.');
  });

  it('shows why a draft cannot be saved, then saves it', async () => {
    const { store, onSaved } = await smartEditor({ Cube: {} });
    await act(async () => fireEvent.click(button('Save')));
    expect(screen.getByRole('alert').textContent).toBe('A smart collection needs a name.');
    fireEvent.change(field('Name'), { target: { value: 'Functional things' } });
    fireEvent.change(screen.getByLabelText('All or any rules'), { target: { value: 'OR' } });
    await act(async () => fireEvent.click(button('Save')));
    const [saved] = smartCollectionsOf(store);
    expect(onSaved).toHaveBeenCalledWith(saved);
    expect(saved).toMatchObject({ name: 'Functional things', conjunction: 'OR', rules: [{ field: 'category', op: 'is', value: 'Functional' }] });
  });

  it('closes on Escape and on the backdrop', async () => {
    const { onClose } = await smartEditor({ Cube: {} });
    fireEvent.keyDown(field('Name'), { key: 'Escape' });
    fireEvent.mouseDown(screen.getByTestId('smart-sheet-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
