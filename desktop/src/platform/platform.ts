// The page's one platform adapter, chosen once at script load by the presence of the shell.

import { BrowserAdapter } from './BrowserAdapter';
import { DesktopAdapter } from './DesktopAdapter';
import { occtBase, shellInternals } from './shell';
import { setStepEngineBase } from './stepEngine';
import type { PlatformAdapter } from './types';

export function makePlatform(): PlatformAdapter {
  return shellInternals() ? new DesktopAdapter() : new BrowserAdapter();
}

export const platform: PlatformAdapter = makePlatform();

setStepEngineBase(platform.isDesktop ? occtBase : () => new URL('occt/', document.baseURI).href);
