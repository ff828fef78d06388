import { describe, expect, test } from 'vitest';
import { greetingKeyframes, strokeTimeOffsets, type Point } from '../../../src/help/greeting';
import { finishWelcome, isWelcomeDue, nextFocusIndex, welcomeIsDark, type WelcomeTarget } from '../../../src/help/welcome';
import { DEFAULT_PREFERENCES, type Preferences } from '../../../src/prefs/preferences';

const KEY = 'serial.welcome.completed.v1';

function storageWith(values: Record<string, string>, failOn: string | null = null) {
  const map = new Map(Object.entries(values));
  return {
    map,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (k === failOn) throw new Error('QuotaExceededError');
      map.set(k, v);
    },
  };
}

describe('welcome state', () => {
  test.each([
    [{}, true],
    [{ [KEY]: 'done' }, false],
    [{ [KEY]: '"done"' }, false],
    [{ [KEY]: 'Done' }, true],
    [{ [KEY]: '' }, true],
  ])('stored %j: due %s', (values, due) => {
    expect(isWelcomeDue(storageWith(values))).toBe(due);
  });

  test('an unreadable storage makes the welcome due', () => {
    expect(
      isWelcomeDue({
        getItem: () => {
          throw new Error('denied');
        },
      }),
    ).toBe(true);
  });

  test.each([
    ['dark', false, true],
    ['light', true, false],
    ['current', true, false],
    ['system', true, true],
    ['system', false, false],
  ] as const)('appearance %s with a dark system %s: dark %s', (appearance, systemDark, dark) => {
    expect(welcomeIsDark(appearance, systemDark)).toBe(dark);
  });

  test('Tab cycles through the stops and wraps at both ends', () => {
    expect([0, 1, 2].map((i) => nextFocusIndex(3, i, false))).toEqual([1, 2, 0]);
    expect([0, 1, 2].map((i) => nextFocusIndex(3, i, true))).toEqual([2, 0, 1]);
    expect([nextFocusIndex(3, -1, false), nextFocusIndex(3, -1, true), nextFocusIndex(0, 0, false)]).toEqual([0, 2, -1]);
  });
});

function target(storage: ReturnType<typeof storageWith>, initial: Partial<Preferences> = {}) {
  let prefs: Preferences = { ...DEFAULT_PREFERENCES, theme: 'ember', ...initial };
  const applied: Preferences[] = [];
  const t: WelcomeTarget = {
    storage,
    getPreferences: () => prefs,
    setPreferences: (fields) => (prefs = { ...prefs, ...fields }),
    applyPreferences: () => applied.push(prefs),
  };
  return { t, applied, prefs: () => prefs };
}

describe('finishing the welcome', () => {
  test('"Keep current" leaves the theme; the whole preferences object and the completion key are stored', () => {
    const storage = storageWith({});
    const { t, applied } = target(storage);
    finishWelcome({ language: 'en', appearance: 'current' }, t);
    const stored = JSON.parse(storage.map.get('serial.preferences.v2')!);
    expect(stored).toEqual({ ...DEFAULT_PREFERENCES, theme: 'ember', language: 'en' });
    expect(applied).toHaveLength(1);
    expect(storage.map.get(KEY)).toBe('done');
  });

  test.each(['light', 'dark', 'system'] as const)('choosing %s stores it as the theme', (appearance) => {
    const storage = storageWith({});
    const { t } = target(storage);
    finishWelcome({ language: 'system', appearance }, t);
    expect(JSON.parse(storage.map.get('serial.preferences.v2')!)).toMatchObject({ theme: appearance, language: 'system' });
  });

  test.each(['serial.preferences.v2', KEY])('a storage failure on %s throws and leaves the welcome due', (failing) => {
    const storage = storageWith({}, failing);
    const { t } = target(storage);
    expect(() => finishWelcome({ language: 'zh', appearance: 'dark' }, t)).toThrow('QuotaExceededError');
    expect(isWelcomeDue(storage)).toBe(true);
  });
});

function arc(n: number): Point[] {
  return Array.from({ length: n }, (_v, i) => ({ x: Math.cos((Math.PI * i) / (n - 1)) * 100, y: Math.sin((Math.PI * i) / (n - 1)) * 100 }));
}

describe('greeting timing', () => {
  test('offsets rise from 0 to 1 and the pen is slower near both ends and in a sharp turn', () => {
    // A straight run, a hairpin in the middle, and a straight run back.
    const points: Point[] = [];
    for (let i = 0; i <= 120; i++) points.push({ x: i, y: 0 });
    for (let i = 1; i <= 120; i++) points.push({ x: 120 - i, y: 0.0001 * i + 5 });
    const s = strokeTimeOffsets(points)!;
    expect(s).toHaveLength(241);
    expect(s[0]).toBe(0);
    expect(s[240]).toBe(1);
    for (let i = 1; i < s.length; i++) expect(s[i]).toBeGreaterThan(s[i - 1]);
    const step = (i: number) => s[i + 1] - s[i];
    expect(step(0)).toBeGreaterThan(step(60) * 1.5);
    expect(step(239)).toBeGreaterThan(step(60) * 1.5);
    expect(step(119)).toBeGreaterThan(step(60) * 1.5);
  });

  test.each([
    ['too few points', arc(2)],
    ['a coordinate that is not finite', [...arc(10).slice(0, 5), { x: NaN, y: 0 }, ...arc(10).slice(6)]],
  ])('%s: no animation', (_name, points) => {
    expect(strokeTimeOffsets(points)).toBeNull();
    expect(greetingKeyframes(points)).toBeNull();
  });

  test('keyframes move the dash offset from 1 to 0 at the computed times', () => {
    const frames = greetingKeyframes(arc(241))!;
    expect(frames).toHaveLength(241);
    expect(frames[0]).toMatchObject({ offset: 0, strokeDashoffset: '1' });
    expect(frames[120].strokeDashoffset).toBe('0.5');
    expect(frames[240]).toMatchObject({ offset: 1, strokeDashoffset: '0' });
  });
});
