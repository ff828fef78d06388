// Sending a device memory-write command: checks the fields, builds the frame,
// writes it through the send panel's write path and echoes it.
import { buildModifyFrame, modifyEchoLine, type ModifyErrorKey } from './modifyFrame';

export interface DeviceDataDeps {
  isOpen(): boolean;
  /** The send panel's one write path (adds the data stream's tx row). */
  writeBytes(bytes: Uint8Array, onSuccess: () => void, onFailure: (err: unknown) => void): void;
  toast(text: string, kind: 'warning' | 'error'): void;
  writeSendLine(text: string): void;
  writeSystemLine(text: string): void;
  addTx(n: number): void;
  text(key: ModifyErrorKey | 'toast.connectFirst' | 'mod.err.addrEmpty' | 'sys.modify' | 'sys.txError' | 'toast.sendFailed', ...args: unknown[]): string;
}

export interface ModifyFields {
  type: string;
  address: string;
  value: string;
}

const message = (err: unknown) =>
  err && typeof err === 'object' && 'message' in err ? String((err as { message: unknown }).message) : String(err);

export class DeviceDataEditor {
  /** The three fields: kept while the section is hidden, never stored. */
  readonly fields: ModifyFields = { type: 'uint8', address: '', value: '' };

  constructor(private readonly d: DeviceDataDeps) {}

  /** The "Send modify command" button. */
  sendModifyCommand(fields: ModifyFields): void {
    if (!this.d.isOpen()) {
      this.d.toast(this.d.text('toast.connectFirst'), 'warning');
      return;
    }
    const address = fields.address.trim();
    const value = fields.value.trim();
    if (address === '' || value === '') {
      this.d.toast(this.d.text('mod.err.addrEmpty'), 'warning');
      return;
    }
    try {
      const built = buildModifyFrame(fields.type, address, value);
      if (!built.ok) {
        this.d.toast(this.d.text(built.key), 'error');
        return;
      }
      const frame = built.frame;
      this.d.writeBytes(
        frame,
        () => {
          this.d.addTx(frame.length);
          this.d.writeSendLine(modifyEchoLine(this.d.text('sys.modify'), address, fields.type, value, frame));
        },
        (err) => this.d.writeSystemLine(`${this.d.text('sys.txError')} ${message(err)}\n`),
      );
    } catch (err) {
      this.d.toast(this.d.text('toast.sendFailed', message(err)), 'error');
    }
  }
}
