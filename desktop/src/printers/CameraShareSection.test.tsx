import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import { CameraShareSection } from './CameraShareSection';

const ADDRESS = 'http://192.168.1.20:47800/stream?key=00112233445566778899aabbccddeeff';

/** A fake camera: its track, whether it was stopped, and a way to end it as an unplugged camera does. */
function fakeStream() {
  const track = new EventTarget() as EventTarget & { stop: () => void; stopped: boolean };
  track.stopped = false;
  track.stop = () => void (track.stopped = true);
  const stream = { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream;
  return { stream, track, end: () => track.dispatchEvent(new Event('ended')) };
}

let camera: ReturnType<typeof fakeStream>;
let devices: Partial<MediaDeviceInfo>[];
let getUserMedia: ReturnType<typeof vi.fn>;
let drawn: { width: number; type: string; quality: number }[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  camera = fakeStream();
  devices = [{ kind: 'videoinput', deviceId: 'cam-a', label: '' }];
  getUserMedia = vi.fn(async () => camera.stream);
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia, enumerateDevices: async () => devices } });
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: vi.fn(async () => {}) } });
  Object.defineProperty(HTMLVideoElement.prototype, 'videoWidth', { configurable: true, get: () => 1920 });
  Object.defineProperty(HTMLVideoElement.prototype, 'videoHeight', { configurable: true, get: () => 1080 });
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue();
  Object.defineProperty(HTMLMediaElement.prototype, 'srcObject', { configurable: true, writable: true, value: null });
  drawn = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage: () => {} } as unknown as CanvasRenderingContext2D);
  vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation(function (this: HTMLCanvasElement, done, type, quality) {
    drawn.push({ width: this.width, type: type ?? '', quality: quality as number });
    done(new Blob([new Uint8Array([0xff, 0xd8, 0xff])]));
  });
  vi.spyOn(platform, 'cameraShareStart').mockResolvedValue({ port: 47800, addresses: [ADDRESS] });
  vi.spyOn(platform, 'cameraShareStop').mockResolvedValue();
  vi.spyOn(platform, 'cameraShareNewKey').mockResolvedValue();
  vi.spyOn(platform, 'cameraShareFrame').mockResolvedValue();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const shown = async () => act(async () => void render(<CameraShareSection />));
const click = async (name: string) => act(async () => void fireEvent.click(screen.getByRole('button', { name })));
const tick = async (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

describe('the camera share section', () => {
  it('starts the camera and the share, sends a JPEG every 200 ms, copies the address, and stops', async () => {
    await shown();
    expect(screen.getByText(/Shows this PC's camera to your phone or tablet on the same network/)).toBeTruthy();
    expect(screen.queryByRole('combobox')).toBeNull();
    await click('Start Sharing');
    expect(getUserMedia).toHaveBeenCalledWith({ audio: false, video: { width: { ideal: 1280 } } });
    expect(screen.getByText('● Sharing')).toBeTruthy();
    expect(screen.getByDisplayValue(ADDRESS)).toBeTruthy();
    expect(screen.getByText(/The address holds this PC's share key/)).toBeTruthy();

    await tick(1000);
    expect(platform.cameraShareFrame).toHaveBeenCalledTimes(5);
    expect(drawn[0]).toEqual({ width: 1280, type: 'image/jpeg', quality: 0.7 });

    await click('Copy');
    expect(navigator.clipboard.writeText).toHaveBeenCalledWith(ADDRESS);
    expect(screen.getByRole('button', { name: 'Copied' })).toBeTruthy();

    await click('Stop Sharing');
    expect(platform.cameraShareStop).toHaveBeenCalled();
    expect(camera.track.stopped).toBe(true);
    expect(screen.getByRole('button', { name: 'Start Sharing' })).toBeTruthy();
    await tick(1000);
    expect(platform.cameraShareFrame).toHaveBeenCalledTimes(5);
  });

  it('offers a choice only with more than one camera, by label or number', async () => {
    devices = [
      { kind: 'videoinput', deviceId: 'cam-a', label: 'Desk Webcam' },
      { kind: 'audioinput', deviceId: 'mic', label: 'Microphone' },
      { kind: 'videoinput', deviceId: 'cam-b', label: '' },
    ];
    await shown();
    const choice = screen.getByRole('combobox', { name: 'Camera' });
    expect(Array.from((choice as HTMLSelectElement).options).map((option) => option.text)).toEqual(['The usual camera', 'Desk Webcam', 'Camera 2']);
    fireEvent.change(choice, { target: { value: 'cam-b' } });
    await click('Start Sharing');
    expect(getUserMedia).toHaveBeenCalledWith({ audio: false, video: { width: { ideal: 1280 }, deviceId: { exact: 'cam-b' } } });
  });

  it.each([
    ['a refused camera', () => getUserMedia.mockRejectedValue(new DOMException('no', 'NotAllowedError')), 'Corvantile was not allowed to use the camera.'],
    ['no camera', () => getUserMedia.mockRejectedValue(new DOMException('none', 'NotFoundError')), 'This PC has no camera that Corvantile can use.'],
    ['a share that cannot start', () => vi.mocked(platform.cameraShareStart).mockRejectedValue('Ports 47800 to 47809 are all in use, so the camera cannot be shared.'), 'Ports 47800 to 47809 are all in use, so the camera cannot be shared.'],
  ])('tells %s and offers to start again', async (_, arrange, sentence) => {
    arrange();
    await shown();
    await click('Start Sharing');
    expect(screen.getByRole('alert').textContent).toBe(sentence);
    expect(screen.getByRole('button', { name: 'Start Sharing' })).toBeTruthy();
  });

  it('tells a camera that stopped, and stops the share with it', async () => {
    await shown();
    await click('Start Sharing');
    await act(async () => camera.end());
    expect(screen.getByRole('alert').textContent).toBe('The camera stopped.');
    expect(platform.cameraShareStop).toHaveBeenCalled();
    expect(screen.queryByText('● Sharing')).toBeNull();
  });

  it('stops sharing on "New Key…", then asks before making a new key', async () => {
    await shown();
    await click('Start Sharing');
    await click('New Key…');
    expect(platform.cameraShareStop).toHaveBeenCalled();
    expect(camera.track.stopped).toBe(true);
    expect(screen.getByRole('alertdialog').textContent).toContain('Make a new share key?');
    await click('Keep the Key');
    expect(platform.cameraShareNewKey).not.toHaveBeenCalled();
    await click('Start Sharing');
    await click('New Key…');
    await click('Make New Key');
    expect(platform.cameraShareNewKey).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Start Sharing' })).toBeTruthy();
  });
});
