// Client of the shell's facility that opens an address in the system browser, loaded
// on first use.
import { invocar } from '../../datos/puente';

export async function abrir(url: string): Promise<void> {
  await invocar('plugin:shell|open', { path: url });
}
