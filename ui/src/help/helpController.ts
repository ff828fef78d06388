// Keeps the help article in the current language: `ensureRendered` renders it
// when the help tab is opened, and a language change re-renders it at once
// once it has been rendered. Answers for a language that is no longer wanted
// are dropped.
import { writable, type Readable } from 'svelte/store';
import { HelpDocuments, renderDocument, type FetchLike, type HelpContent, type HelpLanguage } from './documents';

export class HelpController {
  private readonly documents: HelpDocuments;
  private readonly store = writable<HelpContent | null>(null);
  readonly content: Readable<HelpContent | null> = { subscribe: this.store.subscribe };
  private shown: HelpLanguage | null = null;
  private wanted: HelpLanguage | null = null;
  private rendered = false;

  constructor(fetcher: FetchLike) {
    this.documents = new HelpDocuments(fetcher);
  }

  async ensureRendered(lang: HelpLanguage): Promise<void> {
    if (this.shown === lang) return;
    this.wanted = lang;
    const text = await this.documents.text(lang);
    if (this.wanted !== lang) return;
    this.store.set(renderDocument(lang, text));
    this.rendered = true;
    // An empty text (failed fetch) is not marked as shown, so reopening retries.
    this.shown = text ? lang : null;
  }

  /** The language changed: follow it if the help has been rendered before. */
  languageChanged(lang: HelpLanguage): Promise<void> {
    return this.rendered ? this.ensureRendered(lang) : Promise.resolve();
  }
}
