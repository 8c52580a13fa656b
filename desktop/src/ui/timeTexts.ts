// Day and time texts in fixed US English, whatever the computer's language: day headings ("Today",
// "Yesterday", "Mar 5", "Mar 5, 2024"), the time of day ("3:05 PM") and both together. Times are
// milliseconds since 1970 read in the computer's time zone; a time that is not a number gives "".

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;
const DAY_MS = 86_400_000;

function localMidnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

function monthDay(date: Date): string {
  return `${MONTHS[date.getMonth()]} ${date.getDate()}`;
}

/** The short month and the day, without the year: "Mar 5". */
export function monthDayText(time: number): string {
  return Number.isFinite(time) ? monthDay(new Date(time)) : '';
}

/** "Today", "Yesterday", or the short month and day, with the year when it is not this year's. */
export function notificationDayText(time: number, now: number = Date.now()): string {
  if (!Number.isFinite(time)) return '';
  const date = new Date(time);
  const today = new Date(now);
  // Rounded, since a day with a clock change is 23 or 25 hours long.
  const days = Math.round((localMidnight(today) - localMidnight(date)) / DAY_MS);
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  return date.getFullYear() === today.getFullYear() ? monthDay(date) : `${monthDay(date)}, ${date.getFullYear()}`;
}

/** The hour as a number and two-digit minutes: "3:05 PM", "12:00 AM". */
export function timeOfDayText(time: number): string {
  if (!Number.isFinite(time)) return '';
  const date = new Date(time);
  const hours = date.getHours();
  const minutes = String(date.getMinutes()).padStart(2, '0');
  return `${hours % 12 || 12}:${minutes} ${hours < 12 ? 'AM' : 'PM'}`;
}

/** The short month, the day and the time of day: "Mar 5, 3:05 PM". */
export function monthDayTimeText(time: number): string {
  if (!Number.isFinite(time)) return '';
  return `${monthDay(new Date(time))}, ${timeOfDayText(time)}`;
}
