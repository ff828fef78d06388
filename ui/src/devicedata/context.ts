// Hands the device data editor from the page's composition to its section.
import { getContext, setContext } from 'svelte';
import type { DeviceDataEditor } from './deviceDataEditor';

const KEY = Symbol('deviceData');

export function provideDeviceData(editor: DeviceDataEditor): void {
  setContext(KEY, editor);
}

export function useDeviceData(): DeviceDataEditor {
  const editor = getContext<DeviceDataEditor | undefined>(KEY);
  if (!editor) throw new Error('device data editor not provided');
  return editor;
}
