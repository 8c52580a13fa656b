import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { renderInLibrary } from '../library/testing/libraryHarness';
import { ITEM, itemView } from '../records/itemView';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openTestLibrary } from '../store/testing/testLibrary';
import { SmartNamesDialog } from './SmartNamesDialog';

afterEach(cleanup);

async function library() {
  const files = new FailingFiles();
  const opened = await openTestLibrary(files);
  await opened.store.apply([
    { kind: ITEM, id: 'vase', changes: { displayName: 'Cool_Vase_v2 (final)-1234567' } },
    { kind: ITEM, id: 'clip', changes: { displayName: 'Cable Clip' } },
    { kind: ITEM, id: 'holder', changes: { displayName: 'usb-c_cable_holder' } },
  ]);
  return { ...opened, files, items: opened.store.records(ITEM).map(itemView) };
}

async function open() {
  const opened = await library();
  const onDone = vi.fn();
  const onClose = vi.fn();
  renderInLibrary(opened.store, <SmartNamesDialog items={opened.items} onDone={onDone} onClose={onClose} />);
  return { ...opened, onDone, onClose };
}

const renameButton = () => screen.getByRole('button', { name: /^Rename/ });
/** Lets every queued store write finish. */
const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));

describe('the Smart Names dialog', () => {
  it('lists the proposals, all ticked, with their reasons and confidence', async () => {
    await open();
    const dialog = screen.getByRole('dialog', { name: 'Smart Names' });
    expect(within(dialog).getByText('3 models selected. Names are tidied from the names alone; nothing leaves this PC.')).toBeTruthy();
    const rows = screen.getAllByTestId('smart-name');
    expect(rows.map((row) => [row.querySelector('s')?.textContent, within(row).getByRole('checkbox').matches(':checked')])).toEqual([
      ['Cool_Vase_v2 (final)-1234567', true],
      ['usb-c_cable_holder', true],
    ]);
    expect(within(rows[1]!).getByText('USB-C Cable Holder')).toBeTruthy();
    expect(within(rows[1]!).getByText('Cleaned separators.')).toBeTruthy();
    expect(within(rows[1]!).getByText('High confidence')).toBeTruthy();
  });

  it('counts the ticked rows on its button and is disabled with none', async () => {
    await open();
    const [first, second] = screen.getAllByRole('checkbox');
    expect(renameButton().textContent).toBe('Rename 2 Models');
    fireEvent.click(first!);
    expect(renameButton().textContent).toBe('Rename 1 Model');
    fireEvent.click(second!);
    expect(renameButton().textContent).toBe('Rename 0 Models');
    expect(renameButton().hasAttribute('disabled')).toBe(true);
  });

  it('renames the ticked models in one batch and reports it', async () => {
    const { store, logFiles, onDone } = await open();
    const logsBefore = logFiles();
    fireEvent.click(renameButton());
    await settle();
    expect(logFiles()).toBe(logsBefore + 1);
    const vase = store.get(ITEM, 'vase')!;
    const holder = store.get(ITEM, 'holder')!;
    expect([itemView(vase).displayName, itemView(holder).displayName]).toEqual(['Cool Vase — V2', 'USB-C Cable Holder']);
    expect(vase.fields.displayName!.t).toBe(holder.fields.displayName!.t);
    expect(itemView(store.get(ITEM, 'clip')!).displayName).toBe('Cable Clip');
    expect(onDone).toHaveBeenCalledWith('Renamed 2 models.');
  });

  it('stays open with the failure as an alert', async () => {
    const { files, onDone, onClose } = await open();
    files.writesLeft = 0;
    fireEvent.click(renameButton());
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(FAILED_WRITE);
    expect(onDone).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    expect(renameButton().hasAttribute('disabled')).toBe(false);
  });

  it('closes on Escape, which no window listener sees, and on a press on the backdrop', async () => {
    const { onClose } = await open();
    const seen = vi.fn();
    window.addEventListener('keydown', seen);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    window.removeEventListener('keydown', seen);
    expect(seen).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('says when the names are already tidy', async () => {
    const { store, items } = await library();
    renderInLibrary(store, <SmartNamesDialog items={items.filter((item) => item.id === 'clip')} onDone={vi.fn()} onClose={vi.fn()} />);
    expect(screen.getByText('1 model selected. Names are tidied from the names alone; nothing leaves this PC.')).toBeTruthy();
    expect(screen.getByText('These names are already tidy.')).toBeTruthy();
    expect(screen.queryAllByTestId('smart-name')).toEqual([]);
  });
});
