// The receive-framing rule the core applies, built from the framing settings.

import { fromHex } from '../receive/hex';

import type { FrameRule } from '../bridge/types';

export type { FrameRule };

export type FrameMode = 'timeout' | 'protocol' | 'custom' | 'script';

export const FRAME_MODES: readonly FrameMode[] = ['timeout', 'protocol', 'custom', 'script'];

export const LEN_TYPES = [
  { value: 'u8', label: 'U8', width: 1, bigEndian: false },
  { value: 'u16le', label: 'U16 LE', width: 2, bigEndian: false },
  { value: 'u16be', label: 'U16 BE', width: 2, bigEndian: true },
  { value: 'u32le', label: 'U32 LE', width: 4, bigEndian: false },
  { value: 'u32be', label: 'U32 BE', width: 4, bigEndian: true },
] as const;

/** Any stored mode other than the four known ones counts as "timeout". */
export function normalizeMode(mode: unknown): FrameMode {
  return FRAME_MODES.includes(mode as FrameMode) ? (mode as FrameMode) : 'timeout';
}

/** The idle timeout field as an integer in 1..60000, or 100 when it is not a number. */
export function clampTimeout(text: string | number): number {
  const n = typeof text === 'number' ? text : parseInt(String(text).trim(), 10);
  if (!Number.isFinite(n)) return 100;
  return Math.min(60000, Math.max(1, Math.trunc(n)));
}

/** A whole number: optional minus sign, blanks around allowed. */
export function parseWholeNumber(text: string): number | null {
  const m = /^\s*(-?\d+)\s*$/.exec(text);
  return m ? Number(m[1]) : null;
}

export interface CustomRuleFields {
  frameKind: string;
  frameHead: string;
  frameTail: string;
  frameLength: string;
  lenOffset: string;
  lenType: string;
  lenAdjust: string;
}

const inRange = (n: number | null, min: number, max: number): boolean => n !== null && n >= min && n <= max;

function hexBytes(text: string): Uint8Array | null {
  try {
    return fromHex(text);
  } catch {
    return null;
  }
}

/** The fields of the chosen kind that make the custom rule invalid; empty when the rule is valid. */
export function invalidCustomFields(f: CustomRuleFields): (keyof CustomRuleFields)[] {
  if (f.frameKind === 'fixed') return inRange(parseWholeNumber(f.frameLength), 1, 65536) ? [] : ['frameLength'];
  const bad: (keyof CustomRuleFields)[] = [];
  if (f.frameKind === 'length') {
    if (!inRange(parseWholeNumber(f.lenOffset), 0, 1024)) bad.push('lenOffset');
    if (!inRange(parseWholeNumber(f.lenAdjust), -65536, 65536)) bad.push('lenAdjust');
    return bad;
  }
  const head = hexBytes(f.frameHead);
  const tail = hexBytes(f.frameTail);
  if (!head || head.length > 16) bad.push('frameHead');
  if (!tail || tail.length > 16) bad.push('frameTail');
  // Neither given: a delimiter rule needs at least one of them.
  if (head && tail && head.length + tail.length < 1) bad.push('frameHead', 'frameTail');
  return bad;
}

/** The custom rule of the fields, or null when they are invalid. */
export function buildCustomRule(f: CustomRuleFields): FrameRule | null {
  if (invalidCustomFields(f).length > 0) return null;
  if (f.frameKind === 'fixed') return { kind: 'fixed', length: parseWholeNumber(f.frameLength)! };
  if (f.frameKind === 'length') {
    const type = LEN_TYPES.find((t) => t.value === f.lenType) ?? LEN_TYPES[0];
    return { kind: 'length', offset: parseWholeNumber(f.lenOffset)!, width: type.width, bigEndian: type.bigEndian, adjust: parseWholeNumber(f.lenAdjust)! };
  }
  return { kind: 'delimiter', head: [...fromHex(f.frameHead)], tail: [...fromHex(f.frameTail)] };
}

export interface RuleChoice {
  rule: FrameRule;
  /** The custom settings were asked for and found invalid. */
  invalid: boolean;
}

/** Only Custom mode with auto framing on sends a custom rule; anything else is the timeout rule. */
export function chooseRule(autoFrame: boolean, mode: FrameMode, fields: CustomRuleFields): RuleChoice {
  if (!autoFrame || mode !== 'custom') return { rule: { kind: 'timeout' }, invalid: false };
  const rule = buildCustomRule(fields);
  return rule ? { rule, invalid: false } : { rule: { kind: 'timeout' }, invalid: true };
}
