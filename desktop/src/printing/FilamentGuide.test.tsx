import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { materialsInUse } from '../printRecords/spools';
import { draftFromPrintSettings } from '../records/printSettings';
import { expectClosesOnEscapeAndBackdrop } from '../ui/testing/dialogClosing';
import { FilamentCard } from './FilamentCard';
import { FilamentGuide } from './FilamentGuide';
import { filamentHint, findMaterialGuide, formatHours, materialGuide, searchMaterialGuide } from './materialGuide';
import { PrintSettingsFields } from './PrintSettingsFields';

afterEach(cleanup);

const names = (rows: readonly { material: string }[]) => rows.map((row) => row.material);
const guideRow = (material: string) => materialGuide.find((row) => row.material === material)!;

describe('looking up and searching the guide', () => {
  it.each([
    ['pla', 'PLA'],
    [' Flexible ', 'TPU 95A'],
    ['Nylon', 'Nylon PA12'],
    ['PLA Plus', 'PLA+'],
    ['PLA Silk', null],
    ['', null],
    [null, null],
  ])('finds %j as %j', (text, found) => {
    expect(findMaterialGuide(text)?.material ?? null).toBe(found);
  });

  it('finds the rows that mention a problem, every row for an empty text, and none for a text found nowhere', () => {
    const stringing = names(searchMaterialGuide(' STRINGING '));
    expect(stringing).toEqual(expect.arrayContaining(['PLA', 'PETG', 'TPU 95A']));
    expect(stringing).toEqual(names(materialGuide).filter((name) => stringing.includes(name)));
    expect(names(searchMaterialGuide(''))).toEqual(names(materialGuide));
    expect(materialGuide).toHaveLength(18);
    expect(searchMaterialGuide('xyz')).toEqual([]);
  });

  it.each([
    [1, '1 hour'],
    [6, '6 hours'],
    [1.5, '1.5 hours'],
  ])('writes %s hours as %j', (hours, text) => {
    expect(formatHours(hours)).toBe(text);
  });

  it.each([
    ['pla', 'PLA: nozzle about 210 °C, bed 55 °C.'],
    ['PETG', 'PETG: nozzle about 240 °C, bed 80 °C, dry at 65 °C for 6 hours.'],
    ['PC', 'PC: nozzle about 290 °C, bed 120 °C, dry at 90 °C for 6 hours, in an enclosure.'],
    ['Unobtainium', null],
  ])('hints %s as %j', (material, hint) => {
    expect(filamentHint(material)).toBe(hint);
  });
});

describe('the materials in use', () => {
  it('takes the spools not marked empty, then each model’s own material and that of its settings, leaving out empty ones', () => {
    const spools = [
      { isEmpty: false, material: 'PLA Plus' },
      { isEmpty: true, material: 'ABS' },
    ];
    const live = [
      { material: 'tpu', printSettings: { layerHeight: null, infill: null, supports: null, material: 'PETG', printTime: null } },
      { material: ' ', printSettings: null },
    ];
    expect(materialsInUse(spools, live)).toEqual(['PLA Plus', 'tpu', 'PETG']);
  });
});

describe('the filament guide sheet', () => {
  const open = (materials: string[] = [], onClose = vi.fn()) => {
    render(<FilamentGuide materials={materials} onClose={onClose} />);
    return onClose;
  };
  const search = (text: string) => fireEvent.change(screen.getByRole('textbox', { name: 'Search filaments' }), { target: { value: text } });
  const cardNames = (inside: HTMLElement = document.body) => within(inside).queryAllByTestId('filament-card').map((card) => card.querySelector('h3')!.textContent);
  const count = () => screen.getByTestId('filament-count').textContent;

  it('counts what a search finds and says when nothing mentions the text', () => {
    open();
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Search filaments' }));
    expect(count()).toBe('18 materials');
    search('peek');
    expect([count(), ...cardNames()]).toEqual(['1 material', 'PEEK']);
    search('stringing');
    expect(cardNames()).toEqual(names(searchMaterialGuide('stringing')));
    search('  xyz ');
    expect(count()).toBe('0 materials');
    expect(screen.getByText('No material mentions “xyz”.')).toBeTruthy();
  });

  it('puts the rows of the user’s materials first, in table order, under "Your materials"', () => {
    open(['tpu', 'PLA Plus', 'PLA Silk']);
    const [yours, all] = screen.getAllByRole('heading', { level: 3 }).filter((heading) => heading.textContent!.endsWith('materials'));
    expect([yours!.textContent, all!.textContent]).toEqual(['Your materials', 'All materials']);
    expect(cardNames(yours!.parentElement!)).toEqual(['PLA+', 'TPU 95A']);
    expect(cardNames(all!.parentElement!)).toHaveLength(16);
    expect(yours!.parentElement!.querySelector('[data-testid="filament-card"]')!.className).toContain('border-accent');
  });

  it('shows no group headings when none of the user’s materials is in the guide', () => {
    open(['PLA Silk']);
    expect(screen.queryByText('Your materials')).toBeNull();
    expect(screen.queryByText('All materials')).toBeNull();
    expect(cardNames()).toHaveLength(18);
  });

  it('closes on Escape, the backdrop and its close button', () => {
    const onClose = open();
    expectClosesOnEscapeAndBackdrop('filament-guide', screen.getByTestId('filament-count'), onClose);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe('a filament card', () => {
  const card = (material: string) => {
    cleanup();
    render(<FilamentCard row={guideRow(material)} />);
    return screen.getByTestId('filament-card').textContent!;
  };

  it.each([
    ['PC', 'Required'],
    ['PEEK', 'Required'],
    ['ABS', 'Recommended'],
    ['PLA', 'Not needed'],
  ])('shows the enclosure of %s as %j', (material, enclosure) => {
    expect(card(material)).toContain(`Enclosure${enclosure}`);
  });

  it('shows the drying line only where the material needs drying', () => {
    expect(card('PLA')).toContain('Drying optional');
    expect(card('PETG')).toContain('Dry at 65 °C for 6 hours');
  });

  it('shows the ratings as dots and the tips behind a toggle', () => {
    card('PLA');
    const strength = screen.getByRole('img', { name: `Strength ${guideRow('PLA').strength} of 5` });
    expect(strength.querySelectorAll('.bg-accent')).toHaveLength(guideRow('PLA').strength);
    expect(screen.queryByText(guideRow('PLA').tips[0]!)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Tips and common problems ▾' }));
    expect(screen.getByText(guideRow('PLA').tips[0]!)).toBeTruthy();
    expect(screen.getByText(`Pairs with ${guideRow('PLA').compatibleMaterials.join(', ')}`)).toBeTruthy();
  });
});

describe('the print settings fields', () => {
  it('offers a value that is not one of the choices first, and hands on the whole draft with one field changed', async () => {
    const onChange = vi.fn();
    const draft = { ...draftFromPrintSettings(null, null), material: 'Silk PLA', layerHeight: '0.13mm' };
    await act(async () => void render(<PrintSettingsFields draft={draft} onChange={onChange} />));
    const [material, layer] = screen.getAllByRole('combobox') as HTMLSelectElement[];
    expect([...material!.options].slice(0, 4).map((option) => option.text)).toEqual(['Not set', 'Silk PLA', 'PLA', 'PETG']);
    expect([...layer!.options].slice(0, 2).map((option) => option.text)).toEqual(['Not set', '0.13mm']);
    fireEvent.change(screen.getByRole('textbox', { name: 'Infill (%)' }), { target: { value: '35' } });
    expect(onChange).toHaveBeenCalledWith({ ...draft, infill: '35' });
  });
});
