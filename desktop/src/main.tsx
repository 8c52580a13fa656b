import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { AppRoot } from './frame/AppRoot';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
