// The text of a script context: a one-line prelude, the user's code, then the
// wrapper that calls `frame`. The prelude stays on the user's first line so
// that line numbers in errors are those of the user's code; only columns of
// line 1 move, by the prelude's length (`prefixLength`).
//
// The prelude takes the network and messaging facilities away from the
// context's global scope before any user code runs, and keeps the only way
// to answer the page (postMessage with the context's token) in a closure.

/** Globals a frame script must not reach: network, other contexts, storage that can fetch. */
export const REMOVED_GLOBALS = [
  'fetch',
  'importScripts',
  'XMLHttpRequest',
  'WebSocket',
  'WebSocketStream',
  'WebTransport',
  'EventSource',
  'Worker',
  'SharedWorker',
  'BroadcastChannel',
  'MessageChannel',
  'caches',
  'indexedDB',
  'postMessage',
] as const;

export const MAX_HELD_BYTES = 65536;
export const ERR_NO_FRAME = '未定义 frame(buf) 函数 / frame(buf) is not defined';
export const ERR_INVALID_RETURN = 'frame() 返回值无效 / invalid return value: ';
/** Thrown first by the syntax check: reaching it means the code compiled. */
export const SYNTAX_OK_MARKER = '__tidewire_syntax_ok__';

export interface ContextSource {
  text: string;
  /** Characters the prelude adds in front of the user's first line. */
  prefixLength: number;
  /** Lines of the user's code; errors past them are the wrapper's own. */
  userLines: number;
}

/** True when the code opens with a "use strict" directive (comments and blanks may come first). */
export function hasStrictDirective(code: string): boolean {
  return /^(?:\s|\/\/[^\n]*(?:\n|$)|\/\*[\s\S]*?\*\/)*(['"])use strict\1/.test(code);
}

function lineCount(code: string): number {
  let n = 1;
  for (let i = 0; i < code.length; i++) if (code.charCodeAt(i) === 10) n++;
  return n;
}

// One line: no newline may appear in it.
function prelude(token: string): string {
  return (
    '(function(g,T){' +
    'var U8=Uint8Array,isInt=Number.isInteger,str=String,post=g.postMessage.bind(g);' +
    `var names=${JSON.stringify(REMOVED_GLOBALS)};` +
    'for(var i=0;i<names.length;i++){var k=names[i];' +
    'for(var o=g;o;o=Object.getPrototypeOf(o)){try{if(Object.prototype.hasOwnProperty.call(o,k))delete o[k];}catch(e){}}' +
    'try{Object.defineProperty(g,k,{value:undefined,writable:false,configurable:false});}catch(e){}}' +
    'var buf=new U8(0),fn=null,loaded=false;' +
    'function send(m){m.token=T;post(m);}' +
    'function show(v){try{return str(v);}catch(e){return "?";}}' +
    'function cat(a,b){if(a.length===0)return b;var c=new U8(a.length+b.length);c.set(a,0);c.set(b,a.length);return c;}' +
    // One copy of the pending bytes per block: `frame` gets views on it, so what a
    // script writes never reaches the recorded bytes; frames are views on the
    // recorded bytes and share one buffer when they are posted.
    'function feed(d,collect){buf=cat(buf,d);var copy=buf.slice(),at=0,frames=[],dropped=collect?[]:undefined;' +
    'while(at<buf.length){var left=buf.length-at,n=fn(copy.subarray(at));' +
    `if(typeof n!=="number"||!isInt(n)||(n<0?-n:n)>left){buf=buf.subarray(at);send({type:"error",message:${JSON.stringify(ERR_INVALID_RETURN)}+show(n),line:0,column:0});return;}` +
    'if(n===0)break;' +
    'if(n>0){frames.push(buf.subarray(at,at+n));at+=n;}' +
    'else{if(dropped)dropped.push(buf.subarray(at,at-n));at-=n;}}' +
    `var rest=buf.subarray(at);if(rest.length>${MAX_HELD_BYTES}){frames.push(rest);rest=new U8(0);}` +
    'send({type:"frames",frames:frames,dropped:dropped,pending:rest.length});buf=rest.slice();}' +
    'g.addEventListener("message",function(e){var m=e.data;if(!loaded||!fn||!m)return;' +
    'if(m.type==="feed")feed(m.data,!!m.collect);' +
    'else if(m.type==="flush"){var r=buf;buf=new U8(0);send({type:"rest",data:r.slice()});}});' +
    'Object.defineProperty(g,"__tidewireLoaded",{value:function(f){if(loaded)return;loaded=true;' +
    `if(typeof f!=="function"){send({type:"error",message:${JSON.stringify(ERR_NO_FRAME)},line:0,column:0});return;}` +
    'fn=f;send({type:"ready"});}});' +
    `})(self,${JSON.stringify(token)});`
  );
}

/** The source of a live or test context for `code`, answering with `token`. */
export function contextSource(code: string, token: string): ContextSource {
  const head = (hasStrictDirective(code) ? '"use strict";' : '') + prelude(token);
  const wrapper = '\n;__tidewireLoaded(typeof frame==="function"?frame:undefined);\n';
  return { text: head + code + wrapper, prefixLength: head.length, userLines: lineCount(code) };
}

/** The source of a syntax check: a first statement that throws before anything of the code runs. */
export function syntaxCheckSource(code: string): ContextSource {
  const head = (hasStrictDirective(code) ? '"use strict";' : '') + `throw ${JSON.stringify(SYNTAX_OK_MARKER)};`;
  return { text: head + code + '\n', prefixLength: head.length, userLines: lineCount(code) };
}

/** Where an error lies in the user's code; line 0 when it is outside it (the wrapper's own). */
export function userPosition(src: ContextSource, line: number, column: number): { line: number; column: number } {
  if (!(line >= 1) || line > src.userLines) return { line: 0, column: 0 };
  const col = line === 1 ? column - src.prefixLength : column;
  return { line, column: Math.max(col, 1) };
}

/** An error text of the context without a leading "Uncaught ". */
export function cleanMessage(message: unknown): string {
  return String(message ?? '').replace(/^Uncaught\s+/, '');
}
