// "Scan" beside a code field: a live view of the camera that reads a frame every 200 ms until a
// bar code or QR code is found, then hands its text over and stops the camera.

import { useEffect, useRef, useState } from 'react';

import { SPOOL_TEXT as TEXT } from '../platform/edition';
import { SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';

const FRAME_MS = 200;

/** Whether this page may ask for a camera at all. */
export function cameraAvailable(): boolean {
  return typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getUserMedia === 'function';
}

/** The frame the video shows now, or null before its first frame. */
function frameOf(video: HTMLVideoElement, canvas: HTMLCanvasElement): ImageData | null {
  const { videoWidth: width, videoHeight: height } = video;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (width === 0 || height === 0 || !context) return null;
  canvas.width = width;
  canvas.height = height;
  context.drawImage(video, 0, 0, width, height);
  return context.getImageData(0, 0, width, height);
}

function LiveView({ onCode, onFailure }: { onCode: (text: string) => void; onFailure: () => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const handlers = useRef({ onCode, onFailure });
  handlers.current = { onCode, onFailure };

  useEffect(() => {
    let stream: MediaStream | null = null;
    let timer: ReturnType<typeof setInterval> | undefined;
    let stopped = false;
    let reading = false;
    const canvas = document.createElement('canvas');
    const stop = () => {
      stopped = true;
      clearInterval(timer);
      for (const track of stream?.getTracks() ?? []) track.stop();
    };
    const read = async () => {
      const shown = video.current;
      if (reading || stopped || !shown) return;
      const frame = frameOf(shown, canvas);
      if (!frame) return;
      reading = true;
      try {
        const { decodeImageData } = await import('./barcodeScan');
        const text = await decodeImageData(frame);
        if (text !== null && !stopped) {
          stop();
          handlers.current.onCode(text);
        }
      } finally {
        reading = false;
      }
    };
    navigator.mediaDevices
      .getUserMedia({ video: { facingMode: 'environment' }, audio: false })
      .then(async (opened) => {
        stream = opened;
        if (stopped || !video.current) return stop();
        video.current.srcObject = opened;
        await video.current.play();
        timer = setInterval(() => void read().catch(() => undefined), FRAME_MS);
      })
      .catch(() => {
        if (stopped) return;
        stop();
        handlers.current.onFailure();
      });
    return stop;
  }, []);

  return <video ref={video} data-testid="scan-view" muted playsInline className="mt-2 w-full basis-full rounded-lg border border-line bg-black" />;
}

/**
 * The "Scan" button and, while scanning, the camera's view; absent where no camera can be asked for.
 * Its parts join the host's wrapping row: the button beside the code field, the view and the
 * failure each on a line of their own below it.
 */
export function CodeScanner({ onCode }: { onCode: (text: string) => void }) {
  const [scanning, setScanning] = useState(false);
  const [failed, setFailed] = useState(false);
  if (!cameraAvailable()) return null;
  return (
    <div className="contents">
      <button
        type="button"
        title={scanning ? undefined : TEXT.scanLabel}
        onClick={() => {
          setFailed(false);
          setScanning((now) => !now);
        }}
        className={SMALL_BORDERED_BUTTON}
      >
        {scanning ? TEXT.stopScan : TEXT.scan}
      </button>
      {failed && (
        <p role="alert" className="mt-1 basis-full text-xs text-bad">
          {TEXT.cameraFailed}
        </p>
      )}
      {scanning && (
        <LiveView
          onCode={(text) => {
            setScanning(false);
            onCode(text);
          }}
          onFailure={() => {
            setScanning(false);
            setFailed(true);
          }}
        />
      )}
    </div>
  );
}
