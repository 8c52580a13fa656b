import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { WelcomeScreen } from './WelcomeScreen';

afterEach(cleanup);

const texts = () => Array.from(screen.getByTestId('welcome').querySelectorAll('h1, p, button'), (element) => element.textContent);

describe('the welcome screen', () => {
  it('asks for a folder in the words of this edition', () => {
    render(<WelcomeScreen isDesktop missingFolder={null} problem={null} busy={false} onChoose={() => {}} />);
    expect(texts()).toEqual([
      'Choose where your library lives',
      'Corvantile keeps what you note about your 3D models, and copies of the models you add to it, as ordinary files in one folder that you pick. Nothing is uploaded anywhere by Corvantile.',
      'To use the same library on another computer, pick a folder inside Dropbox or OneDrive. An empty folder starts a new library, and a folder that already holds one opens it. If the folder has other things in it, Corvantile makes a “Corvantile Library” folder inside and leaves the rest alone.',
      'Already have a folder full of models, in iCloud Drive for example? Pick that folder. Corvantile will ask whether to show those models where they are, without copying or changing them.',
      'Choose folder…',
    ]);
  });

  it('names a missing folder and a problem, and waits while busy', () => {
    render(<WelcomeScreen isDesktop missingFolder="/media/usb/Library" problem="It failed." busy onChoose={() => {}} />);
    expect(screen.getByRole('status').textContent).toBe(
      'The library folder used last time is not there now: /media/usb/Library. Reconnect the drive it is on, or choose a folder.',
    );
    expect(screen.getByRole('alert').textContent).toBe('It failed.');
    expect((screen.getByRole('button', { name: 'Choose folder…' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('offers the browser preview outside the desktop program', () => {
    render(<WelcomeScreen isDesktop={false} missingFolder={null} problem={null} busy={false} onChoose={() => {}} />);
    expect(texts().slice(-2)).toEqual(['Try it in this tab', 'This is the browser preview. Nothing you add here is saved.']);
  });
});
