import { cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useEscapeToClose } from './escapeToClose';

afterEach(cleanup);

function Layer({ name, onClose, leaveWhile }: { name: string; onClose: (name: string) => void; leaveWhile?: () => boolean }) {
  useEscapeToClose(() => onClose(name), leaveWhile);
  return <p>{name}</p>;
}

/** Layers shown in the order of `names`; Escape takes the one it closes away. */
function Layers({ names, onClose, leaveWhile }: { names: string[]; onClose: (name: string) => void; leaveWhile?: (name: string) => boolean }) {
  const [shown, setShown] = useState(names);
  return shown.map((name) => (
    <Layer
      key={name}
      name={name}
      leaveWhile={leaveWhile && (() => leaveWhile(name))}
      onClose={(closed) => {
        onClose(closed);
        setShown((now) => now.filter((each) => each !== closed));
      }}
    />
  ));
}

const escape = () => fireEvent.keyDown(document.body, { key: 'Escape' });

describe('Escape for the dialog on top', () => {
  it('closes the layer shown last, then the one under it, and nothing once all are gone', () => {
    const closed = vi.fn();
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    try {
      render(<Layers names={['guide']} onClose={closed} />);
      // Shown after the guide, as when it is opened over it.
      render(<Layers names={['palette']} onClose={closed} />);
      escape();
      expect(closed.mock.calls).toEqual([['palette']]);
      escape();
      expect(closed.mock.calls).toEqual([['palette'], ['guide']]);
      expect(pageKeys).not.toHaveBeenCalled();
      escape();
      expect(closed).toHaveBeenCalledTimes(2);
      expect(pageKeys).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('keydown', pageKeys);
    }
  });

  it('gives Escape back to the layer under one that went away without it', () => {
    const closed = vi.fn();
    render(<Layers names={['settings']} onClose={closed} />);
    const palette = render(<Layers names={['palette']} onClose={closed} />);
    palette.unmount();
    escape();
    expect(closed.mock.calls).toEqual([['settings']]);
  });

  it('lets the key through while the top layer leaves it, without closing the one under it', () => {
    const closed = vi.fn();
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    try {
      render(<Layers names={['under', 'guide']} onClose={closed} leaveWhile={(name) => name === 'guide'} />);
      escape();
      expect(closed).not.toHaveBeenCalled();
      expect(pageKeys).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('keydown', pageKeys);
    }
  });

  it('leaves other keys alone', () => {
    const closed = vi.fn();
    render(<Layers names={['palette']} onClose={closed} />);
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(closed).not.toHaveBeenCalled();
  });
});
