import { describe, expect, it } from 'vitest';

import { cannotDrawText, errorSentence, loadFailureText } from './viewerTexts';

describe('viewer texts', () => {
  it.each<[string, unknown, string | null]>([
    ['a text', 'online-only', 'online-only.'],
    ['an Error', new Error('The drive is gone'), 'The drive is gone.'],
    ['a sentence already ending in a point', new Error('  Done.  '), 'Done.'],
    ['an object with a message', { message: 'busy' }, 'busy.'],
    ['an empty message', new Error(''), null],
    ['white space only', '   ', null],
    ['no message at all', 42, null],
    ['null', null, null],
  ])('errorSentence of %s', (_, error, sentence) => {
    expect(errorSentence(error)).toBe(sentence);
  });

  it('names the load failure with or without a reason', () => {
    expect(loadFailureText('online-only')).toBe("The model's file could not be read. online-only.");
    expect(loadFailureText(new Error(''))).toBe("The model's file could not be read.");
  });

  it('names a kind it cannot draw in upper case', () => {
    expect(cannotDrawText('gcode')).toBe('Corvantile keeps GCODE files but cannot draw them yet.');
  });
});
