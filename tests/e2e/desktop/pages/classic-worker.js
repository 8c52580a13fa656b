// A classic worker: only classic workers have importScripts.
self.postMessage(`classic worker with importScripts: ${typeof importScripts}`);
