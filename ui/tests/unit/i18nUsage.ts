// What the interface's sources say about text keys, read from the sources
// themselves: the keys passed to the translation functions, every key-shaped
// literal (key tables such as label lists), the prefixes of keys built at run
// time (`serial.netIp.${kind}`), and the literal fallbacks callers pass.
const sources: Record<string, string> = import.meta.glob<string>(['../../src/**/*.{ts,svelte}', '!../../src/i18n/tables/**', '!../../src/**/*.test.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

const KEY = String.raw`[a-z][A-Za-z0-9]*(?:\.[A-Za-z0-9_#-]+)+`;
/** A translation call's literal key and, when given, its literal fallback. */
const CALL = new RegExp(String.raw`(?:\$_|\b(?:t|tr|text|translate)|\blookup\([^,()]+,)\(?\s*'(${KEY})'(?:,\s*'([^']*)')?`, 'g');
const LITERAL = new RegExp(String.raw`'(${KEY})'`, 'g');
const TEMPLATE_PREFIX = new RegExp(String.raw`\x60((?:${KEY}|[a-z][A-Za-z0-9]*)\.)\$\{`, 'g');

export interface KeyUse {
  key: string;
  fallback: string | undefined;
  file: string;
}

function scan() {
  const calls: KeyUse[] = [];
  const literals = new Set<string>();
  const prefixes = new Set<string>();
  for (const [path, text] of Object.entries(sources)) {
    const file = path.replace('../../', '');
    for (const m of text.matchAll(CALL)) calls.push({ key: m[1], fallback: m[2], file });
    for (const m of text.matchAll(LITERAL)) literals.add(m[1]);
    for (const m of text.matchAll(TEMPLATE_PREFIX)) prefixes.add(m[1]);
  }
  return { calls, literals, prefixes, files: Object.keys(sources).length };
}

export const usage = scan();

/** Whether a table key is named somewhere in the sources, literally or by a run-time prefix. */
export function referenced(key: string): boolean {
  return usage.literals.has(key) || [...usage.prefixes].some((p) => key.startsWith(p));
}
