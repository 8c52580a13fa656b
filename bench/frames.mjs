// The real window's frames as the benchmarks measure them: the time between requestAnimationFrame
// callbacks, from a start until told to stop.

/** Starts noting the time between frames in the window. */
export const recordFrames = (desktop) =>
  desktop.executeScript(() => {
    window.__frames = [];
    window.__recording = true;
    let last = performance.now();
    const tick = (time) => {
      window.__frames.push(time - last);
      last = time;
      if (window.__recording) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });

/** Stops noting frames; answers the intervals noted since the first frame after the start. */
export const recordedFrames = (desktop) => desktop.executeScript(() => ((window.__recording = false), window.__frames.slice(1)));
