// The built-in frame scripts and the template of a new one. The example codes
// explain their rules in Chinese, as users of the tool read them.

export interface ScriptRecord {
  id: string;
  name: string;
  code: string;
  /** Hexadecimal text for the test run. */
  sample: string;
}

export const HEADER_LINES =
  '// frame(buf)：buf 为尚未成帧的字节（Uint8Array）\n' +
  '// 返回 n > 0：前 n 字节为一帧；0：等待更多数据；-n：丢弃开头 n 字节\n';

export const TEMPLATE_CODE = `${HEADER_LINES}function frame(buf) {
    return 0;
}
`;

const CRLF = `${HEADER_LINES}
// 规则：遇到第一个 CR LF（0D 0A）即断帧，CR LF 包含在帧内；
// 还没有 CR LF 时返回 0，等待更多数据（超时后由空闲断帧兜底）。
function frame(buf) {
    for (let i = 0; i + 1 < buf.length; i++) {
        if (buf[i] === 0x0d && buf[i + 1] === 0x0a) return i + 2;
    }
    return 0;
}
`;

const HEAD_LENGTH = `${HEADER_LINES}
// 帧格式：AA 55 | 长度 N | N 个数据字节 | 校验和
// 校验和 = (长度字节 + 所有数据字节) 的低 8 位。
function frame(buf) {
    if (buf[0] !== 0xaa) {
        // 开头不是帧头：丢弃到下一个 AA 为止（没有 AA 就全部丢弃）
        const next = buf.indexOf(0xaa);
        return next < 0 ? -buf.length : -next;
    }
    if (buf.length < 3) return 0; // 帧头和长度还没收全，等待
    if (buf[1] !== 0x55) return -1; // 第二个字节不是 55：丢弃 1 字节重新同步
    const n = buf[2];
    const total = 3 + n + 1;
    if (buf.length < total) return 0; // 帧不完整，等待
    let sum = n;
    for (let i = 3; i < 3 + n; i++) sum += buf[i];
    if ((sum & 0xff) !== buf[3 + n]) return -1; // 校验和错误：丢弃 1 字节重新同步
    return total;
}
`;

const FIXED_HEAD = `${HEADER_LINES}
// 帧格式：以 AA 开头，每帧固定 10 字节。
const FRAME_LENGTH = 10;

function frame(buf) {
    if (buf[0] !== 0xaa) {
        // 开头不是帧头：丢弃到下一个 AA 为止（没有 AA 就全部丢弃）
        const next = buf.indexOf(0xaa);
        return next < 0 ? -buf.length : -next;
    }
    if (buf.length < FRAME_LENGTH) return 0; // 不足一帧，等待
    return FRAME_LENGTH;
}
`;

const MODBUS = `${HEADER_LINES}
// Modbus RTU 从站应答：地址 | 功能码 | ... | CRC 低字节 | CRC 高字节
// 功能码最高位为 1（异常应答）：5 字节；
// 功能码 1~4（读）：3 + 字节数（第 3 个字节）+ 2；
// 功能码 5、6、15、16（写）：8 字节；
// 其他功能码：等待（由超时断帧输出原始字节）。
function crc16(buf, len) {
    let crc = 0xffff;
    for (let i = 0; i < len; i++) {
        crc ^= buf[i];
        for (let b = 0; b < 8; b++) {
            crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
        }
    }
    return crc;
}

function frameLength(buf) {
    const fc = buf[1];
    if (fc & 0x80) return 5;
    if (fc >= 1 && fc <= 4) return 3 + buf[2] + 2;
    if (fc === 5 || fc === 6 || fc === 15 || fc === 16) return 8;
    return 0;
}

function frame(buf) {
    if (buf.length < 3) return 0; // 至少需要地址、功能码和第 3 个字节
    const len = frameLength(buf);
    if (len === 0 || buf.length < len) return 0; // 未知功能码或帧不完整：等待
    const crc = crc16(buf, len - 2);
    // CRC 低字节在前
    if (buf[len - 2] === (crc & 0xff) && buf[len - 1] === crc >>> 8) return len;
    return -1; // CRC 错误：丢弃 1 字节重新同步
}
`;

const JUSTFLOAT = `${HEADER_LINES}
// JustFloat：若干个小端 float，帧尾为 00 00 80 7F。
// 帧尾位于 4 的整数倍偏移处：在帧尾之后断帧。
// 帧尾位于其他偏移：只是候选；若后面还有一个帧尾，且与候选的距离是 4 的整数倍，
// 说明数据错位了，丢弃开头 (候选偏移 % 4) 个字节重新对齐；否则等待。
function findTail(buf, from) {
    for (let i = from; i + 3 < buf.length; i++) {
        if (buf[i] === 0x00 && buf[i + 1] === 0x00 && buf[i + 2] === 0x80 && buf[i + 3] === 0x7f) return i;
    }
    return -1;
}

function frame(buf) {
    const first = findTail(buf, 0);
    if (first < 0) return 0;
    if (first % 4 === 0) return first + 4;
    for (let next = findTail(buf, first + 1); next >= 0; next = findTail(buf, next + 1)) {
        if ((next - first) % 4 === 0) return -(first % 4);
    }
    return 0;
}
`;

export const EXAMPLE_IDS = ['crlf', 'headLength', 'fixedHead', 'modbus', 'justfloat'] as const;
export type ExampleId = (typeof EXAMPLE_IDS)[number];

const EXAMPLES: Record<ExampleId, { code: string; sample: string }> = {
  crlf: { code: CRLF, sample: '41 3D 31 0D 0A 42 3D 32 0D 0A 43' },
  headLength: { code: HEAD_LENGTH, sample: '01 AA 55 02 11 22 35 AA 55 01 7F 80 AA 55 02 11 22 33' },
  fixedHead: { code: FIXED_HEAD, sample: '00 AA 01 02 03 04 05 06 07 08 09 AA 11 12' },
  modbus: { code: MODBUS, sample: '01 03 04 00 0A 00 14 DA 3E 01 06 00 01 00 03 98 0B' },
  justfloat: { code: JUSTFLOAT, sample: '00 00 80 3F 00 00 00 40 00 00 80 7F 00 00 40 40 00 00 80 7F' },
};

/** The five examples with their names in the current language (`name` looks the key up). */
export function exampleScripts(name: (key: string) => string): ScriptRecord[] {
  return EXAMPLE_IDS.map((id) => ({ id, name: name(`script.example.${id}`), ...EXAMPLES[id] }));
}
