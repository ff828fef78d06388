// Browser benchmark: Tidewire's receive view beside xterm.js (and the chart
// beside uPlot), measured from outside in one run. Not a test: it prints figures.
//   node run.mjs [--receive 0.2,2] [--chart 10000,100000] [--channels 8] [--seconds 60]
//                [--chart-seconds 20] [--chart-window 20000] [--tidewire PATH] [--sim PATH]
// An empty list skips that part (--receive '' runs only the chart).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runReceive } from './receive.mjs';
import { runChart } from './chart.mjs';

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

const chartRates = option('chart', '10000,100000').split(',').filter(Boolean).map(Number);
const channels = Number(option('channels', '8'));
const chartSeconds = Number(option('chart-seconds', '20'));
const windowSamples = Number(option('chart-window', '20000'));

for (const mbps of receiveRates) await runReceive({ tidewireBin, simBin, mbps, seconds });
for (const hz of chartRates) await runChart({ tidewireBin, simBin, channels, hz, seconds: chartSeconds, windowSamples });
