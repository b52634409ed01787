// Whether a script was started as the program, or only imported (by a test, by
// another script). The one rule every sidecar script runs its main by.
//
// The back end starts a script by a path that may go through links (the build puts
// the scripts beside the program as a link to this folder), and Node names the main
// module by its real path; so both sides are compared as real paths. A script
// started by a path that no longer resolves (or not started by a path at all: `node
// -e`, a REPL) is not the program.
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

export function esPrincipal(urlDelModulo) {
  const arrancado = process.argv[1];
  if (!arrancado) return false;
  try {
    return fs.realpathSync(arrancado) === fs.realpathSync(fileURLToPath(urlDelModulo));
  } catch {
    return false;
  }
}
