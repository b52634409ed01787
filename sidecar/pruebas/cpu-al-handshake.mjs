// Loaded first into a daemon a test starts (`lanzar(…, { importar })`): when the
// daemon publishes its handshake it also writes, beside it in `canal.hs.cpu`, the
// processor time (user + system, in ms, all its threads) it has used until then.
// That is the work its start costs, which a busy machine does not change, unlike
// the wall time the start takes.
import fs from 'node:fs';
import path from 'node:path';

const renombrar = fs.renameSync;
fs.renameSync = function renameSync(de, a) {
  if (path.basename(String(a)) === 'canal.hs.json') {
    const { user, system } = process.cpuUsage();
    fs.writeFileSync(path.join(path.dirname(String(a)), 'canal.hs.cpu'), String((user + system) / 1000));
  }
  return renombrar.call(this, de, a);
};
