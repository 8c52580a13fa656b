// A `*.wat` import is the module's bytes (watModules.mjs compiles it).
declare module '*.wat' {
  const bytes: Uint8Array<ArrayBuffer>;
  export default bytes;
}
