// Loads the STEP engine from the address the page sends and answers what it offers.
self.onmessage = async ({ data: base }) => {
  try {
    importScripts(`${base}occt-import-js.js`);
    const engine = await occtimportjs({ locateFile: (name) => base + name });
    self.postMessage({ ok: typeof engine.ReadStepFile });
  } catch (error) {
    self.postMessage({ err: String(error) });
  }
};
