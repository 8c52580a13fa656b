// The browser edition: the library lives in memory for as long as the tab is open.

import { MemoryFiles } from '../store/files';
import { isModelName } from '../store/modelNames';
import { isPackName } from '../store/packNames';
import { backupMember, openBrowserBackup, packBackup, type ReadBackup } from './browserBackups';
import { chooseFiles, chooseOneFile, download, toBrowserFiles } from './browserFiles';
import { createBrowserPrinting } from './browserPrinting';
import { FILE_MANAGER } from './edition';
import { isBrowserFile, makeDeviceId } from './pickedFiles';
import { siteSearchLink, type ModelSiteId } from './siteSearch';
import type {
  BackupEntry,
  BackupFile,
  BlobLibrary,
  BrowserPickedFile,
  DropHandlers,
  ExpandedFiles,
  HelpMember,
  LibraryChoice,
  LinkPlace,
  LinksMember,
  ModelItem,
  ModelReader,
  PickedFile,
  PickedFolder,
  PlatformAdapter,
  Release,
  UpdatesMember,
} from './types';

export const BROWSER_LIBRARY_LABEL = 'This browser tab (nothing is saved)';
const IN_THIS_TAB = ' (in this browser tab)';
const FORBIDDEN_IN_NAME = /[\\/:*?"<>|]/g;

function browserFile(file: PickedFile): BrowserPickedFile {
  if (!isBrowserFile(file)) throw new Error('expected a browser file');
  return file;
}

function refuse(sentence: string): Promise<never> {
  return Promise.reject(new Error(sentence));
}

function lastPart(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The name with the extension, unless it already ends in it. */
function withExtension(name: string, extension: string, anyCase: boolean): string {
  const ending = `.${extension}`;
  const ends = anyCase ? name.toLowerCase().endsWith(ending.toLowerCase()) : name.endsWith(ending);
  return ends ? name : name + ending;
}

interface LinkedFolder {
  name: string;
  files: Map<string, File>;
}

/** Linked folders chosen in this tab; refusals are plain texts, as the native side's are. */
class BrowserLinks implements LinksMember {
  readonly available = true;
  private readonly folders = new Map<string, LinkedFolder>();

  async choose(id: string): Promise<PickedFolder | null> {
    const chosen = await chooseFiles({ folder: true, testId: 'link-folder-input' });
    if (chosen === null) return null;
    const files = new Map<string, File>();
    let name = '';
    for (const file of chosen) {
      const [top = '', ...below] = file.webkitRelativePath.split('/');
      if (below.length === 0 || below.some((part) => part.startsWith('.'))) continue;
      name ||= top;
      files.set(below.join('/'), file);
    }
    const folder = { name: name || 'Linked folder', files };
    this.folders.set(id, folder);
    return { path: folder.name + IN_THIS_TAB, name: folder.name };
  }

  async adoptPicked(): Promise<PickedFolder | null> {
    return null;
  }

  async places(): Promise<LinkPlace[]> {
    return Array.from(this.folders, ([id, folder]) => ({ id, path: folder.name + IN_THIS_TAB, exists: true }));
  }

  async forget(id: string) {
    this.folders.delete(id);
  }

  async movePlace(from: string, to: string) {
    const folder = this.folders.get(from);
    if (!folder) throw new Error('No folder is waiting for that link.');
    this.folders.delete(from);
    this.folders.delete(to);
    this.folders.set(to, folder);
  }

  async scan(id: string) {
    const folder = this.folders.get(id);
    if (!folder) throw new Error('This linked folder has not been located on this computer.');
    return Array.from(folder.files)
      .filter(([path]) => isModelName(path))
      .map(([path, file]) => ({ path, size: file.size, modifiedMs: file.lastModified, onlineOnly: false }));
  }

  async read(id: string, path: string) {
    const file = this.folders.get(id)?.files.get(path);
    return file ? new Uint8Array(await file.arrayBuffer()) : null;
  }

  async copyIn(library: BlobLibrary, id: string, path: string) {
    const bytes = await this.read(id, path);
    if (bytes === null) throw new Error('missing');
    return library.addBlob(bytes, lastPart(path));
  }
}

const browserHelp: HelpMember = {
  canSend: false,
  facts: async () => ({
    version: 'browser tab',
    os: navigator.platform || 'unknown',
    arch: '',
    webview: navigator.userAgent,
  }),
  send: () => refuse('Feedback can be sent from the Corvantile app, not from a browser tab.'),
  saveReport: async (text, name) => {
    download(text, name, 'text/plain');
    return name;
  },
};

const browserUpdates: UpdatesMember = {
  enabled: async () => false,
  check: async () => null,
  install: () => refuse('A browser tab updates by reloading.'),
};

const noRelease: Release = () => {};

export class BrowserAdapter implements PlatformAdapter {
  readonly isDesktop = false;
  readonly fs = new MemoryFiles();
  readonly links = new BrowserLinks();
  readonly help = browserHelp;
  readonly updates = browserUpdates;
  readonly printing = createBrowserPrinting();
  readonly deviceId = makeDeviceId('web');
  private opened = false;
  private readonly backups = new WeakMap<File, Promise<ReadBackup>>();

  private current(): LibraryChoice {
    return {
      location: this.opened ? { label: BROWSER_LIBRARY_LABEL, fs: this.fs } : null,
      missingFolder: null,
      deviceId: this.deviceId,
      offer: null,
    };
  }

  async info() {
    return this.current();
  }
  async chooseFolder() {
    this.opened = true;
    return this.current();
  }
  async usePickedFolder() {
    return this.current();
  }
  async useDefaultFolder() {
    return this.current();
  }

  async pickModels() {
    return [];
  }
  async pickFolder() {
    return [];
  }
  async startupModels() {
    return [];
  }

  async expandArchives(files: PickedFile[]): Promise<ExpandedFiles> {
    const reason = 'ZIP, 7z and RAR packs open in the desktop app, not in a browser tab';
    return {
      sources: files.filter((file) => !isPackName(file.name)),
      problems: files.filter((file) => isPackName(file.name)).map((file) => ({ name: file.name, reason })),
      packs: 0,
    };
  }

  async importModel(library: BlobLibrary, file: PickedFile) {
    const { name, file: chosen } = browserFile(file);
    return library.addBlob(new Uint8Array(await chosen.arrayBuffer()), name);
  }
  pickBackup() {
    return chooseOneFile('.cvbackup');
  }
  async openBackup(file: PickedFile) {
    return (await openBrowserBackup(this.backups, browserFile(file).file)).opened;
  }
  async importBackupFile(library: BlobLibrary, file: PickedFile, backupFile: BackupFile) {
    const backup = await openBrowserBackup(this.backups, browserFile(file).file);
    return library.addBlob(await backupMember(backup, backupFile), lastPart(backupFile.name));
  }
  pickShare() {
    return chooseOneFile('.cvpack,.cvcollection,.cvpreset');
  }
  async readShare(file: PickedFile) {
    return browserFile(file).file.text();
  }

  async saveCopy(library: BlobLibrary, item: ModelItem) {
    const bytes =
      item.linkID !== null && item.linkPath !== null
        ? await this.links.read(item.linkID, item.linkPath)
        : await library.readBlob(item.sha256, item.ext);
    if (bytes === null) throw new Error("This model's file is not in the library.");
    const name = `${item.displayName.replace(FORBIDDEN_IN_NAME, ' ').trim() || 'model'}.${item.ext}`;
    download(bytes as Uint8Array<ArrayBuffer>, name);
    return name;
  }
  saveZip(): Promise<never> {
    return refuse('Saving a ZIP works in the desktop app, not in a browser tab.');
  }
  async saveBackup(
    library: BlobLibrary,
    manifest: string,
    entries: BackupEntry[],
    name: string,
    readModel?: ModelReader,
  ) {
    const { bytes, saved } = await packBackup(library, manifest, entries, name, readModel);
    download(bytes as Uint8Array<ArrayBuffer>, name, 'application/zip');
    return saved;
  }
  async saveCsv(text: string, name: string) {
    const fileName = withExtension(name, 'csv', false);
    download(`\ufeff${text}`, fileName, 'text/csv');
    return fileName;
  }
  async saveImage(bytes: Uint8Array, name: string) {
    const fileName = withExtension(name, 'png', true);
    download(bytes as Uint8Array<ArrayBuffer>, fileName, 'image/png');
    return fileName;
  }
  async saveShare(text: string, name: string, kind: string) {
    const fileName = withExtension(name, kind, true);
    download(text, fileName, 'application/json');
    return fileName;
  }
  reveal(): Promise<never> {
    return refuse(`A browser tab cannot open ${FILE_MANAGER}.`);
  }
  async searchSite(site: string, words: string) {
    window.open(siteSearchLink(site as ModelSiteId, words), '_blank', 'noopener,noreferrer');
  }

  async slicingAvailable() {
    return false;
  }
  sliceModel(): Promise<never> {
    return refuse('A browser tab cannot run PrusaSlicer.');
  }
  async slicers() {
    return [];
  }
  openIn(): Promise<never> {
    return refuse('A browser tab cannot open other programs.');
  }
  async pendingSlicerExports() {
    return [];
  }
  takeSlicerExport(): Promise<never> {
    return refuse('A browser tab cannot open slicers.');
  }
  async skipSlicerExport() {}

  async computerName() {
    return 'This browser tab';
  }
  async fontFamilyOf() {
    return null;
  }
  async setTrayStatus() {}
  async notify(title: string, body: string) {
    if (typeof Notification !== 'undefined' && Notification.permission === 'granted') {
      try {
        new Notification(title, { body });
      } catch {
        // A notice that cannot be shown is dropped.
      }
    }
  }
  async watchFolders() {}
  cameraShareStart(): Promise<never> {
    return refuse('Sharing a camera works in the Corvantile app on a PC, not in a browser tab.');
  }
  async cameraShareStop() {}
  async cameraShareNewKey() {}
  async cameraShareFrame() {}

  onDrop(handlers: DropHandlers): Release {
    const carriesFiles = (event: DragEvent) => event.dataTransfer?.types.includes('Files') ?? false;
    const over = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      handlers.hover(true);
    };
    const leave = (event: DragEvent) => {
      if (event.relatedTarget === null) handlers.hover(false);
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      handlers.hover(false);
      handlers.drop(toBrowserFiles(event.dataTransfer?.files));
    };
    window.addEventListener('dragover', over);
    window.addEventListener('dragleave', leave);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragover', over);
      window.removeEventListener('dragleave', leave);
      window.removeEventListener('drop', drop);
    };
  }
  onFolderChange() {
    return noRelease;
  }
  onSlicerExport() {
    return noRelease;
  }
}
