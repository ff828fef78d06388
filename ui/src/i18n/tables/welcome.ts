// Texts of the first-run welcome screen. Each entry is [Chinese, English].
import type { PairTable } from './types';

export const welcomeTexts: PairTable = {
  'welcome.greeting': ['你好', 'Hello'],
  'welcome.continue': ['继续', 'Continue'],
  'welcome.back': ['返回', 'Back'],
  'welcome.close': ['关闭应用', 'Close app'],
  'welcome.settings': ['设置', 'Settings'],
  'welcome.language': ['语言', 'Language'],
  'welcome.system': ['跟随系统', 'System'],
  'welcome.current': ['保留当前', 'Keep current'],
  'welcome.light': ['浅色', 'Light'],
  'welcome.dark': ['深色', 'Dark'],
  'welcome.appearance': ['外观', 'Appearance'],
  'welcome.start': ['开始使用', 'Get started'],
  'welcome.saveError': ['设置保存失败，请重试。', 'Could not save settings. Please try again.'],
};
