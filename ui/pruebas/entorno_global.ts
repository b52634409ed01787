// Every test run of the front end gets a HOME and runtime folder of its own and a
// session bus address that leads nowhere, so nothing a test starts (the back end's
// test tool among them) reaches the person's data folder or keyring. The back end's
// temporary HOMEs (servidor_comandos.ts) are made inside one folder of the run, in
// memory where the machine has it, so a test whose back end never closed (a worker
// that was stopped, a hook that ran out of time) leaves nothing behind either. Both
// are removed at the end of the run.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export default function apartarEntorno(): () => void {
  const raiz = mkdtempSync(join(tmpdir(), 'tl-vitest-'));
  const servidores = mkdtempSync(join(existsSync('/dev/shm') ? '/dev/shm' : tmpdir(), 'tl-ui-'));
  const hogar = join(raiz, 'h');
  mkdirSync(hogar, { mode: 0o700 });
  mkdirSync(join(raiz, 'rt'), { mode: 0o700 });
  Object.assign(process.env, {
    HOME: hogar,
    XDG_CONFIG_HOME: join(hogar, '.config'),
    XDG_DATA_HOME: join(hogar, '.local/share'),
    XDG_CACHE_HOME: join(hogar, '.cache'),
    XDG_STATE_HOME: join(hogar, '.local/state'),
    XDG_RUNTIME_DIR: join(raiz, 'rt'),
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(raiz, 'sin-bus')}`,
    TL_UI_SERVIDORES: servidores,
  });
  delete process.env.GNOME_KEYRING_CONTROL;
  return () => {
    rmSync(servidores, { recursive: true, force: true });
    rmSync(raiz, { recursive: true, force: true });
  };
}
