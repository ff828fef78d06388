// The text encodings the receive view offers, decoded with the browser's
// WHATWG decoders (never strict: malformed input becomes U+FFFD).

export interface EncodingChoice {
  label: string;
  shown: string;
}

export const ENCODINGS: readonly EncodingChoice[] = [
  { shown: 'UTF-8', label: 'utf-8' },
  { shown: 'UTF-16 LE', label: 'utf-16le' },
  { shown: 'UTF-16 BE', label: 'utf-16be' },
  { shown: 'GBK', label: 'gbk' },
  { shown: 'GB18030', label: 'gb18030' },
  { shown: 'Big5', label: 'big5' },
  { shown: 'Shift_JIS', label: 'shift_jis' },
  { shown: 'EUC-JP', label: 'euc-jp' },
  { shown: 'EUC-KR', label: 'euc-kr' },
  { shown: 'ISO-8859-1 (Latin-1)', label: 'iso-8859-1' },
  { shown: 'Windows-1252', label: 'windows-1252' },
  { shown: 'ASCII', label: 'ascii' },
];

export const DEFAULT_ENCODING = 'utf-8';

/** A fresh lenient decoder for the label, or null when the label is not supported. */
export function createDecoder(label: string): TextDecoder | null {
  try {
    return new TextDecoder(label, { fatal: false });
  } catch {
    return null;
  }
}
