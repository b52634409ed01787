import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { cliente_db, migrar, type ClienteDb } from '../datos';
import { MIGRACIONES } from '../migraciones';
import {
  correo_valido,
  cortar,
  digitos_codigo,
  FALTAN_DATOS,
  guardar_cuenta,
  leer_cuenta,
  normalizar_cuenta,
  sellar_cuenta,
  SELLO_INCOMPLETO,
  SELLO_SIN_ID,
} from './cuenta';

const T1 = '2026-03-01T10:00:00.000Z';
const T2 = '2026-03-02T10:00:00.000Z';
const DATOS = { nombre: ' Ana Pérez ', email: '  Ana@Example.COM ', empresa: 'Muebles del Sur', sitio: ' muebles.example ' };

describe('forma de los datos de la cuenta', () => {
  it.each([
    ['a@b.co', true],
    ['ana.perez+tienda@sub.example.com', true],
    ['a@b.c', false],
    ['@b.co', false],
    ['a@@b.co', false],
    ['a@b@c.co', false],
    ['a b@c.co', false],
    ['a@.co', false],
    ['', false],
    [`${'a'.repeat(248)}@b.com`, true], // 254 code units
    [`${'a'.repeat(249)}@b.com`, false], // 255
  ])('correo %s → %s', (correo, valido) => {
    expect(correo_valido(correo)).toBe(valido);
  });

  it('normaliza: recorta, corta a cada límite sin partir un par sustituto, y pasa el correo a minúsculas sin cortarlo', () => {
    const n = normalizar_cuenta({ nombre: `  ${'n'.repeat(130)}`, email: ' X@Y.COM ', empresa: 'e'.repeat(159) + '😀', sitio: 's'.repeat(301) });
    expect([n.nombre.length, n.email, n.empresa.length, n.sitio.length]).toEqual([120, 'x@y.com', 159, 300]);
    expect(cortar('ab😀', 3)).toBe('ab');
  });

  it('el código queda en sus dígitos, seis a lo sumo', () => {
    expect(digitos_codigo('mi código es 12 34 56')).toBe('123456');
    expect(digitos_codigo('1-2-3-4-5-6-7-8')).toBe('123456');
    expect(digitos_codigo('abc')).toBe('');
  });
});

describe('la fila de la cuenta', { timeout: 30_000 }, () => {
  let servidor: ServidorComandos;
  let db: ClienteDb;

  beforeEach(async () => {
    servidor = await ServidorComandos.arrancar();
    servidor.instalar();
    db = cliente_db();
    await migrar(db, MIGRACIONES);
  });

  afterEach(async () => {
    await servidor.cerrar();
  });

  it('sellar crea la fila normalizada; guardar el mismo correo conserva el sello y otro correo lo borra', async () => {
    expect(await leer_cuenta(db)).toBeNull();
    await sellar_cuenta(db, DATOS, '  8d0f7a52-3c1e-4b7e-9a51-1f0c2d3e4f5a ', T1);
    expect(await leer_cuenta(db)).toEqual({
      nombre: 'Ana Pérez',
      email: 'ana@example.com',
      empresa: 'Muebles del Sur',
      sitio: 'muebles.example',
      verificadoEn: T1,
      remotoId: '8d0f7a52-3c1e-4b7e-9a51-1f0c2d3e4f5a',
      pasosVistos: [],
      creadoEn: T1,
      actualizadoEn: T1,
    });

    await guardar_cuenta(db, { ...DATOS, email: 'ANA@example.com', empresa: 'Muebles del Norte' }, T2);
    expect(await leer_cuenta(db)).toMatchObject({ empresa: 'Muebles del Norte', verificadoEn: T1, actualizadoEn: T2, creadoEn: T1 });

    await guardar_cuenta(db, { ...DATOS, email: 'otra@example.com' }, T2);
    expect(await leer_cuenta(db)).toMatchObject({ email: 'otra@example.com', verificadoEn: null, remotoId: null });
  });

  it('rechaza datos incompletos y un id remoto en blanco sin escribir nada', async () => {
    await expect(guardar_cuenta(db, { ...DATOS, empresa: '   ' }, T1)).rejects.toThrow(FALTAN_DATOS);
    await expect(guardar_cuenta(db, { ...DATOS, email: 'ana@example' }, T1)).rejects.toThrow(FALTAN_DATOS);
    await expect(sellar_cuenta(db, { ...DATOS, nombre: '' }, 'id', T1)).rejects.toThrow(SELLO_INCOMPLETO);
    await expect(sellar_cuenta(db, DATOS, '  ', T1)).rejects.toThrow(SELLO_SIN_ID);
    expect(await leer_cuenta(db)).toBeNull();
  });

  it.each([
    ['["cuenta", 3, "canales", null]', ['cuenta', 'canales']],
    ['{"cuenta": true}', []],
    ['"cuenta"', []],
  ])('pasos_vistos %s se lee como %j', async (guardado, leido) => {
    await servidor.sql(
      "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, pasos_vistos, created_at, updated_at) VALUES ('local', 'A', 'a@b.co', 'E', ?, ?, ?)",
      [guardado, T1, T1],
    );
    expect((await leer_cuenta(db))?.pasosVistos).toEqual(leido);
  });
});
