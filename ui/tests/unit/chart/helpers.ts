// Small builders shared by the chart tests.
import type { ChannelSummary, PackedView, WaveSummary } from '../../../src/bridge/types';
import { chartColors } from '../../../src/chart/colors';
import type { ChartFrame } from '../../../src/chart/render';

export function channel(base: number, end: number, extra: Partial<ChannelSummary> = {}): ChannelSummary {
  return {
    name: 'CH',
    color: '#2784cc',
    visible: true,
    gain: 1,
    offset: 0,
    base,
    end,
    min: null,
    max: null,
    mean: null,
    last: null,
    ...extra,
  };
}

export function summary(channels: ChannelSummary[], extra: Partial<WaveSummary> = {}): WaveSummary {
  return { generation: 0, revision: 0, protocol: 'auto', detected: null, paused: false, channels, ...extra };
}

/** A view whose traces hold the given [x, y] points (null y for a gap). */
export function view(points: [number, number | null][][], extra: Partial<PackedView> = {}): PackedView {
  return {
    generation: 0,
    revision: 0,
    request: 0,
    traces: points.map((p, channel) => ({
      channel,
      xs: Float64Array.from(p, ([x]) => x),
      ys: Float64Array.from(p, ([, y]) => (y === null ? NaN : y)),
    })),
    min: null,
    max: null,
    ...extra,
  };
}

/** A frame of a 154 x 160 canvas (plot 100 x 100 at (48, 4)) over samples 0..10 and values 0..10, no data. */
export function chartFrame(extra: Partial<ChartFrame> = {}): ChartFrame {
  return {
    width: 154,
    height: 160,
    dpr: 1,
    start: 0,
    end: 10,
    min: 0,
    max: 10,
    summary: summary([]),
    view: null,
    cursor: null,
    cursorY: null,
    readoutDecimals: 3,
    majorGridOpacity: 25,
    minorGridOpacity: 14,
    colors: chartColors(() => ''),
    status: '',
    ...extra,
  };
}
