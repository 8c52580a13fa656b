// What this computer offers for slicing, asked of the adapter once per page load and shared by every
// model page and the slicing for other computers: the installed slicers, and whether PrusaSlicer
// can slice here. A failed question counts as no slicers and no slicing.

import type { PlatformAdapter, SlicerInfo } from '../platform/types';

export type SlicingAdapter = Pick<PlatformAdapter, 'slicers' | 'slicingAvailable'>;

interface Answers {
  slicers: Promise<SlicerInfo[]>;
  slicing: Promise<boolean>;
}

const asked = new WeakMap<SlicingAdapter, Partial<Answers>>();

function answers(adapter: SlicingAdapter): Partial<Answers> {
  let known = asked.get(adapter);
  if (!known) {
    known = {};
    asked.set(adapter, known);
  }
  return known;
}

export function installedSlicers(adapter: SlicingAdapter): Promise<SlicerInfo[]> {
  const known = answers(adapter);
  known.slicers ??= adapter.slicers().catch(() => []);
  return known.slicers;
}

export function slicingHere(adapter: SlicingAdapter): Promise<boolean> {
  const known = answers(adapter);
  known.slicing ??= adapter.slicingAvailable().then((available) => available === true, () => false);
  return known.slicing;
}
