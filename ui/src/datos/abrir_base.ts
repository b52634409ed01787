// abrir_base: the start of the database, once per life of the page.
//
// Every data operation of the front end asks `abrir_base` for the client before its
// first statement. The first call starts the sequence and every call that arrives
// while it runs waits for that same start:
//   1. the page's client (`cliente_db`);
//   2. a ROLLBACK of any transaction of owner 0 that an earlier life of the page left
//      open in the back end (it would hold every back-end thread at the database
//      gate until this page's first transaction; with no migration due, that could
//      be a long time);
//   3. the migrations, to the newest version;
//   4. the sweep of the "documentos" container, then that of "medios".
// A failure forgets the start, so the next call runs the whole sequence again (the
// runner resumes from the version the database records), and reaches every caller
// that was waiting. A start that succeeded stays done until the page is reloaded.
//
// Media files the sweep found unnamed but too young to delete are looked at again
// once their wait is over, by a later sweep on a timer of the page.
import { cliente_db, type ClienteDb } from './cliente_db';
import { contenedor_documentos, contenedor_medios } from './contenedores';
import { migrar } from './migrar';
import { texto_de_fallo } from './puente';
import { reconciliar_documentos, reconciliar_medios, vigia_de_la_pagina, ESPERA_MEDIOS_MS } from './reconciliar';
import { MIGRACIONES } from '../migraciones';

const SIN_TRANSACCION = /no transaction is active/i;

/** Rolls back a transaction of owner 0 left open in the back end, if there is one. */
export async function soltar_transaccion_abierta(cliente: ClienteDb): Promise<void> {
  try {
    await cliente.execute('ROLLBACK');
  } catch (e) {
    if (!SIN_TRANSACCION.test(texto_de_fallo(e))) throw e;
  }
}

let inicio: Promise<ClienteDb> | null = null;
let repaso: ReturnType<typeof setTimeout> | null = null;

async function arrancar(): Promise<ClienteDb> {
  const cliente = cliente_db();
  await soltar_transaccion_abierta(cliente);
  await migrar(cliente, MIGRACIONES);
  await reconciliar_documentos(cliente, contenedor_documentos());
  await reconciliar_medios(cliente, contenedor_medios());
  programar_repaso_medios();
  return cliente;
}

/** Schedules the next media sweep for when the first waiting file's wait is over. */
function programar_repaso_medios(): void {
  if (repaso !== null) return;
  const espera = vigia_de_la_pagina.proxima(vigia_de_la_pagina.reloj());
  if (espera === null) return;
  repaso = setTimeout(() => {
    repaso = null;
    reconciliar_medios(cliente_db(), contenedor_medios()).then(programar_repaso_medios, () => {
      // Nothing is lost by waiting: the files stay, and the next look comes later.
      repaso = setTimeout(() => {
        repaso = null;
        programar_repaso_medios();
      }, ESPERA_MEDIOS_MS);
    });
  }, espera);
}

/** The page's client, once the start of the database has succeeded. */
export function abrir_base(): Promise<ClienteDb> {
  if (inicio === null) {
    const este = arrancar();
    inicio = este;
    este.catch(() => {
      if (inicio === este) inicio = null;
    });
  }
  return inicio;
}
