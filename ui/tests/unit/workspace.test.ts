import { describe, expect, test, vi } from 'vitest';
import { StartupSequence, STARTUP_STEPS } from '../../src/services/startup';
import { WorkspaceTabs } from '../../src/services/tabs';
import { get } from 'svelte/store';

describe('workspace tabs', () => {
  test('the send area remembers its state per work tab and hides on Help', () => {
    const tabs = new WorkspaceTabs();
    expect(get(tabs.sendOpen)).toBe(true);
    tabs.switchTab('chart');
    expect(get(tabs.sendOpen)).toBe(false);
    tabs.setSendOpen(true);
    tabs.setSendOpen(false);
    tabs.switchTab('data');
    expect(get(tabs.sendOpen)).toBe(true);
    tabs.switchTab('chart');
    expect(get(tabs.sendOpen)).toBe(false);
    tabs.switchTab('help');
    expect([get(tabs.sendShown), get(tabs.sendOpen)]).toEqual([false, false]);
    tabs.toggleSendOpen();
    tabs.switchTab('data');
    expect(get(tabs.sendOpen)).toBe(true);
  });

  test('the help toggle returns to the last of Data and Chart', () => {
    const tabs = new WorkspaceTabs();
    tabs.switchTab('chart');
    tabs.toggleHelp();
    expect(tabs.current().tab).toBe('help');
    tabs.toggleHelp();
    expect(tabs.current().tab).toBe('chart');
    tabs.switchTab('data');
    tabs.switchTab('help');
    tabs.toggleHelp();
    expect(tabs.current().tab).toBe('data');
  });

  test('the left panel hidden from the chart toolbar stays shown on Data, and is hidden on Help', () => {
    const tabs = new WorkspaceTabs();
    tabs.switchTab('chart');
    tabs.setLeftHiddenOnChart(true);
    expect(get(tabs.leftPanelShown)).toBe(false);
    tabs.switchTab('data');
    expect(get(tabs.leftPanelShown)).toBe(true);
    tabs.switchTab('chart');
    expect(get(tabs.leftPanelShown)).toBe(false);
    tabs.setLeftHiddenOnChart(false);
    tabs.switchTab('help');
    expect(get(tabs.leftPanelShown)).toBe(false);
  });

  test('the chart hears whether it is visible, and listeners hear every shown tab', () => {
    const tabs = new WorkspaceTabs();
    const visible: boolean[] = [];
    const shown: string[] = [];
    tabs.setChartVisibility((v) => visible.push(v));
    tabs.onTabShown((t) => shown.push(t));
    tabs.switchTab('chart');
    tabs.switchTab('help');
    tabs.switchTab('data');
    expect(visible).toEqual([true, false, false]);
    expect(shown).toEqual(['chart', 'help', 'data']);
  });
});

describe('start-up sequence', () => {
  test('steps run in their fixed order whatever the registration order, and a failure does not stop the rest', async () => {
    const seq = new StartupSequence();
    const ran: string[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    seq.on('ready', () => void ran.push('ready'));
    seq.on('shortcuts', () => void ran.push('shortcuts'));
    seq.on('ports', async () => {
      await Promise.resolve();
      ran.push('ports');
      throw new Error('no ports');
    });
    seq.on('theme', () => void ran.push('theme'));
    seq.on('closeStale', () => void ran.push('closeStale'));
    seq.on('theme', () => void ran.push('theme 2'));
    await seq.run();
    await seq.run();
    expect(ran).toEqual(['theme', 'theme 2', 'closeStale', 'ports', 'ready', 'shortcuts']);
    expect(error).toHaveBeenCalledTimes(1);
    error.mockRestore();
    expect(STARTUP_STEPS.indexOf('ready')).toBe(STARTUP_STEPS.length - 2);
  });
});
