// Library files in memory whose writes start failing once the allowed number is used up, as on a
// full or disconnected drive.

import { MemoryFiles } from '../../store/files';

export const FAILED_WRITE = 'The drive is full.';

export class FailingFiles extends MemoryFiles {
  /** Writes that still succeed. */
  writesLeft = Infinity;

  override async writeText(path: string, text: string): Promise<void> {
    this.spend();
    return super.writeText(path, text);
  }

  override async createText(path: string, text: string): Promise<boolean> {
    this.spend();
    return super.createText(path, text);
  }

  override async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    this.spend();
    return super.writeBytes(path, bytes);
  }

  private spend(): void {
    if (this.writesLeft <= 0) throw new Error(FAILED_WRITE);
    this.writesLeft -= 1;
  }
}
