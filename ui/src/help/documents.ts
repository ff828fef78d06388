// The help documents, fetched once per language. A failed fetch gives an
// empty text that is not kept, so the next rendering tries again.
import { renderHelp, type RenderedHelp } from './render';

export type HelpLanguage = 'zh' | 'en';

export interface FetchLike {
  (url: string): Promise<{ ok: boolean; status: number; text(): Promise<string> }>;
}

export function helpUrl(lang: HelpLanguage): string {
  return `help/help.${lang}.md`;
}

export class HelpDocuments {
  private readonly texts = new Map<HelpLanguage, string>();

  constructor(private readonly fetcher: FetchLike) {}

  async text(lang: HelpLanguage): Promise<string> {
    const kept = this.texts.get(lang);
    if (kept !== undefined) return kept;
    try {
      const res = await this.fetcher(helpUrl(lang));
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      const text = await res.text();
      this.texts.set(lang, text);
      return text;
    } catch (err) {
      console.error('[help] fetch md failed:', err);
      return '';
    }
  }
}

export interface HelpContent extends RenderedHelp {
  lang: HelpLanguage;
  /** Set when the Markdown could not be rendered: the article shows this text as is. */
  rawText: string | null;
}

/** Renders a document, falling back to its raw text when rendering fails. */
export function renderDocument(lang: HelpLanguage, markdown: string): HelpContent {
  try {
    return { lang, ...renderHelp(markdown), rawText: null };
  } catch (err) {
    console.error('[help] markdown rendering failed:', err);
    return { lang, html: '', toc: [], rawText: markdown };
  }
}
