import { failureText } from '../ui/failureText';

/** The text shown for a failure to choose or open a library. */
export function openErrorText(failure: unknown): string {
  return failureText(failure, 'Something went wrong opening the library.');
}
