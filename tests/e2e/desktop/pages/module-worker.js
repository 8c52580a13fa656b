// A module worker: answers with its own address, which only a module has.
export const kind = 'module';
self.postMessage(`${kind} worker at ${import.meta.url}`);
