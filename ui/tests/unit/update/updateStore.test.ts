import { describe, expect, test, vi } from 'vitest';
import { get } from 'svelte/store';
import { tables } from '../../../src/i18n/locale';
import type { UpdateOffer, UpdateProgress } from '../../../src/bridge/update';
import { aboutUpdateView, offerTip } from '../../../src/update/aboutView';
import { updateErrorKey } from '../../../src/update/errorText';
import { installGuard } from '../../../src/update/installGuard';
import { releaseNotesDue, releaseNotesSection } from '../../../src/update/releaseNotes';
import { UpdateStore, type AlertBox, type UpdateDeps } from '../../../src/update/updateStore';
import { deferred, settle } from '../fakeIpc';

const en = (key: string) => tables.en[key] ?? key;
const OFFER: UpdateOffer = { version: '1.7.0', url: 'https://tidewire.app/releases/tag/v1.7.0' };

/** A store over scripted answers; `calls` records what reached the bridge. */
function makeStore(over: Partial<UpdateDeps> = {}) {
  const calls: string[] = [];
  const warnings: string[] = [];
  const deps: UpdateDeps = {
    distribution: async () => 'appimage',
    updateCheck: async () => OFFER,
    updateInstall: async () => undefined,
    openRelease: async (url) => void calls.push(`open ${url}`),
    warn: (m) => void warnings.push(m),
    text: en,
    ...over,
  };
  return { store: new UpdateStore(deps), calls, warnings };
}

describe('check', () => {
  test.each([
    ['an offer', OFFER, 'available'],
    ['nothing newer', null, 'latest'],
  ] as const)('%s ends in %s and stores the build kind', async (_name, answer, state) => {
    const { store } = makeStore({ distribution: async () => 'deb', updateCheck: async () => answer });
    await store.check();
    const s = store.get();
    expect(s.state).toBe(state);
    expect(s.available).toEqual(answer);
    expect(s.distribution).toBe('deb');
    expect(s.manual).toBe(true);
    expect(s.busy).toBe(false);
  });

  test('is busy while checking and ignores a second check', async () => {
    const answer = deferred<UpdateOffer | null>();
    const updateCheck = vi.fn(() => answer.promise);
    const { store } = makeStore({ updateCheck });
    const first = store.check();
    await settle();
    expect(store.get()).toMatchObject({ state: 'checking', busy: true });
    await store.check();
    expect(updateCheck).toHaveBeenCalledTimes(1);
    answer.resolve(null);
    await first;
    expect(store.get().state).toBe('latest');
  });

  test('a failure shows the mapped message; a silent one only logs and goes back to idle', async () => {
    const fail = async () => {
      throw new Error('更新失败，请重试: Could not resolve host: updates.example.com');
    };
    const loud = makeStore({ updateCheck: fail });
    await loud.store.check();
    expect(loud.store.get()).toMatchObject({ state: 'failed', error: en('update.error.network') });
    expect(loud.warnings).toEqual(['update check: 更新失败，请重试: Could not resolve host: updates.example.com']);

    const quiet = makeStore({ updateCheck: fail });
    await quiet.store.check(true);
    expect(quiet.store.get()).toMatchObject({ state: 'idle', error: '' });
    expect(quiet.warnings).toEqual(['update check: 更新失败，请重试: Could not resolve host: updates.example.com']);
  });

  test('the not-configured text is shown as it is, and a new check clears the error', async () => {
    let configured = false;
    const { store } = makeStore({
      updateCheck: async () => {
        if (!configured) throw new Error(en('update.unconfigured'));
        return null;
      },
    });
    await store.check();
    expect(store.get().error).toBe(en('update.unconfigured'));
    configured = true;
    await store.check();
    expect(store.get()).toMatchObject({ state: 'latest', error: '' });
  });
});

describe('install', () => {
  test('an AppImage build downloads with progress, then restarts', async () => {
    const reports: (UpdateProgress | null)[] = [];
    const installed = deferred<void>();
    const restart = deferred<void>();
    const { store } = makeStore({
      updateInstall: async (progress, done) => {
        progress({ done: 0, total: 2048 });
        progress({ done: 1024, total: 2048 });
        await installed.promise;
        done();
        return restart.promise;
      },
    });
    store.snapshot.subscribe((s) => reports.push(s.progress));
    await store.check();
    const running = store.install();
    await settle();
    expect(store.get()).toMatchObject({ state: 'downloading', busy: true, progress: { done: 1024, total: 2048 } });
    expect(aboutUpdateView(store.get(), en).status).toBe('Downloading… 50%');
    // Installed: "restarting" shows while the program is being restarted.
    installed.resolve();
    await settle();
    expect(store.get()).toMatchObject({ state: 'restarting', busy: true });
    expect(aboutUpdateView(store.get(), en)).toMatchObject({ status: 'Installing and restarting…', button: null });
    restart.resolve();
    await running;
    expect(store.get()).toMatchObject({ state: 'restarting', busy: true });
    expect(reports).toContainEqual({ done: 0, total: null });
  });

  test('a manual build opens the release page, downloads nothing and stays available', async () => {
    const updateInstall = vi.fn(async () => undefined);
    const { store, calls } = makeStore({ distribution: async () => 'portable', updateInstall });
    await store.check();
    await store.install();
    expect(calls).toEqual([`open ${OFFER.url}`]);
    expect(updateInstall).not.toHaveBeenCalled();
    expect(store.get().state).toBe('available');
  });

  test('a manual build that cannot open the page says so for "open"', async () => {
    const { store, warnings } = makeStore({
      distribution: async () => 'deb',
      openRelease: async () => {
        throw new Error('xdg-open failed with exit code 3');
      },
    });
    await store.check();
    await store.install();
    expect(store.get()).toMatchObject({ state: 'available', error: en('update.error.open') });
    expect(warnings).toEqual(['update open: xdg-open failed with exit code 3']);
  });

  test('a declining hook goes back to available; a failure ends in failed with the mapped text', async () => {
    const { store } = makeStore({
      updateInstall: async () => {
        throw new Error('更新失败，请重试: signature verification failed: the package does not match its signature');
      },
    });
    await store.check();
    let answer = false;
    store.beforeInstall(async () => answer);
    await store.install();
    expect(store.get()).toMatchObject({ state: 'available', error: '' });
    answer = true;
    await store.install();
    expect(store.get()).toMatchObject({ state: 'failed', error: en('update.error.signature') });
    // The offer is kept: the user may try again.
    expect(aboutUpdateView(store.get(), en).button).toMatchObject({ label: 'Download and restart', disabled: false });
  });

  test('does nothing without an offer', async () => {
    const updateInstall = vi.fn(async () => undefined);
    const { store } = makeStore({ updateCheck: async () => null, updateInstall });
    await store.install();
    await store.check();
    await store.install();
    expect(updateInstall).not.toHaveBeenCalled();
    expect(store.get().state).toBe('latest');
  });
});

describe('error texts', () => {
  const unconfigured = en('update.unconfigured');
  test.each([
    ['check', 'invalid release JSON: not a JSON document', 'update.error.metadata'],
    ['check', 'release JSON request failed with HTTP 404', 'update.error.metadata'],
    ['check', 'HTTP 404 after connecting', 'update.error.metadata'],
    ['check', 'error sending request: dns error', 'update.error.network'],
    ['check', 'Failed to connect to 127.0.0.1 port 9: Connection refused', 'update.error.network'],
    ['check', 'Operation Timed Out after 30000 ms', 'update.error.network'],
    ['check', 'request time out', 'update.error.network'],
    ['check', 'the network is offline', 'update.error.network'],
    ['check', 'the connection broke off: transfer closed with 124 bytes remaining to read', 'update.error.network'],
    ['check', 'release JSON is missing platform linux-x86_64', 'update.error.metadata'],
    ['check', 'something else entirely', 'update.error.check'],
    ['install', 'the update public key is not valid base64', 'update.error.signature'],
    ['install', 'download interrupted: Transferred a partial file', 'update.error.download'],
    ['install', 'Unexpected EOF while reading', 'update.error.download'],
    ['install', 'body read error', 'update.error.download'],
    ['install', 'package request failed with HTTP 500', 'update.error.install'],
    ['install', 'could not write the package to disk: No space left on device', 'update.error.install'],
    ['open', 'xdg-open failed with exit code 4', 'update.error.open'],
    ['open', 'Invalid release URL', 'update.error.open'],
  ] as const)('%s failing with "%s" shows %s', (action, message, key) => {
    expect(updateErrorKey(action, message, unconfigured)).toBe(key);
  });

  test('the not-configured text passes as it is', () => {
    expect(updateErrorKey('check', unconfigured, unconfigured)).toBeNull();
  });
});

describe('about section', () => {
  const base = { available: null, progress: null, error: '', distribution: 'appimage', busy: false, manual: false };

  test.each([
    [{ state: 'idle' }, { button: 'Check for updates', status: null }],
    [{ state: 'checking', busy: true }, { button: 'Check for updates', disabled: true, status: 'Checking for updates…' }],
    [{ state: 'latest' }, { button: 'Check for updates', status: 'You are up to date' }],
    [{ state: 'failed', error: 'E' }, { button: 'Check for updates', status: null, error: 'E' }],
    [{ state: 'available', available: OFFER }, { offer: 'New version available 1.7.0', button: 'Download and restart' }],
    [
      { state: 'available', available: OFFER, manual: true, distribution: 'deb' },
      { offer: 'New version available 1.7.0', manual: 'Please update this build from the download page.', button: 'Open release downloads' },
    ],
    [{ state: 'downloading', busy: true, available: OFFER, progress: { done: 0, total: null } }, { offer: 'New version available 1.7.0', status: 'Downloading… 0 KiB', button: null }],
    [{ state: 'downloading', busy: true, available: OFFER, progress: { done: 5 * 1024 + 900, total: null } }, { offer: 'New version available 1.7.0', status: 'Downloading… 5 KiB', button: null }],
    [{ state: 'downloading', busy: true, available: OFFER, progress: { done: 999, total: 1000 } }, { offer: 'New version available 1.7.0', status: 'Downloading… 99%', button: null }],
    [{ state: 'downloading', busy: true, available: OFFER, progress: { done: 1200, total: 1000 } }, { offer: 'New version available 1.7.0', status: 'Downloading… 100%', button: null }],
    [{ state: 'restarting', busy: true, available: OFFER }, { offer: 'New version available 1.7.0', status: 'Installing and restarting…', button: null }],
  ] as const)('%o shows %o', (fields, shown) => {
    const view = aboutUpdateView({ ...base, ...fields } as never, en);
    const expected = shown as { offer?: string; manual?: string; button?: string | null; disabled?: boolean; status?: string | null; error?: string };
    expect(view.offer).toBe(expected.offer ?? null);
    expect(view.manualNote).toBe(expected.manual ?? null);
    if ('status' in expected) expect(view.status).toBe(expected.status);
    if (expected.button === null) expect(view.button).toBeNull();
    else expect(view.button?.label).toBe(expected.button);
    if (expected.button) expect(view.button?.disabled).toBe(expected.disabled ?? false);
    expect(view.error).toBe(expected.error ?? '');
  });

  test('the tooltip names the offered version', () => {
    expect(offerTip({ available: OFFER }, en)).toBe('New version available 1.7.0');
    expect(offerTip({ available: OFFER }, (k) => tables.zh[k])).toBe('发现新版本 1.7.0');
    expect(offerTip({ available: null }, en)).toBe('');
  });
});

const NOTES = `# Notes

## 1.6.1 (2026-12-18)

- **feat:** Faster charts
- **fix：** Port list refresh
- A **bold** plain line

### Details


More text
## 1.6.0 (2026-11-01)
- **feat:** Old thing

## 1.5.0 (2026-10-01)
<!-- nothing yet -->
-

## v1.4.0 (2026-09-01)
- Tagged with a v
`;

describe('release notes', () => {
  test('a section is cut at the next heading and cleaned', () => {
    expect(releaseNotesSection(NOTES, '1.6.1')).toBe('- Faster charts\n- Port list refresh\n- A bold plain line\nDetails\nMore text');
    expect(releaseNotesSection(NOTES, '1.6.0')).toBe('- Old thing');
    expect(releaseNotesSection(NOTES, '1.4.0')).toBe('- Tagged with a v');
  });

  test('a section of headings, comments and bare markers, or no section, is empty', () => {
    expect(releaseNotesSection(NOTES, '1.5.0')).toBe('');
    expect(releaseNotesSection(NOTES, '1.6')).toBe('');
    expect(releaseNotesSection(NOTES, '9.9.9')).toBe('');
  });

  function memory(initial: Record<string, string> = {}) {
    const data = new Map(Object.entries(initial));
    return {
      data,
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => void data.set(k, v),
    };
  }

  test.each([
    ['an update', { 'serial.lastVersion': '1.6.0' }, false, true],
    ['the same version', { 'serial.lastVersion': '1.6.1' }, true, false],
    ['a first run', {}, false, false],
    ['an old install without a stored version', {}, true, true],
  ])('%s: notes due %s', (_name, stored, welcomeDone, due) => {
    const storage = memory(stored as Record<string, string>);
    expect(releaseNotesDue(storage, '1.6.1', welcomeDone as boolean)).toBe(due);
    expect(storage.data.get('serial.lastVersion')).toBe('1.6.1');
  });

  test('a storage that cannot be written shows no notes', () => {
    const storage = {
      getItem: () => '1.6.0',
      setItem: () => {
        throw new Error('full');
      },
    };
    expect(releaseNotesDue(storage, '1.6.1', true)).toBe(false);
  });
});

describe('start-up', () => {
  function env(stored: Record<string, string>, checkUpdates = true) {
    const data = new Map(Object.entries(stored));
    const boxes: AlertBox[] = [];
    return {
      boxes,
      data,
      value: {
        version: '1.6.1',
        storage: { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v) },
        welcomeCompleted: true,
        checkUpdates,
        notes: () => NOTES,
        showAlert: async (box: AlertBox) => void boxes.push(box),
      },
    };
  }

  test('after an update: one notes box, then a silent check; the next start shows none', async () => {
    const updateCheck = vi.fn(async () => null);
    const { store } = makeStore({ updateCheck });
    const e = env({ 'serial.lastVersion': '1.6.0' });
    await store.init(e.value);
    expect(e.boxes).toEqual([
      {
        title: 'Updated to v1.6.1',
        message: "What's new:",
        detail: '- Faster charts\n- Port list refresh\n- A bold plain line\nDetails\nMore text',
        okText: 'Got it',
        alert: true,
      },
    ]);
    expect(updateCheck).toHaveBeenCalledTimes(1);
    expect(store.get().state).toBe('latest');
    await store.init(e.value);
    expect(e.boxes).toHaveLength(1);
  });

  test('a version without notes says so, without a detail', async () => {
    const { store } = makeStore();
    const e = env({ 'serial.lastVersion': '1.6.0' });
    e.value.notes = () => '## 1.6.1 (2026-12-18)\n\n';
    await store.init(e.value);
    expect(e.boxes).toEqual([{ title: 'Updated to v1.6.1', message: 'No release notes.', okText: 'Got it', alert: true }]);
  });

  test('a development build does nothing; the preference can turn the check off', async () => {
    const dev = makeStore({ distribution: async () => 'development' });
    const devEnv = env({ 'serial.lastVersion': '1.6.0' });
    await dev.store.init(devEnv.value);
    expect(devEnv.boxes).toEqual([]);
    expect(devEnv.data.get('serial.lastVersion')).toBe('1.6.0');
    expect(dev.store.get().state).toBe('idle');

    const updateCheck = vi.fn(async () => OFFER);
    const off = makeStore({ updateCheck });
    await off.store.init(env({ 'serial.lastVersion': '1.6.1' }, false).value);
    expect(updateCheck).not.toHaveBeenCalled();
  });

  test('a silent check that fails at start-up stays idle and only logs', async () => {
    const { store, warnings } = makeStore({
      updateCheck: async () => {
        throw new Error('release JSON request failed with HTTP 500');
      },
    });
    await store.init(env({ 'serial.lastVersion': '1.6.1' }).value);
    expect(store.get()).toMatchObject({ state: 'idle', error: '' });
    expect(warnings).toEqual(['update check: release JSON request failed with HTTP 500']);
  });
});

describe('before install', () => {
  function guard(connected: boolean, autoSending: boolean, confirmAnswer: boolean) {
    const steps: string[] = [];
    const hook = installGuard({
      connected: () => connected,
      autoSending: () => autoSending,
      confirm: async (o) => {
        steps.push(`confirm ${o.title} | ${o.message} | ${o.okText} | ${o.cancelText}`);
        return confirmAnswer;
      },
      stopAutoSend: () => void steps.push('stop auto-send'),
      closeConnection: async () => void steps.push('close'),
      saveSettings: () => void steps.push('save'),
      text: en,
    });
    return { hook, steps };
  }

  test('an idle workspace is saved without asking', async () => {
    const { hook, steps } = guard(false, false, false);
    expect(await hook()).toBe(true);
    expect(steps).toEqual(['save']);
  });

  test('an open port asks first; declining changes nothing', async () => {
    const declined = guard(true, true, false);
    expect(await declined.hook()).toBe(false);
    expect(declined.steps).toEqual([
      'confirm Download and restart | Installing the update stops auto-send, disconnects the port, and clears unsaved logs on restart. Continue? | Continue updating | Cancel',
    ]);
    const accepted = guard(true, true, true);
    expect(await accepted.hook()).toBe(true);
    expect(accepted.steps.slice(1)).toEqual(['stop auto-send', 'close', 'save']);
  });
});

test('the store is readable as a Svelte store', async () => {
  const { store } = makeStore();
  await store.check();
  expect(get(store.snapshot).available).toEqual(OFFER);
});
