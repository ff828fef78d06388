// Command-line options of the benchmark scripts.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

/** The value after `--name` on the command line, or `fallback`. */
export function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

/** The programs to run: --tidewire and --sim, else TIDEWIRE_BIN and TIDEWIRE_SIM, else the build folder's. */
export function programs() {
  return {
    tidewireBin: option('tidewire', process.env.TIDEWIRE_BIN ?? join(root, 'build', 'shell', 'tidewire')),
    simBin: option('sim', process.env.TIDEWIRE_SIM ?? join(root, 'build', 'tools', 'sim', 'tidewire-sim')),
  };
}
