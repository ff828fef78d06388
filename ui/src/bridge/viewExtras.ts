// The chart's optional parts of a `wave_view` request and answer: time
// anchors for the time axis and an edge trigger that aligns a following view.
import { decodeViewAndSummary } from './packedView';
import type { ViewAndSummary, ViewRequest } from './types';

export interface ViewExtrasRequest {
  /** Number of [sample, seconds] anchors over the view's points (2..1024). */
  timeline?: number;
  triggerChannel?: number;
  triggerLevel?: number;
  triggerEdge?: 'rising' | 'falling';
  /** Samples the window shows after the trigger point. */
  triggerPost?: number;
  /** Most samples searched back for a trigger point. */
  triggerWithin?: number;
}

export type ChartViewRequest = ViewRequest & ViewExtrasRequest;

export interface ViewAnswer extends ViewAndSummary {
  /** [sample, seconds] pairs when asked for; null otherwise. */
  timeline: [number, number][] | null;
  /** Asked with a trigger: the trigger point, or null when none was found; undefined when not asked. */
  trigger?: { sample: number } | null;
}

/** A cursor answer with its place on both axes. */
export interface TimedCursor {
  sample: number | null;
  time: number | null;
  values: (number | null)[];
}

function anchorsOf(raw: unknown): [number, number][] | null {
  if (!Array.isArray(raw)) return null;
  const out: [number, number][] = [];
  for (const pair of raw) {
    if (Array.isArray(pair) && typeof pair[0] === 'number' && typeof pair[1] === 'number') out.push([pair[0], pair[1]]);
  }
  return out;
}

export function decodeViewAnswer(raw: unknown): ViewAnswer {
  const r = (raw ?? {}) as { timeline?: unknown; trigger?: unknown };
  const answer: ViewAnswer = { ...decodeViewAndSummary(raw), timeline: anchorsOf(r.timeline) };
  if ('trigger' in r) {
    const t = r.trigger as { sample?: unknown } | null;
    answer.trigger = t && typeof t.sample === 'number' ? { sample: t.sample } : null;
  }
  return answer;
}

export function decodeTimedCursor(raw: unknown): TimedCursor {
  const r = (raw ?? {}) as Record<string, unknown>;
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  return {
    sample: num(r.sample),
    time: num(r.time),
    values: Array.isArray(r.values) ? r.values.map((v) => num(v)) : [],
  };
}

/** One channel's statistics over a window (`wave_stats`), in displayed values. */
export interface ChannelWindowStats {
  channel: number;
  count: number;
  gaps: number;
  min: number | null;
  max: number | null;
  mean: number | null;
  rms: number | null;
  peakToPeak: number | null;
}

export interface WindowStats {
  generation: number;
  revision: number;
  channels: ChannelWindowStats[];
}

export function decodeWindowStats(raw: unknown): WindowStats {
  const r = (raw ?? {}) as Record<string, unknown>;
  const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  const channels = Array.isArray(r.channels) ? (r.channels as Record<string, unknown>[]) : [];
  return {
    generation: Number(r.generation ?? 0),
    revision: Number(r.revision ?? 0),
    channels: channels.map((c, i) => ({
      channel: num(c.channel) ?? i,
      count: num(c.count) ?? 0,
      gaps: num(c.gaps) ?? 0,
      min: num(c.min),
      max: num(c.max),
      mean: num(c.mean),
      rms: num(c.rms),
      peakToPeak: num(c.peakToPeak),
    })),
  };
}
