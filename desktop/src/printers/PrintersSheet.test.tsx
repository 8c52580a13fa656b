import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { PrinterError } from '../platform/printerError';
import { platform } from '../platform/platform';
import { addPrinter, listPrinters, type ApiType } from '../printRecords/printers';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { PrintersSheet } from './PrintersSheet';
import type { BambuTransport } from '../platform/types';
import { printingAnswers, recordedBambu, recordedPrinter, type RecordedPrinter } from './testing/recordedPrinter';

const MOON = 'GET /printer/objects/query?print_stats&virtual_sdcard';
const moonState = (state: string) => ({
  json: { result: { status: { print_stats: { filename: 'cube.gcode', state, message: '' }, virtual_sdcard: { progress: 0.42 } } } },
});

let printer: RecordedPrinter;
beforeEach(() => {
  printer = recordedPrinter({ ...printingAnswers.moonraker, ...printingAnswers.octoprint });
  vi.spyOn(platform.printing.transport, 'send').mockImplementation(printer.transport.send);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

async function shown(store: LibraryStore, { readOnly = false, onClose = () => {} } = {}) {
  await act(async () =>
    void render(
      <TestLibraryProvider store={store}>
        <PrintersSheet readOnly={readOnly} onClose={onClose} />
      </TestLibraryProvider>,
    ),
  );
}

async function withPrinter(name = 'Shelf', apiType: ApiType = 'moonraker', url = 'http://192.168.1.30:7125') {
  const { store, files } = await openTestLibrary();
  const view = await addPrinter(store, { name, apiType, url });
  return { store, files, view };
}

const card = (name: string) => screen.getAllByTestId('printer-card').find((each) => within(each).queryByText(name) !== null)!;
const statusOf = (name: string) => within(card(name)).getByTestId('printer-status').textContent;
const click = async (element: HTMLElement) => act(async () => void fireEvent.click(element));

describe('the printers sheet', () => {
  it('shows each printer with its type, address, status and key, and looks again every 5 seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { store, view } = await withPrinter();
    await addPrinter(store, { name: 'Desk', apiType: 'octoprint', url: 'http://192.168.1.31' });
    await platform.printing.saveKey(view, 'k-shelf');
    printer.answers.set('GET /api/job', new PrinterError('other', 'The printer ended the connection.'));
    await shown(store);
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(statusOf('Shelf')).toBe('Printing cube.gcode · 42%');
    expect(within(card('Shelf')).getByText('Moonraker (Klipper)')).toBeTruthy();
    expect(within(card('Shelf')).getByText('http://192.168.1.30:7125')).toBeTruthy();
    expect(within(card('Shelf')).getByTestId('printer-key').textContent).toBe('Key saved on this computer.');
    expect(statusOf('Desk')).toBe('Not reachable: The printer ended the connection.');
    expect(within(card('Desk')).queryByTestId('printer-key')).toBeNull();

    printer.answers.set(MOON, moonState('paused'));
    await act(async () => void (await vi.advanceTimersByTimeAsync(4900)));
    expect(statusOf('Shelf')).toBe('Printing cube.gcode · 42%');
    await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    expect(statusOf('Shelf')).toBe('Paused · cube.gcode · 42%');
  });

  it('pauses and resumes a print, and cancels it only once asked', async () => {
    const { store } = await withPrinter();
    printer.answers.set('POST /printer/print/pause', { json: { result: 'ok' } });
    printer.answers.set('POST /printer/print/resume', { json: { result: 'ok' } });
    printer.answers.set('POST /printer/print/cancel', { json: { result: 'ok' } });
    await shown(store);
    await waitFor(() => expect(statusOf('Shelf')).toBe('Printing cube.gcode · 42%'));
    printer.answers.set(MOON, moonState('paused'));
    await click(within(card('Shelf')).getByRole('button', { name: 'Pause' }));
    await waitFor(() => expect(statusOf('Shelf')).toBe('Paused · cube.gcode · 42%'));
    await click(within(card('Shelf')).getByRole('button', { name: 'Resume' }));

    await click(within(card('Shelf')).getByRole('button', { name: 'Cancel Print…' }));
    const question = within(card('Shelf')).getByRole('alertdialog');
    expect(question.textContent).toContain('Cancel the print on Shelf?');
    await click(within(question).getByRole('button', { name: 'Keep Printing' }));
    await click(within(card('Shelf')).getByRole('button', { name: 'Cancel Print…' }));
    await click(within(card('Shelf')).getByRole('button', { name: 'Cancel Print' }));
    expect(printer.asked().filter((asked) => asked.startsWith('POST'))).toEqual(['POST /printer/print/pause', 'POST /printer/print/resume', 'POST /printer/print/cancel']);
  });

  it("shows a failed action in the card's alert line", async () => {
    const { store } = await withPrinter();
    printer.answers.set('POST /printer/print/pause', { status: 400, json: { error: { message: 'Not printing' } } });
    await shown(store);
    await waitFor(() => expect(statusOf('Shelf')).toBe('Printing cube.gcode · 42%'));
    await click(within(card('Shelf')).getByRole('button', { name: 'Pause' }));
    expect(within(card('Shelf')).getByRole('alert').textContent).toBe('Could not pause the print on Shelf: The printer answered with status 400.');
  });

  it('adds a printer once it has a name and an address, and keeps its key on this computer', async () => {
    const { store } = await openTestLibrary();
    await shown(store);
    expect(screen.getByText('No printers yet. Add one with its address below.')).toBeTruthy();
    const form = within(screen.getByTestId('printer-add'));
    const submit = () => click(form.getByRole('button', { name: 'Add Printer' }));
    await submit();
    expect(form.getByRole('alert').textContent).toBe('Type a name for the printer.');
    fireEvent.change(form.getByLabelText('Name'), { target: { value: '  Shelf ' } });
    await submit();
    expect(form.getByRole('alert').textContent).toBe("Type the printer's address, such as http://192.168.1.30.");
    expect(form.getByLabelText('Address').getAttribute('placeholder')).toBe('Such as http://192.168.1.30');
    fireEvent.change(form.getByLabelText('Type'), { target: { value: 'prusalink' } });
    fireEvent.change(form.getByLabelText('Address'), { target: { value: '192.168.1.40/' } });
    fireEvent.change(form.getByLabelText('API key (optional)'), { target: { value: ' k-prusa ' } });
    await submit();
    const [added] = listPrinters(store);
    expect(added).toMatchObject({ name: 'Shelf', apiType: 'prusalink', url: 'http://192.168.1.40' });
    expect(await platform.printing.keyState(added!)).toBe('saved');
    expect(form.queryByRole('alert')).toBeNull();
    expect((form.getByLabelText('Name') as HTMLInputElement).value).toBe('');
    await waitFor(() => expect(within(card('Shelf')).getByTestId('printer-key').textContent).toBe('Key saved on this computer.'));
  });

  it('offers a printer in LAN mode only where the platform has its session', async () => {
    const { store } = await openTestLibrary();
    await shown(store);
    const types = within(screen.getByTestId('printer-add')).getAllByRole('option').map((option) => option.textContent);
    expect(types).toEqual(['OctoPrint', 'PrusaLink', 'Moonraker (Klipper)']);
  });

  it('adds a printer in LAN mode with its serial number and access code, and shows its reports', async () => {
    const lan = recordedBambu();
    const transport = platform.printing.transport as { bambu?: BambuTransport };
    transport.bambu = lan.transport.bambu;
    try {
      const { store } = await openTestLibrary();
      await shown(store);
      const form = within(screen.getByTestId('printer-add'));
      expect(form.getAllByRole('option').map((option) => option.textContent)).toContain('Bambu Lab (LAN mode)');
      expect(form.queryByLabelText('Serial number')).toBeNull();
      fireEvent.change(form.getByLabelText('Type'), { target: { value: 'bambu' } });
      expect(form.getByLabelText('Address').getAttribute('placeholder')).toBe('Such as 192.168.1.40');
      expect(form.getByLabelText('Access code').getAttribute('type')).toBe('password');
      fireEvent.change(form.getByLabelText('Name'), { target: { value: 'X1' } });
      fireEvent.change(form.getByLabelText('Address'), { target: { value: '192.168.1.40' } });
      fireEvent.change(form.getByLabelText('Serial number'), { target: { value: '01S00C123' } });
      fireEvent.change(form.getByLabelText('Access code'), { target: { value: '31415926' } });
      await click(form.getByRole('button', { name: 'Add Printer' }));
      const [added] = listPrinters(store);
      expect(added).toMatchObject({ name: 'X1', apiType: 'bambu', url: 'http://192.168.1.40', serial: '01S00C123' });
      expect(await platform.printing.keyState(added!)).toBe('saved');
      await waitFor(() => expect(within(card('X1')).getByTestId('printer-key').textContent).toBe('Access code saved on this computer.'));
      expect(statusOf('X1')).toBe('Connecting…');

      lan.report = { answer: { print: { gcode_state: 'RUNNING', subtask_name: 'plate_1', mc_percent: 37 } } };
      printer.answers.clear();
      await click(within(card('X1')).getByRole('button', { name: 'Edit' }));
      await click(within(card('X1')).getByRole('button', { name: 'Save' }));
      await waitFor(() => expect(statusOf('X1')).toBe('Printing plate_1 · 37%'));
      await click(within(card('X1')).getByRole('button', { name: 'Pause' }));
      expect(lan.commands.map(({ command, printer: target }) => [command, target.serial])).toEqual([[{ print: { sequence_id: '0', command: 'pause' } }, '01S00C123']]);
      expect(printer.requests).toEqual([]);
    } finally {
      delete transport.bambu;
    }
  });

  it('tells a key saved for another address after an edit, forgets it, and removes a printer with its key', async () => {
    const { store, view } = await withPrinter();
    await platform.printing.saveKey(view, 'k-shelf');
    await shown(store);
    await click(within(card('Shelf')).getByRole('button', { name: 'Edit' }));
    fireEvent.change(within(card('Shelf')).getByLabelText('Address'), { target: { value: 'http://192.168.1.99' } });
    await click(within(card('Shelf')).getByRole('button', { name: 'Save' }));
    expect(listPrinters(store)[0]!.url).toBe('http://192.168.1.99');
    await waitFor(() => expect(within(card('Shelf')).getByTestId('printer-key').textContent).toBe('The saved key is for another address. Save it again.'));
    await click(within(card('Shelf')).getByRole('button', { name: 'Forget Key' }));
    await waitFor(() => expect(within(card('Shelf')).queryByTestId('printer-key')).toBeNull());

    await platform.printing.saveKey(listPrinters(store)[0]!, 'k-again');
    await click(within(card('Shelf')).getByRole('button', { name: 'Remove…' }));
    expect(within(card('Shelf')).getByRole('alertdialog').textContent).toContain('Remove Shelf? Its key on this computer is forgotten too.');
    await click(within(card('Shelf')).getByRole('button', { name: 'Remove' }));
    expect(listPrinters(store)).toEqual([]);
    expect(await platform.printing.keyState(view)).toBe('none');
  });

  it('keeps a printer whose key cannot be forgotten', async () => {
    const { store } = await withPrinter();
    vi.spyOn(platform.printing, 'forgetKey').mockRejectedValue("This computer's keyring did not answer within 5 seconds. Unlock it and try again.");
    await shown(store);
    await click(within(card('Shelf')).getByRole('button', { name: 'Remove…' }));
    await click(within(card('Shelf')).getByRole('button', { name: 'Remove' }));
    expect(within(card('Shelf')).getByRole('alert').textContent).toBe("This computer's keyring did not answer within 5 seconds. Unlock it and try again.");
    expect(listPrinters(store)).toHaveLength(1);
  });

  it('offers no edit, removal or new printer in a read-only library, but still pauses a print', async () => {
    const { files } = await withPrinter();
    // A newer version marks the library: it opens for viewing only, its printer with it.
    await files.writeText('corvantile.json', '{"libraryID": "x", "minReaderVersion": 2}');
    const { store } = await openTestLibrary(files);
    expect(store.readOnlyReason).not.toBeNull();
    await shown(store, { readOnly: true });
    await waitFor(() => expect(statusOf('Shelf')).toBe('Printing cube.gcode · 42%'));
    expect(screen.queryByTestId('printer-add')).toBeNull();
    expect(within(card('Shelf')).queryByRole('button', { name: 'Edit' })).toBeNull();
    expect(within(card('Shelf')).queryByRole('button', { name: 'Remove…' })).toBeNull();
    expect(within(card('Shelf')).getByRole('button', { name: 'Pause' })).toBeTruthy();
  });

  it('closes on Escape and on Close', async () => {
    const { store } = await openTestLibrary();
    const onClose = vi.fn();
    await shown(store, { onClose });
    expect(screen.getByRole('dialog', { name: 'Printers' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    await click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  describe("a card's camera", () => {
    const jpeg = (n: number) => new Uint8Array([0xff, 0xd8, 0xff, n]);
    let made: string[];
    let revoked: string[];
    beforeEach(() => {
      made = [];
      revoked = [];
      vi.spyOn(URL, 'createObjectURL').mockImplementation(() => (made.push(`blob:${made.length + 1}`), `blob:${made.length}`));
      vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
    });
    const picture = (name: string) => within(card(name)).queryByTestId('printer-camera')?.getAttribute('src') ?? null;
    const toggle = (name: string, label: string) => click(within(card(name)).getByRole('button', { name: label }));

    it('asks the stream again at once after a picture and 300 ms after "waiting", revokes what it replaces, and stops when hidden', async () => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      const { store } = await withPrinter();
      const answers: (Uint8Array | string)[] = ['waiting', jpeg(1), jpeg(2)];
      const frame = vi.spyOn(platform.printing, 'cameraFrame').mockImplementation(async () => {
        const next = answers.shift() ?? 'waiting';
        if (typeof next === 'string') throw new Error(next);
        return next;
      });
      await shown(store);
      await toggle('Shelf', 'Show Camera');
      expect(frame).toHaveBeenCalledTimes(1);
      expect(frame.mock.calls[0]![1]).toBe('/webcam/?action=stream');
      await act(async () => void (await vi.advanceTimersByTimeAsync(299)));
      expect(frame).toHaveBeenCalledTimes(1);
      await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
      // Two pictures at once, then "waiting" again.
      expect(frame).toHaveBeenCalledTimes(4);
      expect(picture('Shelf')).toBe('blob:2');
      expect(revoked).toEqual(['blob:1']);
      await toggle('Shelf', 'Hide Camera');
      expect(picture('Shelf')).toBeNull();
      expect(revoked).toEqual(['blob:1', 'blob:2']);
      await act(async () => void (await vi.advanceTimersByTimeAsync(5000)));
      expect(frame).toHaveBeenCalledTimes(4);
    });

    it('shows a PrusaLink snapshot each second without an address, and the worker once one is saved', async () => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      const { store, view } = await withPrinter('Mk4', 'prusalink', 'http://192.168.1.40');
      const snapshot = vi.spyOn(platform.printing, 'snapshot').mockResolvedValue(jpeg(1));
      const frame = vi.spyOn(platform.printing, 'cameraFrame').mockRejectedValue(new Error('waiting'));
      await shown(store);
      await toggle('Mk4', 'Show Camera');
      await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
      expect(snapshot.mock.calls.map(([, path]) => path)).toEqual(['/api/v1/cameras/snap', '/api/v1/cameras/snap', '/api/v1/cameras/snap']);
      expect(frame).not.toHaveBeenCalled();
      await toggle('Mk4', 'Hide Camera');

      await platform.printing.saveCameraAddress(view, 'http://192.168.1.50/stream');
      await click(within(card('Mk4')).getByRole('button', { name: 'Edit' }));
      await click(within(card('Mk4')).getByRole('button', { name: 'Save' }));
      await toggle('Mk4', 'Show Camera');
      expect(frame.mock.calls.at(-1)![1]).toBeUndefined();
      expect(snapshot).toHaveBeenCalledTimes(3);
    });

    it('tells "none" and failures, keeps a typed camera address, and forgets it with the printer', async () => {
      const { store, view } = await withPrinter('Desk', 'prusalink', 'http://192.168.1.40');
      vi.spyOn(platform.printing, 'snapshot').mockRejectedValue(new Error('The camera did not answer: connection refused.'));
      await shown(store);
      await toggle('Desk', 'Show Camera');
      expect(within(card('Desk')).getByRole('alert').textContent).toBe('The camera did not answer: connection refused.');

      const frame = vi.spyOn(platform.printing, 'cameraFrame').mockRejectedValue(new Error('none'));
      await platform.printing.saveCameraAddress(view, 'http://192.168.1.50/stream');
      await platform.printing.saveCameraAddress(view, '');
      await click(within(card('Desk')).getByRole('button', { name: 'Edit' }));
      const field = within(card('Desk')).getByLabelText('Camera address (optional)');
      expect(field.getAttribute('placeholder')).toBe('Such as http://192.168.1.50/stream');
      fireEvent.change(field, { target: { value: 'rtsp://x' } });
      await click(within(card('Desk')).getByRole('button', { name: 'Save' }));
      expect(within(card('Desk')).getByRole('alert').textContent).toBe('Type a camera address that begins with http:// or https://, such as http://192.168.1.50/stream.');
      await click(within(card('Desk')).getByRole('button', { name: 'Edit' }));
      fireEvent.change(within(card('Desk')).getByLabelText('Camera address (optional)'), { target: { value: ' http://192.168.1.50/stream ' } });
      await click(within(card('Desk')).getByRole('button', { name: 'Save' }));
      await waitFor(() => expect(within(card('Desk')).getByTestId('printer-camera-address').textContent).toBe('Camera address saved on this computer.'));
      expect(await platform.printing.cameraAddressSaved(view)).toBe(true);
      frame.mockClear();
      await toggle('Desk', 'Hide Camera');
      await toggle('Desk', 'Show Camera');
      expect(frame).toHaveBeenCalled();
      expect(within(card('Desk')).getByText('No camera for this printer. Add its address under Edit.')).toBeTruthy();

      await click(within(card('Desk')).getByRole('button', { name: 'Remove…' }));
      await click(within(card('Desk')).getByRole('button', { name: 'Remove' }));
      expect(listPrinters(store)).toEqual([]);
      expect(await platform.printing.cameraAddressSaved(view)).toBe(false);
    });
  });
});

