// A cloud drive for tests: library folders in memory that a sync() carries across, the way sync
// programs do, conflicted copies and stale copies included.

import { conflictedCopyPath, MemoryFiles, stemAndExtension } from '../files';

type Snapshot = Map<string, string>;

export type ConflictStyle = 'conflicted-copy' | 'sync-conflict';

function snapshotOf(folder: MemoryFiles): Snapshot {
  const decoder = new TextDecoder();
  return new Map([...folder.files].map(([path, bytes]) => [path, decoder.decode(bytes)]));
}

function conflictName(path: string, style: ConflictStyle, serial: number): string {
  if (style === 'conflicted-copy') return conflictedCopyPath(path, serial);
  const [stem, extension] = stemAndExtension(path);
  return `${stem}.sync-conflict-20250301-${String(91500 + serial).padStart(6, '0')}-TESTDEV${extension}`;
}

export class CloudDrive {
  readonly folders: MemoryFiles[];
  /** Alternates between the two styles unless set. */
  style: ConflictStyle | undefined;
  private server: Snapshot = new Map();
  private readonly history = new Map<string, string[]>();
  private readonly bases: Snapshot[];
  private conflicts = 0;

  constructor(count: number) {
    this.folders = Array.from({ length: count }, () => new MemoryFiles());
    this.bases = this.folders.map(() => new Map());
  }

  /** Carries new, changed and removed files between one folder and the drive, both ways. */
  sync(device: number): void {
    const folder = this.folders[device]!;
    const local = snapshotOf(folder);
    const base = this.bases[device]!;
    for (const path of new Set([...local.keys(), ...base.keys(), ...this.server.keys()])) {
      const mine = local.get(path);
      const was = base.get(path);
      const theirs = this.server.get(path);
      if (mine === theirs) continue;
      if (mine !== was && (theirs === was || theirs === undefined)) this.upload(path, mine);
      else if (mine !== was && mine !== undefined) this.keepBoth(folder, path, mine, theirs!);
      else this.download(folder, path, theirs);
    }
    this.bases[device] = new Map(this.server);
  }

  syncAll(): void {
    for (let round = 0; round < 2; round += 1) this.folders.forEach((_folder, device) => this.sync(device));
  }

  /** Puts the version before the current one back over a file, as a sync program sometimes does. */
  putOlderCopy(path: string): boolean {
    const versions = this.history.get(path) ?? [];
    if (versions.length < 2) return false;
    this.setServer(path, versions[versions.length - 2]);
    return true;
  }

  serverFiles(): Snapshot {
    return new Map(this.server);
  }

  private upload(path: string, text: string | undefined): void {
    this.setServer(path, text);
  }

  private download(folder: MemoryFiles, path: string, text: string | undefined): void {
    if (text === undefined) void folder.remove(path);
    else void folder.writeText(path, text);
  }

  /** Both sides changed the file: the drive's version keeps the name, this side's gets a new one. */
  private keepBoth(folder: MemoryFiles, path: string, mine: string, theirs: string): void {
    this.conflicts += 1;
    const style = this.style ?? (this.conflicts % 2 === 1 ? 'conflicted-copy' : 'sync-conflict');
    let copy = conflictName(path, style, this.conflicts);
    // A name the folder or the drive holds already (a copy the program kept) is passed over.
    while (folder.files.has(copy) || this.server.has(copy)) copy = conflictName(path, style, (this.conflicts += 1));
    this.setServer(copy, mine);
    void folder.writeText(copy, mine);
    this.download(folder, path, theirs);
  }

  private setServer(path: string, text: string | undefined): void {
    if (text === undefined) {
      this.server.delete(path);
      return;
    }
    this.server.set(path, text);
    const versions = this.history.get(path) ?? [];
    versions.push(text);
    this.history.set(path, versions);
  }
}
