import { useEffect, useState } from 'react';

import { invoke, shellInternals } from '../platform/shell';

interface AppFacts {
  version: string;
  os: string;
  arch: string;
  webview: string;
}

export function AppRoot() {
  const [facts, setFacts] = useState<AppFacts | null>(null);
  useEffect(() => {
    if (!shellInternals()) return;
    invoke<AppFacts>('app_facts').then(setFacts, () => setFacts(null));
  }, []);
  return (
    <main>
      <h1>Corvantile</h1>
      <p role="status">{facts ? `Corvantile ${facts.version} on ${facts.os}` : 'Opening your library…'}</p>
    </main>
  );
}
