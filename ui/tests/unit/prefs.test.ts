import { describe, expect, test, vi } from 'vitest';
import { BackupMirror, restoreBackup, startBackup, type BackupCore } from '../../src/prefs/backup';
import { MemoryStorage } from '../../src/storage/memoryStorage';
import { migrateStorage } from '../../src/prefs/migrate';
import { DEFAULT_PREFERENCES, loadPreferences, normalizeThemeId } from '../../src/prefs/preferences';
import { mergeStoredObject, readStoredObject } from '../../src/storage/storage';
import { PreferencesStore, resolveLanguage, resolveTheme, type PrefsEnvironment } from '../../src/prefs/store';
import { deferred, settle } from './fakeIpc';

function storageWith(entries: Record<string, unknown>): MemoryStorage {
  const s = new MemoryStorage();
  for (const [k, v] of Object.entries(entries)) s.setItem(k, typeof v === 'string' ? v : JSON.stringify(v));
  return s;
}

describe('stored objects', () => {
  test.each([
    [undefined, {}],
    ['not json', {}],
    [[1, 2], {}],
    [42, {}],
    ['null', {}],
    [{ a: 1 }, { a: 1 }],
  ])('reading %j', (value, expected) => {
    const s = value === undefined ? new MemoryStorage() : storageWith({ k: value });
    expect(readStoredObject(s, 'k')).toEqual(expected);
  });

  test('merging keeps keys the writer does not know and replaces a broken value', () => {
    const s = storageWith({ k: { keep: true, x: 1 }, broken: '{oops' });
    mergeStoredObject(s, 'k', { x: 2 });
    mergeStoredObject(s, 'broken', { y: 'z' });
    expect(JSON.parse(s.getItem('k')!)).toEqual({ keep: true, x: 2 });
    expect(JSON.parse(s.getItem('broken')!)).toEqual({ y: 'z' });
  });
});

describe('loadPreferences', () => {
  test('empty storage gives the defaults', () => {
    expect(loadPreferences(new MemoryStorage())).toEqual(DEFAULT_PREFERENCES);
  });

  test.each<[string, Record<string, unknown>, Partial<typeof DEFAULT_PREFERENCES>]>([
    ['language fr', { 'serial.preferences.v2': { language: 'fr' } }, { language: 'zh' }],
    ['language fr with serialLang en', { 'serial.preferences.v2': { language: 'fr' }, serialLang: 'en' }, { language: 'en' }],
    ['opacity 101', { 'serial.preferences.v2': { majorGridOpacity: 101 } }, { majorGridOpacity: 25 }],
    ['opacity 12.5', { 'serial.preferences.v2': { majorGridOpacity: 12.5, minorGridOpacity: 0 } }, { majorGridOpacity: 25, minorGridOpacity: 0 }],
    ['decimals as text', { 'serial.preferences.v2': { readoutDecimals: '3' } }, { readoutDecimals: 3 }],
    ['decimals 3.5', { 'serial.preferences.v2': { readoutDecimals: 3.5 } }, { readoutDecimals: 3 }],
    ['decimals 9', { 'serial.preferences.v2': { readoutDecimals: 9 } }, { readoutDecimals: 9 }],
    ['boolean as text', { 'serial.preferences.v2': { followLatest: 'false' } }, { followLatest: true }],
    ['retired theme', { 'serial.preferences.v2': { theme: 'fantasy-moonveil' } }, { theme: 'dark' }],
    ['unknown theme falls back to app.theme', { 'serial.preferences.v2': { theme: 'nope' }, 'app.theme': 'ming-dragon' }, { theme: 'light' }],
    ['current theme id', { 'serial.preferences.v2': { theme: 'ember' } }, { theme: 'ember' }],
    ['broken object', { 'serial.preferences.v2': '[1,2' }, {}],
    [
      'chart axis and trigger',
      { 'serial.preferences.v2': { chartXAxis: 'time', triggerEdge: 'rising', triggerChannel: 3, triggerLevel: -0.25, triggerSweep: 'single' } },
      { chartXAxis: 'time', triggerEdge: 'rising', triggerChannel: 3, triggerLevel: -0.25, triggerSweep: 'single' },
    ],
    [
      'chart axis and trigger out of range',
      { 'serial.preferences.v2': { chartXAxis: 'hours', triggerEdge: 'both', triggerChannel: 1.5, triggerLevel: null, triggerSweep: 'normal' } },
      {},
    ],
    ['trigger channel beyond the channel limit', { 'serial.preferences.v2': { triggerChannel: 256 } }, {}],
    [
      'valid values',
      { 'serial.preferences.v2': { density: 'comfortable', logLevel: 'debug', wheelZoom: true, extra: 1 } },
      { density: 'comfortable', logLevel: 'debug', wheelZoom: true },
    ],
  ])('%s', (_name, stored, expected) => {
    const prefs = loadPreferences(storageWith(stored));
    expect(prefs).toEqual({ ...DEFAULT_PREFERENCES, ...expected });
  });

  test('normalizeThemeId', () => {
    expect(['', 'system', 'dusk', 'fantasy-raven-throne', 'ming-imperial', 'zzz', 42].map(normalizeThemeId)).toEqual([
      '',
      'system',
      'dusk',
      'dark',
      'light',
      '',
      '',
    ]);
  });
});

describe('migrateStorage', () => {
  test('version 1 data: retired themes normalised, flow control upgraded, version raised', () => {
    const s = storageWith({
      'serial.preferences.v2': { theme: 'fantasy-moonveil', language: 'en' },
      'app.theme': 'ming-jinyi',
      serialSettings: { rtscts: false, xonxoff: true, baudRateSelect: '9600' },
    });
    migrateStorage(s);
    expect(s.getItem('serial.storage.version')).toBe('2');
    expect(JSON.parse(s.getItem('serial.preferences.v2')!)).toEqual({ theme: 'dark', language: 'en' });
    expect(s.getItem('app.theme')).toBe('light');
    expect(JSON.parse(s.getItem('serialSettings')!)).toEqual({ rtscts: false, xonxoff: true, baudRateSelect: '9600', flowControl: 'xonxoff' });
    expect(loadPreferences(s).theme).toBe('dark');
  });

  test('rtscts wins; an existing flowControl is kept; version 2 data is left alone', () => {
    const a = storageWith({ serialSettings: { rtscts: true, xonxoff: true } });
    migrateStorage(a);
    expect(JSON.parse(a.getItem('serialSettings')!).flowControl).toBe('rtscts');

    const b = storageWith({ serialSettings: { rtscts: true, flowControl: 'none' } });
    migrateStorage(b);
    expect(JSON.parse(b.getItem('serialSettings')!).flowControl).toBe('none');

    const c = storageWith({ 'serial.storage.version': '2', 'app.theme': 'ming-voyage' });
    migrateStorage(c);
    expect(c.getItem('app.theme')).toBe('ming-voyage');
  });

  test('a failing step is skipped and the version still rises', () => {
    const s = storageWith({ 'app.theme': 'fantasy-arcane-spire' });
    const setItem = s.setItem.bind(s);
    s.setItem = (k, v) => {
      if (k === 'app.theme') throw new Error('quota');
      setItem(k, v);
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    migrateStorage(s);
    warn.mockRestore();
    expect(s.getItem('serial.storage.version')).toBe('2');
  });
});

class FakeCore implements BackupCore {
  readonly backups: Record<string, string>[] = [];
  restoreAnswer: unknown = null;
  fail = false;
  constructor(readonly inShell = true) {}
  settingsRestore() {
    return Promise.resolve(this.restoreAnswer);
  }
  settingsBackup(data: Record<string, string>) {
    if (this.fail) return Promise.reject('disk full');
    this.backups.push(data);
    return Promise.resolve();
  }
}

describe('backup and restore', () => {
  test('an empty storage is filled with the text values of the backup', async () => {
    const core = new FakeCore();
    const backup: Record<string, unknown> = { skipped: 5, alsoSkipped: null };
    for (let i = 0; i < 12; i++) backup[`key${i}`] = `value${i}`;
    core.restoreAnswer = backup;
    const s = new MemoryStorage();
    await expect(restoreBackup(s, core)).resolves.toBe(true);
    expect(s.length).toBe(12);
    expect(s.getItem('key11')).toBe('value11');
  });

  test.each([
    ['a storage that is not empty', new FakeCore(), { a: 'x' }, { b: 'y' }],
    ['no backup', new FakeCore(), {}, null],
    ['a backup that is not an object', new FakeCore(), {}, ['a']],
    ['no host', new FakeCore(false), {}, { b: 'y' }],
  ])('nothing is restored with %s', async (_name, core, initial, answer) => {
    core.restoreAnswer = answer;
    const s = storageWith(initial);
    await expect(restoreBackup(s, core)).resolves.toBe(false);
    expect(s.getItem('b')).toBeNull();
  });

  test('rounds send only changed storage and retry after a failure', async () => {
    const core = new FakeCore();
    const s = storageWith({ a: '1' });
    const mirror = new BackupMirror(s, core);
    await mirror.round();
    await mirror.round();
    expect(core.backups).toEqual([{ a: '1' }]);

    s.setItem('b', '2');
    s.setItem('a', '3');
    core.fail = true;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await mirror.round();
    warn.mockRestore();
    core.fail = false;
    await mirror.round();
    expect(core.backups).toEqual([{ a: '1' }, { a: '3', b: '2' }]);
  });

  test('a round while one is running is dropped', async () => {
    const gate = deferred<void>();
    const sent: unknown[] = [];
    const core: BackupCore = {
      inShell: true,
      settingsRestore: () => Promise.resolve(null),
      settingsBackup: (d) => {
        sent.push(d);
        return gate.promise;
      },
    };
    const mirror = new BackupMirror(storageWith({ a: '1' }), core);
    const first = mirror.round();
    await mirror.round();
    gate.resolve();
    await first;
    expect(sent).toHaveLength(1);
  });

  test('startBackup runs at once, on its interval and when the page hides', async () => {
    const core = new FakeCore();
    const s = storageWith({ a: '1' });
    let tick = () => undefined as void;
    let hide = () => undefined as void;
    const stop = startBackup(s, core, 10_000, {
      every: (ms, cb) => {
        expect(ms).toBe(10_000);
        tick = cb;
        return () => undefined;
      },
      onHide: (cb) => {
        hide = cb;
        return () => undefined;
      },
    });
    await settle();
    s.setItem('a', '2');
    s.setItem('a', '3');
    tick();
    await settle();
    tick();
    await settle();
    s.setItem('c', '4');
    hide();
    await settle();
    expect(core.backups).toEqual([{ a: '1' }, { a: '3' }, { a: '3', c: '4' }]);
    stop();
  });
});

function fakeEnv(overrides: Partial<PrefsEnvironment> = {}) {
  const log: string[] = [];
  const reconnects: boolean[] = [];
  let systemChange = () => undefined as void;
  const env: PrefsEnvironment & { dark: boolean; lang: string } = {
    dark: false,
    lang: 'en-US',
    prefersDark: () => env.dark,
    browserLanguage: () => env.lang,
    setDensity: (d) => void log.push(`density:${d}`),
    setLocale: (l) => void log.push(`locale:${l}`),
    logConfigure: (level, file) => {
      log.push(`log:${level}:${file}`);
      return Promise.resolve();
    },
    setReconnect: (enabled) => {
      reconnects.push(enabled);
      return Promise.resolve();
    },
    onSystemChange: (cb) => {
      systemChange = cb;
      return () => undefined;
    },
    ...overrides,
  };
  return { env, log, reconnects, fireSystemChange: () => systemChange() };
}

describe('PreferencesStore', () => {
  test('auto-reconnect is on by default, sent at start and on each change', () => {
    const { env, reconnects } = fakeEnv();
    const store = new PreferencesStore(storageWith({}), env);
    store.bindTheme(() => undefined);
    expect(reconnects).toEqual([true]);
    store.set({ autoReconnect: false });
    store.set({ quickScroll: true });
    expect(reconnects).toEqual([true, false]);
    const stored = new PreferencesStore(storageWith({ 'serial.preferences.v2': { autoReconnect: false } }), fakeEnv().env);
    expect(stored.get().autoReconnect).toBe(false);
  });

  test('applies on binding and on applied fields, persists every change', () => {
    const s = storageWith({ 'serial.preferences.v2': { language: 'system', other: 'kept' } });
    const { env, log, fireSystemChange } = fakeEnv();
    const store = new PreferencesStore(s, env);
    const themes: string[] = [];
    store.bindTheme((id) => themes.push(id));
    expect(themes).toEqual(['light']);
    expect(log).toEqual(['density:compact', 'locale:en', 'log:info:true']);

    store.set({ quickScroll: true });
    expect(JSON.parse(s.getItem('serial.preferences.v2')!)).toMatchObject({ quickScroll: true, other: 'kept', language: 'system' });
    expect(themes).toHaveLength(1);

    env.dark = true;
    env.lang = 'zh-CN';
    fireSystemChange();
    expect(themes).toEqual(['light', 'dark']);
    expect(log.at(-2)).toBe('locale:zh');

    store.set({ theme: 'ember', density: 'comfortable' });
    expect(themes.at(-1)).toBe('ember');
    expect(log).toContain('density:comfortable');
  });

  test('the settings section is remembered; unknown stored sections give appearance', () => {
    const { env } = fakeEnv();
    const s = storageWith({ 'serial.settings.section': 'bogus' });
    const store = new PreferencesStore(s, env);
    let section = '';
    store.section.subscribe((v) => (section = v));
    expect(section).toBe('appearance');
    store.section.set('about');
    expect(s.getItem('serial.settings.section')).toBe('about');
    let restored = '';
    new PreferencesStore(s, env).section.subscribe((v) => (restored = v));
    expect(restored).toBe('about');
  });

  test('system resolution', () => {
    expect(resolveTheme('system', true)).toBe('dark');
    expect(resolveTheme('system', false)).toBe('light');
    expect(resolveTheme('dusk', false)).toBe('dusk');
    expect(resolveLanguage('system', 'zh-TW')).toBe('zh');
    expect(resolveLanguage('system', 'de-DE')).toBe('en');
    expect(resolveLanguage('en', 'zh-CN')).toBe('en');
  });
});
