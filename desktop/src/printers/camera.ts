// Where a printer's camera pictures come from: its camera address saved on this computer, the
// stream its server offers, or a snapshot path asked each second. The printers sheet and the print
// watch take pictures through these two functions.

import type { PrinterTarget, PrintingMember } from '../platform/types';

/** The MJPEG stream OctoPrint's and Moonraker's usual webcam set-up serves. */
export const WEBCAM_STREAM_PATH = '/webcam/?action=stream';
/** PrusaLink's latest camera picture. */
export const PRUSALINK_SNAPSHOT_PATH = '/api/v1/cameras/snap';
/** How often a snapshot source is asked again. */
export const SNAPSHOT_EVERY_MS = 1000;

export type CameraSource =
  /** The program's camera worker: the saved address, else `streamPath` on the printer, else none ("none"). */
  | { kind: 'frames'; streamPath?: string }
  /** One picture of the printer's `path` each time. */
  | { kind: 'snapshot'; path: string };

/** The source of a printer's pictures, given whether a camera address is saved for it. */
export function cameraSource(apiType: string, addressSaved: boolean): CameraSource {
  if (apiType === 'octoprint' || apiType === 'moonraker') return { kind: 'frames', streamPath: WEBCAM_STREAM_PATH };
  if (apiType === 'prusalink' && !addressSaved) return { kind: 'snapshot', path: PRUSALINK_SNAPSHOT_PATH };
  return { kind: 'frames' };
}

/** The next picture of `source`; fails with "waiting" (none yet), "none" (no camera) or a sentence. */
export function cameraPicture(printing: PrintingMember, printer: PrinterTarget, source: CameraSource): Promise<Uint8Array> {
  return source.kind === 'snapshot' ? printing.snapshot(printer, source.path) : printing.cameraFrame(printer, source.streamPath);
}
