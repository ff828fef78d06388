// The toy stage of the workspace: covered while the settings page, the
// welcome screen or a confirmation box is up; the tribute board joins while
// the tribute skin is active.
import { derived, readable, type Readable } from 'svelte/store';
import type { ConfirmState } from '../../bridge/confirm';
import { TRIBUTE_PICTURES } from '../../theme/celebration';
import type { ThemeManager } from '../../theme/manager';
import { getTheme, isTributeTheme } from '../../theme/themes';
import type { PreferencesStore } from '../../prefs/store';
import { createToyStage, type ToyStage } from './stage';

export function createWorkspaceToyStage(
  preferences: PreferencesStore,
  themeManager: ThemeManager,
  welcomeShown: Readable<boolean>,
  confirmBox: Readable<ConfirmState | null>,
): ToyStage {
  const covered = derived([preferences.open, welcomeShown, confirmBox], ([settings, welcome, box]) => settings || welcome || box !== null);
  const tribute = readable(isTributeTheme(themeManager.getCurrent()), (set) => themeManager.onDidChangeTheme((id: string) => set(isTributeTheme(id))));
  return createToyStage({
    covered,
    tribute,
    secondAccent: () => getTheme(themeManager.getCurrent())?.colors.filterHitColor ?? '#c5609d',
    pictures: TRIBUTE_PICTURES,
  });
}
