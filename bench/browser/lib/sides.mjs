// A side-by-side run: one simulator read at the same time by Tidewire (`tidewire
// serve` and its page, "ours") and by a rival page ("theirs") through a
// WebSocket relay of its own TCP connection to the simulator.
import net from 'node:net';
import { WebSocketServer } from 'ws';
import { launch } from './browser.mjs';
import { startServe, startSim } from './procs.mjs';

/** A WebSocket that forwards one TCP connection to the simulator. */
export async function startRelay(simPort) {
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((r) => wss.once('listening', r));
  let bytes = 0;
  wss.on('connection', (ws) => {
    const s = net.connect(simPort, '127.0.0.1');
    s.on('data', (c) => {
      bytes += c.length;
      ws.send(c);
    });
    s.on('error', () => ws.close());
    ws.on('close', () => s.destroy());
  });
  return { port: wss.address().port, bytes: () => bytes, close: () => new Promise((r) => wss.close(r)) };
}

/**
 * Starts the simulator with `simArgs`, `tidewire serve`, the relay and one
 * browser for each side; `close()` ends them all, browsers first.
 */
export async function startSides({ tidewireBin, simBin, simArgs }) {
  const sim = await startSim(simBin, simArgs);
  const serve = await startServe(tidewireBin);
  const relay = await startRelay(sim.port);
  const ours = await launch();
  const theirs = await launch();
  const close = async () => {
    await ours.browser.close().catch(() => undefined);
    await theirs.browser.close().catch(() => undefined);
    await relay.close();
    await serve.close();
    await sim.close();
  };
  return { sim, serve, relay, ours, theirs, close };
}

/** Tidewire's side alone (the profiling scripts): simulator, `tidewire serve` and one browser. */
export async function startOurs({ tidewireBin, simBin, simArgs }) {
  const sim = await startSim(simBin, simArgs);
  const serve = await startServe(tidewireBin);
  const sub = await launch();
  const close = async () => {
    await sub.browser.close().catch(() => undefined);
    await serve.close();
    await sim.close();
  };
  return { sim, serve, sub, close };
}
