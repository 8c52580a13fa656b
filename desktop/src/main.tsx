// Page start, in order: the platform (made when its module loads), the error log, the look,
// the focus trap, then the root view.

import './platform/platform';
import './styles.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { AppRoot } from './frame/AppRoot';
import { startAppearance } from './frame/appearance';
import { installModalFocusTrap } from './frame/focusTrap';
import { watchPageErrors } from './frame/log';

watchPageErrors();
startAppearance();
installModalFocusTrap();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
