// The built-in examples and the context wrapper, run for real in a vm realm:
// each example's sample gives exactly its documented result.
import { describe, expect, it } from 'vitest';
import { ByteText } from '../../../../src/bridge/byteText';
import { exampleScripts, HEADER_LINES, TEMPLATE_CODE } from '../../../../src/framing/scripts/examples';
import { checkSyntax, testScript } from '../../../../src/framing/scripts/trial';
import { vmContext } from './vmContext';

const deps = { createContext: vmContext };
const hex = (b: Uint8Array) => ByteText.toHex(b).trim();
const run = (code: string, sample: string) => testScript(deps, code, ByteText.fromHex(sample));

describe('built-in examples', () => {
  const examples = exampleScripts((key) => key);

  it.each([
    ['crlf', ['41 3D 31 0D 0A', '42 3D 32 0D 0A', '43'], 0],
    ['headLength', ['AA 55 02 11 22 35', 'AA 55 01 7F 80'], 7],
    ['fixedHead', ['AA 01 02 03 04 05 06 07 08 09', 'AA 11 12'], 1],
    ['modbus', ['01 03 04 00 0A 00 14 DA 3E', '01 06 00 01 00 03 98 0B'], 0],
    ['justfloat', ['00 00 80 3F 00 00 00 40 00 00 80 7F', '00 00 40 40 00 00 80 7F'], 0],
  ])('%s: its sample gives the documented frames and dropped count', async (id, frames, dropped) => {
    const example = examples.find((e) => e.id === id)!;
    expect(example.code.startsWith(HEADER_LINES)).toBe(true);
    const result = await run(example.code, example.sample);
    if (!result.ok) throw new Error(JSON.stringify(result.error));
    expect(result.frames.map(hex)).toEqual(frames);
    expect(result.dropped.reduce((n, b) => n + b.length, 0)).toBe(dropped);
  });

  it('names come from the text lookup, ids are fixed', () => {
    expect(examples.map((e) => [e.id, e.name])).toEqual([
      ['crlf', 'script.example.crlf'],
      ['headLength', 'script.example.headLength'],
      ['fixedHead', 'script.example.fixedHead'],
      ['modbus', 'script.example.modbus'],
      ['justfloat', 'script.example.justfloat'],
    ]);
  });

  it('Modbus: a broken CRC drops one byte at a time; JustFloat realigns an offset stream', async () => {
    const modbus = examples.find((e) => e.id === 'modbus')!.code;
    const bad = await run(modbus, '01 06 00 01 00 03 98 0C');
    // After the drop, function code 00 is unknown: the rest waits for the idle flush.
    expect(bad.ok && [bad.frames.map(hex), bad.dropped.map(hex)]).toEqual([['06 00 01 00 03 98 0C'], ['01']]);
    const jf = examples.find((e) => e.id === 'justfloat')!.code;
    const shifted = await run(jf, 'EE EE 00 00 80 7F 00 00 80 3F 00 00 80 7F');
    expect(shifted.ok && [shifted.frames.map(hex), shifted.dropped.map(hex)]).toEqual([
      ['00 00 80 7F', '00 00 80 3F 00 00 80 7F'],
      ['EE EE'],
    ]);
  });
});

describe('the context wrapper', () => {
  it('the template waits for everything: the sample comes back as one flushed frame', async () => {
    const r = await run(TEMPLATE_CODE, '01 02 03');
    expect(r.ok && r.frames.map(hex)).toEqual(['01 02 03']);
  });

  it('takes network and messaging globals away before user code runs', async () => {
    const code = `var seen = [typeof fetch, typeof importScripts, typeof WebSocket, typeof XMLHttpRequest, typeof postMessage, typeof self.fetch];
function frame(buf) { return seen.every((t) => t === 'undefined') ? buf.length : -buf.length; }`;
    const r = await run(code, 'AA');
    expect(r.ok && [r.frames.length, r.dropped.length]).toEqual([1, 0]);
  });

  it('gives the copy to frame: changing it does not change the frames', async () => {
    const r = await run('function frame(buf) { buf.fill(0); return buf.length; }', '01 02');
    expect(r.ok && r.frames.map(hex)).toEqual(['01 02']);
  });

  it('keeps the global state between calls', async () => {
    const r = await run('var calls = 0; function frame(buf) { calls++; return calls === 2 ? 1 : -1; }', '01 02 03');
    expect(r.ok && [r.frames.map(hex), r.dropped.map(hex)]).toEqual([['02'], ['01', '03']]);
  });

  it.each([
    ['function frame(buf) { return 1.5; }', 'frame() 返回值无效 / invalid return value: 1.5', 0],
    ['function frame(buf) { return "1"; }', 'frame() 返回值无效 / invalid return value: 1', 0],
    ['function frame(buf) { return buf.length + 1; }', 'frame() 返回值无效 / invalid return value: 3', 0],
    ['function frame(buf) { return -3; }', 'frame() 返回值无效 / invalid return value: -3', 0],
    ['var x = 1;', '未定义 frame(buf) 函数 / frame(buf) is not defined', 0],
    ['function frame(buf) {\n  return nope.x;\n}', 'ReferenceError: nope is not defined', 2],
  ])('%j fails with its message', async (code, message, line) => {
    const r = await run(code, '01 02');
    expect(r.ok).toBe(false);
    if (!r.ok) expect([r.error.message, r.error.line]).toEqual([message, line]);
  });

  it('emits more than 65536 held bytes as one frame', async () => {
    const sample = '00 '.repeat(65537);
    const r = await run('function frame(buf) { return 0; }', sample);
    expect(r.ok && r.frames.map((f) => f.length)).toEqual([65537]);
  });
});

describe('syntax check', () => {
  it('runs nothing of the code and reports syntax errors with their line', async () => {
    expect(await checkSyntax(deps, 'while (true) {}\nfunction frame(b) { return 0; }')).toBeNull();
    expect(await checkSyntax(deps, 'throw new Error("x")')).toBeNull();
    const err = await checkSyntax(deps, 'function frame(b) {\n  return 0 +;\n}');
    expect(err?.message).toMatch(/^SyntaxError/);
    expect(err?.line).toBe(2);
  });

  it('judges strict-mode syntax as such when the code starts with "use strict"', async () => {
    expect(await checkSyntax(deps, 'with (Math) {}\nfunction frame(b) { return 0; }')).toBeNull();
    const err = await checkSyntax(deps, '// header\n"use strict";\nwith (Math) {}\nfunction frame(b) { return 0; }');
    expect(err?.message).toMatch(/^SyntaxError/);
  });
});
