import { describe, expect, test } from 'vitest';
import { CHAR_LIMIT, FRAME_LIMIT, GRID_OPACITY, wholeInRange } from '../../../src/settings/numbers';
import { detectedText } from '../../../src/settings/protocol';
import { choiceForKey, tabStop } from '../../../src/settings/choiceKeys';
import { cycleFocus, sectionForKey, SHOWN_SECTIONS, shownSection } from '../../../src/settings/sections';

describe('section navigation', () => {
  test.each([
    ['ArrowDown', 'appearance', 'behaviour'],
    ['ArrowUp', 'behaviour', 'appearance'],
    ['ArrowUp', 'appearance', 'appearance'],
    ['ArrowDown', 'about', 'about'],
    ['Home', 'protocols', 'appearance'],
    ['End', 'behaviour', 'about'],
    ['ArrowDown', 'shortcuts', 'protocols'],
    ['ArrowDown', 'protocols', 'scripts'],
    ['ArrowDown', 'scripts', 'diagnostics'],
    ['ArrowLeft', 'behaviour', null],
    ['Enter', 'behaviour', null],
  ] as const)('%s from %s selects %s', (key, from, to) => {
    expect(sectionForKey(key, from)).toBe(to);
  });

  test('every section is shown, in navigation order; an unknown one falls back to appearance', () => {
    expect(shownSection('scripts')).toBe('scripts');
    expect(shownSection('bogus' as never)).toBe('appearance');
    expect(SHOWN_SECTIONS).toEqual(['appearance', 'behaviour', 'shortcuts', 'protocols', 'scripts', 'diagnostics', 'about']);
  });

  test.each([
    [5, 4, false, 0],
    [5, 0, true, 4],
    [5, 2, false, 3],
    [5, 2, true, 1],
    [5, -1, false, 0],
    [5, -1, true, 4],
    [1, 0, false, 0],
    [0, -1, false, -1],
  ])('Tab among %i elements from %i (backwards %s) goes to %i', (count, index, back, expected) => {
    expect(cycleFocus(count, index, back)).toBe(expected);
  });
});

describe('segmented choice keys', () => {
  const levels = ['error', 'warn', 'info', 'debug'] as const;

  test.each([
    ['ArrowRight', 'warn', 'info'],
    ['ArrowDown', 'warn', 'info'],
    ['ArrowLeft', 'warn', 'error'],
    ['ArrowUp', 'warn', 'error'],
    ['ArrowRight', 'debug', 'error'],
    ['ArrowLeft', 'error', 'debug'],
    ['Home', 'info', 'error'],
    ['End', 'warn', 'debug'],
    ['Enter', 'warn', null],
    ['Tab', 'warn', null],
  ] as const)('%s from %s chooses %s', (key, from, to) => {
    expect(choiceForKey(key, from, levels)).toBe(to);
  });

  test('a value outside the options counts as the first; no options choose nothing', () => {
    expect(choiceForKey('ArrowRight', 'bogus', ['a', 'b'])).toBe('b');
    expect(choiceForKey('ArrowRight', 'a', [])).toBeNull();
    expect(tabStop('info', levels)).toBe(2);
    expect(tabStop('bogus' as never, levels)).toBe(0);
  });
});

describe('number fields', () => {
  test.each([
    ['0', GRID_OPACITY, 0],
    ['100', GRID_OPACITY, 100],
    [' 42 ', GRID_OPACITY, 42],
    ['150', GRID_OPACITY, null],
    ['-1', GRID_OPACITY, null],
    ['12.5', GRID_OPACITY, null],
    ['', GRID_OPACITY, null],
    ['1e2', GRID_OPACITY, null],
    ['99', FRAME_LIMIT, null],
    ['200000', FRAME_LIMIT, 200000],
    ['10000000', CHAR_LIMIT, 10000000],
    ['10000001', CHAR_LIMIT, null],
  ])('%j in %j gives %j', (text, range, expected) => {
    expect(wholeInRange(text, range)).toBe(expected);
  });
});

describe('detected protocol text', () => {
  test.each([
    [{ protocol: 'auto', detected: null }, 'Waiting for data'],
    [{ protocol: 'auto', detected: 'justfloat' }, 'JustFloat'],
    [{ protocol: 'json', detected: null }, 'JSON'],
    [{ protocol: 'firewater', detected: 'firewater' }, 'FireWater'],
  ])('%j shows %s', (summary, text) => {
    expect(detectedText(summary, 'Waiting for data')).toBe(text);
  });
});
