// Journal entry views for tests of logic that reads prints, without a library around them.

import type { JournalEntry } from '../journal';

/** A successful, unrated print of the model "cube". */
export const testJournalEntry = (change: Partial<JournalEntry> = {}): JournalEntry => ({
  id: 'e',
  fileID: 'cube',
  timestamp: '2025-03-10T12:00:00.000Z',
  success: true,
  rating: 0,
  failureMode: null,
  materialUsed: null,
  estimatedGrams: null,
  actualDurationSeconds: null,
  costUsd: null,
  soldFor: null,
  note: '',
  printerID: null,
  spoolUse: [],
  ...change,
});
