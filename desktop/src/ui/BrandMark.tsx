// The mark at the top of the sidebar: the custom logo and name of this computer's appearance, or the
// box mark and the word mark. It reads them again after every change of the appearance.

import { readAppLogo, readAppName } from './appearance';
import { useAppearanceValue } from './useAppearance';

const BOX_MARK_PATHS = ['M16 5 5 11v10l11 6 11-6V11z', 'm5 11 11 6 11-6M16 17v9'];

function BoxMark() {
  return (
    <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md bg-accent text-on-accent">
      <svg width={16} height={16} viewBox="0 0 32 32" fill="none" stroke="currentColor" strokeWidth={2.6} strokeLinejoin="round" aria-hidden="true">
        {BOX_MARK_PATHS.map((path) => (
          <path key={path} d={path} />
        ))}
      </svg>
    </span>
  );
}

export function BrandMark() {
  const name = useAppearanceValue(readAppName);
  const logo = useAppearanceValue(readAppLogo);
  return (
    <div data-testid="brand" className="flex items-center gap-2 px-4 pb-1 pt-4">
      {logo !== null ? <img src={logo} alt={name ?? 'Corvantile'} draggable={false} className="h-7 max-w-24 object-contain" /> : <BoxMark />}
      {name !== null ? (
        <span title={name} className="truncate text-base font-bold tracking-tight text-fg">
          {name}
        </span>
      ) : (
        logo === null && (
          <span className="text-base font-bold tracking-tight text-fg">
            Corvan<span className="text-accent">tile</span>
          </span>
        )
      )}
    </div>
  );
}
