// Feedback and the diagnostics report: the form's checks, the texts of the service's answers, the
// app line, and the report itself with everything private in its log blanked.

import type { AppFacts } from '../platform/types';
import { PRIVATE_PATH_PREFIXES } from '../platform/edition';

export const MESSAGE_LIMIT = 6000;
const MIN_MESSAGE = 3;

/** What the library view tells the report (`reportFacts`). */
export interface ReportFacts {
  models: number;
  libraryBytes: number;
  linkedFolders: number;
  linkedModels: number;
  notOnThisPC: number;
  recentlyDeleted: number;
  collections: number;
  prints: number;
  libraryPlace: string;
  readOnlyReason: string | null;
  locale: string;
}

const codePoints = (text: string) => [...text].length;

/** A plausible e-mail address: one "@" with something before it and a dotted name after it, no spaces. */
export function replyAddressOk(trimmed: string): boolean {
  if (trimmed === '' || /\s/.test(trimmed)) return false;
  const parts = trimmed.split('@');
  if (parts.length !== 2) return false;
  const [local, domain] = parts as [string, string];
  return local !== '' && domain.includes('.') && !domain.startsWith('.') && !domain.endsWith('.');
}

/** Why the form cannot be sent, or null. */
export function feedbackProblem(message: string, replyTo: string): string | null {
  const length = codePoints(message.trim());
  if (length < MIN_MESSAGE) return 'Write your message first.';
  if (length > MESSAGE_LIMIT) return `The message is too long. Shorten it to ${MESSAGE_LIMIT.toLocaleString('en-US')} characters.`;
  const reply = replyTo.trim();
  if (reply !== '' && !replyAddressOk(reply)) return 'The reply address does not look like an email address. Fix it or leave it empty.';
  return null;
}

/** The sentence for the service's answer, or null for 200. */
export function deliveryProblem(status: number): string | null {
  if (status === 200) return null;
  if (status === 429) return 'Too many messages were sent from this network. Try again in a minute.';
  if (status === 413 || status === 422) return 'The message was not accepted. Check that it is not empty or very long, then try again.';
  return 'The message could not be delivered. Your text is still here; try again later.';
}

/** "{n} characters left" when fewer than 500 remain, else null. */
export function charactersLeft(message: string): string | null {
  const left = MESSAGE_LIMIT - codePoints(message);
  return left < 500 ? `${left.toLocaleString('en-US')} characters left` : null;
}

/** "Corvantile 0.6.2 · Linux x86_64 · WebView 2.50.6". */
export function appLine({ version, os, arch, webview }: AppFacts): string {
  return `Corvantile ${version} · ${os}${arch ? ` ${arch}` : ''} · WebView ${webview}`;
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
const homePaths = ['~/', '/Users/', '/home/', ...PRIVATE_PATH_PREFIXES].map(escaped).join('|');
const modelExtensions = 'stl|3mf|obj|amf|ply|step|stp|gcode|bgcode|zip|7z|rar|cvpack|cvpreset|cvbackup';

/** The blanking rules, in order. */
const BLANKING: readonly [RegExp, string][] = [
  [/\b\d{1,3}(?:\.\d{1,3}){3}\b(?::\d+)?/g, '‹address›'],
  [/\[[0-9A-Fa-f:]+\](?::\d+)?/g, '‹address›'],
  [/\b(https?|wss?|ftps?|mqtts?):\/\/\S*/gi, '$1://‹host›'],
  [/\b[A-Za-z]:\\[^\s"']*/g, '‹path›'],
  [new RegExp(`(?:${homePaths})[^\\s"']*`, 'g'), '‹path›'],
  [new RegExp(`[^\\s"'\\[\\]=,:;]+\\.(?:${modelExtensions})\\b`, 'gi'), '‹file›'],
  [/\b([A-Za-z_-]*(?:key|token|secret|password|passcode|access[_-]?code))\s*[=:]\s*\S+/gi, '$1=‹hidden›'],
];

/** The line with addresses, URLs' hosts, paths, model file names and secrets blanked. */
export function blankPrivate(line: string): string {
  return BLANKING.reduce((text, [pattern, marker]) => text.replace(pattern, marker), line);
}

/** The report's size rule: whole KB, MB with one decimal, GB with two. */
export function reportSize(bytes: number): string {
  if (bytes < 1_048_576) return `${Math.round(bytes / 1024)} KB`;
  if (bytes < 1_073_741_824) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${(bytes / 1_073_741_824).toFixed(2)} GB`;
}

/** What the library's folder label says of where it is kept. */
export function placeOfFolder(label: string | null | undefined): string {
  if (!label) return 'an unknown folder';
  const lower = label.toLowerCase();
  if (lower.includes('onedrive')) return 'a OneDrive folder';
  if (lower.includes('dropbox')) return 'a Dropbox folder';
  if (lower.includes('icloud')) return 'an iCloud Drive folder';
  if (lower.includes('google drive') || lower.includes('googledrive')) return 'a Google Drive folder';
  if (lower.includes('browser tab')) return 'this browser tab';
  return 'a local folder';
}

/** "corvantile-diagnostics-YYYY-MM-DD.txt" with the date in UTC. */
export function reportFileName(now: Date): string {
  return `corvantile-diagnostics-${now.toISOString().slice(0, 10)}.txt`;
}

/** The report's text, one line feed after each line; only the log lines are blanked. */
export function diagnosticsReport(facts: ReportFacts, app: AppFacts, log: readonly string[], now: Date): string {
  const lines = [
    'Corvantile diagnostics',
    `Generated: ${now.toISOString()}`,
    `App: ${appLine(app)}`,
    `Locale: ${facts.locale}`,
    '',
    `Library: ${facts.models} models · ${reportSize(facts.libraryBytes)} · kept in ${facts.libraryPlace}`,
    `Linked folders: ${facts.linkedFolders} (${facts.linkedModels} models, ${facts.notOnThisPC} not on this PC)`,
    `Recently Deleted: ${facts.recentlyDeleted}`,
    `Collections: ${facts.collections}`,
    `Prints logged: ${facts.prints}`,
    ...(facts.readOnlyReason ? [`Read-only: ${facts.readOnlyReason}`] : []),
    '',
    `Log since the window opened (${log.length} lines, addresses and file names blanked):`,
    ...log.map(blankPrivate),
  ];
  return `${lines.join('\n')}\n`;
}
