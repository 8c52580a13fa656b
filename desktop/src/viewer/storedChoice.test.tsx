import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useRecentModels } from './recentModels';
import { useStoredChoice } from '../ui/storedChoice';

const LAYOUTS = ['grid', 'list', 'showcase'] as const;

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
});

function failingStorage() {
  const refuse = () => {
    throw new Error('storage is off');
  };
  vi.stubGlobal('localStorage', { getItem: refuse, setItem: refuse });
}

describe('useStoredChoice', () => {
  it.each([
    ['an allowed value', 'list', 'list'],
    ['a value not allowed', 'tiles', 'grid'],
    ['nothing stored', null, 'grid'],
  ])('reads %s', (_, stored, value) => {
    if (stored !== null) localStorage.setItem('cn_view', stored);
    const { result } = renderHook(() => useStoredChoice('cn_view', LAYOUTS, 'grid'));
    expect(result.current[0]).toBe(value);
  });

  it('stores what is set, without checking it, and reads only once', () => {
    const { result, rerender } = renderHook(() => useStoredChoice<string>('cn_view', LAYOUTS, 'grid'));
    act(() => result.current[1]('poster'));
    expect(result.current[0]).toBe('poster');
    expect(localStorage.getItem('cn_view')).toBe('poster');
    localStorage.setItem('cn_view', 'list');
    rerender();
    expect(result.current[0]).toBe('poster');
  });

  it('gives the default on a throwing storage, and its setter still changes the value', () => {
    localStorage.setItem('cn_view', 'list');
    failingStorage();
    const { result } = renderHook(() => useStoredChoice('cn_view', LAYOUTS, 'grid'));
    expect(result.current[0]).toBe('grid');
    act(() => result.current[1]('showcase'));
    expect(result.current[0]).toBe('showcase');
  });
});

describe('useRecentModels', () => {
  it.each([
    ['only the text entries', '[1,"a",null,"b"]', ['a', 'b']],
    ['at most six', '["a","b","c","d","e","f","g"]', ['a', 'b', 'c', 'd', 'e', 'f']],
    ['an unreadable text as empty', '{', []],
    ['an object as empty', '{"a":1}', []],
    ['an absent key as empty', null, []],
  ])('reads %s', (_, stored, ids) => {
    if (stored !== null) localStorage.setItem('cn_recent', stored);
    const { result } = renderHook(() => useRecentModels());
    expect(result.current.ids).toEqual(ids);
  });

  it('puts a pushed id first, once, and keeps six', () => {
    const { result } = renderHook(() => useRecentModels());
    for (const id of ['a', 'b', 'c', 'd', 'e', 'f', 'g']) act(() => result.current.push(id));
    expect(result.current.ids).toEqual(['g', 'f', 'e', 'd', 'c', 'b']);
    act(() => result.current.push('d'));
    expect(result.current.ids).toEqual(['d', 'g', 'f', 'e', 'c', 'b']);
    expect(JSON.parse(localStorage.getItem('cn_recent')!)).toEqual(['d', 'g', 'f', 'e', 'c', 'b']);
  });

  it('writes nothing when the id is already first', () => {
    localStorage.setItem('cn_recent', '["a","b"]');
    const { result } = renderHook(() => useRecentModels());
    const write = vi.spyOn(localStorage, 'setItem');
    act(() => result.current.push('a'));
    expect(write).not.toHaveBeenCalled();
    act(() => result.current.push('b'));
    expect(write).toHaveBeenCalledTimes(1);
    expect(result.current.ids).toEqual(['b', 'a']);
  });

  it('reads empty on a throwing storage and still keeps what is pushed', () => {
    localStorage.setItem('cn_recent', '["b"]');
    failingStorage();
    const { result } = renderHook(() => useRecentModels());
    expect(result.current.ids).toEqual([]);
    act(() => result.current.push('a'));
    expect(result.current.ids).toEqual(['a']);
  });
});
