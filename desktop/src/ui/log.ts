// The page's in-memory log: what the report tells of everything since the window opened.

import { failureText } from './failureText';

const MAX_LINES = 400;
const lines: string[] = [];

function timeOfDay(now: Date): string {
  return [now.getHours(), now.getMinutes(), now.getSeconds()].map((part) => String(part).padStart(2, '0')).join(':');
}

/** Appends "{HH:MM:SS} [{source}] {text}", white space folded; keeps the newest 400 lines. */
export function logLine(source: string, text: string, now = new Date()): void {
  lines.push(`${timeOfDay(now)} [${source}] ${text.replace(/\s+/g, ' ').trim()}`);
  if (lines.length > MAX_LINES) lines.splice(0, lines.length - MAX_LINES);
}

/** A copy of the log, oldest line first. */
export function appLog(): string[] {
  return lines.slice();
}

let watching = false;

/** Logs the window's uncaught errors and unhandled failed tasks; once per page. */
export function watchPageErrors(): void {
  if (watching || typeof window === 'undefined') return;
  watching = true;
  window.addEventListener('error', (event) => logLine('error', event.message || 'An error with no message'));
  window.addEventListener('unhandledrejection', (event) =>
    logLine('error', failureText(event.reason, 'A failed task with no message')),
  );
}
