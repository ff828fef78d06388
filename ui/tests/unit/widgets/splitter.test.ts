import { describe, expect, test } from 'vitest';
import { maxHeight, MIN_HEIGHT } from '../../../src/send/sendHeight';
import { clampSize, sizeForKey } from '../../../src/widgets/splitter';

describe('send area height', () => {
  test.each([
    [900, 360],
    [500, 280],
    [250, MIN_HEIGHT],
  ])('a right panel of %i px allows at most %i px', (panel, max) => {
    expect(maxHeight(panel)).toBe(max);
  });
});

describe('a splitter grip', () => {
  test.each([
    ['ArrowUp', 104, 120],
    ['ArrowDown', 104, 88],
    ['ArrowDown', 90, 80],
    ['ArrowUp', 270, 280],
    ['Home', 200, 80],
    ['End', 104, 280],
    ['Enter', 104, null],
    ['ArrowLeft', 104, null],
  ] as const)('%s at %i px sets %s px (between 80 and 280)', (key, from, to) => {
    expect(sizeForKey(key, from, 80, 280)).toBe(to);
  });

  test('a drag past either end stops at the end, also when the window leaves less than the least', () => {
    expect(clampSize(-40, 80, 280)).toBe(80);
    expect(clampSize(1000, 80, 280)).toBe(280);
    expect(clampSize(150.6, 80, 280)).toBe(151);
    expect(clampSize(150, 80, 40)).toBe(80);
    expect(sizeForKey('End', 100, 80, 40)).toBe(80);
  });
});
