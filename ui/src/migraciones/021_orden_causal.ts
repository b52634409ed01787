import type { DefinicionMigracion } from './tipos';

// The causal order of messages within a conversation. Existing messages get 1, 2,
// 3, … in (created_at, id) order, numbered in one sorted pass (counting, for each
// message, the ones before it would take minutes on a conversation of years); from
// then on every writer gives the next `orden` itself, and it never moves.
export const migracion: DefinicionMigracion = {
  id: 21,
  name: '021_orden_causal',
  sube: [
    'ALTER TABLE lunvare_mensajes ADD COLUMN orden INTEGER',
    `UPDATE lunvare_mensajes SET orden = numerado.orden
FROM (
  SELECT id, row_number() OVER (PARTITION BY conversacion_id ORDER BY created_at, id) AS orden
  FROM lunvare_mensajes
) AS numerado
WHERE numerado.id = lunvare_mensajes.id`,
    'CREATE UNIQUE INDEX lunvare_mensajes_orden ON lunvare_mensajes (conversacion_id, orden)',
    `CREATE TRIGGER lunvare_mensajes_orden_obligatorio
BEFORE INSERT ON lunvare_mensajes
WHEN NEW.orden IS NULL
BEGIN
  SELECT RAISE(ABORT, 'lunvare_mensajes.orden es obligatorio: lo asigna el escritor (3g/6e) con siguienteOrden');
END`,
    `CREATE TRIGGER lunvare_mensajes_orden_congelado
BEFORE UPDATE ON lunvare_mensajes
WHEN NEW.orden IS NOT OLD.orden
BEGIN
  SELECT RAISE(ABORT, 'lunvare_mensajes.orden es la clave causal: se escribe una vez y no se mueve');
END`,
  ],
  baja: [
    'DROP TRIGGER lunvare_mensajes_orden_congelado',
    'DROP TRIGGER lunvare_mensajes_orden_obligatorio',
    'DROP INDEX lunvare_mensajes_orden',
    'ALTER TABLE lunvare_mensajes DROP COLUMN orden',
  ],
};
