// A printer's status as a card shows it: looked at when the card appears, every 5 seconds after the
// last look has answered, and at once when asked.

import { useCallback, useEffect, useState } from 'react';

import type { PrinterTarget, PrinterTransport } from '../platform/types';
import { printerStatus, type PrinterStatus } from './status';

export const STATUS_INTERVAL_MS = 5_000;

export function usePrinterStatus(transport: PrinterTransport, printer: PrinterTarget): { status: PrinterStatus | null; lookNow: () => void } {
  const [status, setStatus] = useState<PrinterStatus | null>(null);
  const [asked, setAsked] = useState(0);
  const { id, url, apiType, serial } = printer;
  useEffect(() => {
    let shown = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const look = async () => {
      const next = await printerStatus(transport, { id, url, apiType, serial });
      if (!shown) return;
      setStatus(next);
      timer = setTimeout(() => void look(), STATUS_INTERVAL_MS);
    };
    void look();
    return () => {
      shown = false;
      clearTimeout(timer);
    };
  }, [transport, id, url, apiType, serial, asked]);
  const lookNow = useCallback(() => setAsked((count) => count + 1), []);
  return { status, lookNow };
}
