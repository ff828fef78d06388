// Records that cross the bridge, as the interface uses them.

export type Parity = 'none' | 'even' | 'odd';

export interface SerialConfig {
  baudRate: number;
  dataBits: number;
  stopBits: number;
  parity: Parity;
  rtscts: boolean;
  xonxoff: boolean;
}

export interface PortRecord {
  path: string;
  manufacturer?: string | null;
  friendlyName?: string | null;
  vendorId?: string | null;
  productId?: string | null;
  /** The port's stable /dev/serial/by-id name, when the system made one. */
  byId?: string | null;
}

/** `serial:reconnecting`: try number `attempt` follows in `delayMs`. */
export interface ReconnectingEvent {
  attempt: number;
  delayMs: number;
}

export type CaptureFormat = 'raw' | 'text';

export interface CaptureStatus {
  active: boolean;
  path: string | null;
  bytes: number;
}

export interface BleDevice {
  address: string;
  /** Empty or missing for an unnamed device. */
  name?: string | null;
  rssi?: number | null;
}

/** One element of `serial:data`; the bridge hands `data` over separately as bytes. */
export interface ReceiveItem {
  data?: unknown;
  frameId: number;
  frameEnd?: boolean;
  frames?: number[] | null;
  generation?: number;
  idle?: boolean;
}

export interface ModemLines {
  cts: boolean | null;
  dsr: boolean | null;
  ri: boolean | null;
  dcd: boolean | null;
}

export interface LineLevels {
  dtr?: boolean;
  rts?: boolean;
  brk?: boolean;
}

export type FrameRule =
  | { kind: 'timeout' }
  | { kind: 'delimiter'; head: number[]; tail: number[] }
  | { kind: 'fixed'; length: number }
  | { kind: 'length'; offset: number; width: number; bigEndian: boolean; adjust: number };

export interface ChannelSummary {
  protocolKey?: string;
  name: string;
  color: string;
  visible: boolean;
  gain: number | null;
  offset: number | null;
  base: number | null;
  end: number | null;
  min: number | null;
  max: number | null;
  mean: number | null;
  last: number | null;
}

/** The waveform protocol: the chart's, Tail framing's and the data stream's. */
export type WaveProtocol = 'auto' | 'firewater' | 'json' | 'justfloat';

export const WAVE_PROTOCOLS: readonly WaveProtocol[] = ['auto', 'firewater', 'json', 'justfloat'];

export function isWaveProtocol(mode: unknown): mode is WaveProtocol {
  return (WAVE_PROTOCOLS as readonly unknown[]).includes(mode);
}

export interface WaveSummary {
  generation: number;
  revision: number;
  protocol: string;
  detected: string | null;
  paused: boolean;
  channels: ChannelSummary[];
}

/** The stream's health (`wave_health`): frames per second over the last
 * second, frames cut and frames the parser gave up since the last clear. */
export interface WaveHealth {
  framesPerSecond: number;
  frames: number;
  droppedFrames: number;
}

export interface WaveTrace {
  channel: number;
  points: [number, number | null][];
}

export interface WaveView {
  generation: number;
  revision: number;
  request: number;
  traces: WaveTrace[];
  min: number | null;
  max: number | null;
}

/** A trace as flat arrays: sample indices in increasing order and displayed values, NaN for a gap. */
export interface PackedTrace {
  channel: number;
  xs: Float64Array;
  ys: Float64Array;
}

/** A view whose traces are flat arrays (the chart draws from these). */
export interface PackedView {
  generation: number;
  revision: number;
  request: number;
  traces: PackedTrace[];
  min: number | null;
  max: number | null;
}

/** One view request: a window of samples reduced to `width` columns. */
export interface ViewRequest {
  start: number;
  end: number;
  width: number;
  request: number;
  /** start and end count back from the newest sample the core holds. */
  latest: boolean;
}

/** A view and the summary of the same moment, from one round trip. */
export interface ViewAndSummary {
  view: PackedView;
  summary: WaveSummary;
}

/** The splash window's colours: the last theme's background and text. */
export interface SplashColors {
  bg: string;
  fg: string;
}
