// Prints "PASSED FAILED" for one suite's output: ctest text, vitest JSON or
// the browser runner's JSON. A missing or unreadable result counts as one failure.
import { readFileSync } from 'node:fs';

const [kind, file] = process.argv.slice(2);
let passed = 0;
let failed = 0;
try {
  const text = readFileSync(file, 'utf8');
  if (kind === 'ctest') {
    const m = text.match(/(\d+)% tests passed, (\d+) tests? failed out of (\d+)/);
    if (m) {
      failed = Number(m[2]);
      passed = Number(m[3]) - failed;
    } else if (/No tests were found/.test(text)) {
      passed = 0;
    } else {
      failed = 1;
    }
  } else if (kind === 'vitest') {
    const r = JSON.parse(text);
    passed = r.numPassedTests ?? 0;
    failed = (r.numFailedTests ?? 0) + (r.success === false && !r.numFailedTests ? 1 : 0);
  } else {
    const r = JSON.parse(text);
    passed = r.passed ?? 0;
    failed = r.failed ?? 1;
  }
} catch {
  failed = 1;
}
console.log(`${passed} ${failed}`);
