// The pairing commands of the local channel: `lunvare_canal_vincular` (starts the
// daemon when needed and starts pairing) and `lunvare_canal_qr` (the current pairing
// state), both without arguments, each answer passed through `leer_qr`. A failed
// invocation is thrown to the caller with the bridge's text.
import { invocar } from '../datos';
import { leer_qr } from './qr';
import type { PuertoVinculacion } from './vinculacion';

export const puerto_vinculacion: PuertoVinculacion = {
  vincular: async () => leer_qr(await invocar('lunvare_canal_vincular', {})),
  qr: async () => leer_qr(await invocar('lunvare_canal_qr', {})),
};
