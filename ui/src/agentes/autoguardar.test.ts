import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { Autoguardado, type SituacionGuardado } from './autoguardar';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** A save call whose answers the test settles one by one. */
function guardador() {
  const llamadas: { valor: string; ok(): void; fallar(e: string): void }[] = [];
  const guardar = (valor: string) =>
    new Promise<void>((ok, no) => llamadas.push({ valor, ok: () => ok(), fallar: (e) => no(new Error(e)) }));
  return { llamadas, guardar };
}

function maquina(retraso = 800) {
  const g = guardador();
  const estados: SituacionGuardado[] = [];
  const m = new Autoguardado<string>(() => g.guardar, retraso, (s) => estados.push(s));
  return { ...g, m, estados: () => estados.map((s) => s.estado) };
}

const asentar = () => vi.advanceTimersByTimeAsync(0);

describe('autoguardado', () => {
  it('guarda solo el último valor, cuando el plazo se cumple desde la última tecla', async () => {
    const { m, llamadas, estados } = maquina();
    m.cambiar('h');
    await vi.advanceTimersByTimeAsync(500);
    m.cambiar('ho');
    await vi.advanceTimersByTimeAsync(799);
    expect(llamadas).toEqual([]);
    m.cambiar('hola');
    await vi.advanceTimersByTimeAsync(800);
    expect(llamadas.map((l) => l.valor)).toEqual(['hola']);
    llamadas[0].ok();
    await asentar();
    expect(estados()).toEqual(['pendiente', 'pendiente', 'pendiente', 'guardando', 'guardado']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(llamadas.length).toBe(1);
  });

  it('vaciar guarda al momento lo pendiente y no deja el reloj andando; sin nada pendiente no llama', async () => {
    const { m, llamadas } = maquina();
    await m.vaciar();
    expect(llamadas).toEqual([]);
    m.cambiar('texto');
    const fin = m.vaciar();
    expect(llamadas.map((l) => l.valor)).toEqual(['texto']);
    llamadas[0].ok();
    await fin;
    await vi.advanceTimersByTimeAsync(2000);
    expect(llamadas.length).toBe(1);
    expect(m.estado).toEqual({ estado: 'guardado', error: '' });
  });

  it('un fallo deja el valor pendiente otra vez, en error con el texto, y lo guarda el siguiente vaciado', async () => {
    const { m, llamadas } = maquina();
    m.cambiar('a');
    await vi.advanceTimersByTimeAsync(800);
    llamadas[0].fallar('database is locked');
    await asentar();
    expect(m.estado).toEqual({ estado: 'error', error: 'database is locked' });
    await vi.advanceTimersByTimeAsync(5000);
    expect(llamadas.length).toBe(1); // no retry on a timer
    void m.vaciar();
    expect(llamadas.map((l) => l.valor)).toEqual(['a', 'a']);
    llamadas[1].ok();
    await asentar();
    expect(m.estado).toEqual({ estado: 'guardado', error: '' });
  });

  it('un guardado viejo que falla después de uno nuevo no vuelve a quedar pendiente ni cambia el estado', async () => {
    const { m, llamadas } = maquina();
    m.cambiar('viejo');
    void m.vaciar();
    m.cambiar('nuevo');
    void m.vaciar();
    expect(llamadas.map((l) => l.valor)).toEqual(['viejo', 'nuevo']);
    llamadas[1].ok();
    await asentar();
    llamadas[0].fallar('tarde');
    await asentar();
    expect(m.estado).toEqual({ estado: 'guardado', error: '' });
    await m.vaciar();
    expect(llamadas.length).toBe(2);
  });

  it('lo que se tecleó mientras se guardaba sigue pendiente tras el éxito y sale con su propio plazo', async () => {
    const { m, llamadas } = maquina();
    m.cambiar('uno');
    void m.vaciar();
    m.cambiar('dos');
    llamadas[0].ok();
    await asentar();
    expect(m.estado.estado).toBe('pendiente');
    await vi.advanceTimersByTimeAsync(800);
    expect(llamadas.map((l) => l.valor)).toEqual(['uno', 'dos']);
  });

  it('usa la llamada de guardado vigente en el momento de guardar', async () => {
    const vistos: string[] = [];
    let destino = 'A';
    const m = new Autoguardado<string>(() => async (v) => void vistos.push(`${destino}:${v}`), 800);
    m.cambiar('x');
    destino = 'B';
    await vi.advanceTimersByTimeAsync(800);
    expect(vistos).toEqual(['B:x']);
  });
});
