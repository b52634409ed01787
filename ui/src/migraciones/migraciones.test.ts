import { describe, expect, it } from 'vitest';

import { comoMigracion, DEFINICIONES, MIGRACIONES, type EjecutorSentencias } from './index';

// The names are stored in every database's ledger and compared by the runner: a
// renamed or moved migration would make existing databases refuse to open.
const NOMBRES = [
  '001_bitacora', '002_agentes', '003_persona', '004_documentos', '005_documento_chunks',
  '006_contactos', '007_conversaciones', '008_mensajes', '009_tags', '010_handoff',
  '011_inbox', '012_outbox', '013_indices_base', '014_indices_colas', '015_soft_delete',
  '016_agente_canvas', '017_agente_config', '018_documentos_archivos', '019_agente_guards',
  '020_indices_bandeja', '021_orden_causal', '022_automatico', '023_adjuntos',
  '024_claim_cobertura', '025_edicion', '026_canal', '027_epoca', '028_huerfano',
  '029_medio', '030_motor', '031_resumen', '032_vectores', '033_cuenta', '034_sesion',
];

describe('la lista de migraciones', () => {
  it('va de 1 a 34 con los nombres de la bitácora, en orden', () => {
    expect(DEFINICIONES.map((m) => m.id)).toEqual(NOMBRES.map((_, i) => i + 1));
    expect(DEFINICIONES.map((m) => m.name)).toEqual(NOMBRES);
    expect(MIGRACIONES.map((m) => [m.id, m.name])).toEqual(DEFINICIONES.map((m) => [m.id, m.name]));
  });

  it('cada nombre tiene la forma NNN_nombre con los dígitos de su id', () => {
    for (const m of DEFINICIONES) {
      expect(m.name).toMatch(/^[0-9]{3}_[a-z0-9_]+$/);
      expect(m.name.startsWith(`${String(m.id).padStart(3, '0')}_`)).toBe(true);
    }
  });

  it('cada paso es una lista no vacía de sentencias sin punto y coma final', () => {
    for (const m of DEFINICIONES) {
      for (const paso of [m.sube, m.baja]) {
        expect(paso.length, m.name).toBeGreaterThan(0);
        for (const sql of paso) {
          expect(sql.trim(), m.name).toBe(sql);
          expect(sql.length, m.name).toBeGreaterThan(0);
          expect(sql.endsWith(';'), `${m.name}: ${sql}`).toBe(false);
        }
      }
    }
  });

  it('las bajas rehacen en orden inverso lo que agregan las subidas: cada columna agregada se quita', () => {
    const agregada = /^ALTER TABLE (\w+) ADD COLUMN (\w+)/;
    const quitada = /^ALTER TABLE (\w+) DROP COLUMN (\w+)$/;
    for (const m of DEFINICIONES) {
      const agregadas = m.sube.flatMap((s) => (agregada.exec(s) ? [agregada.exec(s)!.slice(1).join('.')] : []));
      const quitadas = m.baja.flatMap((s) => (quitada.exec(s) ? [quitada.exec(s)!.slice(1).join('.')] : []));
      expect(quitadas, m.name).toEqual([...agregadas].reverse());
    }
  });
});

describe('up y down', () => {
  function grabador(fallaEn?: string) {
    const llamadas: unknown[][] = [];
    const ejecutor: EjecutorSentencias = {
      execute: async (...args) => {
        llamadas.push(args);
        if (args[0] === fallaEn) throw new Error('disk I/O error');
        return { rowsAffected: 0, lastInsertId: 0 };
      },
    };
    return { llamadas, ejecutor };
  }

  it('ejecutan una sentencia por llamada, sin parámetros, en el orden de la lista', async () => {
    const m = MIGRACIONES[26];
    const def = DEFINICIONES[26];
    const sube = grabador();
    await m.up(sube.ejecutor);
    expect(sube.llamadas).toEqual(def.sube.map((sql) => [sql]));
    const baja = grabador();
    await m.down(baja.ejecutor);
    expect(baja.llamadas).toEqual(def.baja.map((sql) => [sql]));
  });

  it('se detienen en la primera sentencia que falla y devuelven ese fallo', async () => {
    const m = comoMigracion({ id: 1, name: '001_x', sube: ['A', 'B', 'C'], baja: ['C'] });
    const { llamadas, ejecutor } = grabador('B');
    await expect(m.up(ejecutor)).rejects.toThrow('disk I/O error');
    expect(llamadas).toEqual([['A'], ['B']]);
  });
});
