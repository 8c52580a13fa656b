// The printers Find Printers found, beside the ones the library has: which are added already, and
// the add form's fields for one that is not.

import type { FoundPrinter } from '../platform/types';
import { apiTypes, type ApiType, type PrinterFields, type PrinterView } from '../printRecords/printers';

const withoutTrailingSlash = (url: string) => url.replace(/\/+$/, '');

/** Whether the library has a printer at this address; a trailing "/" on either is ignored. */
export function alreadyAdded(found: FoundPrinter, printers: readonly PrinterView[]): boolean {
  const url = withoutTrailingSlash(found.url);
  return printers.some((printer) => withoutTrailingSlash(printer.url) === url);
}

/** The add form's fields for a found printer. */
export function formFields(found: FoundPrinter): PrinterFields {
  const apiType = (apiTypes as readonly string[]).includes(found.apiType) ? (found.apiType as ApiType) : apiTypes[0];
  return { name: found.name, apiType, url: found.url };
}
