// Local wall-clock texts used for every time shown in the workspace.

const pad = (n: number, w = 2) => String(n).padStart(w, '0');

/** HH:MM:SS.mmm of the given time in ms, or of now when missing or not positive. */
export function formatClock(ms?: number): string {
  const d = new Date(ms !== undefined && Number.isFinite(ms) && ms > 0 ? ms : Date.now());
  return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`;
}

/** Suggested file name of a saved receive history: serial-YYYYMMDD-HHMMSS.txt (local time). */
export function saveFileName(now: Date = new Date()): string {
  const date = `${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}`;
  const time = `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}`;
  return `serial-${date}-${time}.txt`;
}
