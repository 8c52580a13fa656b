// Settings › Help: a message to the developer with an optional reply address, and the diagnostics
// report saved as a text file.

import { useState } from 'react';

import { FEEDBACK_NOTE } from '../platform/edition';
import { platform } from '../platform/platform';
import { failureText } from '../ui/failureText';
import { appLine, charactersLeft, deliveryProblem, diagnosticsReport, feedbackProblem, MESSAGE_LIMIT, reportFileName, type ReportFacts } from '../ui/help';
import { appLog, logLine } from '../ui/log';
import { SETTINGS_ACCENT_BUTTON, SETTINGS_BUTTON, SETTINGS_FIELD, SETTINGS_TEXT, SettingsSection } from '../ui/SettingsSection';

interface Result {
  text: string;
  bad: boolean;
}

function ResultLine({ result, testId }: { result: Result | null; testId: string }) {
  return (
    <p role="status" data-testid={testId} className={`text-sm ${result?.bad ? 'text-bad' : 'text-fg-muted'}`}>
      {result?.text ?? ''}
    </p>
  );
}

function FeedbackForm() {
  const [message, setMessage] = useState('');
  const [replyTo, setReplyTo] = useState('');
  const [sending, setSending] = useState(false);
  const [result, setResult] = useState<Result | null>(null);
  const left = charactersLeft(message);

  async function send() {
    const problem = feedbackProblem(message, replyTo);
    if (problem !== null) {
      setResult({ text: problem, bad: true });
      return;
    }
    setSending(true);
    setResult(null);
    try {
      const status = await platform.help.send(message, replyTo, appLine(await platform.help.facts()));
      const undelivered = deliveryProblem(status);
      if (undelivered === null) {
        setMessage('');
        setReplyTo('');
        setResult({ text: 'Thank you. Your message was sent.', bad: false });
      } else {
        logLine('feedback', `not delivered, status ${status}`);
        setResult({ text: undelivered, bad: true });
      }
    } catch (error) {
      setResult({ text: failureText(error, 'Corvantile could not reach the feedback service. Check your connection; your text is still here.'), bad: true });
    } finally {
      setSending(false);
    }
  }

  return (
    <form
      aria-label="Send feedback"
      className="space-y-2"
      onSubmit={(event) => {
        event.preventDefault();
        void send();
      }}
    >
      <p className="text-sm font-semibold text-fg">Send feedback</p>
      <p className={SETTINGS_TEXT}>{FEEDBACK_NOTE}</p>
      {platform.help.canSend ? (
        <>
          <textarea
            aria-label="Your message"
            placeholder="What happened, or what you would like Corvantile to do"
            maxLength={MESSAGE_LIMIT}
            rows={5}
            value={message}
            onChange={(event) => setMessage(event.target.value)}
            className={`${SETTINGS_FIELD} block w-full resize-y`}
          />
          <input
            type="email"
            aria-label="Reply address"
            autoComplete="email"
            placeholder="Your email address, if you would like a reply (optional)"
            value={replyTo}
            onChange={(event) => setReplyTo(event.target.value)}
            className={`${SETTINGS_FIELD} block w-full`}
          />
          <div className="flex items-center gap-3">
            <button type="submit" className={SETTINGS_ACCENT_BUTTON} disabled={sending || message.trim() === ''}>
              {sending ? 'Sending…' : 'Send'}
            </button>
            {left !== null && <span className="text-xs text-fg-subtle">{left}</span>}
          </div>
        </>
      ) : (
        <p className={SETTINGS_TEXT}>Feedback is sent from the Corvantile app; this browser tab cannot send it.</p>
      )}
      <ResultLine result={result} testId="feedback-result" />
    </form>
  );
}

function ReportExport({ reportFacts }: { reportFacts: () => ReportFacts }) {
  const [result, setResult] = useState<Result | null>(null);

  async function save() {
    setResult(null);
    try {
      const now = new Date();
      const report = diagnosticsReport(reportFacts(), await platform.help.facts(), appLog(), now);
      const name = await platform.help.saveReport(report, reportFileName(now));
      if (name) setResult({ text: `Saved the report as ${name}. Open it and look it over before you send it to anyone.`, bad: false });
    } catch (error) {
      setResult({ text: failureText(error, 'The report could not be saved.'), bad: true });
    }
  }

  return (
    <div className="space-y-2">
      <p className="text-sm font-semibold text-fg">Export diagnostics</p>
      <p className={SETTINGS_TEXT}>
        A text file with the app version, the library’s size and what the app has done since the window opened. Addresses, keys, folder paths and
        model file names are blanked out. Look it over before you send it.
      </p>
      <button type="button" className={SETTINGS_BUTTON} onClick={() => void save()}>
        Save Report…
      </button>
      <ResultLine result={result} testId="report-result" />
    </div>
  );
}

export function HelpSection({ reportFacts }: { reportFacts: () => ReportFacts }) {
  return (
    <SettingsSection heading="Help" testId="help">
      <FeedbackForm />
      <ReportExport reportFacts={reportFacts} />
    </SettingsSection>
  );
}
