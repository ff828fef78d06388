// The colour themes in display order: names, light/dark type, the four
// receive-view colours and the three base colours each palette grows from.

export type ThemeType = 'light' | 'dark';

export interface ThemeColors {
  rxColor: string;
  txColor: string;
  sysColor: string;
  filterHitColor: string;
}

export interface Theme {
  id: string;
  name: { zh: string; en: string };
  type: ThemeType;
  colors: ThemeColors;
  base: { bg: string; fg: string; accent: string };
}

type Row = [id: string, zh: string, en: string, type: ThemeType, rx: string, tx: string, sys: string, hit: string, bg: string, fg: string, accent: string];

const rows: Row[] = [
  ['light', '素白', 'Snow', 'light', '#303b4b', '#245fc7', '#246c43', '#e8be59', '#ffffff', '#1d1d1f', '#006edb'],
  ['markdown', '书页', 'Folio', 'light', '#24292f', '#0969da', '#246c43', '#e8be59', '#ffffff', '#24292f', '#0969da'],
  ['sakura', '樱粉', 'Sakura', 'light', '#513344', '#b33567', '#246c43', '#e8be59', '#fffafc', '#513344', '#b33567'],
  ['clear-sky', '晴空', 'Clear Sky', 'light', '#29445b', '#236caa', '#246c43', '#e8be59', '#f7fafd', '#29445b', '#b43870'],
  ['risograph', '套印', 'Riso', 'light', '#242c67', '#a52e20', '#2d623f', '#eeb83d', '#fff9e6', '#242c67', '#a52e20'],
  ['blue', '雾蓝', 'Mist Blue', 'light', '#273b58', '#285fa6', '#246c43', '#e8be59', '#f2f6fc', '#273b58', '#285fa6'],
  ['bamboo', '竹青', 'Bamboo', 'light', '#233a2c', '#1f5f8b', '#2b6e4b', '#e3b23c', '#eef4ef', '#233a2c', '#2b6e4b'],
  ['rice-paper', '宣纸', 'Rice Paper', 'light', '#3a3128', '#9a3b2a', '#3f5e2c', '#d9a441', '#f6f1e4', '#3a3128', '#9a3b2a'],
  ['stone', '岩灰', 'Stone', 'light', '#22272e', '#2f5c8f', '#1f5f3b', '#e0b44c', '#e4e6e9', '#22272e', '#3d5a80'],
  ['tribute', '纪念 · 浅色', 'Tribute · Light', 'light', '#2c455c', '#116e9b', '#285f6c', '#c5609d', '#d7e2eb', '#2c455c', '#116e9b'],
  ['dark', '石墨', 'Graphite', 'dark', '#d7dde7', '#80b5ff', '#85d6a7', '#e3b65c', '#1c1c1e', '#e5e5e7', '#409cff'],
  ['dusk', '暮岩', 'Dusk', 'dark', '#e5e9f0', '#88c0d0', '#a3be8c', '#ebcb8b', '#333946', '#e5e9f0', '#88c0d0'],
  ['violet-night', '紫夜', 'Violet Night', 'dark', '#f8f8f2', '#8be9fd', '#50fa7b', '#f1fa8c', '#282a36', '#f8f8f2', '#bd93f9'],
  ['moss', '苔炭', 'Moss', 'dark', '#efefe5', '#a9dc76', '#85d6a7', '#e3b65c', '#272822', '#efefe5', '#a9dc76'],
  ['rose-veil', '蔷薇', 'Rose Veil', 'dark', '#e2e7ec', '#efaba6', '#92dec9', '#e7bc74', '#191e23', '#dce1e5', '#e4a8a3'],
  ['tribute-dark', '纪念 · 深色', 'Tribute · Dark', 'dark', '#d3dfec', '#65c9f2', '#9bcfd9', '#e38cbe', '#101b2c', '#d3dfec', '#65c9f2'],
  ['ember', '余烬', 'Ember', 'dark', '#efe4de', '#efb081', '#98d6e9', '#f1c764', '#1b1817', '#e4dfdb', '#e8ac81'],
  ['acid-radio', '霓虹', 'Neon', 'dark', '#f3e8fc', '#d6ff47', '#84e8bd', '#ffad67', '#1c122c', '#f3e8fc', '#ffad67'],
  ['foc-tuner', '深海', 'Deep Sea', 'dark', '#d9e4ed', '#55d6b0', '#85d6a7', '#e3b65c', '#10161e', '#d9e4ed', '#55d6b0'],
  ['crimson-ink', '绯墨', 'Crimson Ink', 'dark', '#e9e4e7', '#ff839c', '#85d6a7', '#e3b65c', '#151417', '#e9e4e7', '#ff839c'],
  ['obsidian', '曜石', 'Obsidian', 'dark', '#f2f2f2', '#ffd166', '#6ee7a8', '#f0a35e', '#000000', '#f2f2f2', '#ffd166'],
];

export const THEMES: readonly Theme[] = rows.map(([id, zh, en, type, rxColor, txColor, sysColor, filterHitColor, bg, fg, accent]) => ({
  id,
  name: { zh, en },
  type,
  colors: { rxColor, txColor, sysColor, filterHitColor },
  base: { bg, fg, accent },
}));

export const DEFAULT_THEME = 'light';

const byId = new Map(THEMES.map((t) => [t.id, t]));

export function getTheme(id: string): Theme | undefined {
  return byId.get(id);
}

export function isThemeId(id: string): boolean {
  return byId.has(id);
}

/** English name for "en", Chinese otherwise, the id itself for an unknown id. */
export function themeName(id: string, language: string): string {
  const theme = byId.get(id);
  if (!theme) return id;
  return language === 'en' ? theme.name.en : theme.name.zh;
}

export function isTributeTheme(id: string): boolean {
  return id.startsWith('tribute');
}
