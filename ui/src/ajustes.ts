// Settings fixed when the front end is built (see vite.config.ts).
declare const __TL_INSTALADOR_MANUAL__: string;

/** Address of the signed installer the update gate offers when an update fails. */
export const INSTALADOR_MANUAL: string = __TL_INSTALADOR_MANUAL__;
