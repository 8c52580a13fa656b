// Test printers of printer_server.mjs inside a network namespace (network_namespaces.mjs starts this
// there): argv[2] is the JSON list of their options, each with an optional `fault` given to every
// path (printer_server's fault names). Prints "ready" once all listen; ends when stdin closes.
import { startPrinterServer } from './printer_server.mjs';

const printers = await Promise.all(
  JSON.parse(process.argv[2]).map(async ({ fault, ...options }) => {
    const printer = await startPrinterServer(options);
    if (fault) printer.fault('*', fault);
    return printer;
  }),
);
console.log('ready');
process.stdin.resume();
process.stdin.on('end', async () => {
  await Promise.all(printers.map((printer) => printer.close()));
  process.exit(0);
});
