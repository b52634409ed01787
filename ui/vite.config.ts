import { defineConfig } from 'vitest/config';

// The front end is built as static files embedded in the desktop shell; JSX goes
// through the bundler's own transform (React's automatic runtime), no plugin needed.
// Build settings come from the environment the build runs in (CMake passes its own).
const INSTALADOR_MANUAL =
  process.env.TL_INSTALADOR_MANUAL ?? 'https://brenu.example/downloads/apps/linux/tovik_lunvare/Tovik_Lunvare_latest_amd64.deb';

export default defineConfig({
  base: '/',
  define: {
    __TL_INSTALADOR_MANUAL__: JSON.stringify(INSTALADOR_MANUAL),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Every image is a file of its own in the asset table, none inlined in a script.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    globalSetup: ['pruebas/entorno_global.ts'],
  },
});
