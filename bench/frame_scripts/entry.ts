// Bench page script: drives the real live runner (Web Worker contexts) with the
// CRLF and Modbus examples, paced at a given rate, and reports frames per second.
import { workerContext } from '../../ui/src/framing/scripts/context';
import { exampleScripts } from '../../ui/src/framing/scripts/examples';
import { LiveRunner } from '../../ui/src/framing/scripts/liveRunner';

function crc16(b: Uint8Array, len: number): number {
  let crc = 0xffff;
  for (let i = 0; i < len; i++) {
    crc ^= b[i];
    for (let k = 0; k < 8; k++) crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
  }
  return crc;
}

/** `bytes` of input made of whole frames of the example's kind; returns data and its frame count. */
function makeInput(kind: 'crlf' | 'modbus', bytes: number): { data: Uint8Array; frames: number } {
  const out = new Uint8Array(bytes + 64);
  let at = 0;
  let frames = 0;
  const enc = new TextEncoder();
  while (at < bytes) {
    if (kind === 'crlf') {
      const line = enc.encode(`T=${(frames * 7919) % 100000},V=${frames % 1000}\r\n`);
      out.set(line, at);
      at += line.length;
    } else {
      const f = new Uint8Array(9);
      f.set([0x01, 0x03, 0x04, frames & 0xff, (frames >> 8) & 0xff, 0x00, 0x14]);
      const c = crc16(f, 7);
      f[7] = c & 0xff;
      f[8] = c >>> 8;
      out.set(f, at);
      at += 9;
    }
    frames++;
  }
  return { data: out.subarray(0, at), frames };
}

interface Row {
  example: string;
  mode: string;
  seconds: number;
  inputMBps: number;
  framesExpected: number;
  framesOut: number;
  framesPerSecond: number;
  maxQueuedKiB: number;
  drainMs: number;
  failed: boolean;
}

async function run(kind: 'crlf' | 'modbus', rateBps: number, seconds: number): Promise<Row> {
  const code = exampleScripts((k) => k).find((e) => e.id === kind)!.code;
  const tick = 16;
  const chunk = rateBps > 0 ? Math.round((rateBps * tick) / 1000) : 65536;
  const total = rateBps > 0 ? rateBps * seconds : 64 * 1024 * 1024;
  const input = makeInput(kind, total);
  let framesOut = 0;
  let failed = false;
  let lastFrameAt = 0;
  const runner = new LiveRunner({
    createContext: workerContext,
    framesOut: (f) => {
      framesOut += f.length;
      lastFrameAt = performance.now();
    },
    failed: (f) => {
      failed = true;
      console.log(`${kind}: the runner failed: ${JSON.stringify(f)}`);
    },
  });
  runner.setCode(code);
  await new Promise((r) => setTimeout(r, 300)); // the worker starts
  let at = 0;
  let maxQueued = 0;
  const start = performance.now();
  if (rateBps > 0) {
    // Paced: one chunk per 16 ms tick, as serial:data batches arrive.
    await new Promise<void>((resolve) => {
      const timer = setInterval(() => {
        const due = Math.min(input.data.length, Math.round(((performance.now() - start) / 1000) * rateBps));
        while (at < due) {
          const end = Math.min(due, at + chunk);
          runner.feed(input.data.subarray(at, end));
          at = end;
        }
        maxQueued = Math.max(maxQueued, runner.queued);
        if (at >= input.data.length || failed) {
          clearInterval(timer);
          resolve();
        }
      }, tick);
    });
  } else {
    // Unpaced: keep at most 1 MiB in flight for `seconds`.
    await new Promise<void>((resolve) => {
      const step = () => {
        if (failed || performance.now() - start > seconds * 1000 || at >= input.data.length) return resolve();
        while (runner.queued < 1024 * 1024 && at < input.data.length) {
          const end = Math.min(input.data.length, at + chunk);
          runner.feed(input.data.subarray(at, end));
          at = end;
        }
        maxQueued = Math.max(maxQueued, runner.queued);
        setTimeout(step, 1);
      };
      step();
    });
  }
  const fed = performance.now();
  while (runner.queued > 0 && !failed && performance.now() - fed < 5000) await new Promise((r) => setTimeout(r, 2));
  const drained = performance.now();
  const elapsed = (Math.max(drained, lastFrameAt) - start) / 1000;
  runner.finish();
  const framesExpected = rateBps > 0 ? input.frames : Math.round((at / input.data.length) * input.frames);
  return {
    example: kind,
    mode: rateBps > 0 ? `paced ${(rateBps / 1e6).toFixed(1)} MB/s` : 'unpaced',
    seconds: Number(elapsed.toFixed(2)),
    inputMBps: Number((at / elapsed / 1e6).toFixed(2)),
    framesExpected,
    framesOut,
    framesPerSecond: Math.round(framesOut / elapsed),
    maxQueuedKiB: Math.round(maxQueued / 1024),
    drainMs: Math.round(drained - fed),
    failed,
  };
}

(window as unknown as { runBench: unknown }).runBench = async (seconds: number) => {
  const rows: Row[] = [];
  for (const kind of ['crlf', 'modbus'] as const) {
    rows.push(await run(kind, 1_000_000, seconds));
    rows.push(await run(kind, 0, seconds));
  }
  return rows;
};
