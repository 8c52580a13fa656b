// A value of this computer's appearance, read again after every change of it.

import { useEffect, useState } from 'react';

import { APPEARANCE_EVENT } from './appearance';

export function useAppearanceValue<Value>(read: () => Value): Value {
  const [value, setValue] = useState(() => read());
  useEffect(() => {
    const update = () => setValue(() => read());
    window.addEventListener(APPEARANCE_EVENT, update);
    return () => window.removeEventListener(APPEARANCE_EVENT, update);
  }, [read]);
  return value;
}
