// The plates of a 3MF project with the slicer's pictures, in two columns; nothing for a project of
// fewer than two plates, or one that does not read.

import { useEffect, useRef, useState } from 'react';

import { useLibrary } from '../library/libraryContext';
import type { ItemView } from '../records/itemView';
import { PANEL_HEADING } from '../ui/headingClasses';
import { plateDisplayName, plateSummary, readProjectPlates, type ProjectPlate } from './projectPlates';

interface ShownPlate {
  plate: ProjectPlate;
  /** An object address of the plate's PNG picture. */
  picture: string | null;
}

/** The item's plates with their picture addresses, released when the item changes or the view goes. */
function useProjectPlates(item: ItemView): ShownPlate[] {
  const { readModel } = useLibrary();
  const reader = useRef(readModel);
  reader.current = readModel;
  const [shown, setShown] = useState<ShownPlate[]>([]);
  const [readFor, setReadFor] = useState(item);
  if (readFor.id !== item.id || readFor.sha256 !== item.sha256) {
    setReadFor(item);
    setShown([]);
  }
  useEffect(() => {
    let current = true;
    const addresses: string[] = [];
    void (async () => {
      try {
        const bytes = await reader.current(readFor);
        if (!bytes || !current) return;
        const { plates, pictures } = await readProjectPlates(bytes);
        if (!current || plates.length < 2) return;
        setShown(
          plates.map((plate) => {
            const png = pictures.get(plate.index);
            if (!png) return { plate, picture: null };
            const address = URL.createObjectURL(new Blob([png as BlobPart], { type: 'image/png' }));
            addresses.push(address);
            return { plate, picture: address };
          }),
        );
      } catch {
        // The view stays empty rather than showing an error.
      }
    })();
    return () => {
      current = false;
      for (const address of addresses) URL.revokeObjectURL(address);
    };
  }, [readFor]);
  return shown;
}

function PlateTile({ plate, picture }: ShownPlate) {
  const name = plateDisplayName(plate);
  const summary = plateSummary(plate);
  return (
    <li data-testid={`detail-plate-${plate.index}`} className="flex min-w-0 flex-col gap-1 rounded-lg border border-line bg-card p-2">
      <div className="flex aspect-square items-center justify-center overflow-hidden rounded-md bg-bg-alt">
        {picture ? (
          <img src={picture} alt={`The slicer's picture of ${name}`} className="h-full w-full object-contain" />
        ) : (
          <span className="text-xs text-fg-subtle">No picture</span>
        )}
      </div>
      <p className="truncate text-sm font-semibold text-fg" title={name}>
        {name}
      </p>
      <p className="line-clamp-2 text-xs text-fg-muted">{plate.objectNames.length > 0 ? plate.objectNames.join(', ') : 'Nothing on this plate yet'}</p>
      {summary !== null && <p className="text-xs text-fg-subtle">{summary}</p>}
    </li>
  );
}

export function ProjectPlatesView({ item }: { item: ItemView }) {
  const plates = useProjectPlates(item);
  if (plates.length === 0) return null;
  return (
    <section data-testid="detail-plates" aria-label={`Plates, ${plates.length}`}>
      <h3 className={PANEL_HEADING}>{`Plates · ${plates.length}`}</h3>
      <ul className="grid grid-cols-2 gap-2">
        {plates.map((shown) => (
          <PlateTile key={shown.plate.index} {...shown} />
        ))}
      </ul>
    </section>
  );
}
