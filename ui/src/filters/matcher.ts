// Filter text to a tester (does a text match?) and a highlighter (which
// ranges to mark). Shared by the filter views and the data stream table.

export type Range = [start: number, end: number];

export interface FilterSettings {
  text: string;
  caseSens: boolean;
  regex: boolean;
}

export interface Matcher {
  /** null: no filter in force (empty text or an invalid expression). */
  test: ((text: string) => boolean) | null;
  highlight: ((text: string, max: number) => Range[]) | null;
  /** The expression did not compile (the field shows its error state). */
  invalid: boolean;
}

const NONE: Matcher = { test: null, highlight: null, invalid: false };

export function buildMatcher(s: FilterSettings): Matcher {
  if (s.text.trim() === '') return NONE;
  return s.regex ? regexMatcher(s.text, s.caseSens) : keywordMatcher(s.text, s.caseSens);
}

function keywordMatcher(text: string, caseSens: boolean): Matcher {
  const fold = (v: string) => (caseSens ? v : v.toLowerCase());
  const words = [
    ...new Set(
      text
        .split('|')
        .map((w) => fold(w.trim()))
        .filter((w) => w !== ''),
    ),
  ];
  if (words.length === 0) return NONE;
  return {
    invalid: false,
    test: (t) => {
      const hay = fold(t);
      return words.some((w) => hay.includes(w));
    },
    highlight: (t, max) => {
      const hay = fold(t);
      const found: Range[] = [];
      for (const w of words) {
        let at = hay.indexOf(w);
        while (at >= 0) {
          found.push([at, at + w.length]);
          at = hay.indexOf(w, at + w.length);
        }
      }
      found.sort((a, b) => a[0] - b[0]);
      return mergeRanges(found).slice(0, max);
    },
  };
}

function regexMatcher(text: string, caseSens: boolean): Matcher {
  let re: RegExp;
  try {
    re = new RegExp(text, caseSens ? 'g' : 'gi');
  } catch {
    return { ...NONE, invalid: true };
  }
  return {
    invalid: false,
    test: (t) => {
      re.lastIndex = 0;
      return re.test(t);
    },
    highlight: (t, max) => {
      const out: Range[] = [];
      re.lastIndex = 0;
      let m: RegExpExecArray | null;
      while (out.length < max && (m = re.exec(t)) !== null) {
        if (m[0].length === 0) {
          re.lastIndex++;
          continue;
        }
        out.push([m.index, m.index + m[0].length]);
      }
      return out;
    },
  };
}

/** Sorted ranges with overlapping or touching ones joined. */
export function mergeRanges(sorted: readonly Range[]): Range[] {
  const out: Range[] = [];
  for (const [s, e] of sorted) {
    const last = out[out.length - 1];
    if (last && s <= last[1]) last[1] = Math.max(last[1], e);
    else out.push([s, e]);
  }
  return out;
}

/** Literal, case-insensitive occurrences of `needle` (at most `max`). */
export function findLiteral(text: string, needle: string, max: number): Range[] {
  if (needle === '') return [];
  const hay = text.toLowerCase();
  const n = needle.toLowerCase();
  const out: Range[] = [];
  let at = hay.indexOf(n);
  while (at >= 0 && out.length < max) {
    out.push([at, at + n.length]);
    at = hay.indexOf(n, at + n.length);
  }
  return out;
}
