// The settings section "Use this PC as a camera": this computer's camera, sent to the native camera
// share as a JPEG every 200 ms while sharing, and the share's addresses for the user's own devices.

import { useEffect, useRef, useState } from 'react';

import { CAMERA_TEXT } from '../platform/edition';
import { platform } from '../platform/platform';
import type { ShareInfo } from '../platform/types';
import { Confirmation } from '../ui/Confirmation';
import { failureText } from '../ui/failureText';
import { SETTINGS_ACCENT_BUTTON, SETTINGS_BUTTON, SETTINGS_FIELD, SETTINGS_TEXT, SettingsSection } from '../ui/SettingsSection';

const FRAME_EVERY_MS = 200;
const FRAME_QUALITY = 0.7;
const MOST_FRAME_WIDTH = 1280;

type Phase = 'idle' | 'starting' | 'sharing' | 'asking';

/** The sentence for a camera that could not be opened. */
function cameraProblem(error: unknown): string {
  const name = error instanceof DOMException || error instanceof Error ? error.name : '';
  if (name === 'NotAllowedError' || name === 'SecurityError') return CAMERA_TEXT.notAllowed;
  if (name === 'NotFoundError' || name === 'OverconstrainedError' || name === 'NotReadableError') return CAMERA_TEXT.noCamera;
  return failureText(error, CAMERA_TEXT.noCamera);
}

/** The video's picture as a JPEG at most 1280 px wide; none before the video has a picture. */
async function jpegOf(video: HTMLVideoElement, canvas: HTMLCanvasElement): Promise<Uint8Array | null> {
  if (video.videoWidth === 0 || video.videoHeight === 0) return null;
  const scale = Math.min(1, MOST_FRAME_WIDTH / video.videoWidth);
  canvas.width = Math.round(video.videoWidth * scale);
  canvas.height = Math.round(video.videoHeight * scale);
  canvas.getContext('2d')?.drawImage(video, 0, 0, canvas.width, canvas.height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', FRAME_QUALITY));
  return blob ? new Uint8Array(await blob.arrayBuffer()) : null;
}

function useVideoCameras() {
  const [cameras, setCameras] = useState<MediaDeviceInfo[]>([]);
  useEffect(() => {
    let shown = true;
    navigator.mediaDevices?.enumerateDevices().then(
      (devices) => shown && setCameras(devices.filter((device) => device.kind === 'videoinput')),
      () => {},
    );
    return () => {
      shown = false;
    };
  }, []);
  return cameras;
}

export function CameraShareSection() {
  const cameras = useVideoCameras();
  const [choice, setChoice] = useState('');
  const [phase, setPhase] = useState<Phase>('idle');
  const [share, setShare] = useState<ShareInfo | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
  const [stream, setStream] = useState<MediaStream | null>(null);
  const video = useRef<HTMLVideoElement | null>(null);

  const stopCamera = (current: MediaStream | null) => current?.getTracks().forEach((track) => track.stop());

  const stop = async () => {
    stopCamera(stream);
    setStream(null);
    setShare(null);
    setCopied(null);
    await platform.cameraShareStop().catch(() => {});
  };

  const start = async () => {
    setPhase('starting');
    setProblem(null);
    let opened: MediaStream;
    try {
      opened = await navigator.mediaDevices.getUserMedia({
        audio: false,
        video: { width: { ideal: MOST_FRAME_WIDTH }, ...(choice === '' ? {} : { deviceId: { exact: choice } }) },
      });
    } catch (error) {
      setProblem(cameraProblem(error));
      return setPhase('idle');
    }
    try {
      setShare(await platform.cameraShareStart());
      setStream(opened);
      setPhase('sharing');
    } catch (error) {
      stopCamera(opened);
      setProblem(failureText(error, CAMERA_TEXT.shareFailed));
      setPhase('idle');
    }
  };

  // While sharing: the live picture, a frame to the share every 200 ms, and the camera's end told.
  useEffect(() => {
    if (!stream) return;
    const element = video.current;
    if (element) {
      element.srcObject = stream;
      void element.play().catch(() => {});
    }
    const canvas = document.createElement('canvas');
    let sending = false;
    const timer = setInterval(() => {
      if (sending || !element) return;
      sending = true;
      void jpegOf(element, canvas)
        .then((bytes) => (bytes ? platform.cameraShareFrame(bytes) : undefined))
        .catch(() => {})
        .finally(() => (sending = false));
    }, FRAME_EVERY_MS);
    const ended = () => {
      setProblem(CAMERA_TEXT.stopped);
      setPhase('idle');
      setStream(null);
      setShare(null);
      void platform.cameraShareStop().catch(() => {});
    };
    const tracks = stream.getVideoTracks();
    tracks.forEach((track) => track.addEventListener('ended', ended));
    return () => {
      clearInterval(timer);
      tracks.forEach((track) => track.removeEventListener('ended', ended));
    };
  }, [stream]);

  // Leaving the settings sheet ends the share.
  const latest = useRef(stream);
  latest.current = stream;
  useEffect(
    () => () => {
      if (latest.current) {
        stopCamera(latest.current);
        void platform.cameraShareStop().catch(() => {});
      }
    },
    [],
  );

  const askNewKey = async () => {
    await stop();
    setPhase('asking');
  };
  const makeNewKey = async () => {
    try {
      await platform.cameraShareNewKey();
    } catch (error) {
      setProblem(failureText(error, CAMERA_TEXT.shareFailed));
    }
    setPhase('idle');
  };
  const copy = async (address: string) => {
    try {
      await navigator.clipboard.writeText(address);
      setCopied(address);
    } catch {
      setCopied(null);
    }
  };

  return (
    <SettingsSection heading={CAMERA_TEXT.shareHeading} testId="camera-share">
      <p className={SETTINGS_TEXT}>{CAMERA_TEXT.shareExplanation}</p>
      {phase === 'sharing' && share ? (
        <div className="space-y-3">
          <video ref={video} muted playsInline aria-label={CAMERA_TEXT.livePicture} className="w-full rounded-lg border border-line bg-black" />
          <p className="text-sm font-semibold text-good">{CAMERA_TEXT.sharing}</p>
          <ul className="space-y-2">
            {share.addresses.map((address) => (
              <li key={address} className="flex items-center gap-2">
                <input readOnly value={address} aria-label={address} className={SETTINGS_FIELD} onFocus={(event) => event.target.select()} />
                <button type="button" className={SETTINGS_BUTTON} onClick={() => void copy(address)}>
                  {copied === address ? CAMERA_TEXT.copied : CAMERA_TEXT.copy}
                </button>
              </li>
            ))}
          </ul>
          <p className={SETTINGS_TEXT}>{CAMERA_TEXT.keyWarning}</p>
          <div className="flex gap-2">
            <button type="button" className={SETTINGS_BUTTON} onClick={() => void stop().then(() => setPhase('idle'))}>
              {CAMERA_TEXT.stopSharing}
            </button>
            <button type="button" className={SETTINGS_BUTTON} onClick={() => void askNewKey()}>
              {CAMERA_TEXT.newKey}
            </button>
          </div>
        </div>
      ) : phase === 'asking' ? (
        <Confirmation
          label={CAMERA_TEXT.newKeyQuestion}
          text={CAMERA_TEXT.newKeyQuestion}
          act={CAMERA_TEXT.makeNewKey}
          keep={CAMERA_TEXT.keepKey}
          busy={false}
          onAct={() => void makeNewKey()}
          onKeep={() => setPhase('idle')}
        />
      ) : (
        <div className="flex flex-wrap items-center gap-2">
          {cameras.length > 1 && (
            <select aria-label={CAMERA_TEXT.camera} value={choice} onChange={(event) => setChoice(event.target.value)} className={SETTINGS_FIELD}>
              <option value="">{CAMERA_TEXT.usualCamera}</option>
              {cameras.map((camera, index) => (
                <option key={camera.deviceId} value={camera.deviceId}>
                  {camera.label || CAMERA_TEXT.cameraNumber(index + 1)}
                </option>
              ))}
            </select>
          )}
          <button type="button" className={SETTINGS_ACCENT_BUTTON} disabled={phase === 'starting'} onClick={() => void start()}>
            {phase === 'starting' ? CAMERA_TEXT.starting : CAMERA_TEXT.startSharing}
          </button>
        </div>
      )}
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
    </SettingsSection>
  );
}
