// The program's processes as the benchmarks measure them: the web process and memory from /proc.
import { readdirSync, readFileSync } from 'node:fs';

/** The program's web process: its child whose command names WebKitWebProcess. */
export function webProcessOf(pid) {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (parent === pid && readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('WebKitWebProcess')) return Number(entry);
    } catch {
      // The process ended while it was read.
    }
  }
  throw new Error('the program has no web process');
}

/** A line of the process's /proc status in bytes: VmHWM (the high-water mark), VmRSS, … */
export function memoryOf(pid, name) {
  return Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
}
