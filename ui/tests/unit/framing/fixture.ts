// A frame assembler wired to recording sinks and a hand-driven clock.
import { FrameAssembler, type ScriptHook } from '../../../src/framing/frameAssembler';
import type { FrameMode } from '../../../src/framing/frameRule';
import type { WaveProtocol } from '../../../src/bridge/types';
import type { ReceiveRecord } from '../../../src/receive/records';

export function makeAssembler(opts: { mode?: FrameMode; autoFrame?: boolean; hex?: boolean; encoding?: string; chart?: WaveProtocol; script?: ScriptHook } = {}) {
  const state = {
    mode: opts.mode ?? ('timeout' as FrameMode),
    autoFrame: opts.autoFrame ?? true,
    hex: opts.hex ?? false,
    decoder: new TextDecoder(opts.encoding ?? 'utf-8'),
    now: 1_000_000,
    rx: 0,
    frames: 0,
    records: [] as ReceiveRecord[],
    hidden: [] as ReceiveRecord[],
    sys: [] as string[],
    streamFrames: [] as number[],
    timers: 0,
  };
  const a = new FrameAssembler({
    mode: () => ({ autoFrame: state.autoFrame, frameMode: state.mode, hexDisplay: state.hex }),
    chartProtocol: () => opts.chart ?? 'auto',
    decoder: () => state.decoder,
    pushRecords: (r) => state.records.push(...r),
    keepHidden: (r) => state.hidden.push(r),
    writeSystemLine: (t) => state.sys.push(t),
    tailDetectedLine: (l) => `[系统] 识别到帧尾: ${l}\n`,
    addRx: (n) => (state.rx += n),
    addFrames: (n) => (state.frames += n),
    script: opts.script,
    stream: { bytes: () => undefined, frame: (b) => state.streamFrames.push(b.length), resync: () => undefined, clear: () => undefined },
    now: () => state.now,
    setInterval: () => ++state.timers,
    clearInterval: () => undefined,
  });
  const texts = () => state.records.map((r) => r.text ?? r.data);
  return { a, state, texts };
}

export const enc = (s: string) => new TextEncoder().encode(s);
