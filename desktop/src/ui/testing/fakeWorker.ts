// A stand-in for a page worker: records what it is sent and answers when the test says so.

export class FakeWorker extends EventTarget {
  readonly sent: { message: unknown; transfer: Transferable[] }[] = [];
  terminated = false;
  /** Called with each message as it is posted. */
  onPost: ((message: unknown, worker: FakeWorker) => void | Promise<void>) | null = null;

  postMessage(message: unknown, transfer: Transferable[] = []): void {
    this.sent.push({ message, transfer });
    // A handler that fails ends as a real worker's uncaught failure does: with an error event.
    Promise.resolve(this.onPost?.(message, this)).catch(() => this.fail());
  }

  terminate(): void {
    this.terminated = true;
  }

  answer(data: unknown): void {
    if (!this.terminated) this.dispatchEvent(new MessageEvent('message', { data }));
  }

  /** An error of the worker itself; answers whether the page stopped it from going further. */
  fail(): boolean {
    const event = new Event('error', { cancelable: true });
    this.dispatchEvent(event);
    return event.defaultPrevented;
  }
}

/** A worker factory that keeps every worker it made. */
export function fakeWorkers(setUp: (worker: FakeWorker) => void = () => {}) {
  const made: FakeWorker[] = [];
  const start = () => {
    const worker = new FakeWorker();
    setUp(worker);
    made.push(worker);
    return worker as unknown as Worker;
  };
  return { made, start };
}
