// The part of Node's `vm` module the vm-realm script context uses (the
// interface has no Node type package).
declare module 'node:vm' {
  export function createContext(sandbox: object): object;
  export function runInContext(code: string, context: object, options?: { filename?: string }): unknown;
  const vm: { createContext: typeof createContext; runInContext: typeof runInContext };
  export default vm;
}
