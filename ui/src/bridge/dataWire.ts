// The compact form of received data on the serve host's socket, which the page
// asks for by opening /ipc?data=compact. Each `serial:data` message is binary:
//   4 bytes   length of the header, little-endian
//   header    UTF-8 JSON {"event":"serial:data","payload":[items],"seq":n},
//             each item as in the default form with "size" (its byte count)
//             in place of "data"
//   bytes     the items' bytes one after another, in item order
// Decoding gives the items the default form gives (with `data` a view on the
// message's bytes, not a list of numbers), so nothing past the bridge knows
// which form travelled. About one wire byte per device byte instead of 3 to 4
// characters, and no JSON text for the bytes to parse.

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
  let at = 4 + headerLength;
  const items = header.payload as Record<string, unknown>[];
  for (const item of items) {
    const size = item?.size;
    if (typeof size !== 'number' || !Number.isInteger(size) || size < 0 || at + size > buffer.byteLength)
      return malformed('binary message item sizes do not match its bytes', seq);
    // A view, not a copy: the items of one message share its buffer.
    item.data = new Uint8Array(buffer, at, size);
    delete item.size;
    at += size;
  }
  if (at !== buffer.byteLength) return malformed('binary message has bytes beyond its items', seq);
  return { event: header.event, payload: items, seq };
}
