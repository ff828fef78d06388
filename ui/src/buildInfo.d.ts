// Values the build puts into the bundle (vite.config.ts, `define`).

/** The program's version, e.g. "1.6.1": CMake's project version. */
declare const __TIDEWIRE_VERSION__: string;
