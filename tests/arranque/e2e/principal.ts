// The page of the whole-program test: the front end's own start of the database
// (rollback, migrations, container sweeps) over the real bridge, then `ui_ready`
// carrying what the database says its version is, so the test can read it from
// e1a_ui_ready.json.
import { abrir_base, invocar, texto_de_fallo } from '../../../ui/src/datos';

async function correr(): Promise<string> {
  await invocar('runtime_info', {});
  const cliente = await abrir_base();
  const filas = await cliente.select<{ user_version: number }>('PRAGMA user_version');
  return `version:${filas[0]?.user_version ?? 'sin filas'}`;
}

correr()
  .catch((e: unknown) => `fallo:${texto_de_fallo(e)}`)
  .then((estado) => {
    document.getElementById('estado')!.textContent = estado;
    return invocar('ui_ready', { themeProbe: { prueba: true }, versionShown: estado });
  });
