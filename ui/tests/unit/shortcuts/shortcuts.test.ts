import { get } from 'svelte/store';
import { describe, expect, test, vi } from 'vitest';
import { MemoryStorage } from '../../../src/storage/memoryStorage';
import { DEFAULT_BINDINGS } from '../../../src/shortcuts/actions';
import { focusUsesKeys } from '../../../src/shortcuts/focus';
import { displayKey, keyText } from '../../../src/shortcuts/keyText';
import { ShortcutStore, type ShortcutContext, type ShortcutKeyEvent } from '../../../src/shortcuts/store';

function press(key: string, mods: Partial<Pick<ShortcutKeyEvent, 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'repeat' | 'isComposing'>> = {}) {
  return {
    key,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    repeat: false,
    isComposing: false,
    ...mods,
    preventDefault: vi.fn(),
    stopImmediatePropagation: vi.fn(),
  };
}

function swallowed(e: ReturnType<typeof press>): boolean {
  return e.preventDefault.mock.calls.length > 0 && e.stopImmediatePropagation.mock.calls.length > 0;
}

function setup(stored?: unknown, context: Partial<ShortcutContext> = {}) {
  const storage = new MemoryStorage();
  if (stored !== undefined) storage.setItem('serial.shortcuts', typeof stored === 'string' ? stored : JSON.stringify(stored));
  const ctx: ShortcutContext = {
    welcomeShown: () => false,
    settingsOpen: () => false,
    confirmOpen: () => false,
    focusUsesKeys: () => false,
    ...context,
  };
  const store = new ShortcutStore(storage, ctx);
  const handlers = {
    send: vi.fn(),
    toggleSettings: vi.fn(),
    pauseWave: vi.fn(),
    fitWave: vi.fn(),
    clearReceive: vi.fn(),
    exportWave: vi.fn(),
  };
  store.register(handlers);
  return { storage, store, handlers };
}

describe('key text', () => {
  test.each([
    [press('Enter', { ctrlKey: true }), 'Mod+Enter'],
    [press('s', { metaKey: true }), 'Mod+S'],
    [press(' '), 'Space'],
    [press('a'), 'A'],
    [press(',', { ctrlKey: true }), 'Mod+,'],
    [press('F2', { altKey: true, shiftKey: true }), 'Alt+Shift+F2'],
    [press('ArrowUp', { ctrlKey: true, altKey: true, shiftKey: true }), 'Mod+Alt+Shift+ArrowUp'],
    [press('Shift', { shiftKey: true }), ''],
    [press('Control', { ctrlKey: true }), ''],
    [press('Alt', { altKey: true }), ''],
    [press('Meta', { metaKey: true }), ''],
    [press('Tab'), ''],
    [press('Escape'), ''],
  ])('%j gives %j', (event, text) => {
    expect(keyText(event)).toBe(text);
  });

  test('display text: Ctrl elsewhere, ⌘ on a Mac, the none text for an empty binding', () => {
    expect(displayKey('Mod+Shift+S', false, 'None')).toBe('Ctrl+Shift+S');
    expect(displayKey('Mod+,', true, 'None')).toBe('⌘+,');
    expect(displayKey('Mod++', false, 'None')).toBe('Ctrl++');
    expect(displayKey('', false, '未设置')).toBe('未设置');
  });
});

describe('bindings', () => {
  test('assigning a taken combination moves it and names the loser', () => {
    const { store, storage } = setup();
    store.startRecording('send');
    store.set('send', 'Mod+S');
    expect(store.get().send).toBe('Mod+S');
    expect(store.get().exportWave).toBe('');
    expect(get(store.conflict)).toBe('exportWave');
    expect(get(store.recording)).toBe('');
    expect(JSON.parse(storage.getItem('serial.shortcuts')!)).toMatchObject({ send: 'Mod+S', exportWave: '' });

    store.set('send', 'Mod+Q');
    expect(get(store.conflict)).toBe('');
  });

  test('clearing never displaces, restore and restore all bring the defaults back', () => {
    const { store } = setup();
    store.set('fitWave', '');
    store.set('pauseWave', '');
    expect(store.get().fitWave).toBe('');
    expect(get(store.conflict)).toBe('');
    expect(store.isDefault('fitWave')).toBe(false);
    store.restore('fitWave');
    expect(store.isDefault('fitWave')).toBe(true);
    store.set('send', 'Mod+S');
    store.restoreAll();
    expect(store.get()).toEqual(DEFAULT_BINDINGS);
    expect(store.isDefault()).toBe(true);
    expect(get(store.conflict)).toBe('');
  });

  test.each([
    ['stored {"send":"A"} takes A from fitWave', { send: 'A' }, { send: 'A', fitWave: '' }],
    ['a duplicate goes to the later action in table order', { exportWave: 'Mod+J', dataStream: 'Mod+J' }, { exportWave: '', dataStream: 'Mod+J' }],
    ['non-text values are ignored per action', { send: 42, search: null, fitWave: 'B' }, { send: 'Mod+Enter', search: 'Mod+F', fitWave: 'B' }],
    ['unknown actions are ignored', { bogus: 'Mod+Enter' }, { send: 'Mod+Enter' }],
    ['unparsable text gives the defaults', '{broken', DEFAULT_BINDINGS],
    ['an array gives the defaults', ['A'], DEFAULT_BINDINGS],
  ])('loading: %s', (_name, stored, expected) => {
    const { store } = setup(stored);
    expect(store.get()).toMatchObject(expected);
  });
});

describe('key handler', () => {
  test('a bound key runs its handler and is swallowed; unbound keys pass', () => {
    const { store, handlers } = setup();
    const e = press('Enter', { ctrlKey: true });
    store.handleKey(e);
    expect(handlers.send).toHaveBeenCalledTimes(1);
    expect(swallowed(e)).toBe(true);
    const other = press('q');
    store.handleKey(other);
    expect(other.preventDefault).not.toHaveBeenCalled();
  });

  test.each([
    ['F5', press('F5')],
    ['Control+R', press('r', { ctrlKey: true })],
    ['Command+Shift+R', press('R', { metaKey: true, shiftKey: true })],
  ])('%s is always swallowed, even on the welcome screen', (_n, e) => {
    const { store } = setup(undefined, { welcomeShown: () => true });
    store.handleKey(e);
    expect(swallowed(e)).toBe(true);
  });

  test('the welcome screen turns every shortcut off', () => {
    const { store, handlers } = setup(undefined, { welcomeShown: () => true });
    const e = press('Enter', { ctrlKey: true });
    store.handleKey(e);
    expect(handlers.send).not.toHaveBeenCalled();
    expect(e.preventDefault).not.toHaveBeenCalled();
  });

  test('plain keys stay with a focused field or button; Mod keys still run there', () => {
    const { store, handlers } = setup(undefined, { focusUsesKeys: () => true });
    const space = press(' ');
    const a = press('a');
    store.handleKey(space);
    store.handleKey(a);
    expect(handlers.pauseWave).not.toHaveBeenCalled();
    expect(handlers.fitWave).not.toHaveBeenCalled();
    expect(space.preventDefault).not.toHaveBeenCalled();
    store.handleKey(press('l', { ctrlKey: true }));
    expect(handlers.clearReceive).toHaveBeenCalledTimes(1);
  });

  test('repeats and composition are ignored; an open confirmation box keeps its keys', () => {
    let confirm = false;
    const { store, handlers } = setup(undefined, { confirmOpen: () => confirm });
    store.handleKey(press(' ', { repeat: true }));
    store.handleKey(press('a', { isComposing: true }));
    confirm = true;
    const e = press('Enter', { ctrlKey: true });
    store.handleKey(e);
    expect(handlers.pauseWave).not.toHaveBeenCalled();
    expect(handlers.fitWave).not.toHaveBeenCalled();
    expect(handlers.send).not.toHaveBeenCalled();
    expect(e.preventDefault).not.toHaveBeenCalled();
  });

  test('while settings are open only toggleSettings runs', () => {
    const { store, handlers } = setup(undefined, { settingsOpen: () => true });
    store.handleKey(press('Enter', { ctrlKey: true }));
    store.handleKey(press(',', { ctrlKey: true }));
    expect(handlers.send).not.toHaveBeenCalled();
    expect(handlers.toggleSettings).toHaveBeenCalledTimes(1);
  });

  test('a bound action without a handler swallows the key; a failing handler does not escape', () => {
    const { store, handlers } = setup();
    const e = press('j', { ctrlKey: true });
    store.handleKey(e);
    expect(swallowed(e)).toBe(true);
    handlers.fitWave.mockImplementation(() => {
      throw new Error('boom');
    });
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => store.handleKey(press('a'))).not.toThrow();
    expect(spy).toHaveBeenCalled();
    spy.mockRestore();
  });

  test('recording: lone modifiers keep recording, Escape cancels, a combination is assigned', () => {
    const { store, handlers } = setup();
    store.startRecording('send');
    const shift = press('Shift', { shiftKey: true });
    store.handleKey(shift);
    expect(swallowed(shift)).toBe(true);
    expect(get(store.recording)).toBe('send');

    store.handleKey(press('Escape'));
    expect(get(store.recording)).toBe('');
    expect(store.get().send).toBe('Mod+Enter');

    store.startRecording('send');
    store.handleKey(press('s', { ctrlKey: true }));
    expect(store.get().send).toBe('Mod+S');
    expect(store.get().exportWave).toBe('');
    expect(get(store.conflict)).toBe('exportWave');
    expect(handlers.exportWave).not.toHaveBeenCalled();
    expect(handlers.send).not.toHaveBeenCalled();
  });

  test('recording: Tab ends recording and passes on', () => {
    const { store } = setup();
    store.startRecording('fitWave');
    const tab = press('Tab');
    store.handleKey(tab);
    expect(get(store.recording)).toBe('');
    expect(tab.preventDefault).not.toHaveBeenCalled();
    expect(store.get().fitWave).toBe('A');
  });

  test('registration installs the listeners once and the last removal uninstalls them', () => {
    const uninstall = vi.fn();
    const install = vi.fn(() => uninstall);
    const store = new ShortcutStore(undefined, { welcomeShown: () => false, settingsOpen: () => false, confirmOpen: () => false, focusUsesKeys: () => false }, { install });
    const search = vi.fn();
    const offA = store.register({ send: vi.fn() });
    const offB = store.register({ search });
    expect(install).toHaveBeenCalledTimes(1);
    store.handleKey(press('f', { ctrlKey: true }));
    expect(search).toHaveBeenCalledTimes(1);
    offB();
    store.handleKey(press('f', { ctrlKey: true }));
    expect(search).toHaveBeenCalledTimes(1);
    offA();
    expect(uninstall).toHaveBeenCalledTimes(1);
  });

  test('Control+wheel is kept from zooming the page', () => {
    const { store } = setup();
    const zoom = { ctrlKey: true, preventDefault: vi.fn() };
    const scroll = { ctrlKey: false, preventDefault: vi.fn() };
    store.handleWheel(zoom);
    store.handleWheel(scroll);
    expect(zoom.preventDefault).toHaveBeenCalled();
    expect(scroll.preventDefault).not.toHaveBeenCalled();
  });
});

describe('focus that keeps plain keys', () => {
  const el = (tagName: string, attrs: Record<string, string> = {}, editable = false) => ({
    tagName,
    isContentEditable: editable,
    getAttribute: (n: string) => attrs[n] ?? null,
  });
  test.each([
    [el('INPUT'), true],
    [el('TEXTAREA'), true],
    [el('SELECT'), true],
    [el('BUTTON'), true],
    [el('A'), true],
    [el('SUMMARY'), true],
    [el('DIV', {}, true), true],
    [el('DIV', { role: 'tab' }), true],
    [el('SPAN', { role: 'checkbox' }), true],
    [el('DIV', { role: 'slider' }), true],
    [el('DIV', { role: 'log' }), false],
    [el('BODY'), false],
    [null, false],
  ])('%j -> %s', (focus, expected) => {
    expect(focusUsesKeys(focus)).toBe(expected);
  });
});
