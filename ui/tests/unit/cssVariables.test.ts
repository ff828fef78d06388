/// <reference types="node" />
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// Every custom property the styles read is one that the themes, a style sheet
// or a component sets: a misspelt or retired name silently falls back (or to
// nothing), and then looks right in one theme only.
// Read from disk: style sheets imported through Vite come back empty here.
const SRC = join(fileURLToPath(new URL('.', import.meta.url)), '../../src');
function read(dir: string): [string, string][] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e): [string, string][] => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return read(path);
    return /\.(ts|svelte|css)$/.test(e.name) && !e.name.endsWith('.test.ts') ? [[relative(SRC, path), readFileSync(path, 'utf8')]] : [];
  });
}
const sources = Object.fromEntries(read(SRC));

const NAME = String.raw`--[A-Za-z0-9-]+`;
const READ = new RegExp(String.raw`var\((${NAME})`, 'g');
/** Declarations in style sheets, `style:--x`, `setProperty('--x')` and palette keys such as `'--vsc-fg':`. */
const SET = [
  new RegExp(String.raw`(?:^|[\s;{])(${NAME})\s*:`, 'gm'),
  new RegExp(String.raw`style:(${NAME})`, 'g'),
  new RegExp(String.raw`['"\x60](${NAME})['"\x60]`, 'g'),
];

function names(pattern: RegExp, text: string): string[] {
  return [...text.matchAll(pattern)].map((m) => m[1]);
}

describe('CSS custom properties', () => {
  it('are all set somewhere before they are read', () => {
    const set = new Set(Object.values(sources).flatMap((text) => SET.flatMap((p) => names(p, text))));
    const unset: string[] = [];
    for (const [path, text] of Object.entries(sources)) for (const name of names(READ, text)) if (!set.has(name)) unset.push(`${path}: ${name}`);
    expect(set.has('--vsc-fg')).toBe(true);
    expect(unset).toEqual([]);
  });
});
