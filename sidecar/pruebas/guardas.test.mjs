import assert from 'node:assert/strict';
import { test } from 'node:test';

import { GUARDS, MOTIVOS, partirFrases, plegar, quitarFrases, recortarGuards } from '../guardas.mjs';

const EJEMPLO = '¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491122334455 y te aviso cuando llegue.';
const WA = { canal: 'whatsapp' };
const cortes = (r) => r.acciones.map((a) => [a.guard, a.quitado]);

test('the guards panel table', () => {
  const casos = [
    {
      texto: EJEMPLO,
      sale: '¡Hola!',
      cortes: [
        ['canal_propio', 'Escribinos por WhatsApp a https://wa.me/5491122334455 y te aviso cuando llegue.'],
        ['nombre_no_confirmado', 'Zodaz'],
      ],
    },
    { texto: 'Listo. Te aviso cuando llegue.', sale: 'Listo.', cortes: [['promesa_infactible', 'Te aviso cuando llegue.']] },
    { texto: 'Listo. ¿Te aviso cuando llegue?', sale: 'Listo. ¿Te aviso cuando llegue?', cortes: [] },
    { texto: 'Te aviso cuando llegue.', sale: 'Te aviso cuando llegue.', cortes: [] },  // its only sentence stays
    {
      texto: 'Lo paso al jefe de bodega para revisar el reclamo.',
      sale: 'Lo paso al equipo para revisar el reclamo.',
      cortes: [['areas_internas', 'Lo paso al jefe de bodega para revisar el reclamo.']],
    },
    { texto: 'Lo paso al jefe de bodega para revisarlo.', sale: 'Lo paso al jefe de bodega para revisarlo.', cortes: [] },
    { texto: 'Gracias, Señor.', sale: 'Gracias, Señor.', cortes: [] },
    { texto: 'Gracias, Marta.', sale: 'Gracias.', cortes: [['nombre_no_confirmado', 'Marta']] },
    // A link alone cannot lose its only sentence: the link is cut out of it instead.
    { texto: 'https://wa.me/5491122334455', sale: '', cortes: [['canal_propio', 'https://wa.me/5491122334455']] },
    { texto: '', sale: '', cortes: [] },
    { texto: '  \n ', sale: '  \n ', cortes: [] },
  ];
  for (const c of casos) {
    const r = recortarGuards(c.texto, WA);
    assert.equal(r.texto, c.sale, c.texto);
    assert.deepEqual(cortes(r), c.cortes, c.texto);
    for (const a of r.acciones) assert.equal(a.motivo, MOTIVOS[a.guard]);
  }
});

test('every guard off: the text comes back unchanged with no cuts', () => {
  for (const apagados of [GUARDS, new Set(GUARDS)]) {
    assert.deepEqual(recortarGuards(EJEMPLO, { ...WA, apagados }), { texto: EJEMPLO, acciones: [] });
  }
  // One switched off: the others still run.
  const r = recortarGuards(EJEMPLO, { ...WA, apagados: ['canal_propio'] });
  assert.deepEqual(cortes(r).map(([g]) => g), ['nombre_no_confirmado', 'promesa_infactible']);
});

test('what the business stands behind is kept', () => {
  const casos = [
    // Its own link in the documents, and the customer's own name.
    { texto: 'Escribinos a https://wa.me/5491100000000.', o: { corpus: 'Pedidos: HTTPS://WA.ME/5491100000000' } },
    { texto: 'Hola, Marta.', o: { historia: [{ role: 'user', content: 'soy marta' }] } },
    { texto: 'Hola, Marta.', o: { contacto: 'Marta López' } },
    { texto: 'Hola, Zoe.', o: { corpus: 'Atiende Zoé los sábados' } },
    { texto: 'Listo. Te aviso cuando llegue.', o: { corpus: 'Siempre te avisamos por acá cuando llega.' } },
    { texto: 'Listo. Te lo reservo hasta mañana.', o: { agente: { customer_journey: 'Apartamos stock 24 h.' } } },
    // Other channels are left alone.
    { texto: 'Listo. Escribinos a https://wa.me/1.', o: { canal: 'web' } },
  ];
  for (const c of casos) {
    const r = recortarGuards(c.texto, { canal: 'whatsapp', ...c.o });
    assert.equal(r.texto, c.texto, c.texto);
    assert.deepEqual(r.acciones, [], c.texto);
  }
  // A name said only by the business does not count as confirmed.
  const ajena = recortarGuards('Hola, Marta.', { ...WA, historia: [{ role: 'assistant', content: 'Marta' }] });
  assert.equal(ajena.texto, 'Hola.');
  // A denied promise in the documents is no support.
  const negada = recortarGuards('Listo. Te aviso cuando llegue.', { ...WA, corpus: 'No te avisamos cuando llega.' });
  assert.equal(negada.texto, 'Listo.');
});

test('canal_propio cuts invitations and links, sentence by sentence', () => {
  const r = recortarGuards('Tenemos stock. Contactanos por WhatsApp al número del local. Abrimos a las 9.', WA);
  assert.equal(r.texto, 'Tenemos stock. Abrimos a las 9.');
  const enLinea = recortarGuards('Tenemos stock (ver https://api.whatsapp.com/send?phone=1) y envío.\n\nSaludos.', WA);
  assert.equal(enLinea.texto, 'Saludos.');
});

test('areas_internas needs a complaint in the customer message or the reply', () => {
  const texto = 'Se lo paso a la gerencia de calidad y a logística.';
  assert.equal(recortarGuards(texto, WA).texto, texto);
  const r = recortarGuards(texto, { ...WA, mensajeUsuario: 'el pedido llegó en mal estado' });
  assert.equal(r.texto, 'Se lo paso al equipo.');
  assert.deepEqual(cortes(r), [['areas_internas', texto]]);
});

test('shared steps: folding and sentences', () => {
  assert.equal(plegar('Área ÑANDÚ ﬁn'), 'area nandu fin');
  assert.deepEqual(partirFrases('Uno. Dos!\n\nTres… cuatro'), ['Uno.', ' ', 'Dos!', '\n\n', 'Tres…', ' ', 'cuatro']);
  assert.deepEqual(quitarFrases('a. b.', (f) => f === 'b.'), { texto: 'a.', quitadas: ['b.'] });
  assert.deepEqual(quitarFrases('b.', () => true), { texto: 'b.', quitadas: [] });
});

test('absent or odd options count as empty', () => {
  assert.deepEqual(recortarGuards('Gracias, Marta.'), { texto: 'Gracias.', acciones: recortarGuards('Gracias, Marta.', {}).acciones });
  const r = recortarGuards('Hola, Marta.', { historia: [null, 3, { role: 'user' }], agente: 'x', apagados: 'canal_propio' });
  assert.equal(r.texto, 'Hola.');
  assert.deepEqual(recortarGuards(null, WA), { texto: '', acciones: [] });
});
