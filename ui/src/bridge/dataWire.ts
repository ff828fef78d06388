// The compact forms of received data, decoded here and nowhere else.
//
// On the serve host's socket the page asks for it by opening
// /ipc?data=compact. Each `serial:data` message is binary:
//   4 bytes   length of the header, little-endian
//   header    UTF-8 JSON {"event":"serial:data","payload":[items],"seq":n},
//             each item as in the default form with "size" (its byte count)
//             in place of "data"
//   bytes     the items' bytes one after another, in item order
// Decoding gives the items the default form gives (with `data` a view on the
// message's bytes, not a list of numbers), so nothing past the bridge knows
// which form travelled. About one wire byte per device byte instead of 3 to 4
// characters, and no JSON text for the bytes to parse.
//
// The desktop host calls window.__tidewireEvent from its scripts; there the
// `serial:data` payload is {"items":[items with "size"],"bytes":"<base64>"}
// (shell/gtk/data_script.h) and `desktopEventHandler` decodes it before the
// listeners run. The script's completion is the acknowledgement.

/** The query parameter that asks the serve host for the compact form. */
export const COMPACT_DATA_QUERY = 'data=compact';

export interface DecodedDataMessage {
  event: string;
  payload: Record<string, unknown>[];
  /** The message's sequence number, to acknowledge even when the rest is unusable. */
  seq: number | null;
  /** Set when the message is malformed: its items are then not delivered. */
  error?: string;
}

const utf8 = new TextDecoder('utf-8');

function malformed(error: string, seq: number | null = null): DecodedDataMessage {
  return { event: '', payload: [], seq, error };
}

/** One binary message of the compact form. */
export function decodeDataMessage(buffer: ArrayBuffer): DecodedDataMessage {
  if (buffer.byteLength < 4) return malformed('binary message shorter than its header length');
  const headerLength = new DataView(buffer).getUint32(0, true);
  if (headerLength > buffer.byteLength - 4) return malformed('binary message header runs past its end');
  let header: { event?: unknown; payload?: unknown; seq?: unknown };
  try {
    header = JSON.parse(utf8.decode(new Uint8Array(buffer, 4, headerLength)));
  } catch {
    return malformed('binary message header is not JSON');
  }
  const seq = typeof header?.seq === 'number' ? header.seq : null;
  if (typeof header?.event !== 'string' || !Array.isArray(header.payload)) return malformed('binary message header without event and items', seq);
  const items = header.payload as Record<string, unknown>[];
  const error = attachItemBytes(items, new Uint8Array(buffer, 4 + headerLength), 'binary message');
  if (error) return malformed(error, seq);
  return { event: header.event, payload: items, seq };
}

/**
 * Gives each item (with "size", its byte count) its `data`: its run of
 * `bytes`, in order. A view, not a copy: the items of one message share its
 * bytes. The error when the sizes and the bytes do not add up (nothing is
 * changed then).
 */
function attachItemBytes(items: Record<string, unknown>[], bytes: Uint8Array, what: string): string | null {
  let at = 0;
  for (const item of items) {
    const size = item?.size;
    if (typeof size !== 'number' || !Number.isInteger(size) || size < 0 || at + size > bytes.length) return `${what} item sizes do not match its bytes`;
    at += size;
  }
  if (at !== bytes.length) return `${what} has bytes beyond its items`;
  at = 0;
  for (const item of items) {
    const size = item.size as number;
    item.data = bytes.subarray(at, at + size);
    delete item.size;
    at += size;
  }
  return null;
}

export interface DecodedScriptData {
  items: Record<string, unknown>[];
  /** Set when the payload is malformed: its items are then not delivered. */
  error?: string;
}

type FromBase64 = (text: string) => Uint8Array;
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: FromBase64 }).fromBase64;

function bytesOfBase64(text: string): Uint8Array {
  if (nativeFromBase64) return nativeFromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The `serial:data` payload of a desktop host's script. */
export function decodeScriptData(payload: unknown): DecodedScriptData {
  const p = payload as { items?: unknown; bytes?: unknown } | null;
  if (typeof p !== 'object' || p === null || !Array.isArray(p.items) || typeof p.bytes !== 'string')
    return { items: [], error: 'received data without items and bytes' };
  let bytes: Uint8Array;
  try {
    bytes = bytesOfBase64(p.bytes);
  } catch {
    return { items: [], error: 'received data bytes are not base64' };
  }
  const items = p.items as Record<string, unknown>[];
  const error = attachItemBytes(items, bytes, 'received data');
  if (error) return { items: [], error };
  return { items };
}

/**
 * The page's handler for the desktop host's events: `serial:data` decoded,
 * everything else as it came. A malformed data payload is reported and not
 * delivered.
 */
export function desktopEventHandler(dispatch: (event: string, payload: unknown) => void): (event: string, payload: unknown) => void {
  return (event, payload) => {
    if (event !== 'serial:data') {
      dispatch(event, payload);
      return;
    }
    const decoded = decodeScriptData(payload);
    if (decoded.error) console.error(`[ipc] ${decoded.error}`);
    else dispatch(event, decoded.items);
  };
}
