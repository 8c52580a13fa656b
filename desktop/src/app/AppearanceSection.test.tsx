import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { setThemeMode, startAppearance } from '../ui/appearance';
import { AppearanceSection } from './AppearanceSection';

afterEach(() => {
  cleanup();
  localStorage.clear();
  document.documentElement.removeAttribute('style');
  vi.unstubAllGlobals();
});

const swatches = () => screen.getAllByRole('radio').filter((radio) => radio.getAttribute('aria-label')?.endsWith(' accent'));

describe('the Appearance section', () => {
  it('with a typed accent puts the first swatch in the tab order, and Arrow Right selects Amber', () => {
    localStorage.setItem('cn_accent', '#2563eb');
    render(<AppearanceSection />);
    expect(swatches().map((swatch) => swatch.tabIndex)).toEqual([0, -1, -1, -1, -1, -1, -1, -1]);
    fireEvent.keyDown(swatches()[0]!, { key: 'ArrowRight' });
    expect(localStorage.getItem('cn_accent')).toBe('#f59e0b');
    expect(screen.getByRole('radio', { name: 'Amber accent' }).getAttribute('aria-checked')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('radio', { name: 'Amber accent' }));
    fireEvent.keyDown(swatches()[1]!, { key: 'End' });
    expect(localStorage.getItem('cn_accent')).toBe('#06b6d4');
    fireEvent.keyDown(swatches()[7]!, { key: 'ArrowRight' });
    expect(localStorage.getItem('cn_accent')).toBe('#f97316');
  });

  it('shows the lightness row only in the light look, also when the look changes elsewhere', () => {
    render(<AppearanceSection />);
    expect(screen.queryByTestId('lightness')).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: 'Light' }));
    expect(screen.getByTestId('lightness').textContent).toContain('Default');
    fireEvent.change(screen.getByLabelText('Lightness'), { target: { value: '12' } });
    expect(localStorage.getItem('cn_lightness')).toBe('12');
    expect(screen.getByTestId('lightness').textContent).toContain('Muted');
    act(() => setThemeMode('dark'));
    expect(screen.queryByTestId('lightness')).toBeNull();
  });

  it('names the theme that follows the system in this edition', () => {
    render(<AppearanceSection />);
    expect(screen.getAllByRole('radio').slice(0, 3).map((radio) => radio.textContent)).toEqual([
      'Dark',
      'Light',
      'Match the system',
    ]);
  });

  it.each([
    ['zz', 'Type a color as six hexadecimal digits, such as #f97316.', '#f97316'],
    [' #2563EB ', null, '#2563eb'],
    ['abc', null, '#aabbcc'],
  ])('takes the typed accent %j', (typed, alert, accent) => {
    render(<AppearanceSection />);
    const field = screen.getByLabelText('Accent color as a hexadecimal code');
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert);
    expect(screen.getByText(`Now ${accent}`)).toBeTruthy();
    expect(document.documentElement.style.getPropertyValue('--color-accent')).toBe(alert ? '' : accent);
  });

  it('saves an app name and says when it went back to the word mark', () => {
    render(<AppearanceSection />);
    const field = screen.getByLabelText('App name');
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(screen.getByRole('status').textContent).toBe(
      'Shown in place of the wordmark. Save an empty name to go back to Corvantile.',
    );
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  Shop   Shelf ' } });
    fireEvent.click(save);
    expect(screen.getByRole('status').textContent).toBe('Saved.');
    expect(field.getAttribute('placeholder')).toBe('Now Shop Shelf');
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    expect(screen.getByRole('status').textContent).toBe('Saved: back to Corvantile.');
    expect(field.getAttribute('placeholder')).toBe('A name, such as Workshop Library');
  });
});

describe('following the system', () => {
  it('applies the look again on a system change only while the mode is "system"', () => {
    const listeners: (() => void)[] = [];
    const query = { matches: false, addEventListener: (_: string, listener: () => void) => listeners.push(listener) };
    vi.stubGlobal('matchMedia', () => query);
    startAppearance();
    startAppearance();
    expect(listeners).toHaveLength(1);
    localStorage.setItem('cn_theme_mode', 'system');
    query.matches = true;
    listeners[0]!();
    expect(document.documentElement.dataset.theme).toBe('light');
    localStorage.setItem('cn_theme_mode', 'dark');
    query.matches = false;
    localStorage.setItem('cn_theme_mode', 'light');
    listeners[0]!();
    expect(document.documentElement.dataset.theme).toBe('light');
  });
});
