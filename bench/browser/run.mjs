// Browser benchmark: Tidewire's receive view beside xterm.js (and the chart
// beside uPlot), measured from outside in one run. Not a test: it prints figures.
//   node run.mjs [--receive 0.2,2] [--chart 10000,100000] [--channels 8] [--seconds 60]
//                [--chart-seconds 20] [--chart-window 20000] [--tidewire PATH] [--sim PATH]
// An empty list skips that part (--receive '' runs only the chart).
import { runReceive } from './receive.mjs';
import { runChart } from './chart.mjs';
import { option, programs } from './lib/options.mjs';

const { tidewireBin, simBin } = programs();
const seconds = Number(option('seconds', '60'));
const receiveRates = option('receive', '0.2,2').split(',').filter(Boolean).map(Number);

const chartRates = option('chart', '10000,100000').split(',').filter(Boolean).map(Number);
const channels = Number(option('channels', '8'));
const chartSeconds = Number(option('chart-seconds', '20'));
const windowSamples = Number(option('chart-window', '20000'));

for (const mbps of receiveRates) await runReceive({ tidewireBin, simBin, mbps, seconds });
for (const hz of chartRates) await runChart({ tidewireBin, simBin, channels, hz, seconds: chartSeconds, windowSamples });
