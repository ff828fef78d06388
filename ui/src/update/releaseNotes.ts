// The release notes shown once after an update: which version's section of
// the built-in notes, and whether to show it at all.
//
// The notes are Markdown with one "## <version> (<date>)" heading per version.
import { StorageKeys } from '../storage/keys';

/** The section of `version`, cleaned for a plain-text box; '' when it has no content. */
export function releaseNotesSection(markdown: string, version: string): string {
  const lines = markdown.split(/\r?\n/);
  const start = lines.findIndex((line) => {
    const padded = `${line} `;
    return padded.startsWith(`## ${version} `) || padded.startsWith(`## v${version} `);
  });
  if (start < 0) return '';
  let end = lines.findIndex((line, i) => i > start && line.startsWith('## '));
  if (end < 0) end = lines.length;
  const section = lines.slice(start + 1, end);
  if (section.every(isFiller)) return '';
  return clean(section.join('\n'));
}

// Headings, comments, blank lines and list markers with nothing after them.
function isFiller(line: string): boolean {
  const t = line.trim();
  return t === '' || t.startsWith('#') || /^<!--.*-->$/.test(t) || /^([-*+]|\d+[.)])$/.test(t);
}

function clean(text: string): string {
  return text
    .replace(/^(\s*(?:[-*+]|\d+[.)])\s+)\*\*[a-z][a-z0-9 _-]*[:：]\*\*\s*/gm, '$1')
    .replace(/^#+\s*/gm, '')
    .replace(/\*\*/g, '')
    .replace(/\n(?:[ \t]*\n)+/g, '\n')
    .trim();
}

/**
 * Start-up bookkeeping: stores the running version and answers whether the
 * notes are due (a version change that is not a first run). A storage that
 * cannot be written means no notes.
 */
export function releaseNotesDue(
  storage: Pick<Storage, 'getItem' | 'setItem'>,
  version: string,
  welcomeCompleted: boolean,
): boolean {
  let previous: string | null;
  try {
    previous = storage.getItem(StorageKeys.lastVersion);
    storage.setItem(StorageKeys.lastVersion, version);
  } catch {
    return false;
  }
  if (previous === version) return false;
  if (previous === null && !welcomeCompleted) return false;
  return true;
}
