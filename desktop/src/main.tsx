// Page start, in order: the platform (made when its module loads), the error log, the look, the
// text font's family asked for, the focus trap, then the root view.

import './platform/platform';
import './styles.css';

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { AppRoot } from './app/AppRoot';
import { startAppearance } from './ui/appearance';
import { installModalFocusTrap } from './ui/focusTrap';
import { watchPageErrors } from './ui/log';
import { nameTextFont } from './ui/pageFont';

watchPageErrors();
startAppearance();
void nameTextFont();
installModalFocusTrap();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
