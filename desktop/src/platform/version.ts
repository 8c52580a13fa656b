// The program's version, put into the page when it is built (the version of desktop/package.json).

declare const __APP_VERSION__: string;

export const APP_VERSION: string = __APP_VERSION__;
