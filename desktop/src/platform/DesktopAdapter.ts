// The desktop edition: every operation is a native command of the program.

import { isPackName } from '../store/packNames';
import { DEVICE_ID_PREFIX } from './edition';
import { releaseAll } from './listeners';
import { NativeFiles } from './nativeFiles';
import { isBrowserFile, makeDeviceId, toModelRef, toPickedFile } from './pickedFiles';
import { printerError } from './printerError';
import { invoke, listen } from './shell';
import type {
  AppFacts,
  BackupEntry,
  BackupFile,
  BackupSaved,
  BambuTransport,
  BlobLibrary,
  BlobRecord,
  DropHandlers,
  ExpandedFiles,
  FolderChange,
  FoundPrinter,
  HelpMember,
  LibraryChoice,
  LibraryInfo,
  LinkPlace,
  LinksMember,
  ModelItem,
  NativePickedFile,
  OpenedBackup,
  PendingExport,
  PickedFile,
  PickedFolder,
  PlatformAdapter,
  PrinterAnswer,
  PrinterKeyState,
  PrinterRequest,
  PrinterTarget,
  PrintingMember,
  Release,
  ScanEntry,
  ShareInfo,
  SliceOutcome,
  SlicerInfo,
  UpdateInfo,
  UpdatesMember,
  ZipSaved,
} from './types';

interface ArchiveListing {
  models: { index: number; name: string; folder: string; source?: string }[];
  skipped: number;
}

function nativeSource(file: PickedFile): NativePickedFile {
  if (isBrowserFile(file)) throw new Error('expected a file on disk');
  return file;
}

function joinFolders(outer: string | undefined, inner: string): string {
  return outer ? `${outer}/${inner}` : inner;
}

async function importNoted(library: BlobLibrary, name: string, args: object): Promise<BlobRecord> {
  const blob = await invoke<BlobRecord>(name, args);
  library.noteBlob(blob);
  return blob;
}

async function pickedList(command: string): Promise<NativePickedFile[]> {
  const files = await invoke<NativePickedFile[]>(command);
  return files.map(toPickedFile);
}

async function pickedOne(command: string): Promise<NativePickedFile | null> {
  const file = await invoke<NativePickedFile | null>(command);
  return file === null ? null : toPickedFile(file);
}

function bytesOf(answer: unknown): Uint8Array {
  return answer instanceof Uint8Array ? answer : new Uint8Array(answer as ArrayBuffer);
}

class DesktopLinks implements LinksMember {
  readonly available = true;

  choose(id: string) {
    return invoke<PickedFolder | null>('link_choose', { id });
  }
  adoptPicked(id: string) {
    return invoke<PickedFolder | null>('link_adopt_picked', { id });
  }
  places() {
    return invoke<LinkPlace[]>('links_places');
  }
  async forget(id: string) {
    await invoke('link_forget', { id });
  }
  async movePlace(from: string, to: string) {
    await invoke('link_move_place', { from, to });
  }
  scan(id: string) {
    return invoke<ScanEntry[]>('link_scan', { id });
  }
  async read(id: string, path: string, download = false) {
    try {
      return bytesOf(await invoke('link_read_bytes', { id, path, download }));
    } catch (error) {
      if (error === 'missing') return null;
      throw error;
    }
  }
  copyIn(library: BlobLibrary, id: string, path: string) {
    return importNoted(library, 'link_import', { id, path });
  }
}

const desktopHelp: HelpMember = {
  canSend: true,
  facts: () => invoke<AppFacts>('app_facts'),
  send: (message, replyTo, app) => invoke<number>('feedback_send', { message, replyTo, app }),
  saveReport: (text, suggested) => invoke<string | null>('diagnostics_save', { text, suggested }),
};

const desktopUpdates: UpdatesMember = {
  enabled: () => invoke<boolean>('updates_enabled'),
  check: () => invoke<UpdateInfo | null>('update_check'),
  install: async () => {
    await invoke('update_install');
  },
};

interface RequestResult {
  status: number;
  body: string;
}

function headerNamed(headers: Record<string, string>, name: string): string | undefined {
  const key = Object.keys(headers).find((each) => each.toLowerCase() === name);
  return key === undefined ? undefined : headers[key];
}

/** A file's way to the printer as the raw call's headers, with the two headers that go with it. */
function fileHeaders(printer: PrinterTarget, request: PrinterRequest): Record<string, string> {
  const headers: Record<string, string> = {
    'x-printer-id': encodeURIComponent(printer.id),
    'x-printer-url': encodeURIComponent(printer.url),
    'x-printer-method': request.method,
    'x-printer-path': encodeURIComponent(request.path),
    'x-printer-timeout': String(request.timeoutMs ?? 0),
  };
  const type = headerNamed(request.headers ?? {}, 'content-type');
  if (type !== undefined) headers['x-printer-content-type'] = encodeURIComponent(type);
  const print = headerNamed(request.headers ?? {}, 'print-after-upload');
  if (print !== undefined) headers['x-printer-print-after-upload'] = print;
  return headers;
}

async function sendToPrinter(printer: PrinterTarget, request: PrinterRequest): Promise<PrinterAnswer> {
  const { body = null } = request;
  try {
    const answer =
      body instanceof Uint8Array
        ? await invoke<RequestResult>('printer_send_bytes', body, fileHeaders(printer, request))
        : await invoke<RequestResult>('printer_request', {
            id: printer.id,
            url: printer.url,
            method: request.method,
            path: request.path,
            headers: Object.entries(request.headers ?? {}),
            body,
            timeoutMs: request.timeoutMs ?? 0,
          });
    return { status: answer.status, body: new TextEncoder().encode(answer.body) };
  } catch (error) {
    throw printerError(error);
  }
}

function bambuTarget(printer: PrinterTarget) {
  return { id: printer.id, url: printer.url, serial: printer.serial ?? '' };
}

const desktopBambu: BambuTransport = {
  report: async (printer) => JSON.parse(await invoke<string>('bambu_report', bambuTarget(printer))) as unknown,
  command: async (printer, command) => {
    await invoke('bambu_command', { ...bambuTarget(printer), command: JSON.stringify(command) });
  },
  upload: async (printer, bytes, fileName) => {
    await invoke('bambu_upload', bytes, {
      'x-printer-id': encodeURIComponent(printer.id),
      'x-printer-url': encodeURIComponent(printer.url),
      'x-file-name': encodeURIComponent(fileName),
    });
  },
};

const desktopPrinting: PrintingMember = {
  saveKey: async (printer, key) => {
    await invoke('printer_key_save', { id: printer.id, url: printer.url, apiType: printer.apiType, key });
  },
  keyState: (printer) => invoke<PrinterKeyState>('printer_key_state', { id: printer.id, url: printer.url }),
  forgetKey: async (printer) => {
    await invoke('printer_key_forget', { id: printer.id });
  },
  snapshot: async (printer, path) => bytesOf(await invoke('printer_snapshot', { id: printer.id, url: printer.url, path })),
  saveCameraAddress: async (printer, address) => {
    await invoke('camera_address_save', { id: printer.id, address });
  },
  cameraAddressSaved: (printer) => invoke<boolean>('camera_address_state', { id: printer.id }),
  cameraFrame: async (printer, streamPath) => bytesOf(await invoke('camera_frame', { id: printer.id, url: printer.url, ...(streamPath === undefined ? {} : { streamPath }) })),
  find: () => invoke<FoundPrinter[]>('printers_find'),
  transport: { send: sendToPrinter, bambu: desktopBambu },
};

export class DesktopAdapter implements PlatformAdapter {
  readonly isDesktop = true;
  readonly fs = new NativeFiles();
  readonly links = new DesktopLinks();
  readonly help = desktopHelp;
  readonly updates = desktopUpdates;
  readonly printing = desktopPrinting;

  /** Turns the native answer into the page's choice, storing a new device id when there is none. */
  async toInfo(info: LibraryInfo): Promise<LibraryChoice> {
    let deviceId = info.deviceId;
    if (!deviceId) {
      const stored = await invoke<LibraryInfo>('library_set_device', { deviceId: makeDeviceId(DEVICE_ID_PREFIX) });
      deviceId = stored.deviceId ?? '';
    }
    const { folder, folderExists } = info;
    return {
      location: folder !== null && folderExists ? { label: folder, fs: this.fs } : null,
      missingFolder: folder !== null && !folderExists ? folder : null,
      deviceId,
      offer: info.offer ?? null,
    };
  }

  private async choice(command: string): Promise<LibraryChoice> {
    return this.toInfo(await invoke<LibraryInfo>(command));
  }

  info() {
    return this.choice('library_info');
  }
  chooseFolder() {
    return this.choice('library_choose');
  }
  usePickedFolder() {
    return this.choice('library_use_picked');
  }
  useDefaultFolder() {
    return this.choice('library_use_default');
  }

  pickModels() {
    return pickedList('models_pick');
  }
  pickFolder() {
    return pickedList('models_pick_folder');
  }
  startupModels() {
    return pickedList('models_at_startup');
  }

  async expandArchives(files: PickedFile[]): Promise<ExpandedFiles> {
    const result: ExpandedFiles = { sources: [], problems: [], packs: 0 };
    for (const file of files) {
      if (isBrowserFile(file) || file.entry !== undefined || !isPackName(file.name)) {
        result.sources.push(file);
        continue;
      }
      try {
        const listing = await invoke<ArchiveListing>('archive_list', { source: file.source });
        if (listing.models.length === 0) {
          result.problems.push({ name: file.name, reason: 'it holds no model files' });
          continue;
        }
        result.packs += 1;
        for (const member of listing.models) {
          const folder = joinFolders(file.folder, member.folder);
          result.sources.push(
            member.source !== undefined
              ? { name: member.name, source: member.source, folder }
              : { name: member.name, source: file.source, entry: member.index, folder },
          );
        }
      } catch (error) {
        const reason = typeof error === 'string' && error !== '' ? error : 'it could not be opened';
        result.problems.push({ name: file.name, reason });
      }
    }
    return result;
  }

  async importModel(library: BlobLibrary, file: PickedFile) {
    const { source, entry } = nativeSource(file);
    return importNoted(library, 'model_import', { source, entry: entry ?? null });
  }
  pickBackup() {
    return pickedOne('backup_pick');
  }
  async openBackup(file: PickedFile) {
    const { source } = nativeSource(file);
    return invoke<OpenedBackup>('backup_open', { source });
  }
  async importBackupFile(library: BlobLibrary, file: PickedFile, backupFile: BackupFile) {
    const { source } = nativeSource(file);
    return importNoted(library, 'model_import', { source, entry: backupFile.index });
  }
  pickShare() {
    return pickedOne('share_pick');
  }
  async readShare(file: PickedFile) {
    if (isBrowserFile(file)) return file.file.text();
    return invoke<string>('share_read', { source: file.source });
  }

  saveCopy(_library: BlobLibrary, item: ModelItem) {
    return invoke<string | null>('model_export', { model: toModelRef(item) });
  }
  saveZip(items: ModelItem[], suggested: string) {
    return invoke<ZipSaved | null>('models_export_zip', { entries: items.map(toModelRef), suggested });
  }
  saveBackup(_library: BlobLibrary, manifest: string, entries: BackupEntry[], suggested: string) {
    const models = entries.flatMap((entry) =>
      entry.kind === 'model' ? [{ entry: entry.name, model: toModelRef(entry.item) }] : [],
    );
    const sliced = entries.flatMap((entry) =>
      entry.kind === 'sliced' ? [{ entry: entry.name, sha256: entry.sha256, ext: entry.ext }] : [],
    );
    return invoke<BackupSaved | null>('backup_export', { manifest, models, sliced, suggested });
  }
  saveCsv(text: string, suggested: string) {
    return invoke<string | null>('csv_export', { text, suggested });
  }
  saveImage(bytes: Uint8Array, suggested: string) {
    return invoke<string | null>('image_export', bytes, { 'x-suggested-name': encodeURIComponent(suggested) });
  }
  saveShare(text: string, suggested: string, kind: string) {
    return invoke<string | null>('share_export', { text, suggested, kind });
  }
  async reveal(item: ModelItem) {
    await invoke('model_reveal', { model: toModelRef(item) });
  }
  async searchSite(site: string, words: string) {
    await invoke('site_search', { site, words });
  }

  slicingAvailable() {
    return invoke<boolean>('slicing_available');
  }
  async sliceModel(library: BlobLibrary, item: ModelItem): Promise<SliceOutcome> {
    const { summary, ...blob } = await invoke<BlobRecord & { summary: string }>('slice_model', {
      model: toModelRef(item),
    });
    library.noteBlob(blob);
    return { blob, summary };
  }
  slicers() {
    return invoke<SlicerInfo[]>('slicers_installed');
  }
  async openIn(item: ModelItem, slicer: string | null) {
    await invoke('model_open', { model: toModelRef(item), slicer, itemId: item.id });
  }
  pendingSlicerExports() {
    return invoke<PendingExport[]>('handoff_pending');
  }
  takeSlicerExport(library: BlobLibrary, token: string) {
    return importNoted(library, 'handoff_take', { token });
  }
  async skipSlicerExport(token: string) {
    await invoke('handoff_skip', { token });
  }

  computerName() {
    return invoke<string>('computer_name');
  }
  async fontFamilyOf(families: readonly string[]) {
    return (await invoke<string>('font_family', { families })) || null;
  }
  async setTrayStatus(lines: string[]) {
    await invoke('tray_printers', { lines });
  }
  async notify(title: string, body: string) {
    await invoke('notice_show', { title, body });
  }
  async watchFolders() {
    await invoke('folders_watch');
  }
  cameraShareStart() {
    return invoke<ShareInfo>('camera_share_start');
  }
  async cameraShareStop() {
    await invoke('camera_share_stop');
  }
  async cameraShareNewKey() {
    await invoke('camera_share_new_key');
  }
  async cameraShareFrame(bytes: Uint8Array) {
    await invoke('camera_share_frame', bytes);
  }

  onDrop(handlers: DropHandlers): Release {
    const hover = (active: boolean) => () => handlers.hover(active);
    return releaseAll([
      listen('shell:drag-enter', hover(true)),
      listen('shell:drag-over', hover(true)),
      listen('shell:drag-drop', hover(false)),
      listen('shell:drag-leave', hover(false)),
      listen<NativePickedFile[]>('models-dropped', (event) => handlers.drop(event.payload.map(toPickedFile))),
    ]);
  }
  onFolderChange(handler: (change: FolderChange) => void): Release {
    return releaseAll([listen<FolderChange>('folder-changed', (event) => handler(event.payload))]);
  }
  onSlicerExport(handler: (pending: PendingExport) => void): Release {
    return releaseAll([listen<PendingExport>('slicer-export', (event) => handler(event.payload))]);
  }
}
