// The chart's X axis and trigger as preference fields and back.
import type { Preferences } from '../prefs/preferences';
import type { ChartSettings } from './chartState';

type ChartPrefs = Pick<Preferences, 'chartXAxis' | 'triggerEdge' | 'triggerChannel' | 'triggerLevel' | 'triggerSweep'>;

export function chartSettingsFrom(p: ChartPrefs): ChartSettings {
  return {
    xAxis: p.chartXAxis,
    trigger: { edge: p.triggerEdge, channel: p.triggerChannel, level: p.triggerLevel, sweep: p.triggerSweep },
  };
}

export function chartSettingsPrefs(s: ChartSettings): ChartPrefs {
  return {
    chartXAxis: s.xAxis,
    triggerEdge: s.trigger.edge,
    triggerChannel: s.trigger.channel,
    triggerLevel: s.trigger.level,
    triggerSweep: s.trigger.sweep,
  };
}
