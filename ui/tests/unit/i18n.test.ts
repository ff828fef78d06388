import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  applyStaticTranslations,
  getLocale,
  initLocale,
  onLocaleChange,
  setLocale,
  tables,
  translate,
  lookup,
  type StaticElement,
  type StaticRoot,
} from '../../src/i18n/locale';
import { referenced, usage } from './i18nUsage';

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

afterEach(() => setLocale('zh', memoryStorage()));

describe('tables', () => {
  const keys = Object.keys(tables.zh);

  test('both languages hold the same keys, each with a text', () => {
    expect(Object.keys(tables.en).sort()).toEqual([...keys].sort());
    for (const lang of ['zh', 'en'] as const) {
      const empty = keys.filter((k) => typeof tables[lang][k] !== 'string' || tables[lang][k]!.trim() === '');
      expect(empty, `${lang} lacks`).toEqual([]);
    }
  });

  test('every key the sources pass to a translation function is in the tables', () => {
    // The scan must see the sources: a broken pattern would pass silently.
    expect(usage.files).toBeGreaterThan(100);
    expect(usage.calls.length).toBeGreaterThan(300);
    const missing = usage.calls.filter((c) => !(c.key in tables.zh)).map((c) => `${c.file}: ${c.key}`);
    expect(missing).toEqual([]);
  });

  test('every table key is used by the sources (error codes come from the core)', () => {
    const unused = keys.filter((k) => !k.startsWith('error.') && !referenced(k));
    expect(unused).toEqual([]);
  });

  test('callers pass no fallback text: the tables hold the texts of both languages', () => {
    const inline = usage.calls.filter((c) => c.fallback !== undefined && (/[\u4e00-\u9fff]/.test(c.fallback) || c.fallback === tables.en[c.key]));
    expect(inline.map((c) => `${c.file}: ${c.key}`)).toEqual([]);
  });

  test('placeholders match between the languages', () => {
    const marks = (t: string) => [...t.matchAll(/\{\d+\}/g)].map((m) => m[0]).sort();
    const mismatched = keys.filter((k) => marks(tables.zh[k]!).join() !== marks(tables.en[k]!).join());
    expect(mismatched).toEqual([]);
  });
});

describe('translate', () => {
  test('fills placeholders in the current language', () => {
    setLocale('en', memoryStorage());
    expect(translate('toast.sendFailed', '发送失败: {0}', 'timeout')).toBe('Send failed: timeout');
    expect(translate('script.frames', '', 3)).toBe('3 frames,  bytes dropped');
    setLocale('zh', memoryStorage());
    expect(translate('script.frames', '', 3, 4)).toBe('3 帧，丢弃 4 字节');
  });

  test('unknown keys give the default, else the key; templates fall back to Chinese', () => {
    expect(translate('no.such.key', '默认 {0}', 'x')).toBe('默认 x');
    expect(translate('no.such.key')).toBe('no.such.key');
    expect(lookup('en', 'no.such.key')).toBe('no.such.key');
    expect(lookup('en', 'tab.chart')).toBe('Chart');
  });
});

describe('setLocale and initLocale', () => {
  test('stores the language, tells listeners once per change, and maps anything but "en" to zh', () => {
    const storage = memoryStorage();
    const heard = vi.fn();
    const off = onLocaleChange(heard);
    setLocale('en', storage);
    setLocale('en', storage);
    expect(storage.data.get('serialLang')).toBe('en');
    setLocale('fr', storage);
    expect(getLocale()).toBe('zh');
    expect(storage.data.get('serialLang')).toBe('zh');
    expect(heard.mock.calls).toEqual([['en'], ['zh']]);
    off();
    setLocale('en', storage);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  test('the first paint uses the last language used', () => {
    expect(initLocale(memoryStorage({ serialLang: 'en' }))).toBe('en');
    expect(initLocale(memoryStorage({ serialLang: 'de' }))).toBe('zh');
    expect(initLocale(memoryStorage())).toBe('zh');
  });
});

class FakeElement implements StaticElement {
  textContent: string | null;
  readonly attrs = new Map<string, string>();
  constructor(text: string, attrs: Record<string, string>) {
    this.textContent = text;
    for (const [k, v] of Object.entries(attrs)) this.attrs.set(k, v);
  }
  getAttribute(name: string) {
    return this.attrs.get(name) ?? null;
  }
  setAttribute(name: string, value: string) {
    this.attrs.set(name, value);
  }
}

class FakeRoot implements StaticRoot {
  elements: FakeElement[] = [];
  lang = '';
  title = '';
  documentElement = { setAttribute: (_n: string, v: string) => void (this.lang = v) };
  querySelectorAll(selector: string) {
    const attr = selector.slice(1, -1);
    return this.elements.filter((e) => e.attrs.has(attr));
  }
}

describe('applyStaticTranslations', () => {
  test('switching to English and back restores every text, including elements added later', () => {
    const root = new FakeRoot();
    const tab = new FakeElement('数据', { 'data-i18n': 'tab.data' });
    const unknown = new FakeElement('自带文字', { 'data-i18n': 'no.such.key' });
    const button = new FakeElement('', { 'data-i18n-attr': 'title:window.close, aria-label:window.close', title: '关闭' });
    root.elements.push(tab, unknown, button);

    applyStaticTranslations(root);
    expect(root.lang).toBe('zh-CN');
    expect(root.title).toBe('Tidewire');

    setLocale('en', memoryStorage());
    applyStaticTranslations(root);
    const later = new FakeElement('波形', { 'data-i18n': 'tab.chart' });
    root.elements.push(later);
    applyStaticTranslations(root);
    expect([tab.textContent, unknown.textContent, later.textContent]).toEqual(['Data', '自带文字', 'Chart']);
    expect([button.getAttribute('title'), button.getAttribute('aria-label')]).toEqual(['Close', 'Close']);
    expect(root.lang).toBe('en');

    setLocale('zh', memoryStorage());
    applyStaticTranslations(root);
    expect([tab.textContent, unknown.textContent, later.textContent]).toEqual(['数据', '自带文字', '波形']);
    expect(button.getAttribute('title')).toBe('关闭');
    expect(root.lang).toBe('zh-CN');
  });
});
