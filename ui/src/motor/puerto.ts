// PuertoCli: the engine panel's port. `leer` and `guardar` read and write the agent's
// tool in `lunvare_agentes.cli` (the database opened through `abrir_base` first);
// `sondear` is the page's probe cache. `guardar` refuses a tool other than the two
// before it writes anything.
import { abrir_base } from '../datos/abrir_base';
import { ahora } from '../datos/ahora';
import { sondear_cli, type ModoSonda, type RespuestaSondeo } from './sondeo';

export type CliAgente = 'claude' | 'codex';

export const CLIS: readonly CliAgente[] = ['claude', 'codex'];

export interface PuertoCli {
  leer(agenteId: string): Promise<CliAgente>;
  guardar(agenteId: string, cli: string): Promise<void>;
  sondear(cli: string, modo: ModoSonda, forzado: boolean): Promise<RespuestaSondeo>;
}

function es_cli(valor: unknown): valor is CliAgente {
  return valor === 'claude' || valor === 'codex';
}

export async function leer_cli(agenteId: string): Promise<CliAgente> {
  const db = await abrir_base();
  const filas = await db.select<{ cli: unknown }>('SELECT cli FROM lunvare_agentes WHERE id = ? AND deleted_at IS NULL', [agenteId]);
  const cli = filas[0]?.cli;
  if (!es_cli(cli)) throw new Error(`el agente ${agenteId} no existe o está en la papelera`);
  return cli;
}

export async function guardar_cli(agenteId: string, cli: string): Promise<void> {
  if (!es_cli(cli)) throw new Error(`CLI no soportado: ${cli}. Los válidos son claude y codex`);
  const db = await abrir_base();
  const r = await db.execute('UPDATE lunvare_agentes SET cli = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL', [
    cli,
    ahora(),
    agenteId,
  ]);
  if (r.rowsAffected !== 1) throw new Error(`guardar CLI de ${agenteId}: la operación tocó ${r.rowsAffected} filas, esperaba 1`);
}

export const puerto_cli: PuertoCli = {
  leer: leer_cli,
  guardar: guardar_cli,
  sondear: sondear_cli,
};
