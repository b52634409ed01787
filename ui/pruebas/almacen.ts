// A local storage that refuses every read and write, as a web view with storage
// disabled does; `restaurar` puts the real one back.
import { vi } from 'vitest';

export function almacen_que_falla(): void {
  const rechazar = () => {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  };
  vi.stubGlobal('localStorage', { getItem: rechazar, setItem: rechazar, removeItem: rechazar, clear: rechazar, key: rechazar, length: 0 });
}

export function restaurar_almacen(): void {
  vi.unstubAllGlobals();
}
