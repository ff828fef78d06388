import { describe, expect, it } from 'vitest';
import { containerBackground, pickLanguage, shouldShowSplash, splashTitle, type StoredValues } from './splash';

function storage(values: Record<string, string>): StoredValues {
  return { getItem: (key) => (key in values ? values[key] : null) };
}

describe('splash language', () => {
  it.each([
    [{}, 'en-US', 'zh'],
    [{ 'serial.preferences.v2': '{"language":"en"}' }, 'zh-CN', 'en'],
    [{ 'serial.preferences.v2': '{"language":"system"}' }, 'en-GB', 'en'],
    [{ 'serial.preferences.v2': '{"language":"system"}' }, 'zh-TW', 'zh'],
    [{ 'serial.preferences.v2': '{"language":"fr"}' }, 'en-US', 'zh'],
    [{ 'serial.preferences.v2': '{"theme":"dark"}', serialLang: 'en' }, 'zh-CN', 'en'],
    [{ serialLang: '"en"' }, 'zh-CN', 'en'],
    [{ 'serial.preferences.v2': '{"language":"zh"}', serialLang: 'en' }, 'en-US', 'zh'],
    [{ 'serial.preferences.v2': 'not json', serialLang: 'en' }, 'en-US', 'zh'],
  ] as const)('%j with browser %s -> %s', (values, browser, expected) => {
    expect(pickLanguage(storage(values), browser)).toBe(expected);
  });

  it('falls back to Chinese when storage cannot be read', () => {
    const broken: StoredValues = {
      getItem: () => {
        throw new Error('denied');
      },
    };
    expect(pickLanguage(broken, 'en-US')).toBe('zh');
    expect(shouldShowSplash(broken, true)).toBe(false);
  });
});

describe('splash visibility and look', () => {
  it('shows only for returning users inside the shell', () => {
    expect(shouldShowSplash(storage({}), true)).toBe(false);
    expect(shouldShowSplash(storage({ 'serial.welcome.completed.v1': 'done' }), true)).toBe(true);
    expect(shouldShowSplash(storage({ 'serial.welcome.completed.v1': '"done"' }), true)).toBe(true);
    expect(shouldShowSplash(storage({ 'serial.welcome.completed.v1': 'done' }), false)).toBe(false);
    expect(shouldShowSplash(storage({ 'serial.welcome.completed.v1': 'skipped' }), true)).toBe(false);
  });

  it('paints the theme colour at about 90 % opacity and names the app in both languages', () => {
    expect(containerBackground({ bg: '#1c1c1e', fg: '#e5e5e7' })).toBe('#1c1c1ee6');
    expect(containerBackground({ bg: '#ffffff', fg: '#1d1d1f' })).toBe('#ffffffe6');
    expect(splashTitle('en')).toBe('Tidewire');
    expect(splashTitle('zh')).toBe('Tidewire');
  });
});
