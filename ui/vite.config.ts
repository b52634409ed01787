import { defineConfig } from 'vitest/config';

// The front end is built as static files embedded in the desktop shell; JSX goes
// through the bundler's own transform (React's automatic runtime), no plugin needed.
// Build settings come from the environment the build runs in (CMake passes its own).
const INSTALADOR_MANUAL =
  process.env.TL_INSTALADOR_MANUAL ?? 'https://brenu.example/downloads/apps/linux/tovik_lunvare/Tovik_Lunvare_latest_amd64.deb';

// The outside services' base addresses and their keys. Unset, a service is not
// configured in this build: the page says so where it would call it, and sends nothing.
// CMake passes the program's own configuration (or the tests' program's doubles).
const SERVICIOS = {
  __TL_BASE_AUTENTICACION__: process.env.TL_BASE_AUTENTICACION ?? '',
  __TL_BASE_API__: process.env.TL_BASE_API ?? '',
  __TL_BASE_CHAT__: process.env.TL_BASE_CHAT ?? '',
  __TL_CLAVE_PUBLICABLE__: process.env.TL_CLAVE_PUBLICABLE ?? '',
  __TL_SITIO__: process.env.TL_SITIO ?? 'https://brenu.example',
  __TL_CLAVE_API_CHAT__: process.env.TL_CLAVE_API_CHAT ?? '',
};

export default defineConfig({
  base: '/',
  define: {
    __TL_INSTALADOR_MANUAL__: JSON.stringify(INSTALADOR_MANUAL),
    ...Object.fromEntries(Object.entries(SERVICIOS).map(([k, v]) => [k, JSON.stringify(v)])),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Every image is a file of its own in the asset table, none inlined in a script.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}', 'pruebas/**/*.test.ts'],
    globalSetup: ['pruebas/entorno_global.ts'],
    // Every test fails that opens a connection to anything but this computer.
    setupFiles: ['pruebas/guardia_red.ts'],
    // The computer's zone, the same wherever the tests run, and not UTC, so a time shown
    // in it is seen to be converted from the stored UTC text.
    env: { TZ: 'America/Costa_Rica' },
    // Many tests run against the real back end: its start derives the database's key and
    // the page's migrations write to the disk, which on a busy machine takes seconds. A
    // test waits for what it expects; these are only the ceilings past which it fails.
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
