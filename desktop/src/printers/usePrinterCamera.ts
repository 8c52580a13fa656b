// A printer card's live camera while it is shown: the newest picture as a blob address (the one it
// replaces revoked), or why there is none. A picture is followed by the next request at once,
// "waiting" by one 300 ms later, a snapshot source by one a second later.

import { useEffect, useState } from 'react';

import { PRINTER_TEXT } from '../platform/edition';
import type { PrinterTarget, PrintingMember } from '../platform/types';
import { failureText } from '../ui/failureText';
import { cameraPicture, cameraSource, SNAPSHOT_EVERY_MS } from './camera';

const WAITING_AGAIN_MS = 300;
/** After a failure: shown, and asked again this much later, in case the camera comes back. */
const FAILED_AGAIN_MS = 1000;

export interface PrinterCameraView {
  /** A blob address of the newest picture. */
  picture: string | null;
  /** The source is "none": no camera address and no stream for this printer. */
  none: boolean;
  problem: string | null;
}

const idle: PrinterCameraView = { picture: null, none: false, problem: null };

export function usePrinterCamera(printing: PrintingMember, printer: PrinterTarget, addressSaved: boolean | null, shown: boolean): PrinterCameraView {
  const [view, setView] = useState<PrinterCameraView>(idle);
  const { id, url, apiType } = printer;

  useEffect(() => {
    if (!shown || addressSaved === null) return;
    const target = { id, url, apiType };
    const source = cameraSource(apiType, addressSaved);
    let running = true;
    let picture: string | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const later = (ms: number) => (timer = setTimeout(() => void ask(), ms));

    async function ask() {
      try {
        const bytes = await cameraPicture(printing, target, source);
        if (!running) return;
        const next = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>]));
        if (picture !== null) URL.revokeObjectURL(picture);
        picture = next;
        setView({ picture, none: false, problem: null });
        if (source.kind === 'snapshot') later(SNAPSHOT_EVERY_MS);
        else void ask();
      } catch (error) {
        if (!running) return;
        const text = failureText(error, PRINTER_TEXT.cameraFailed);
        if (text === 'waiting') return void later(WAITING_AGAIN_MS);
        if (text === 'none') return setView({ picture, none: true, problem: null });
        setView({ picture, none: false, problem: text });
        later(FAILED_AGAIN_MS);
      }
    }

    void ask();
    return () => {
      running = false;
      clearTimeout(timer);
      if (picture !== null) URL.revokeObjectURL(picture);
      setView(idle);
    };
  }, [printing, id, url, apiType, addressSaved, shown]);

  return view;
}
