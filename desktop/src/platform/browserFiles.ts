// The browser's ways of handing files over and out: downloads and hidden file inputs.

import type { BrowserPickedFile } from './types';

const REVOKE_AFTER_MS = 10_000;

/** Hands the bytes to the browser as a download under the name. */
export function download(data: BlobPart, fileName: string, type?: string): void {
  const address = URL.createObjectURL(new Blob([data], type === undefined ? {} : { type }));
  const link = document.createElement('a');
  link.href = address;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(address), REVOKE_AFTER_MS);
}

export function toBrowserFiles(files: FileList | File[] | null | undefined): BrowserPickedFile[] {
  return Array.from(files ?? [], (file) => ({ name: file.name, file }));
}

interface InputOptions {
  accept?: string;
  folder?: boolean;
  testId?: string;
}

/** Opens a hidden file input; answers the chosen files, or null when the user cancels. */
export function chooseFiles(options: InputOptions): Promise<File[] | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.style.display = 'none';
    if (options.accept !== undefined) input.accept = options.accept;
    if (options.folder) input.webkitdirectory = true;
    if (options.testId !== undefined) input.dataset.testid = options.testId;
    const finish = (files: File[] | null) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => finish(Array.from(input.files ?? [])));
    input.addEventListener('cancel', () => finish(null));
    document.body.append(input);
    input.click();
  });
}

/** One chosen file, or null when none came. */
export async function chooseOneFile(accept: string): Promise<BrowserPickedFile | null> {
  const files = await chooseFiles({ accept });
  return toBrowserFiles(files)[0] ?? null;
}
