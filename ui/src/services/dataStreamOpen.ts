// Whether the data stream panel is open (the status-bar button shows it pressed).
import { writable } from 'svelte/store';

export const dataStreamOpen = writable(false);
