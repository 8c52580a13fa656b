// The model page with the 3D view under it, loaded when a model is first opened or once the first
// screen is painted, so the page's first paint does not wait for either. Once loaded it opens at
// once; before, the page shows when its code has come.

import { type ComponentProps, use } from 'react';

type ModelPageModule = typeof import('../modelPage/ModelPage');

let loaded: ModelPageModule | null = null;
let loading: Promise<ModelPageModule> | null = null;

/** Loads the model page's code; every call answers the same promise. */
export function loadModelPage(): Promise<ModelPageModule> {
  return (loading ??= import('../modelPage/ModelPage').then((module) => (loaded = module)));
}

export function ModelPageOnDemand(props: ComponentProps<ModelPageModule['ModelPage']>) {
  const { ModelPage } = loaded ?? use(loadModelPage());
  return <ModelPage {...props} />;
}
