// The live runner's rules with a fake context whose answers the test writes,
// and fake timers for the watchdog.
import { beforeEach, describe, expect, it } from 'vitest';
import type { ContextEvents } from '../../../../src/framing/scripts/context';
import { LiveRunner, QUEUE_LIMIT_BYTES, type ScriptFailure } from '../../../../src/framing/scripts/liveRunner';

interface FakeContext {
  token: string;
  code: string;
  events: ContextEvents;
  posted: { type: string; data?: Uint8Array }[];
  stopped: boolean;
}

let contexts: FakeContext[];
let frames: string[];
let failures: ScriptFailure[];
let timers: { fn: () => void; ms: number; live: boolean }[];
let tokens = 0;

const b = (...v: number[]) => Uint8Array.from(v);
const hex = (u: Uint8Array) => [...u].map((x) => x.toString(16).padStart(2, '0')).join('');

function makeRunner(): LiveRunner {
  return new LiveRunner({
    createContext: (source, events) => {
      const ctx: FakeContext = { token: `t${tokens}`, code: source.text, events, posted: [], stopped: false };
      contexts.push(ctx);
      return { post: (m) => ctx.posted.push(m as FakeContext['posted'][number]), stop: () => (ctx.stopped = true) };
    },
    framesOut: (f) => frames.push(...f.map((x) => (x.length > 64 ? `${x.length} bytes` : hex(x)))),
    failed: (f) => failures.push(f),
    token: () => `t${++tokens}`,
    setTimeout: (fn, ms) => {
      const t = { fn, ms, live: true };
      timers.push(t);
      return t;
    },
    clearTimeout: (h) => ((h as { live: boolean }).live = false),
  });
}

const last = () => contexts[contexts.length - 1];
const say = (ctx: FakeContext, m: Record<string, unknown>) => ctx.events.message({ token: ctx.token, ...m });
const ready = (ctx = last()) => say(ctx, { type: 'ready' });
/** Fires the newest live timer (the watchdog). */
function expire(): number {
  const t = [...timers].reverse().find((x) => x.live)!;
  t.live = false;
  t.fn();
  return t.ms;
}

beforeEach(() => {
  contexts = [];
  frames = [];
  failures = [];
  timers = [];
});

describe('live runner', () => {
  it('emits the frames of each answer and keeps a copy of what the context still holds', () => {
    const r = makeRunner();
    r.setCode('function frame(b){return 0}');
    ready();
    r.feed(b(1, 2, 3));
    r.feed(b(4));
    say(last(), { type: 'frames', frames: [b(1)], pending: 2 });
    expect(frames).toEqual(['01']);
    // The runner fails now: the held copy (02 03) and the unanswered block come back in order.
    expire();
    expect(frames).toEqual(['01', '020304']);
    expect(failures).toEqual([{ message: null, line: 0, column: 0 }]);
    expect(r.active).toBe(false);
    expect(last().stopped).toBe(true);
  });

  it('ignores answers with a wrong token, of the wrong kind, or from a replaced context', () => {
    const r = makeRunner();
    r.setCode('a');
    const first = last();
    ready(first);
    r.feed(b(9));
    first.events.message({ token: 'forged', type: 'frames', frames: [b(7)], pending: 0 });
    say(first, { type: 'rest', data: b(8) });
    expect(frames).toEqual([]);
    r.restart('b');
    expect(frames).toEqual(['09']);
    say(first, { type: 'frames', frames: [b(9)], pending: 0 });
    expect(frames).toEqual(['09']);
    expect(first.stopped).toBe(true);
  });

  it('a flush gives the held rest; take-everything cuts at every unanswered flush', () => {
    const r = makeRunner();
    r.setCode('a');
    ready();
    r.feed(b(1));
    r.flush();
    say(last(), { type: 'frames', frames: [], pending: 1 });
    say(last(), { type: 'rest', data: b(1) });
    expect(frames).toEqual(['01']);
    r.feed(b(2));
    r.flush();
    r.feed(b(3));
    r.finish();
    expect(frames).toEqual(['01', '02', '03']);
    expect(r.code).toBe('');
  });

  it('the watchdog: 200 ms per answer once loaded, a longer limit while loading', () => {
    const r = makeRunner();
    r.setCode('a');
    r.feed(b(1));
    expect(timers.filter((t) => t.live).map((t) => t.ms)).toEqual([1000]);
    ready();
    expect(timers.filter((t) => t.live).map((t) => t.ms)).toEqual([200]);
    say(last(), { type: 'frames', frames: [b(1)], pending: 0 });
    expect(timers.filter((t) => t.live)).toEqual([]);
    r.feed(b(2));
    expect(expire()).toBe(200);
    expect(failures[0].message).toBeNull();
    expect(frames).toEqual(['01', '02']);
  });

  it('fails when more than 4 MiB wait for answers, giving every byte back', () => {
    const r = makeRunner();
    r.setCode('a');
    ready();
    r.feed(new Uint8Array(QUEUE_LIMIT_BYTES));
    expect(r.active).toBe(true);
    r.feed(b(1));
    expect(r.active).toBe(false);
    expect(frames).toEqual([`${QUEUE_LIMIT_BYTES + 1} bytes`]);
  });

  it('a context error fails the runner with its position; the same code stays failed, a restart runs again', () => {
    const r = makeRunner();
    r.setCode('a');
    ready();
    r.feed(b(5));
    last().events.error('TypeError: x', 3, 7);
    expect(failures).toEqual([{ message: 'TypeError: x', line: 3, column: 7 }]);
    expect(frames).toEqual(['05']);
    const count = contexts.length;
    r.setCode('a');
    r.feed(b(6));
    expect([contexts.length, r.active]).toEqual([count, false]);
    r.restart('a');
    expect([contexts.length, r.active]).toEqual([count + 1, true]);
  });

  it('renew waits for outstanding answers, holds new data, then replays it into a fresh context', () => {
    const r = makeRunner();
    r.setCode('a');
    const old = last();
    ready(old);
    r.feed(b(1));
    r.flush();
    r.renew();
    r.feed(b(2));
    r.flush();
    expect(contexts.length).toBe(1);
    expect(old.posted.map((m) => m.type)).toEqual(['feed', 'flush']);
    say(old, { type: 'frames', frames: [], pending: 1 });
    say(old, { type: 'rest', data: b(1) });
    expect(old.stopped).toBe(true);
    expect(contexts.length).toBe(2);
    expect(last().posted.map((m) => [m.type, m.data && hex(m.data)])).toEqual([
      ['feed', '02'],
      ['flush', undefined],
    ]);
    expect(frames).toEqual(['01']);
  });

  it('reset discards what is held and starts a fresh context with the same code', () => {
    const r = makeRunner();
    r.setCode('a');
    ready();
    r.feed(b(1));
    r.reset();
    expect(frames).toEqual([]);
    expect(contexts.length).toBe(2);
    expect(r.active).toBe(true);
    r.setCode('a');
    expect(contexts.length).toBe(2);
  });
});
