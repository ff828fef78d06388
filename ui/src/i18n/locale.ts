// The interface language: one table per language built from the dictionaries,
// `translate` for code, a reactive lookup for templates, and the static pass
// that labels page elements carrying `data-i18n` / `data-i18n-attr`.
// Chinese is the default and the fallback.
import { derived, writable, type Readable } from 'svelte/store';
import { pairTexts } from './tables/pairs';
import type { PairTable } from './tables/types';
import { welcomeTexts } from './tables/welcome';
import { workspaceTexts } from './tables/workspace';

export type Locale = 'zh' | 'en';
export type Table = Readonly<Record<string, string>>;

export const LANG_STORAGE_KEY = 'serialLang';

function buildTables(...dictionaries: PairTable[]): Record<Locale, Table> {
  const zh: Record<string, string> = {};
  const en: Record<string, string> = {};
  for (const dict of dictionaries) {
    for (const [key, [zhText, enText]] of Object.entries(dict)) {
      zh[key] = zhText;
      en[key] = enText;
    }
  }
  return { zh, en };
}

export const tables: Record<Locale, Table> = buildTables(workspaceTexts, pairTexts, welcomeTexts);

let current: Locale = 'zh';
const localeStore = writable<Locale>(current);
/** The language in effect; templates subscribe to re-render on a switch. */
export const locale: Readable<Locale> = { subscribe: localeStore.subscribe };
const listeners = new Set<(lang: Locale) => void>();

/** Replaces every {n} by argument n; a missing argument gives an empty text. */
export function format(text: string, args: readonly unknown[]): string {
  return text.replace(/\{(\d+)\}/g, (_m, n: string) => {
    const v = args[Number(n)];
    return v === undefined || v === null ? '' : String(v);
  });
}

export function getLocale(): Locale {
  return current;
}

/** The text of `key` in the current language, else `fallback`; placeholders filled from `args`. */
export function translate(key: string, fallback: string = key, ...args: unknown[]): string {
  const text = tables[current][key];
  return format(text ?? fallback, args);
}

/** Template lookup: current language, then Chinese, then the key itself. */
export function lookup(lang: Locale, key: string, ...args: unknown[]): string {
  const text = tables[lang][key] ?? tables.zh[key] ?? key;
  return format(text, args);
}

/** `$_('tab.data')` in components: re-evaluated whenever the language changes. */
export const _: Readable<(key: string, ...args: unknown[]) => string> = derived(
  localeStore,
  (lang) =>
    (key: string, ...args: unknown[]) =>
      lookup(lang, key, ...args),
);

function storage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

/** The language of the first paint: the last one used, mirrored under "serialLang". */
export function initLocale(store: Pick<Storage, 'getItem'> | undefined = storage()): Locale {
  let stored: string | null;
  try {
    stored = store?.getItem(LANG_STORAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  current = stored === 'en' ? 'en' : 'zh';
  localeStore.set(current);
  return current;
}

/** Switches the language ("en" for "en", "zh" for anything else) and re-labels the page. */
export function setLocale(lang: string, store: Pick<Storage, 'setItem'> | undefined = storage()): void {
  const next: Locale = lang === 'en' ? 'en' : 'zh';
  if (next === current) return;
  current = next;
  try {
    store?.setItem(LANG_STORAGE_KEY, next);
  } catch (err) {
    console.warn('[i18n] could not store the language:', err);
  }
  localeStore.set(next);
  if (typeof document !== 'undefined') applyStaticTranslations(document);
  for (const listener of [...listeners]) {
    try {
      listener(next);
    } catch (err) {
      console.error('[i18n] locale listener failed:', err);
    }
  }
}

export function onLocaleChange(listener: (lang: Locale) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The part of a page element the static pass touches. */
export interface StaticElement {
  textContent: string | null;
  getAttribute(name: string): string | null;
  setAttribute(name: string, value: string): void;
}

export interface StaticRoot {
  querySelectorAll(selector: string): ArrayLike<StaticElement> & Iterable<StaticElement>;
  documentElement?: { setAttribute(name: string, value: string): void };
  title?: string;
}

const TEXT_DEFAULT = 'data-i18n-default';
const attrDefault = (name: string) => `data-i18n-default-${name}`;

/**
 * Labels every element with `data-i18n="key"` (its first text is remembered as
 * the default) and every element with `data-i18n-attr="title:key,aria-label:key"`,
 * then sets the page language and the window title.
 */
export function applyStaticTranslations(root: StaticRoot): void {
  for (const el of root.querySelectorAll('[data-i18n]')) {
    const key = el.getAttribute('data-i18n');
    if (!key) continue;
    let fallback = el.getAttribute(TEXT_DEFAULT);
    if (fallback === null) {
      fallback = el.textContent ?? '';
      el.setAttribute(TEXT_DEFAULT, fallback);
    }
    el.textContent = translate(key, fallback);
  }
  for (const el of root.querySelectorAll('[data-i18n-attr]')) {
    const list = el.getAttribute('data-i18n-attr') ?? '';
    for (const pair of list.split(',')) {
      const sep = pair.indexOf(':');
      if (sep <= 0) continue;
      const name = pair.slice(0, sep).trim();
      const key = pair.slice(sep + 1).trim();
      if (!name || !key) continue;
      let fallback = el.getAttribute(attrDefault(name));
      if (fallback === null) {
        fallback = el.getAttribute(name) ?? '';
        el.setAttribute(attrDefault(name), fallback);
      }
      el.setAttribute(name, translate(key, fallback));
    }
  }
  root.documentElement?.setAttribute('lang', current === 'en' ? 'en' : 'zh-CN');
  if ('title' in root) root.title = translate('app.title');
}
