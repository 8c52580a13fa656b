import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { NOTICE_PREFS_KEY, readNoticePrefs, writeNoticePrefs } from '../ui/noticePrefs';
import { NotificationPrefsSection } from './NotificationPrefsSection';

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

const ALL_ON = { printFinished: true, spoolLow: true, maintenanceDue: true, printWatch: true };

describe('the notification choices', () => {
  it.each([
    ['nothing stored', null, ALL_ON],
    ['one switch stored as false', '{"spoolLow":false}', { ...ALL_ON, spoolLow: false }],
    ['a switch stored as the text "false"', '{"spoolLow":"false"}', ALL_ON],
    ['a list', '[]', ALL_ON],
    ['a list that has false in it', '[false,false]', ALL_ON],
    ['text that is no JSON', '{spoolLow: false', ALL_ON],
    ['null', 'null', ALL_ON],
  ])('reads %s as %j', (_case, stored, prefs) => {
    if (stored !== null) localStorage.setItem(NOTICE_PREFS_KEY, stored);
    expect(readNoticePrefs()).toEqual(prefs);
  });

  it('counts storage that cannot be read as all on, and drops a write that fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readNoticePrefs()).toEqual(ALL_ON);
    expect(() => writeNoticePrefs({ ...ALL_ON, printWatch: false })).not.toThrow();
  });

  it('shows the four choices in order and keeps each change at once as all four switches', () => {
    localStorage.setItem(NOTICE_PREFS_KEY, '{"maintenanceDue":false,"other":1}');
    render(<NotificationPrefsSection />);
    const boxes = screen.getAllByRole('checkbox') as HTMLInputElement[];
    expect(boxes.map((box) => box.closest('label')!.textContent)).toEqual([
      'A print finishes or stopsChecked every half minute while Corvantile is open',
      'A spool runs lowWhen a logged print leaves 50 g or less',
      'Maintenance comes dueOnce per task, until it is logged as done',
      "A print looks different from a minute agoThe print watch compares the printer's camera with the start of the print; it needs a camera",
    ]);
    expect(boxes.map((box) => box.checked)).toEqual([true, true, false, true]);
    fireEvent.click(boxes[1]!);
    expect(JSON.parse(localStorage.getItem(NOTICE_PREFS_KEY)!)).toEqual({ printFinished: true, spoolLow: false, maintenanceDue: false, printWatch: true });
    expect(screen.getByTestId('notices').textContent).toContain('Shown as desktop notifications. Remembered on this PC only.');
  });
});
