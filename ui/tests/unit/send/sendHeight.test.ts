import { describe, expect, test } from 'vitest';
import { clampHeight, heightForKey, maxHeight, MIN_HEIGHT } from '../../../src/send/sendHeight';

describe('send area height', () => {
  test.each([
    [900, 360],
    [500, 280],
    [250, MIN_HEIGHT],
  ])('a right panel of %i px allows at most %i px', (panel, max) => {
    expect(maxHeight(panel)).toBe(max);
  });

  test.each([
    ['ArrowUp', 104, 120],
    ['ArrowDown', 104, 88],
    ['ArrowDown', 90, MIN_HEIGHT],
    ['ArrowUp', 270, 280],
    ['Home', 200, MIN_HEIGHT],
    ['End', 104, 280],
    ['Enter', 104, null],
    ['ArrowLeft', 104, null],
  ] as const)('%s at %i px sets %s px (greatest 280)', (key, from, to) => {
    expect(heightForKey(key, from, 280)).toBe(to);
  });

  test('a drag past either end stops at the end', () => {
    expect(clampHeight(-40, 280)).toBe(MIN_HEIGHT);
    expect(clampHeight(1000, 280)).toBe(280);
    expect(clampHeight(150.6, 280)).toBe(151);
  });
});
