// The library poster: a picture of the library to share, drawn on a canvas from `posterLayout`,
// and saved as a PNG where the user chooses.

import { useEffect, useMemo, useRef, useState } from 'react';

import { useThumbnailUrl } from '../library/libraryContext';
import { platform } from '../platform/platform';
import { STATS_TEXT } from '../platform/edition';
import { modelCategories } from '../records/categories';
import type { ItemView } from '../records/itemView';
import { readAppName } from '../ui/appearance';
import { BORDERED_BUTTON, FILLED_BUTTON } from '../ui/buttonClasses';
import { useEscapeToClose } from '../ui/escapeToClose';
import { failureText } from '../ui/failureText';
import { ModalDialog } from '../ui/ModalDialog';
import { POSTER_HEIGHT, POSTER_PICTURES, POSTER_WIDTH, posterLayout, type PosterShape } from './posterLayout';

interface LibraryPosterProps {
  /** The live models. */
  models: readonly ItemView[];
  prints: number;
  onClose: () => void;
}

const COLOURS = { bg: '#07070e', card: '#14141f', fg: '#dde1f0', muted: '#8b8ba8', accent: '#f97316' };

/** Tells the poster the picture address of one model once it is known. */
function PictureUrl({ item, index, onUrl }: { item: ItemView; index: number; onUrl: (index: number, url: string | null) => void }) {
  const url = useThumbnailUrl(item);
  useEffect(() => {
    if (url !== undefined) onUrl(index, url);
  }, [url, index, onUrl]);
  return null;
}

function draw(canvas: HTMLCanvasElement, shapes: readonly PosterShape[], pictures: readonly (HTMLImageElement | null)[]) {
  const context = canvas.getContext('2d');
  if (!context) return;
  context.fillStyle = COLOURS.bg;
  context.fillRect(0, 0, POSTER_WIDTH, POSTER_HEIGHT);
  for (const shape of shapes) {
    if (shape.kind === 'text') {
      context.fillStyle = COLOURS[shape.colour];
      context.font = `${shape.bold ? '700' : '400'} ${shape.size}px system-ui, sans-serif`;
      context.fillText(shape.text, shape.x, shape.y);
    } else if (shape.kind === 'bar') {
      context.fillStyle = COLOURS.accent;
      context.fillRect(shape.x, shape.y, shape.width, shape.height);
    } else {
      context.fillStyle = COLOURS.card;
      context.fillRect(shape.x, shape.y, shape.width, shape.height);
      const picture = pictures[shape.index];
      if (picture) context.drawImage(picture, shape.x, shape.y, shape.width, shape.height);
    }
  }
}

async function pngBytes(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error(STATS_TEXT.pictureNotSaved);
  return new Uint8Array(await blob.arrayBuffer());
}

export function LibraryPoster({ models, prints, onClose }: LibraryPosterProps) {
  useEscapeToClose(onClose);
  const canvas = useRef<HTMLCanvasElement>(null);
  const [pictures, setPictures] = useState<(HTMLImageElement | null)[]>([]);
  const [message, setMessage] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const newest = useMemo(() => [...models].sort((a, b) => (a.importedAt < b.importedAt ? 1 : a.importedAt > b.importedAt ? -1 : 0)).slice(0, POSTER_PICTURES), [models]);
  const shapes = useMemo(() => {
    const categories = modelCategories.map((name) => ({ name, count: models.filter((item) => item.category === name).length }));
    return posterLayout({ name: readAppName() ?? 'Corvantile', models: models.length, prints, categories, pictures: newest.length });
  }, [models, prints, newest.length]);
  const onUrl = useMemo(
    () => (index: number, url: string | null) => {
      if (url === null) return;
      const image = new Image();
      image.onload = () => setPictures((now) => Object.assign([...now], { [index]: image }));
      image.src = url;
    },
    [],
  );
  useEffect(() => {
    if (canvas.current) draw(canvas.current, shapes, pictures);
  }, [shapes, pictures]);

  const save = async () => {
    if (!canvas.current) return;
    setSaving(true);
    setMessage(null);
    try {
      const name = await platform.saveImage(await pngBytes(canvas.current), STATS_TEXT.posterName);
      if (name !== null) setMessage(STATS_TEXT.saved(name));
    } catch (error) {
      setMessage(failureText(error, STATS_TEXT.pictureNotSaved));
    } finally {
      setSaving(false);
    }
  };

  return (
    <ModalDialog label={STATS_TEXT.posterTitle} testId="poster" onClose={onClose} className="flex max-h-full w-full max-w-md flex-col gap-3 p-4">
      {newest.map((item, index) => (
        <PictureUrl key={item.id} item={item} index={index} onUrl={onUrl} />
      ))}
      <h2 className="text-base font-semibold text-fg">{STATS_TEXT.posterTitle}</h2>
      <canvas ref={canvas} data-testid="poster-canvas" width={POSTER_WIDTH} height={POSTER_HEIGHT} className="h-auto max-h-[60vh] w-full rounded-lg object-contain" />
      {message && (
        <p data-testid="poster-message" role="status" className="text-sm text-fg-muted">
          {message}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" className={BORDERED_BUTTON} onClick={onClose}>
          {STATS_TEXT.close}
        </button>
        <button type="button" className={FILLED_BUTTON} disabled={saving} onClick={() => void save()}>
          {STATS_TEXT.savePicture}
        </button>
      </div>
    </ModalDialog>
  );
}
