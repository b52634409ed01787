import net from 'node:net';
import { describe, expect, it } from 'vitest';

import { arrancar_doble } from './dobles/doble.mjs';
import { tomar_intentos } from './guardia_red';

describe('la guardia de red de las pruebas', () => {
  it('rechaza toda conexión fuera de esta computadora y la anota; deja pasar los dobles', async () => {
    const doble = await arrancar_doble();
    doble.responder('GET', '/hola', { cuerpo: 'hola' });
    try {
      expect(await (await fetch(`${doble.origen}/hola`)).text()).toBe('hola');
      await expect(fetch('https://auth.brenu.example/auth/v1/otp')).rejects.toThrow(/auth\.brenu\.example/);
      const socket = new net.Socket();
      const error = await new Promise<Error>((ok) => socket.once('error', ok).connect(443, '93.184.216.34'));
      expect(error.message).toMatch(/fuera de esta computadora/);
      expect(tomar_intentos()).toEqual(['auth.brenu.example', '93.184.216.34']);
    } finally {
      await doble.cerrar();
    }
  });
});
