// Find Printers over a subnet of silent hosts, and over one where 20 test printers answer, inside
// network namespaces of its own (root and iproute2): the time of printers_find through the real
// router, beside the bound of its connect limit, ⌈hosts × 3 ÷ 64⌉ × 400 ms. Aim: within 1.5× of
// that bound and under 10 s.
// Run: bench/run discovery   (or node bench/discovery.mjs)
import { startHarness } from '../tests/e2e/harness/harness.mjs';
import { namespacesUnavailable, runNamespace, startNamespaces, startPrintersIn } from '../tests/e2e/support/network_namespaces.mjs';
import { sized } from './timing.mjs';

const PREFIX_LENGTH = sized(24, 28);
const PRINTERS = sized(20, 2);
const inNamespace = new URL('../tests/e2e/support/in_namespace.sh', import.meta.url).pathname;

const unavailable = namespacesUnavailable();
if (unavailable) {
  console.error(`bench discovery: ${unavailable}`);
  process.exit(1);
}

const hosts = 2 ** (32 - PREFIX_LENGTH) - 3; // less the network, the broadcast and the program's own
const bound = Math.ceil((hosts * 3) / 64) * 400;
const kinds = [
  { type: 'octoprint', port: 80 },
  { type: 'moonraker', port: 7125 },
  { type: 'prusalink', port: 80 },
];
const printerOptions = Array.from({ length: PRINTERS }, (_, index) => ({ ...kinds[index % 3], host: `10.77.0.${10 + index}` }));

async function timedFind(printerAddresses) {
  const spaces = startNamespaces(printerAddresses, { prefixLength: PREFIX_LENGTH });
  const harness = startHarness({ wrapper: [...spaces.exec, inNamespace], extraEnv: { CORVANTILE_RUN_NET_NS: runNamespace } });
  const printers = printerAddresses.length > 0 ? await startPrintersIn(spaces.printers, printerOptions) : null;
  try {
    const started = performance.now();
    const answer = await harness.call('printers_find');
    const took = performance.now() - started;
    if (!answer.ok) throw new Error(`printers_find failed: ${answer.err}`);
    return { took, found: answer.ok.length };
  } finally {
    await printers?.stop();
    await harness.close();
    spaces.remove();
  }
}

console.log(`10.77.0.1/${PREFIX_LENGTH}: ${hosts} hosts, 3 requests each, 64 at once; bound ${bound} ms; milliseconds`);
for (const [label, addresses] of [
  ['silent hosts', []],
  [`${PRINTERS} printers`, printerOptions.map((printer) => printer.host)],
]) {
  const { took, found } = await timedFind(addresses);
  const within = took <= bound * 1.5 && took < 10000;
  console.log(`${label.padEnd(14)} ${took.toFixed(0).padStart(6)} ms, ${found} found, ${(took / bound).toFixed(2)}× the bound ${within ? '(within the aim)' : '(past the aim)'}`);
}
