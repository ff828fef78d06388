import { describe, expect, it } from 'vitest';
import { buildMatcher, findLiteral, mergeRanges } from '../../../src/filters/matcher';

const m = (text: string, caseSens = false, regex = false) => buildMatcher({ text, caseSens, regex });

describe('filter matcher', () => {
  it('keywords split at "|" with blanks around them match either and highlight both', () => {
    const { test, highlight } = m('  temp | ERR ');
    expect(test!('temp=21')).toBe(true);
    expect(test!('an err here')).toBe(true);
    expect(test!('nothing')).toBe(false);
    expect(highlight!('ERR temp err', 500)).toEqual([
      [0, 3],
      [4, 8],
      [9, 12],
    ]);
  });

  it('merges overlapping and touching keyword ranges', () => {
    expect(m('ab|bc|cd').highlight!('abcd', 500)).toEqual([[0, 4]]);
    expect(
      mergeRanges([
        [0, 2],
        [2, 3],
        [5, 6],
      ]),
    ).toEqual([
      [0, 3],
      [5, 6],
    ]);
  });

  it('"Aa" makes keywords and expressions case sensitive', () => {
    expect(m('Err', true).test!('err')).toBe(false);
    expect(m('Err', true).test!('Err')).toBe(true);
    expect(m('e.r', true, true).test!('ERR')).toBe(false);
    expect(m('e.r', false, true).test!('ERR')).toBe(true);
  });

  it.each([[''], ['   '], [' | | ']])('%j is no filter', (text) => {
    const r = m(text);
    expect(r.test).toBeNull();
    expect(r.invalid).toBe(false);
  });

  it('an unbalanced bracket in regex mode is invalid and means no filter', () => {
    const r = m('a[b', false, true);
    expect(r.invalid).toBe(true);
    expect(r.test).toBeNull();
  });

  it('regex highlights skip empty matches and stop at the limit', () => {
    expect(m('x*', false, true).highlight!('axxbx', 500)).toEqual([
      [1, 3],
      [4, 5],
    ]);
    expect(m('\\d', false, true).highlight!('1'.repeat(800), 500)).toHaveLength(500);
    // The tester is stable across calls despite the global flag.
    const t = m('a', false, true).test!;
    expect([t('a'), t('a'), t('a')]).toEqual([true, true, true]);
  });

  it('literal search treats regex characters as text and ignores case', () => {
    expect(findLiteral('a.b axb A.B', '.', 500)).toEqual([
      [1, 2],
      [9, 10],
    ]);
    expect(findLiteral('aaaa', 'aa', 500)).toEqual([
      [0, 2],
      [2, 4],
    ]);
    expect(findLiteral('x'.repeat(600), 'x', 500)).toHaveLength(500);
    expect(findLiteral('abc', '', 500)).toEqual([]);
  });
});
