// The settings sections shown in the navigation and the keyboard rules of
// the dialog: arrow keys in the section list, and the Tab cycle that keeps
// the focus inside the dialog.
import type { SettingsSection } from '../prefs/store';

/** The sections this build shows, in navigation order. */
export const SHOWN_SECTIONS: readonly SettingsSection[] = ['appearance', 'behaviour', 'shortcuts', 'protocols', 'scripts', 'diagnostics', 'about'];

export function shownSection(section: SettingsSection): SettingsSection {
  return SHOWN_SECTIONS.includes(section) ? section : 'appearance';
}

/** The section an arrow, Home or End key selects in the list, or null for other keys. */
export function sectionForKey(key: string, current: SettingsSection, list: readonly SettingsSection[] = SHOWN_SECTIONS): SettingsSection | null {
  const index = Math.max(0, list.indexOf(current));
  switch (key) {
    case 'ArrowUp':
      return list[Math.max(0, index - 1)];
    case 'ArrowDown':
      return list[Math.min(list.length - 1, index + 1)];
    case 'Home':
      return list[0];
    case 'End':
      return list[list.length - 1];
    default:
      return null;
  }
}

/**
 * Where Tab (or Shift+Tab) moves among `count` focusable elements when the
 * focus is at `index` (-1: not on any of them), wrapping at both ends.
 */
export function cycleFocus(count: number, index: number, backwards: boolean): number {
  if (count <= 0) return -1;
  if (index < 0) return backwards ? count - 1 : 0;
  return backwards ? (index - 1 + count) % count : (index + 1) % count;
}
