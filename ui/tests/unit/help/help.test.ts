import { describe, expect, test, vi } from 'vitest';
import { HelpController } from '../../../src/help/helpController';
import type { FetchLike } from '../../../src/help/documents';
import { currentHeadingIndex, renderHelp, scrollTargetFor } from '../../../src/help/render';
import helpEn from '../../../help/help.en.md?raw';
import helpZh from '../../../help/help.zh.md?raw';

describe('help rendering', () => {
  test('level-2 headings get running ids unless they carry their own, and form the contents', () => {
    const { html, toc } = renderHelp('# Title\n\n## First {#intro}\n\ntext\n\n## Second *part*\n\n### Sub\n\n## Third\n');
    expect(toc).toEqual([
      { id: 'intro', text: 'First' },
      { id: 'help-h2-1', text: 'Second part' },
      { id: 'help-h2-2', text: 'Third' },
    ]);
    expect(html).toContain('<h2 id="intro">First</h2>');
    expect(html).toContain('<h2 id="help-h2-1">Second <em>part</em></h2>');
    expect(html).toMatch(/<h3>Sub<\/h3>/);
    expect(html).not.toContain('{#');
  });

  test('tables and code blocks render; code is escaped', () => {
    const { html } = renderHelp('| a | b |\n| --- | --- |\n| 1 | 2 |\n\n```c\nif (a < b) x = "&";\n```\n');
    expect(html).toContain('<table>');
    expect(html).toContain('<td>2</td>');
    expect(html).toContain('if (a &lt; b) x = &quot;&amp;&quot;;');
  });

  test.each([
    ['raw block HTML', '<script>alert(1)</script>\n', '<script'],
    ['inline HTML', 'a <img src=x onerror=alert(1)> b', '<img'],
    ['javascript link', '[click](javascript:alert(1))', 'href'],
    ['data link', '[x](data:text/html,hi)', 'href'],
    ['remote image', '![pic](http://example.invalid/a.png)', '<img'],
  ])('%s never reaches the page as markup', (_name, markdown, forbidden) => {
    expect(renderHelp(markdown).html).not.toContain(forbidden);
  });

  test('harmless links and images keep working', () => {
    const { html } = renderHelp('[top](#help-h2-1) [site](https://example.com) ![icon](img/icon.png)');
    expect(html).toContain('<a href="#help-h2-1">top</a>');
    expect(html).toContain('<a href="https://example.com">site</a>');
    expect(html).toContain('<img src="img/icon.png" alt="icon">');
  });
});

describe('help scroll tracking', () => {
  const base = { articleTop: 100, scrollTop: 50, scrollHeight: 2000, clientHeight: 500 };
  test.each([
    ['nothing passed yet: the first', { headingTops: [300, 700, 1200] }, 0],
    ['heading exactly at top + 28', { headingTops: [-200, 128, 900] }, 1],
    ['heading one pixel below the line', { headingTops: [-200, 129, 900] }, 0],
    ['all passed: the last', { headingTops: [-900, -400, 10] }, 2],
    ['end of the article marks the last even when low', { scrollTop: 1498, headingTops: [-900, 50, 400] }, 2],
    ['end reached but never scrolled', { scrollTop: 0, scrollHeight: 500, headingTops: [120, 400] }, 0],
    ['no headings', { headingTops: [] }, -1],
    ['no height', { clientHeight: 0, headingTops: [120] }, -1],
  ])('%s', (_name, over, expected) => {
    expect(currentHeadingIndex({ ...base, ...over })).toBe(expected);
  });

  test('a contents link puts its heading 24 px below the article top', () => {
    expect(scrollTargetFor(100, 300, 600)).toBe(776);
    expect(scrollTargetFor(100, 0, 110)).toBe(0);
  });
});

function fakeFetch(docs: Record<string, string | number>) {
  const calls: string[] = [];
  const fetcher: FetchLike = async (url) => {
    calls.push(url);
    const doc = docs[url];
    if (doc === undefined) throw new Error('network down');
    if (typeof doc === 'number') return { ok: false, status: doc, text: async () => '' };
    return { ok: true, status: 200, text: async () => doc };
  };
  return { fetcher, calls };
}

describe('help controller', () => {
  test('fetches each language once and re-renders on a language change only after the first rendering', async () => {
    const { fetcher, calls } = fakeFetch({ 'help/help.zh.md': '## 串口收发\n', 'help/help.en.md': '## Serial Port & Data\n' });
    const help = new HelpController(fetcher);
    const seen: (string | undefined)[] = [];
    help.content.subscribe((c) => seen.push(c?.toc[0]?.text));

    await help.languageChanged('en');
    expect(calls).toEqual([]);

    await help.ensureRendered('zh');
    await help.ensureRendered('zh');
    await help.languageChanged('en');
    await help.languageChanged('zh');
    expect(calls).toEqual(['help/help.zh.md', 'help/help.en.md']);
    expect(seen).toEqual([undefined, '串口收发', 'Serial Port & Data', '串口收发']);
  });

  test('a failed fetch logs, shows an empty help and is tried again next time', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const docs: Record<string, string | number> = { 'help/help.en.md': 404 };
    const { fetcher, calls } = fakeFetch(docs);
    const help = new HelpController(fetcher);
    let last: unknown = 'unset';
    help.content.subscribe((c) => (last = c));

    await help.ensureRendered('en');
    expect(last).toMatchObject({ lang: 'en', html: '', toc: [] });
    expect(error.mock.calls[0][0]).toBe('[help] fetch md failed:');

    delete docs['help/help.en.md'];
    await help.ensureRendered('en');
    docs['help/help.en.md'] = '## Keyboard Shortcuts\n';
    await help.ensureRendered('en');
    expect(calls).toHaveLength(3);
    expect(last).toMatchObject({ toc: [{ id: 'help-h2-1', text: 'Keyboard Shortcuts' }] });
    error.mockRestore();
  });

  test('a slow answer for a language no longer wanted is dropped', async () => {
    let releaseZh: (text: string) => void = () => undefined;
    const fetcher: FetchLike = (url) =>
      url.endsWith('zh.md')
        ? new Promise((resolve) => (releaseZh = (t) => resolve({ ok: true, status: 200, text: async () => t })))
        : Promise.resolve({ ok: true, status: 200, text: async () => '## English\n' });
    const help = new HelpController(fetcher);
    let lang: string | undefined;
    help.content.subscribe((c) => (lang = c?.lang));
    const zh = help.ensureRendered('zh');
    await help.ensureRendered('en');
    releaseZh('## 中文\n');
    await zh;
    expect(lang).toBe('en');
  });
});

describe('help documents', () => {
  test.each([
    ['zh', helpZh, ['串口收发', '筛选、搜索与数据流', '实时波形', '常用快捷键']],
    ['en', helpEn, ['Serial Port & Data', 'Filtering, Search & Data Stream', 'Waveform Plotting', 'Keyboard Shortcuts']],
  ])('%s has the four chapters, the shortcut table and C examples', (_lang, text, chapters) => {
    const { html, toc } = renderHelp(text);
    expect(toc.map((h) => h.text)).toEqual(chapters);
    for (const key of ['Ctrl+Enter', 'Ctrl+F', 'Ctrl+,', 'Ctrl+/', 'Ctrl+O', 'Ctrl+L', 'Space', 'Ctrl+S', 'Ctrl+J']) {
      expect(html).toContain(`<code>${key}</code>`);
    }
    expect(html.match(/<code class="language-c">/g)).toHaveLength(2);
    expect(html).toContain('00 00 80 7F');
    expect(html).toContain('ch:1.25,-3.40');
  });
});
