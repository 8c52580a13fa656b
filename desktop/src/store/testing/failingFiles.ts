// Library files in memory whose writes start failing once the allowed number is used up, as on a
// full or disconnected drive.

import { MemoryFiles, type ReadBefore, type TextWrite } from '../../store/files';

export const FAILED_WRITE = 'The drive is full.';

export class FailingFiles extends MemoryFiles {
  /** Writes that still succeed. */
  writesLeft = Infinity;

  override async writeText(path: string, text: string, replaces?: ReadBefore): Promise<void> {
    this.spend();
    return super.writeText(path, text, replaces);
  }

  /** Each file spends one write; the files before the one that fails stay written. */
  override async writeTexts(files: TextWrite[]): Promise<void> {
    for (const file of files) {
      this.spend();
      await super.writeTexts([file]);
    }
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
