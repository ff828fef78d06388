// Turns a help document (Markdown) into the HTML of the help article and its
// table of contents. Documents are trusted less than code: raw HTML in them is
// shown as text, and links or images may only point at harmless targets.
import { Marked, type Tokens } from 'marked';

export interface HelpHeading {
  id: string;
  text: string;
}

export interface RenderedHelp {
  html: string;
  /** One entry per level-2 heading, in document order. */
  toc: HelpHeading[];
}

/** `## Title {#my-id}` gives the heading an id of its own. */
const EXPLICIT_ID = /\s*\{#([A-Za-z][\w-]*)\}\s*$/;
const SAFE_LINK = /^(#|https?:\/\/|mailto:)/i;
const SAFE_IMAGE = /^(data:image\/(png|jpeg|gif|webp);|(?![a-z][a-z0-9+.-]*:)[^\\]+$)/i;

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

function plainText(html: string): string {
  return html
    .replace(/<[^>]*>/g, '')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, '&')
    .trim();
}

export function renderHelp(markdown: string): RenderedHelp {
  const toc: HelpHeading[] = [];
  let numbered = 0;
  const marked = new Marked({ gfm: true, async: false });
  marked.use({
    renderer: {
      html({ text }: Tokens.HTML | Tokens.Tag): string {
        return escapeHtml(text);
      },
      heading({ tokens, depth }: Tokens.Heading): string {
        let inner = this.parser.parseInline(tokens);
        let id = '';
        const explicit = EXPLICIT_ID.exec(inner);
        if (explicit) {
          id = explicit[1];
          inner = inner.slice(0, explicit.index);
        }
        if (depth === 2) {
          if (!id) id = `help-h2-${++numbered}`;
          toc.push({ id, text: plainText(inner) });
        }
        const idAttr = id ? ` id="${escapeHtml(id)}"` : '';
        return `<h${depth}${idAttr}>${inner}</h${depth}>\n`;
      },
      link({ href, title, tokens }: Tokens.Link): string {
        const inner = this.parser.parseInline(tokens);
        if (!SAFE_LINK.test(href)) return inner;
        const titleAttr = title ? ` title="${escapeHtml(title)}"` : '';
        return `<a href="${escapeHtml(href)}"${titleAttr}>${inner}</a>`;
      },
      image({ href, title, text }: Tokens.Image): string {
        if (!SAFE_IMAGE.test(href)) return escapeHtml(text);
        const titleAttr = title ? ` title="${escapeHtml(title)}"` : '';
        return `<img src="${escapeHtml(href)}" alt="${escapeHtml(text)}"${titleAttr}>`;
      },
    },
  });
  const html = marked.parse(markdown) as string;
  return { html, toc };
}

/** What scroll tracking needs to know about the article. */
export interface ScrollMetrics {
  articleTop: number;
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
  /** Viewport tops of the level-2 headings, in order. */
  headingTops: readonly number[];
}

/**
 * The index of the chapter being read: the last heading at or above 28 px
 * below the article's top (the first if none); at the very end of a scrolled
 * article, the last one. -1 when nothing can be marked.
 */
export function currentHeadingIndex(m: ScrollMetrics): number {
  const count = m.headingTops.length;
  if (count === 0 || m.clientHeight <= 0) return -1;
  if (m.scrollTop > 0 && m.scrollTop + m.clientHeight >= m.scrollHeight - 2) return count - 1;
  let current = 0;
  for (let i = 0; i < count; i++) {
    if (m.headingTops[i] <= m.articleTop + 28) current = i;
  }
  return current;
}

/** The article's scroll position that puts a heading 24 px below its top. */
export function scrollTargetFor(articleTop: number, scrollTop: number, headingTop: number): number {
  return Math.max(0, scrollTop + headingTop - articleTop - 24);
}
