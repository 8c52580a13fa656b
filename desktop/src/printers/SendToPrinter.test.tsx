import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { platform } from '../platform/platform';
import { addPrinter, type ApiType } from '../printRecords/printers';
import { listActivity } from '../records/activity';
import type { ItemView } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { SendToPrinter } from './SendToPrinter';
import type { BambuTransport } from '../platform/types';
import { recordedBambu, recordedPrinter } from './testing/recordedPrinter';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const gcode = new TextEncoder().encode(';FLAVOR:Marlin\nG28\nG1 X10 Y10\n');

async function setUp(printers: [string, ApiType][]) {
  const { store } = await openTestLibrary();
  for (const [name, apiType] of printers) await addPrinter(store, { name, apiType, url: `http://${name.toLowerCase()}.local` });
  const recorded = recordedPrinter({
    'POST /server/files/upload': { status: 201, json: { print_started: true } },
    'POST /api/files/local': { status: 500, text: 'Internal Server Error' },
  });
  vi.spyOn(platform.printing.transport, 'send').mockImplementation(recorded.transport.send);
  return { store, recorded };
}

async function shown(store: LibraryStore, item: ItemView, readOnly = false) {
  await act(async () =>
    void render(
      <TestLibraryProvider store={store}>
        <SendToPrinter item={item} readOnly={readOnly} />
      </TestLibraryProvider>,
    ),
  );
}

describe('Send to Printer', () => {
  it("sends a model's sliced G-code, started when asked, and notes it", async () => {
    const { store, recorded } = await setUp([['Shelf', 'moonraker'], ['Desk', 'octoprint']]);
    const blob = await store.addBlob(gcode, 'Cube_0.2mm_PLA.gcode');
    const item = testItem({ slicedFile: { sha256: blob.sha256, ext: blob.ext, name: 'Cube_0.2mm_PLA.gcode', byteCount: gcode.length, attachedAt: '' } });
    await shown(store, item);
    const section = within(screen.getByTestId('send-to-printer'));
    expect(section.getByText('Send to Printer')).toBeTruthy();
    expect(section.getAllByRole('option').map((option) => option.textContent)).toEqual(['Shelf', 'Desk']);
    const start = section.getByLabelText('Start printing when it arrives') as HTMLInputElement;
    expect(start.checked).toBe(false);
    fireEvent.click(start);
    await act(async () => void fireEvent.click(section.getByRole('button', { name: 'Send' })));
    expect(section.getByRole('status').textContent).toBe('Sent Cube_0.2mm_PLA.gcode to Shelf and started it.');
    const [{ printer, request }] = recorded.requests as [(typeof recorded.requests)[number]];
    expect([printer.id, request.method, request.path, request.timeoutMs]).toEqual([expect.stringMatching(/^pr-/), 'POST', '/server/files/upload', 600000]);
    const body = new TextDecoder().decode(request.body as Uint8Array);
    expect(body).toContain(new TextDecoder().decode(gcode));
    expect(body).toContain('name="print"\r\n\r\ntrue\r\n');
    expect(listActivity(store)[0]).toMatchObject({ kind: 'upload', fileID: item.id, detail: 'sent to Shelf and started' });

    fireEvent.change(section.getByLabelText('Printer'), { target: { value: section.getAllByRole('option')[1]!.getAttribute('value') } });
    await act(async () => void fireEvent.click(section.getByRole('button', { name: 'Send' })));
    expect(section.getByRole('alert').textContent).toBe('Desk did not take the file: The printer answered with status 500.');
    expect(listActivity(store)).toHaveLength(1);
  });

  it('says "Sending…" while the file is on its way', async () => {
    const { store } = await setUp([['Shelf', 'moonraker']]);
    let arrive = () => {};
    vi.spyOn(platform.printing.transport, 'send').mockImplementation(
      () => new Promise((resolve) => (arrive = () => resolve({ status: 201, body: new Uint8Array() }))),
    );
    const blob = await store.addBlob(gcode, 'cube.gcode');
    await shown(store, testItem({ originalFilename: 'cube.gcode', ext: 'gcode', sha256: blob.sha256 }));
    const section = within(screen.getByTestId('send-to-printer'));
    await act(async () => void fireEvent.click(section.getByRole('button', { name: 'Send' })));
    const button = section.getByRole('button', { name: 'Sending…' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await act(async () => arrive());
    expect(section.getByRole('status').textContent).toBe('Sent cube.gcode to Shelf.');
  });

  it.each<[string, [string, ApiType][], Partial<ItemView>, boolean]>([
    ['a mesh without a sliced file', [['Shelf', 'moonraker']], {}, false],
    ['a 3MF project', [['Shelf', 'moonraker']], { originalFilename: 'cube.gcode.3mf', ext: '3mf' }, false],
    ['binary G-code without a PrusaLink', [['Shelf', 'moonraker'], ['Desk', 'octoprint']], { originalFilename: 'cube.bgcode', ext: 'bgcode' }, false],
    ['binary G-code with a PrusaLink', [['Shelf', 'moonraker'], ['Mini', 'prusalink']], { originalFilename: 'cube.bgcode', ext: 'bgcode' }, true],
    ['G-code without printers', [], { originalFilename: 'cube.gcode', ext: 'gcode' }, false],
  ])('shows for %s: %s', async (_, printers, change, offered) => {
    const { store } = await setUp(printers);
    await shown(store, testItem(change));
    expect(screen.queryByTestId('send-to-printer') !== null).toBe(offered);
    if (offered) expect(within(screen.getByTestId('send-to-printer')).getAllByRole('option').map((option) => option.textContent)).toEqual(['Mini']);
  });

  it('is not offered in a read-only library', async () => {
    const { store } = await setUp([['Shelf', 'moonraker']]);
    await shown(store, testItem({ originalFilename: 'cube.gcode', ext: 'gcode' }), true);
    expect(screen.queryByTestId('send-to-printer')).toBeNull();
  });

  it("says so when the model's file cannot be read, sending nothing", async () => {
    const { store, recorded } = await setUp([['Shelf', 'moonraker']]);
    await shown(store, testItem({ originalFilename: 'cube.gcode', ext: 'gcode', sha256: 'f'.repeat(64) }));
    await act(async () => void fireEvent.click(within(screen.getByTestId('send-to-printer')).getByRole('button', { name: 'Send' })));
    expect(screen.getByRole('alert').textContent).toBe("The model's file could not be read.");
    expect(recorded.requests).toEqual([]);
  });

  it('sends a sliced project to a printer in LAN mode alone, upload only, and G-code never to it', async () => {
    const lan = recordedBambu();
    const transport = platform.printing.transport as { bambu?: BambuTransport };
    transport.bambu = lan.transport.bambu;
    try {
      const { store, recorded } = await setUp([['Shelf', 'moonraker'], ['X1', 'bambu']]);
      const project = new Uint8Array([80, 75, 3, 4, 1, 2, 3]);
      const blob = await store.addBlob(project, 'plate_1.gcode.3mf');
      const item = testItem({ slicedFile: { sha256: blob.sha256, ext: blob.ext, name: 'plate_1.gcode.3mf', byteCount: project.length, attachedAt: '' } });
      await shown(store, item);
      const section = within(screen.getByTestId('send-to-printer'));
      expect(section.getAllByRole('option').map((option) => option.textContent)).toEqual(['X1']);
      expect(section.queryByLabelText('Start printing when it arrives')).toBeNull();
      await act(async () => void fireEvent.click(section.getByRole('button', { name: 'Send' })));
      expect(section.getByRole('status').textContent).toBe("Sent plate_1.gcode.3mf to X1. Start it from the printer's screen.");
      expect(lan.uploads.map(({ fileName, bytes }) => [fileName, Array.from(bytes)])).toEqual([['plate_1.gcode.3mf', Array.from(project)]]);
      expect(recorded.requests).toEqual([]);
      cleanup();

      const gcodeBlob = await store.addBlob(gcode, 'cube.gcode');
      await shown(store, testItem({ slicedFile: { sha256: gcodeBlob.sha256, ext: gcodeBlob.ext, name: 'cube.gcode', byteCount: gcode.length, attachedAt: '' } }));
      expect(within(screen.getByTestId('send-to-printer')).getAllByRole('option').map((option) => option.textContent)).toEqual(['Shelf']);
    } finally {
      delete transport.bambu;
    }
  });

  it('offers a printer in LAN mode nothing where the platform has no session for it', async () => {
    const { store } = await setUp([['X1', 'bambu']]);
    const blob = await store.addBlob(new Uint8Array([80, 75]), 'plate_1.gcode.3mf');
    await shown(store, testItem({ slicedFile: { sha256: blob.sha256, ext: blob.ext, name: 'plate_1.gcode.3mf', byteCount: 2, attachedAt: '' } }));
    expect(screen.queryByTestId('send-to-printer')).toBeNull();
  });
});
