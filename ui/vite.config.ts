import { defineConfig } from 'vitest/config';

// The front end is built as static files embedded in the desktop shell; JSX goes
// through the bundler's own transform (React's automatic runtime), no plugin needed.
// Build settings come from the environment the build runs in (CMake passes its own).
const INSTALADOR_MANUAL =
  process.env.TL_INSTALADOR_MANUAL ?? 'https://brenu.example/downloads/apps/linux/tovik_lunvare/Tovik_Lunvare_latest_amd64.deb';

// The outside services' base addresses and the sign-in service's publishable key. The
// defaults are the loopback doubles of the tests (CMake passes the program's own).
const SERVICIOS = {
  __TL_BASE_AUTENTICACION__: process.env.TL_BASE_AUTENTICACION ?? 'http://127.0.0.1:27801',
  __TL_BASE_API__: process.env.TL_BASE_API ?? 'http://127.0.0.1:27802',
  __TL_BASE_CHAT__: process.env.TL_BASE_CHAT ?? 'http://127.0.0.1:27803',
  __TL_CLAVE_PUBLICABLE__: process.env.TL_CLAVE_PUBLICABLE ?? 'sb_publishable_dobleLocalDeDesarrolloSinValor0',
  __TL_SITIO__: process.env.TL_SITIO ?? 'https://brenu.example',
  // The chat-service host's API key: no real key by default.
  __TL_CLAVE_API_CHAT__: process.env.TL_CLAVE_API_CHAT ?? 'd0b1e000000000000000000000000000',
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
  },
});
