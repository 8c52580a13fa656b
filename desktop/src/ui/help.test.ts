import { describe, expect, it } from 'vitest';

import {
  appLine,
  blankPrivate,
  charactersLeft,
  deliveryProblem,
  diagnosticsReport,
  feedbackProblem,
  placeOfFolder,
  replyAddressOk,
  reportFileName,
  reportSize,
  type ReportFacts,
} from './help';

describe('the feedback form', () => {
  it.each<[string, boolean]>([
    ['me@example.org', true],
    ['a@b.co.uk', true],
    ['', false],
    ['me @example.org', false],
    ['me@@example.org', false],
    ['a@b@example.org', false],
    ['@example.org', false],
    ['me@example', false],
    ['me@.example.org', false],
    ['me@example.org.', false],
  ])('takes %j as a reply address: %s', (address, ok) => {
    expect(replyAddressOk(address)).toBe(ok);
  });

  it.each<[string, string, string, string | null]>([
    ['two characters', 'ok', '', 'Write your message first.'],
    ['two letters in white space', '  \n ok \t ', '', 'Write your message first.'],
    ['three characters', 'why', '', null],
    ['6,000 characters of two units each', '😀'.repeat(6000), '', null],
    ['6,001 characters', 'x'.repeat(6001), '', 'The message is too long. Shorten it to 6,000 characters.'],
    ['a reply address of spaces', 'It crashed.', '   ', null],
    ['a reply address with a space', 'It crashed.', 'me @example.org', 'The reply address does not look like an email address. Fix it or leave it empty.'],
    ['a trimmed reply address', 'It crashed.', '  me@example.org ', null],
  ])('with %s', (_case, message, reply, problem) => {
    expect(feedbackProblem(message, reply)).toBe(problem);
  });

  it.each<[number, string | null]>([
    [200, null],
    [429, 'Too many messages were sent from this network. Try again in a minute.'],
    [413, 'The message was not accepted. Check that it is not empty or very long, then try again.'],
    [422, 'The message was not accepted. Check that it is not empty or very long, then try again.'],
    [500, 'The message could not be delivered. Your text is still here; try again later.'],
    [301, 'The message could not be delivered. Your text is still here; try again later.'],
  ])('tells status %i as %j', (status, text) => {
    expect(deliveryProblem(status)).toBe(text);
  });

  it('counts the characters left only near the limit, by code points', () => {
    expect(charactersLeft('x'.repeat(5500))).toBeNull();
    expect(charactersLeft('x'.repeat(5501))).toBe('499 characters left');
    expect(charactersLeft('😀'.repeat(5600))).toBe('400 characters left');
  });

  it('names the version, the system and the web view, with the arch only when there is one', () => {
    expect(appLine({ version: '0.6.2', os: 'Linux', arch: 'x86_64', webview: '2.50.6' })).toBe('Corvantile 0.6.2 · Linux x86_64 · WebView 2.50.6');
    expect(appLine({ version: 'browser tab', os: 'MacIntel', arch: '', webview: 'Mozilla/5.0' })).toBe('Corvantile browser tab · MacIntel · WebView Mozilla/5.0');
  });
});

describe('blanking', () => {
  it.each<[string, string, string]>([
    ['an address with its port', 'printer at 192.168.1.20:7125 answered', 'printer at ‹address› answered'],
    ['no version number', 'Corvantile 0.6.2 on build 20.1.3', 'Corvantile 0.6.2 on build 20.1.3'],
    ['a bracketed IPv6 address', 'camera [fe80::1]:8080 is off', 'camera ‹address› is off'],
    ['a URL, keeping its scheme as written', 'fetched HTTPS://example.org/a?b=c and mqtts://broker:8883', 'fetched HTTPS://‹host› and mqtts://‹host›'],
    ['a Windows path', 'opened C:\\Users\\Ann\\part.stl"', 'opened ‹path›"'],
    ['home paths', 'read ~/models/a and /home/ann/b, /Users/ann/c', 'read ‹path› and ‹path› ‹path›'],
    ['the Linux places of the user own files', 'kept on /media/ann/USB/x, /run/media/ann/disk/y, /mnt/nas/z, /srv/a, /opt/b, /tmp/c', 'kept on ‹path› ‹path› ‹path› ‹path› ‹path› ‹path›'],
    ['model file names', 'Added Benchy.STL, part=cube.3mf and "big pack.7z"', 'Added ‹file›, part=‹file› and "big ‹file›"'],
    ['no shared collection name', 'Opened trip.cvcollection', 'Opened trip.cvcollection'],
    ['secrets', 'api_key=abc123 token: xyz Access-Code = 12345678 passcode:9', 'api_key=‹hidden› token=‹hidden› Access-Code=‹hidden› passcode=‹hidden›'],
    [
      'a status line with a Windows model path and an address',
      '09:41:07 [status] Sent D:\\Prints\\Dragon.gcode to 10.0.0.5:80',
      '09:41:07 [status] Sent ‹path› to ‹address›',
    ],
  ])('covers %s', (_case, line, blanked) => {
    expect(blankPrivate(line)).toBe(blanked);
  });
});

describe('the report', () => {
  it.each<[number, string]>([
    [0, '0 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [1_073_741_823, '1024.0 MB'],
    [1_073_741_824, '1.00 GB'],
    [5_905_580_032, '5.50 GB'],
  ])('writes %i bytes as %s', (bytes, text) => {
    expect(reportSize(bytes)).toBe(text);
  });

  it.each<[string | null, string]>([
    [null, 'an unknown folder'],
    ['', 'an unknown folder'],
    ['/home/ann/OneDrive/Corvantile', 'a OneDrive folder'],
    ['/home/ann/Dropbox/Corvantile', 'a Dropbox folder'],
    ['/home/ann/iCloud/Models', 'an iCloud Drive folder'],
    ['/home/ann/Google Drive/Models', 'a Google Drive folder'],
    ['/home/ann/GoogleDrive/Models', 'a Google Drive folder'],
    ['This browser tab', 'this browser tab'],
    ['/home/ann/Documents/Corvantile', 'a local folder'],
  ])('places %j in %j', (label, place) => {
    expect(placeOfFolder(label)).toBe(place);
  });

  it('names its file by the date in UTC', () => {
    expect(reportFileName(new Date('2025-03-06T23:30:00-05:00'))).toBe('corvantile-diagnostics-2025-03-07.txt');
  });

  it('writes the facts, then the log with only its lines blanked', () => {
    const facts: ReportFacts = {
      models: 1234,
      libraryBytes: 1_572_864,
      linkedFolders: 2,
      linkedModels: 40,
      notOnThisPC: 3,
      recentlyDeleted: 5,
      collections: 6,
      prints: 7,
      libraryPlace: 'a Dropbox folder',
      readOnlyReason: 'Another computer is writing to /home/ann/Dropbox.',
      locale: 'en-GB',
    };
    const report = diagnosticsReport(
      facts,
      { version: '0.6.2', os: 'Linux', arch: 'x86_64', webview: '2.50.6' },
      ['09:41:07 [status] Added /home/ann/a.stl', '09:41:09 [feedback] not delivered, status 429'],
      new Date('2025-03-06T15:00:00.123Z'),
    );
    expect(report).toBe(
      [
        'Corvantile diagnostics',
        'Generated: 2025-03-06T15:00:00.123Z',
        'App: Corvantile 0.6.2 · Linux x86_64 · WebView 2.50.6',
        'Locale: en-GB',
        '',
        'Library: 1234 models · 1.5 MB · kept in a Dropbox folder',
        'Linked folders: 2 (40 models, 3 not on this PC)',
        'Recently Deleted: 5',
        'Collections: 6',
        'Prints logged: 7',
        'Read-only: Another computer is writing to /home/ann/Dropbox.',
        '',
        'Log since the window opened (2 lines, addresses and file names blanked):',
        '09:41:07 [status] Added ‹path›',
        '09:41:09 [feedback] not delivered, status 429',
        '',
      ].join('\n'),
    );
    expect(diagnosticsReport({ ...facts, readOnlyReason: null }, { version: 'v', os: 'o', arch: '', webview: 'w' }, [], new Date(0))).not.toContain('Read-only');
  });
});
