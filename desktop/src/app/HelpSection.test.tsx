import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import type { ReportFacts } from '../ui/help';
import { appLog, logLine } from '../ui/log';
import { HelpSection } from './HelpSection';

const FACTS: ReportFacts = {
  models: 2,
  libraryBytes: 2048,
  linkedFolders: 0,
  linkedModels: 0,
  notOnThisPC: 0,
  recentlyDeleted: 0,
  collections: 0,
  prints: 0,
  libraryPlace: 'a local folder',
  readOnlyReason: null,
  locale: 'en-US',
};

let canSend = true;
beforeEach(() => {
  canSend = true;
  vi.spyOn(platform.help, 'canSend', 'get').mockImplementation(() => canSend);
  vi.spyOn(platform.help, 'facts').mockResolvedValue({ version: '0.6.2', os: 'Linux', arch: 'x86_64', webview: '2.50.6' });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const message = () => screen.getByRole('textbox', { name: 'Your message' }) as HTMLTextAreaElement;
const reply = () => screen.getByRole('textbox', { name: 'Reply address' }) as HTMLInputElement;
const sendButton = () => screen.getByRole('button', { name: /^Send/ }) as HTMLButtonElement;
const result = (id: string) => screen.getByTestId(id);

function fill(text: string, address = '') {
  fireEvent.change(message(), { target: { value: text } });
  fireEvent.change(reply(), { target: { value: address } });
}

async function submit() {
  await act(async () => void fireEvent.submit(screen.getByRole('form', { name: 'Send feedback' })));
}

describe('sending feedback', () => {
  it('sends the fields as typed with the app line, and empties them after a 200', async () => {
    const send = vi.spyOn(platform.help, 'send').mockResolvedValue(200);
    render(<HelpSection reportFacts={() => FACTS} />);
    fill('  It crashed. ', 'me@example.org');
    await submit();
    expect(send).toHaveBeenCalledWith('  It crashed. ', 'me@example.org', 'Corvantile 0.6.2 · Linux x86_64 · WebView 2.50.6');
    expect(result('feedback-result').textContent).toBe('Thank you. Your message was sent.');
    expect(message().value).toBe('');
    expect(reply().value).toBe('');
  });

  it.each<[string, () => Promise<number>, string, string | null]>([
    ['429', async () => 429, 'Too many messages were sent from this network. Try again in a minute.', 'not delivered, status 429'],
    ['500', async () => 500, 'The message could not be delivered. Your text is still here; try again later.', 'not delivered, status 500'],
    ['no answer', () => Promise.reject('Corvantile could not reach the feedback service. Check your connection; your text is still here.'), 'Corvantile could not reach the feedback service. Check your connection; your text is still here.', null],
  ])('keeps both fields after %s', async (_case, answer, text, logged) => {
    vi.spyOn(platform.help, 'send').mockImplementation(answer);
    render(<HelpSection reportFacts={() => FACTS} />);
    const before = appLog().length;
    fill('It crashed.', 'me@example.org');
    await submit();
    expect(result('feedback-result').textContent).toBe(text);
    expect(result('feedback-result').className).toContain('text-bad');
    expect([message().value, reply().value]).toEqual(['It crashed.', 'me@example.org']);
    expect(appLog().slice(before).map((line) => line.slice(9))).toEqual(logged ? [`[feedback] ${logged}`] : []);
    expect(sendButton().disabled).toBe(false);
  });

  it('sends nothing while the form has a problem, and keeps Send off for a message of white space', async () => {
    const send = vi.spyOn(platform.help, 'send');
    render(<HelpSection reportFacts={() => FACTS} />);
    fill('   ');
    expect(sendButton().disabled).toBe(true);
    fill('It crashed.', 'not an address');
    await submit();
    expect(result('feedback-result').textContent).toBe('The reply address does not look like an email address. Fix it or leave it empty.');
    expect(send).not.toHaveBeenCalled();
    fill('x'.repeat(5501));
    expect(screen.getByText('499 characters left')).toBeTruthy();
    expect(message().maxLength).toBe(6000);
  });

  it('shows the note instead of the fields where feedback cannot be sent', () => {
    canSend = false;
    render(<HelpSection reportFacts={() => FACTS} />);
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(screen.getByTestId('help').textContent).toContain('Feedback is sent from the Corvantile app; this browser tab cannot send it.');
    expect(screen.getByTestId('help').textContent).toContain('with one line naming the app version and Linux. Nothing about your library goes with it.');
  });
});

describe('saving the report', () => {
  it('saves the report under its dated name and says where, saying nothing when cancelled', async () => {
    logLine('status', 'Added /home/ann/Benchy.stl');
    const save = vi.spyOn(platform.help, 'saveReport').mockResolvedValueOnce('corvantile-diagnostics-2025-03-06.txt').mockResolvedValueOnce(null);
    render(<HelpSection reportFacts={() => FACTS} />);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Save Report…' })));
    const [text, name] = save.mock.calls[0]!;
    expect(name).toMatch(/^corvantile-diagnostics-\d{4}-\d\d-\d\d\.txt$/);
    expect(text).toContain('Library: 2 models · 2 KB · kept in a local folder\n');
    expect(text).toContain('[status] Added ‹path›\n');
    expect(text).not.toContain('/home/ann');
    expect(result('report-result').textContent).toBe('Saved the report as corvantile-diagnostics-2025-03-06.txt. Open it and look it over before you send it to anyone.');
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Save Report…' })));
    expect(result('report-result').textContent).toBe('');
  });

  it('shows why the report could not be saved', async () => {
    vi.spyOn(platform.help, 'saveReport').mockRejectedValue({});
    render(<HelpSection reportFacts={() => FACTS} />);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Save Report…' })));
    expect(result('report-result').textContent).toBe('The report could not be saved.');
    expect(result('report-result').className).toContain('text-bad');
  });
});
