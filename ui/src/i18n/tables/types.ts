/** A dictionary whose entries hold the Chinese and the English text of a key. */
export type PairTable = Readonly<Record<string, readonly [zh: string, en: string]>>;
