import { describe, expect, it } from 'vitest';

import { cameraSource } from './camera';

describe("a printer's camera source", () => {
  it.each([
    ['octoprint', false, { kind: 'frames', streamPath: '/webcam/?action=stream' }],
    ['octoprint', true, { kind: 'frames', streamPath: '/webcam/?action=stream' }],
    ['moonraker', false, { kind: 'frames', streamPath: '/webcam/?action=stream' }],
    ['prusalink', false, { kind: 'snapshot', path: '/api/v1/cameras/snap' }],
    ['prusalink', true, { kind: 'frames' }],
    ['bambu', false, { kind: 'frames' }],
  ])('%s with an address saved %s: %j', (apiType, saved, expected) => {
    expect(cameraSource(apiType, saved)).toEqual(expected);
  });
});
