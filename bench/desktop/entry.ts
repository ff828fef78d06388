// The benchmark page: the interface's own bridge layer (ipc.ts, and with it
// the decoding of received data) in the desktop window, with one listener
// that counts the device bytes of `serial:data`. Opens TCP-C to the simulator,
// counts for the window after a warm-up, and reports through `bench_done`.
import { PageIpc } from '../../ui/src/bridge/ipc';

interface Settings {
  port: number;
  seconds: number;
  warmup: number;
}

const settings = JSON.parse(document.body.dataset.bench ?? '{}') as Settings;
const ipc = new PageIpc();
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function run(): Promise<Record<string, unknown>> {
  if (ipc.adapter.kind !== 'native') throw new Error('not in the desktop window');
  // The time the page spends in the bridge's event handler (decoding and the
  // listener), to tell the page's share from the script's way into it.
  let handlerMs = 0;
  const handler = window.__tidewireEvent;
  if (!handler) throw new Error('the bridge installed no event handler');
  window.__tidewireEvent = (event, payload) => {
    const t = performance.now();
    handler(event, payload);
    handlerMs += performance.now() - t;
  };
  let bytes = 0;
  let overrun = 0;
  let messages = 0;
  await ipc.listen('serial:data', (payload) => {
    messages++;
    for (const item of payload as { data: ArrayLike<number> }[]) bytes += item.data.length;
  });
  await ipc.listen('serial:overrun', (payload) => {
    overrun += (payload as { bytes: number }).bytes;
  });
  await ipc.invoke('serial_configure_framing', { timeoutMs: 100, rule: { kind: 'timeout' }, generation: 1 });
  await ipc.invoke('serial_open', {
    path: `TCP-C:127.0.0.1:${settings.port}`,
    config: { baudRate: 115200, dataBits: 8, stopBits: 1, parity: 'none', rtscts: false, xonxoff: false },
  });
  await sleep(settings.warmup * 1000);
  const start = { bytes, overrun, messages, handlerMs, at: performance.now() };
  await sleep(settings.seconds * 1000);
  const end = { bytes, overrun, messages, handlerMs, at: performance.now() };
  await ipc.invoke('serial_close');
  const seconds = (end.at - start.at) / 1000;
  return {
    seconds,
    bytes: end.bytes - start.bytes,
    overrun: end.overrun - start.overrun,
    messages: end.messages - start.messages,
    handlerMs: end.handlerMs - start.handlerMs,
    nativeBase64: typeof (Uint8Array as unknown as { fromBase64?: unknown }).fromBase64 === 'function',
  };
}

run()
  .then((result) => ipc.invoke('bench_done', { result }))
  .catch((err: unknown) => ipc.invoke('bench_done', { result: { error: String(err) } }));
