import { describe, expect, it } from 'vitest';

import { appLog, logLine, watchPageErrors } from './log';

describe('the page log', () => {
  it('stamps and folds each line, and keeps the newest 400', () => {
    const at = new Date(2024, 0, 2, 7, 5, 9);
    logLine('status', '  Added\t1 model.\n\nDone  ', at);
    expect(appLog().at(-1)).toBe('07:05:09 [status] Added 1 model. Done');
    for (let n = 1; n <= 401; n += 1) logLine('status', `line ${n}`, at);
    const lines = appLog();
    expect(lines).toHaveLength(400);
    expect(lines[0]).toBe('07:05:09 [status] line 2');
  });

  it('logs uncaught errors and unhandled failures once, however often it is installed', () => {
    watchPageErrors();
    watchPageErrors();
    window.dispatchEvent(new ErrorEvent('error', { message: '' }));
    const rejection = new Event('unhandledrejection') as Event & { reason: unknown };
    rejection.reason = new Error('disk full');
    window.dispatchEvent(rejection);
    expect(appLog().slice(-2).map((line) => line.slice(9))).toEqual([
      '[error] An error with no message',
      '[error] disk full',
    ]);
  });
});
