// Names of the packs whose model members are imported in their place.

export function isPackName(name: string): boolean {
  return /\.(zip|7z|rar)$/i.test(name);
}
