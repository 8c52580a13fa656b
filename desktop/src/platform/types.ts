// What page components may ask of the platform: the operations both editions carry out.

import type { LibraryFiles } from '../store/files';
import type { BlobRecord, LibraryStore } from '../store/store';

export type { BlobRecord };

export interface FolderOffer {
  path: string;
  models: number;
  more: boolean;
  defaultLibrary: string | null;
}

/** The native answer about the library folder. */
export interface LibraryInfo {
  folder: string | null;
  deviceId: string | null;
  folderExists: boolean;
  offer?: FolderOffer | null;
}

export interface LibraryLocation {
  /** The folder as text; the root view tells libraries apart by it. */
  label: string;
  fs: LibraryFiles;
}

export interface LibraryChoice {
  location: LibraryLocation | null;
  missingFolder: string | null;
  deviceId: string;
  offer: FolderOffer | null;
}

/** A file the native side granted, named by its token. */
export interface NativePickedFile {
  name: string;
  source: string;
  folder?: string;
  /** The member's index when the file is a member of the ZIP pack `source`. */
  entry?: number;
}

/** A file the browser handed over. */
export interface BrowserPickedFile {
  name: string;
  file: File;
}

export type PickedFile = NativePickedFile | BrowserPickedFile;

export interface PackProblem {
  name: string;
  reason: string;
}

export interface ExpandedFiles {
  sources: PickedFile[];
  problems: PackProblem[];
  packs: number;
}

/** What the adapters need of the open library. */
export type BlobLibrary = Pick<LibraryStore, 'noteBlob' | 'addBlob' | 'readBlob'>;

/** What the adapters read of a model item. */
export interface ModelItem {
  id: string;
  sha256: string;
  ext: string;
  displayName: string;
  linkID: string | null;
  linkPath: string | null;
}

export interface ModelRef {
  sha256: string;
  ext: string;
  name: string;
  link: string | null;
  path: string | null;
}

export interface BackupFile {
  index: number;
  name: string;
}

export interface OpenedBackup {
  manifest: string;
  files: BackupFile[];
}

export type BackupEntry =
  | { kind: 'model'; name: string; item: ModelItem }
  | { kind: 'sliced'; name: string; sha256: string; ext: string };

export interface BackupSaved {
  fileName: string;
  models: number;
  missing: number;
}

export interface ZipSaved {
  fileName: string;
  count: number;
  missing: number;
}

export type ModelReader = (item: ModelItem) => Promise<Uint8Array | null>;

export interface SlicerInfo {
  id: string;
  name: string;
}

export interface PendingExport {
  token: string;
  itemId: string;
  fileName: string;
  slicer: string;
}

export interface SliceOutcome {
  blob: BlobRecord;
  summary: string;
}

export interface ShareInfo {
  port: number;
  addresses: string[];
}

export interface FolderChange {
  library: boolean;
  links: string[];
}

export interface PickedFolder {
  path: string;
  name: string;
}

export interface LinkPlace {
  id: string;
  path: string;
  exists: boolean;
}

export interface ScanEntry {
  path: string;
  size: number;
  modifiedMs: number;
  onlineOnly: boolean;
}

export interface AppFacts {
  version: string;
  os: string;
  arch: string;
  webview: string;
}

export interface UpdateInfo {
  version: string;
  notes: string | null;
}

export interface DropHandlers {
  hover(active: boolean): void;
  drop(files: PickedFile[]): void;
}

export type Release = () => void;

/** What a linked file's read fails with while the file is a cloud placeholder not on this computer. */
export const ONLINE_ONLY = 'online-only';

export interface LinksMember {
  readonly available: boolean;
  choose(id: string): Promise<PickedFolder | null>;
  adoptPicked(id: string): Promise<PickedFolder | null>;
  places(): Promise<LinkPlace[]>;
  forget(id: string): Promise<void>;
  movePlace(from: string, to: string): Promise<void>;
  scan(id: string): Promise<ScanEntry[]>;
  read(id: string, path: string, download?: boolean): Promise<Uint8Array | null>;
  copyIn(library: BlobLibrary, id: string, path: string): Promise<BlobRecord>;
}

export interface HelpMember {
  readonly canSend: boolean;
  facts(): Promise<AppFacts>;
  send(message: string, replyTo: string, app: string): Promise<number>;
  saveReport(text: string, suggested: string): Promise<string | null>;
}

export interface UpdatesMember {
  enabled(): Promise<boolean>;
  check(): Promise<UpdateInfo | null>;
  install(): Promise<void>;
}

/** A printer as the printing module reaches it: the fields of its record that address it. */
export interface PrinterTarget {
  id: string;
  url: string;
  apiType: string;
  /** A printer in LAN mode's serial number. */
  serial?: string;
}

/** Whether this computer keeps a key for the printer, and for its address or another one. */
export type PrinterKeyState = 'none' | 'saved' | 'otherAddress';

export interface PrinterRequest {
  method: string;
  /** Below the printer's address, beginning with "/", with its query if any. */
  path: string;
  headers?: Record<string, string>;
  /** Text, or the bytes of a file. */
  body?: string | Uint8Array | null;
  /** 0 or none: two minutes. */
  timeoutMs?: number;
}

/** The printer's answer, whatever its status; the body as UTF-8 bytes. */
export interface PrinterAnswer {
  status: number;
  body: Uint8Array;
}

export interface FoundPrinter {
  name: string;
  url: string;
  apiType: string;
}

/** A printer in LAN mode through its session in the desktop program; failures are the user's sentences. */
export interface BambuTransport {
  /** Its reports merged into one; fails with "waiting" before the first. */
  report(printer: PrinterTarget): Promise<unknown>;
  command(printer: PrinterTarget, command: object): Promise<void>;
  upload(printer: PrinterTarget, bytes: Uint8Array, fileName: string): Promise<void>;
}

/** Requests to a printer; a failure is a `PrinterError`. */
export interface PrinterTransport {
  send(printer: PrinterTarget, request: PrinterRequest): Promise<PrinterAnswer>;
  /** Desktop edition only. */
  readonly bambu?: BambuTransport;
}

export interface PrintingMember {
  saveKey(printer: PrinterTarget, key: string): Promise<void>;
  keyState(printer: PrinterTarget): Promise<PrinterKeyState>;
  forgetKey(printer: PrinterTarget): Promise<void>;
  /** A camera picture (JPEG or PNG) from a path of the printer. */
  snapshot(printer: PrinterTarget, path: string): Promise<Uint8Array>;
  saveCameraAddress(printer: PrinterTarget, address: string): Promise<void>;
  cameraAddressSaved(printer: PrinterTarget): Promise<boolean>;
  /** The latest camera picture; fails with "waiting" or "none". */
  cameraFrame(printer: PrinterTarget, streamPath?: string): Promise<Uint8Array>;
  find(): Promise<FoundPrinter[]>;
  readonly transport: PrinterTransport;
}

export interface PlatformAdapter {
  readonly isDesktop: boolean;
  readonly fs: LibraryFiles;
  readonly links: LinksMember;
  readonly help: HelpMember;
  readonly updates: UpdatesMember;
  readonly printing: PrintingMember;

  info(): Promise<LibraryChoice>;
  chooseFolder(): Promise<LibraryChoice>;
  usePickedFolder(): Promise<LibraryChoice>;
  useDefaultFolder(): Promise<LibraryChoice>;

  pickModels(): Promise<PickedFile[]>;
  pickFolder(): Promise<PickedFile[]>;
  startupModels(): Promise<PickedFile[]>;
  expandArchives(files: PickedFile[]): Promise<ExpandedFiles>;
  importModel(library: BlobLibrary, file: PickedFile): Promise<BlobRecord>;
  pickBackup(): Promise<PickedFile | null>;
  openBackup(file: PickedFile): Promise<OpenedBackup>;
  importBackupFile(library: BlobLibrary, file: PickedFile, backupFile: BackupFile): Promise<BlobRecord>;
  pickShare(): Promise<PickedFile | null>;
  readShare(file: PickedFile): Promise<string>;

  saveCopy(library: BlobLibrary, item: ModelItem): Promise<string | null>;
  saveZip(items: ModelItem[], suggested: string): Promise<ZipSaved | null>;
  saveBackup(
    library: BlobLibrary,
    manifest: string,
    entries: BackupEntry[],
    suggested: string,
    readModel?: ModelReader,
  ): Promise<BackupSaved | null>;
  saveCsv(text: string, suggested: string): Promise<string | null>;
  saveImage(bytes: Uint8Array, suggested: string): Promise<string | null>;
  saveShare(text: string, suggested: string, kind: string): Promise<string | null>;
  reveal(item: ModelItem): Promise<void>;
  searchSite(site: string, words: string): Promise<void>;

  slicingAvailable(): Promise<boolean>;
  sliceModel(library: BlobLibrary, item: ModelItem): Promise<SliceOutcome>;
  slicers(): Promise<SlicerInfo[]>;
  openIn(item: ModelItem, slicer: string | null): Promise<void>;
  pendingSlicerExports(): Promise<PendingExport[]>;
  takeSlicerExport(library: BlobLibrary, token: string): Promise<BlobRecord>;
  skipSlicerExport(token: string): Promise<void>;

  computerName(): Promise<string>;
  /** The first of these CSS font families that an installed font has, as the page is drawn in it; null where that cannot be told. */
  fontFamilyOf(families: readonly string[]): Promise<string | null>;
  setTrayStatus(lines: string[]): Promise<void>;
  notify(title: string, body: string): Promise<void>;
  watchFolders(): Promise<void>;
  cameraShareStart(): Promise<ShareInfo>;
  cameraShareStop(): Promise<void>;
  cameraShareNewKey(): Promise<void>;
  cameraShareFrame(bytes: Uint8Array): Promise<void>;

  onDrop(handlers: DropHandlers): Release;
  onFolderChange(handler: (change: FolderChange) => void): Release;
  onSlicerExport(handler: (pending: PendingExport) => void): Release;
}
