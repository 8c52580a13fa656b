// One copy of the program for the crash runs: the page's import of a folder or a backup over its
// own command harness, the two ending together, as the program does, once the harness has answered
// `killAfter` calls (the harness with SIGKILL). Started by import_crash.mjs with the run's HOME.
//   node import_crash_program.mjs folder|backup SOURCE DEVICE KILL_AFTER
import { startHarness } from './harness.mjs';
import { bridgeToHarness, importPage } from './page.mjs';

const [from, source, device, killAfter] = [process.argv[2], process.argv[3], process.argv[4], Number(process.argv[5])];
const { DesktopAdapter, LibraryStore, NativeFiles, importChosen, importBackup } = await importPage(
  'platform/DesktopAdapter.ts',
  'store/store.ts',
  'platform/nativeFiles.ts',
  'intake/importChosen.ts',
  'backups/backupMerge.ts',
);
const harness = startHarness({ env: process.env, dialogs: [source] });
const call = harness.call;
let answered = 0;
harness.call = async (...args) => {
  const answer = await call(...args);
  if (++answered === killAfter) {
    process.kill(harness.pid, 'SIGKILL');
    process.exit(0);
  }
  return answer;
};
bridgeToHarness(harness);
const adapter = new DesktopAdapter();
const store = await LibraryStore.open(new NativeFiles(), device);
if (from === 'backup') await importBackup(adapter, store, await adapter.pickBackup());
else await importChosen(adapter, store, await adapter.pickFolder());
await harness.close();
