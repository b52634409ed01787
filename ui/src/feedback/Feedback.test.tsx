import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { arrancar_doble, type Doble } from '../../pruebas/dobles/doble.mjs';
import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir, esperar } from '../../pruebas/formularios';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import type { PuertoFeedback } from './puerto';

const servidor = servidor_por_prueba();
let doble: Doble;
let d: Dibujo;
let abiertas: string[];
let puerto: PuertoFeedback;

beforeEach(async () => {
  doble = await arrancar_doble();
  abiertas = [];
  const { crear_puerto_feedback } = await import('./puerto');
  const { abrir_base } = await import('../datos');
  puerto = crear_puerto_feedback({ url: doble.origen, red: (u, o) => fetch(u, o), timeoutMs: 15_000, uuid: () => crypto.randomUUID() }, abrir_base, async (u) => {
    abiertas.push(u);
  });
});

afterEach(async () => {
  await d?.cerrar();
  await doble.cerrar();
});

async function montar() {
  const { Feedback } = await import('./Feedback');
  d = await dibujar(<Feedback puerto={puerto} sitio="https://brenu.example/modulos" />);
}

const boton = () => d.por('feedback-enviar') as HTMLButtonElement;

describe('Feedback', () => {
  it('envía con la identidad de la cuenta, agradece y vuelve al formulario vacío', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await servidor().sql(
      "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, verificado_en, remoto_id, created_at, updated_at) VALUES ('local', 'Ana Pérez', 'ana@mueblesdelsur.com', 'Muebles del Sur', 'x', '9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162', 'x', 'x')",
    );
    doble.responder('POST', '/personal/feedback', { estado: 201 });
    await montar();
    expect(d.por('feedback')?.dataset.fase).toBe('formulario');
    await escribir(d.por('feedback-asunto'), 'Una idea');
    expect(boton().disabled).toBe(true);
    await escribir(d.por('feedback-detalle'), '   ');
    expect(boton().disabled).toBe(true);
    await escribir(d.por('feedback-detalle'), 'Mostrar el total del pedido');
    expect(boton().disabled).toBe(false);
    // Who wrote goes only if the person asks for an answer, at the account's e-mail.
    await esperar(() => d.por('feedback-contacto') !== null);
    const casilla = d.por('feedback-contacto') as HTMLInputElement;
    expect(casilla.checked).toBe(false);
    expect(casilla.closest('label')?.textContent).toBe(
      'Quiero que me respondan a ana@mueblesdelsur.com. Sin esta marca el comentario llega sin mi nombre ni mi correo.',
    );
    await pulsar(casilla);
    await pulsar(boton());
    await esperar(() => d.por('feedback')?.dataset.fase === 'enviado');
    expect(doble.peticiones()[0].json).toMatchObject({
      installation_id: '9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162',
      message: 'Una idea\n\nMostrar el total del pedido',
      wants_contact: true,
      name: 'Ana Pérez',
      email: 'ana@mueblesdelsur.com',
    });
    expect(d.raiz.textContent).toContain('¡Gracias por contarnos!');
    await pulsar(d.por('feedback-otro'));
    expect((d.por('feedback-asunto') as HTMLInputElement).value).toBe('');
    expect((d.por('feedback-detalle') as HTMLTextAreaElement).value).toBe('');
  });

  it('un 422 muestra la frase de rechazo y deja lo escrito; el pie abre el sitio', async () => {
    doble.responder('POST', '/personal/feedback', { estado: 422, cuerpo: { detail: 'demasiado largo' } });
    await montar();
    await escribir(d.por('feedback-detalle'), 'Algo no anda');
    await pulsar(boton());
    await esperar(() => d.por('feedback')?.dataset.fase === 'error');
    expect(d.por('feedback-error')?.textContent).toBe(
      'El servidor no aceptó el comentario. Si es muy largo, probá acortarlo; si no, avisanos por WhatsApp.',
    );
    expect((d.por('feedback-detalle') as HTMLTextAreaElement).value).toBe('Algo no anda');
    // Without an account there is nobody to answer to: no box, nothing of who wrote.
    expect(d.por('feedback-contacto')).toBeNull();
    expect(doble.peticiones()[0].json).toMatchObject({ wants_contact: false, name: null, email: null });
    expect(d.por('feedback-sitio')?.textContent).toBe('brenu.example/modulos');
    await pulsar(d.por('feedback-sitio'));
    expect(abiertas).toEqual(['https://brenu.example/modulos']);
  });

  it('lo escrito queda como borrador: un formulario nuevo (otra visita al área, otro arranque) lo trae; enviar lo borra', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await servidor().sql(
      "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, created_at, updated_at) VALUES ('local', 'Ana Pérez', 'ana@mueblesdelsur.com', 'Muebles del Sur', 'x', 'x')",
    );
    const { CLAVE_BORRADOR } = await import('./borrador');
    localStorage.removeItem(CLAVE_BORRADOR);
    doble.responder('POST', '/personal/feedback', { estado: 201 });
    await montar();
    await escribir(d.por('feedback-asunto'), 'Fotos');
    await escribir(d.por('feedback-detalle'), 'Que el agente pueda leer fotos de productos.');
    await esperar(() => d.por('feedback-contacto') !== null);
    await pulsar(d.por('feedback-contacto'));
    await d.cerrar();

    await montar();
    expect((d.por('feedback-asunto') as HTMLInputElement).value).toBe('Fotos');
    expect((d.por('feedback-detalle') as HTMLTextAreaElement).value).toBe('Que el agente pueda leer fotos de productos.');
    await esperar(() => d.por('feedback-contacto') !== null);
    expect((d.por('feedback-contacto') as HTMLInputElement).checked).toBe(true);
    await pulsar(boton());
    await esperar(() => d.por('feedback')?.dataset.fase === 'enviado');
    expect(doble.peticiones()[0].json).toMatchObject({ message: 'Fotos\n\nQue el agente pueda leer fotos de productos.', wants_contact: true });
    expect(localStorage.getItem(CLAVE_BORRADOR)).toBeNull();
    await d.cerrar();
    await montar();
    expect((d.por('feedback-detalle') as HTMLTextAreaElement).value).toBe('');
  });

  it.each([
    ['no es JSON', { asunto: '', detalle: '', contacto: false }],
    ['[1,2]', { asunto: '', detalle: '', contacto: false }],
    ['{"asunto":7,"detalle":"quedó","contacto":"sí"}', { asunto: '', detalle: 'quedó', contacto: false }],
  ])('un borrador guardado %s se lee como %j', async (texto, esperado) => {
    const { leer_borrador } = await import('./borrador');
    const almacen = { getItem: () => texto } as unknown as Storage;
    expect(leer_borrador(almacen)).toEqual(esperado);
    expect(leer_borrador({ getItem: () => { throw new Error('sin acceso'); } } as unknown as Storage)).toEqual({ asunto: '', detalle: '', contacto: false });
  });

  it('si la cuenta no se puede leer no manda nada y sale de "enviando" con un aviso', async () => {
    const roto: PuertoFeedback = { ...puerto, enviar: async () => Promise.reject(new Error('la base está cerrada')) };
    const { Feedback } = await import('./Feedback');
    d = await dibujar(<Feedback puerto={roto} />);
    await escribir(d.por('feedback-detalle'), 'Hola');
    await pulsar(boton());
    await esperar(() => d.por('feedback')?.dataset.fase === 'error');
    expect(d.por('feedback-error')?.textContent).toContain('la base está cerrada');
    expect(doble.registro).toEqual([]);
  });
});
