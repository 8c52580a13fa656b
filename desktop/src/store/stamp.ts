// Stamps ("000001740000000-0000-winabc1"): wall time, counter and device id, ordered as text,
// issued by a hybrid clock so that every stamp of a device is later than all it issued or saw.

export interface ParsedStamp {
  wall: number;
  counter: number;
  device: string;
}

const STAMP = /^(\d{15})-([0-9a-f]{4})-([A-Za-z0-9]{4,40})$/;
const DEVICE_ID = /^[A-Za-z0-9]{4,40}$/;
const MAX_COUNTER = 0xffff;
/** The last wall time that fits the stamp's 15 digits. */
export const MAX_WALL = 999_999_999_999_999;
/** A stamp further ahead of this computer's clock than this is believed to come from a wrong clock. */
export const TRUSTED_AHEAD_MS = 24 * 60 * 60 * 1000;

export function isDeviceId(text: string): boolean {
  return DEVICE_ID.test(text);
}

export function parseStamp(text: string): ParsedStamp | undefined {
  const match = STAMP.exec(text);
  if (!match) return undefined;
  return { wall: Number(match[1]), counter: parseInt(match[2]!, 16), device: match[3]! };
}

export function isStamp(text: unknown): text is string {
  return typeof text === 'string' && STAMP.test(text);
}

/** "DDDDDDDDDDDDDDD-hhhh": the wall time and counter a stamp begins with. */
const TIME_TEXT_LENGTH = 20;

function timeText(wall: number, counter: number): string {
  return `${String(wall).padStart(15, '0')}-${counter.toString(16).padStart(4, '0')}`;
}

export function formatStamp(stamp: ParsedStamp): string {
  return `${timeText(stamp.wall, stamp.counter)}-${stamp.device}`;
}

export function compareStamps(a: string, b: string): -1 | 0 | 1 {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** The later of two stamps; on equality the first. */
export function laterStamp(a: string | undefined, b: string | undefined): string | undefined {
  if (a === undefined) return b;
  if (b === undefined) return a;
  return compareStamps(b, a) > 0 ? b : a;
}

/** The first stamp of `device` after `stamp`; undefined after the last valid one or for a stamp that does not parse. */
export function stampAfter(stamp: string, device: string): string | undefined {
  const held = parseStamp(stamp);
  if (!held) return undefined;
  if (held.counter < MAX_COUNTER) return formatStamp({ wall: held.wall, counter: held.counter + 1, device });
  return held.wall < MAX_WALL ? formatStamp({ wall: held.wall + 1, counter: 0, device }) : undefined;
}

export class DeviceClock {
  readonly device: string;
  private readonly now: () => number;
  private wall = 0;
  private counter = 0;
  /** The wall time and counter as a stamp begins with them: stamps order as text. */
  private heldText = timeText(0, 0);

  constructor(device: string, now: () => number = Date.now) {
    if (!isDeviceId(device)) throw new Error('device id must be 4 to 40 letters or digits');
    this.device = device;
    this.now = now;
  }

  /** A stamp later than every one this clock issued or took over; at the last valid time it stays there. */
  tick(): string {
    const time = Math.min(Math.floor(this.now()), MAX_WALL);
    if (time > this.wall) {
      this.wall = time;
      this.counter = 0;
    } else if (this.counter < MAX_COUNTER) {
      this.counter += 1;
    } else if (this.wall < MAX_WALL) {
      this.wall += 1;
      this.counter = 0;
    }
    this.heldText = timeText(this.wall, this.counter);
    return `${this.heldText}-${this.device}`;
  }

  /**
   * `tick()`, or the stamp right after `replaced` when that is later: an edit wins over the value it
   * replaces though that value's clock ran more than a day ahead of this one. The clock does not
   * take `replaced` over, so this device's other edits keep its own time.
   */
  tickAfter(replaced: string | undefined): string {
    const stamp = this.tick();
    return laterStamp(stamp, replaced === undefined ? undefined : stampAfter(replaced, this.device))!;
  }

  /**
   * Moves the clock up to a stamp read from disk. Answers false when it passed the stamp over because
   * it lies more than a day ahead of this computer's clock: following it would make every later edit
   * of this device carry that wrong time, up to stamps that no longer fit their 15 digits.
   */
  observe(stamp: string): boolean {
    // A stamp whose time is no later than the clock's needs no parsing; one that does not parse
    // leaves the clock alone either way.
    if (stamp.slice(0, TIME_TEXT_LENGTH) <= this.heldText) return true;
    const seen = parseStamp(stamp);
    if (!seen) return true;
    if (seen.wall < this.wall || (seen.wall === this.wall && seen.counter <= this.counter)) return true;
    if (seen.wall > Math.floor(this.now()) + TRUSTED_AHEAD_MS) return false;
    this.wall = seen.wall;
    this.counter = seen.counter;
    this.heldText = timeText(this.wall, this.counter);
    return true;
  }
}
