// Browser benchmark: Tidewire's receive view beside xterm.js (and the chart
// beside uPlot), measured from outside in one run. Not a test: it prints figures.
//   node run.mjs [--receive 0.2,2] [--seconds 60] [--tidewire PATH] [--sim PATH]
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runReceive } from './receive.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');

function option(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const tidewireBin = option('tidewire', process.env.TIDEWIRE_BIN ?? join(root, 'build', 'shell', 'tidewire'));
const simBin = option('sim', process.env.TIDEWIRE_SIM ?? join(root, 'build', 'tools', 'sim', 'tidewire-sim'));
const seconds = Number(option('seconds', '60'));
const receiveRates = option('receive', '0.2,2').split(',').filter(Boolean).map(Number);

for (const mbps of receiveRates) await runReceive({ tidewireBin, simBin, mbps, seconds });
