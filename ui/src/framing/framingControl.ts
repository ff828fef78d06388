// Applies the framing settings: closes what is open when the mode changes,
// and tells the core which rule to use (only when it changed).

import { chooseRule, clampTimeout, normalizeMode, type CustomRuleFields, type FrameMode, type FrameRule } from './frameRule';
import type { FrameAssembler } from './frameAssembler';

export interface FramingFields extends CustomRuleFields {
  autoFrame: boolean;
  frameMode: string;
  frameTimeout: string;
  hexDisplay: boolean;
}

export interface FramingControlDeps {
  assembler: FrameAssembler;
  configureFraming(timeoutMs: number, rule: FrameRule, generation: number): void;
  /** Shown once each time the custom settings go from valid to invalid. */
  warnInvalid(): void;
  /** Starts or stops the script runner for the mode in use. */
  scriptMode?(on: boolean): void;
  now?: () => number;
}

export class FramingControl {
  autoFrame = true;
  frameMode: FrameMode = 'timeout';
  hexDisplay = false;
  generation: number;
  configured = '';
  ruleInvalid = false;
  private initialised = false;

  constructor(private readonly deps: FramingControlDeps) {
    this.generation = (deps.now ?? Date.now)() * 1000;
  }

  /** Returns the clamped timeout text so the field can be rewritten with it. */
  apply(f: FramingFields): string {
    const mode = normalizeMode(f.frameMode);
    if (this.initialised && (f.autoFrame !== this.autoFrame || f.hexDisplay !== this.hexDisplay || mode !== this.frameMode)) {
      this.deps.assembler.flush(this.autoFrame && this.frameMode === 'protocol');
    }
    this.initialised = true;
    this.autoFrame = f.autoFrame;
    this.hexDisplay = f.hexDisplay;
    this.frameMode = mode;
    this.deps.scriptMode?.(f.autoFrame && mode === 'script');
    const timeout = clampTimeout(f.frameTimeout);
    const { rule, invalid } = chooseRule(f.autoFrame, mode, f);
    if (invalid && !this.ruleInvalid) this.deps.warnInvalid();
    this.ruleInvalid = invalid;
    const key = JSON.stringify([timeout, rule]);
    if (key !== this.configured) {
      this.configured = key;
      this.generation++;
      this.deps.configureFraming(timeout, rule, this.generation);
    }
    return String(timeout);
  }
}
