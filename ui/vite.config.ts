import { defineConfig } from 'vitest/config';

// The front end is built as static files embedded in the desktop shell; JSX goes
// through the bundler's own transform (React's automatic runtime), no plugin needed.
export default defineConfig({
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    globalSetup: ['pruebas/entorno_global.ts'],
  },
});
