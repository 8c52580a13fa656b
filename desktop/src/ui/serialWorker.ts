// One worker that serves requests strictly one after another, in call order, each under a time
// limit. A request that runs past its limit or a worker that fails stops the worker; the next
// request starts a new one. Answers carry the request's id; any other answer is dropped.

/** `start`: no worker could be made; `timeout`: no answer in time; `crash`: the worker failed; `stopped`: `stop()` ended it. */
export type WorkerFailure = 'start' | 'timeout' | 'crash' | 'stopped';

export class WorkerFailed extends Error {
  constructor(readonly reason: WorkerFailure) {
    super(`the worker failed: ${reason}`);
    this.name = 'WorkerFailed';
  }
}

export interface SerialWorkerOptions {
  start: () => Worker;
  timeoutMs: number;
  /** Stop the worker once it has been idle this long after a request settled. */
  idleMs?: number;
}

export interface WorkerMessage {
  message: unknown;
  transfer: Transferable[];
}

export class SerialWorker<Answer extends { id: number }> {
  private worker: Worker | null = null;
  private chain: Promise<unknown> = Promise.resolve();
  private lastId = 0;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  /** Fails the request in flight. */
  private abortInFlight: (() => void) | null = null;

  constructor(private readonly options: SerialWorkerOptions) {}

  /** Sends the message `compose` makes for the next id, after every earlier request has settled. */
  request(compose: (id: number) => WorkerMessage): Promise<Answer> {
    const run = this.chain.then(() => this.run(compose));
    this.chain = run.catch(() => undefined);
    return run;
  }

  /** Stops the worker now; a request in flight fails as `stopped`. */
  stop(): void {
    const abort = this.abortInFlight;
    this.worker?.terminate();
    this.worker = null;
    abort?.();
  }

  private async run(compose: (id: number) => WorkerMessage): Promise<Answer> {
    clearTimeout(this.idleTimer);
    try {
      return await this.exchange(compose);
    } finally {
      const { idleMs } = this.options;
      if (idleMs !== undefined) {
        clearTimeout(this.idleTimer);
        this.idleTimer = setTimeout(() => this.stop(), idleMs);
      }
    }
  }

  private exchange(compose: (id: number) => WorkerMessage): Promise<Answer> {
    const id = (this.lastId += 1);
    const { message, transfer } = compose(id);
    if (!this.worker) {
      try {
        this.worker = this.options.start();
      } catch {
        return Promise.reject(new WorkerFailed('start'));
      }
    }
    const worker = this.worker;
    return new Promise<Answer>((resolve, reject) => {
      const settle = () => {
        clearTimeout(timer);
        worker.removeEventListener('message', onMessage);
        worker.removeEventListener('error', onError);
        this.abortInFlight = null;
      };
      const fail = (reason: WorkerFailure) => {
        settle();
        if (this.worker === worker) this.stop();
        reject(new WorkerFailed(reason));
      };
      const onMessage = (event: MessageEvent) => {
        if ((event.data as Answer | undefined)?.id !== id) return;
        settle();
        resolve(event.data as Answer);
      };
      const onError = (event: Event) => {
        event.preventDefault();
        fail('crash');
      };
      const timer = setTimeout(() => fail('timeout'), this.options.timeoutMs);
      this.abortInFlight = () => fail('stopped');
      worker.addEventListener('message', onMessage);
      worker.addEventListener('error', onError);
      worker.postMessage(message, transfer);
    });
  }
}
