// PuertoValidadores: the guards panel's port over `lunvare_agente_guards` (the database
// opened through `abrir_base` first). A guard without a row is on; rows of keys other
// than the four are ignored. `guardar` creates the row on the first save and keeps its
// `created_at` afterwards.
import { abrir_base } from '../datos/abrir_base';
import { ahora } from '../datos/ahora';
import { GUARDS, type ClaveGuard } from './recortar';

export interface EntradaGuard {
  guard: ClaveGuard;
  enabled: boolean;
}

export interface PuertoValidadores {
  leer(agenteId: string): Promise<EntradaGuard[]>;
  guardar(agenteId: string, guard: ClaveGuard, enabled: boolean): Promise<void>;
}

export async function leer_guards(agenteId: string): Promise<EntradaGuard[]> {
  const db = await abrir_base();
  const filas = await db.select<{ guard_key: string; enabled: unknown }>(
    'SELECT guard_key, enabled FROM lunvare_agente_guards WHERE agente_id = ?',
    [agenteId],
  );
  const apagados = new Set(filas.filter((f) => f.enabled === 0).map((f) => f.guard_key));
  return GUARDS.map((guard) => ({ guard, enabled: !apagados.has(guard) }));
}

export async function guardar_guard(agenteId: string, guard: ClaveGuard, enabled: boolean): Promise<void> {
  const db = await abrir_base();
  const t = ahora();
  await db.execute(
    "INSERT INTO lunvare_agente_guards (agente_id, guard_key, enabled, config, created_at, updated_at) VALUES (?, ?, ?, '{}', ?, ?) " +
      'ON CONFLICT (agente_id, guard_key) DO UPDATE SET enabled = excluded.enabled, updated_at = excluded.updated_at',
    [agenteId, guard, enabled ? 1 : 0, t, t],
  );
}

export const puerto_validadores: PuertoValidadores = { leer: leer_guards, guardar: guardar_guard };
