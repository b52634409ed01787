// Client of the shell's process facility, loaded on first use.
import { invocar } from '../../datos/puente';

export async function reiniciar(): Promise<void> {
  await invocar('plugin:process|restart', {});
}
