// The Filament Guide sheet: every material of the guide as a card, narrowed by a search, the user's
// own materials first.

import { useState } from 'react';

import { countText } from '../ui/countText';
import { useEscapeToClose } from '../ui/escapeToClose';
import { ModalDialog } from '../ui/ModalDialog';
import { SheetHeader } from '../ui/SheetHeader';
import { FilamentCard } from './FilamentCard';
import { findMaterialGuide, searchMaterialGuide, type MaterialGuide } from './materialGuide';

interface FilamentGuideProps {
  /** The materials the user prints with (`materialsInUse`). */
  materials: readonly string[];
  initialSearch?: string;
  onClose: () => void;
}

const GROUP_HEADING = 'mb-2 text-xs font-semibold uppercase tracking-wider text-fg-subtle';

function Cards({ rows, highlighted }: { rows: readonly MaterialGuide[]; highlighted: boolean }) {
  return (
    <div className="grid gap-3 sm:grid-cols-2">
      {rows.map((row) => (
        <FilamentCard key={row.material} row={row} highlighted={highlighted} />
      ))}
    </div>
  );
}

export function FilamentGuide({ materials, initialSearch = '', onClose }: FilamentGuideProps) {
  const [search, setSearch] = useState(initialSearch);
  useEscapeToClose(onClose);
  const found = searchMaterialGuide(search);
  const yours = new Set(materials.map((material) => findMaterialGuide(material)?.material).filter((name) => name !== undefined));
  const own = found.filter((row) => yours.has(row.material));
  const others = found.filter((row) => !yours.has(row.material));
  return (
    <ModalDialog label="Filament guide" testId="filament-guide" backdrop="z-[60] bg-black/60" onClose={onClose} className="flex max-h-full w-full max-w-4xl flex-col">
      <SheetHeader title="Filament Guide" count={countText(found.length, 'material', 'materials')} countTestId="filament-count" onClose={onClose} />
      <div className="px-5 pt-3">
        <input
          autoFocus
          aria-label="Search filaments"
          placeholder="Search a material or a problem, such as flexible, nylon or stringing"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          className="w-full rounded-lg border border-line-bright bg-input px-3 py-2 text-sm text-fg placeholder:text-fg-subtle"
        />
      </div>
      <div className="min-h-0 flex-1 space-y-5 overflow-y-auto px-5 py-4">
        {found.length === 0 && <p className="py-6 text-center text-sm text-fg-subtle">{`No material mentions “${search.trim()}”.`}</p>}
        {own.length > 0 && (
          <section>
            <h3 className={GROUP_HEADING}>Your materials</h3>
            <Cards rows={own} highlighted />
          </section>
        )}
        {others.length > 0 && (
          <section>
            {own.length > 0 && <h3 className={GROUP_HEADING}>All materials</h3>}
            <Cards rows={others} highlighted={false} />
          </section>
        )}
        <p className="text-xs text-fg-subtle">General guidance for each kind of filament. The maker’s label on a spool gives the temperatures for that spool.</p>
      </div>
    </ModalDialog>
  );
}
