import type { DefinicionMigracion } from './tipos';

// The last measured health of each engine CLI, with the breaker's bookkeeping.
export const migracion: DefinicionMigracion = {
  id: 30,
  name: '030_motor',
  sube: [
    `CREATE TABLE lunvare_motor_cli (
  cli TEXT PRIMARY KEY CHECK (cli IN ('claude','codex')),
  estado TEXT NOT NULL CHECK (estado IN ('disponible','ausente','deslogueado','vencido','ocupado','timeout','inservible')),
  detalle TEXT NOT NULL DEFAULT '',
  ruta TEXT NOT NULL DEFAULT '',
  version TEXT NOT NULL DEFAULT '',
  medido_at TEXT NOT NULL CHECK (length(medido_at) > 0),
  fallos INTEGER NOT NULL DEFAULT 0 CHECK (fallos >= 0),
  abierto_hasta TEXT NOT NULL DEFAULT ''
)`,
  ],
  baja: ['DROP TABLE lunvare_motor_cli'],
};
