// Names of the packs whose model members are imported in their place.

export function isPackName(name: string): boolean {
  return /\.(zip|7z|rar)$/i.test(name);
}

/** Shared models, collections and print presets. */
export function isSharedFileName(name: string): boolean {
  return /\.(cvpack|cvcollection|cvpreset)$/i.test(name);
}

export function isBackupName(name: string): boolean {
  return name.toLowerCase().endsWith('.cvbackup');
}
