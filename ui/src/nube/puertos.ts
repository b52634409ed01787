// The two ports of the cloud-channel dialogs: `PuertoWidget` (the web-chat dialog)
// and `PuertoMeta` (the Meta pages dialog, and the channels step's page list).
import { leer_cuenta } from '../cuenta/cuenta';
import { abrir_base, type ManejadorSentencias } from '../datos';
import { abrir } from '../shell/complementos/abrir';
import {
  almacen_pagina,
  guardar_widget,
  leer_widget,
  listar_paginas_meta,
  provision_local,
  provisionar,
  type AparienciaWidget,
  type CambiosWidget,
  type PaginaMeta,
  type Provision,
} from './api';
import { AJUSTES_API, AJUSTES_WIDGET, type AjustesServicio, type Resultado } from './servicio';

export interface PuertoWidget {
  /** The local account's remote id; null without an account row or remote id. Database errors pass on. */
  usuario(): Promise<string | null>;
  /** The cached provisioning, without any request. */
  provisionLocal(): Provision | null;
  provisionar(): Promise<Resultado<Provision>>;
  leerApariencia(configurationId: string): Promise<Resultado<AparienciaWidget>>;
  guardarApariencia(cambios: CambiosWidget): Promise<Resultado<{ configurationId: string; camposActualizados: string[] }>>;
}

export interface PuertoMeta {
  /** The local account's remote id; null without an account row or remote id. Database errors pass on. */
  usuario(): Promise<string | null>;
  provisionar(): Promise<Resultado<Provision>>;
  paginas(): Promise<Resultado<{ paginas: PaginaMeta[] }>>;
  /** Opens an address in the system browser; the shell's failure passes on. */
  abrirEnNavegador(url: string): Promise<void>;
}

export interface OpcionesPuertos {
  api?: AjustesServicio;
  widget?: AjustesServicio;
  almacen?: () => Storage | null;
  base?: () => Promise<ManejadorSentencias>;
  abrirEnNavegador?: (url: string) => Promise<void>;
}

/** The local account's remote id, when the account was verified (sealed with it). */
async function usuario_de(base: () => Promise<ManejadorSentencias>): Promise<string | null> {
  const cuenta = await leer_cuenta(await base());
  const id = cuenta?.remotoId ?? null;
  return id !== null && id.trim() !== '' ? id : null;
}

export function crear_puerto_widget(o: OpcionesPuertos = {}): PuertoWidget {
  const api = o.api ?? AJUSTES_API;
  const almacen = o.almacen ?? almacen_pagina;
  const base = o.base ?? abrir_base;
  return {
    usuario: () => usuario_de(base),
    provisionLocal: () => provision_local(almacen()),
    provisionar: () => provisionar(api, almacen()),
    leerApariencia: (id) => leer_widget(id, o.widget ?? AJUSTES_WIDGET),
    guardarApariencia: (cambios) => guardar_widget(cambios, api),
  };
}

export function crear_puerto_meta(o: OpcionesPuertos = {}): PuertoMeta {
  const api = o.api ?? AJUSTES_API;
  const almacen = o.almacen ?? almacen_pagina;
  const base = o.base ?? abrir_base;
  return {
    usuario: () => usuario_de(base),
    provisionar: () => provisionar(api, almacen()),
    paginas: () => listar_paginas_meta(api),
    abrirEnNavegador: o.abrirEnNavegador ?? abrir,
  };
}
