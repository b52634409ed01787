// The inbox's first-run guide: what the application knows, right now, of the three
// steps that bring the first conversation in (an agent, the WhatsApp link, a message).
//
//  * `conteos_arranque`: active agents out of the trash, conversations that have a
//    contact, and whether the WhatsApp channel has an owner that is active and out of
//    the trash (without one, what is written to a linked WhatsApp does not come in).
//  * `pasos_onboarding`: the three steps from those counts and the channel's state,
//    their title and detail as texts of the catalogue (`inbox.onboarding.pasos`).
//  * `usar_estado_onboarding`: the guide's state and its two re-checks: `revisar`
//    (shows "leyendo" meanwhile) and `revalidar` (silent, and only while the guide
//    may still be shown). Every check takes a generation; a stale answer is dropped.
//    A failed transport probe only makes the WhatsApp step unknown.
//  * `guia_visible`: whether the thread pane shows the guide.
import { useCallback, useEffect, useRef, useState } from 'react';

import { abrir_base, estado_transporte, texto_de_fallo, type ClienteDb, type EstadoTransporte } from '../datos';
import type { TextoCatalogo } from '../i18n/texto';
import { AVISOS_LIMITE, type AvisoLimite } from '../shell/limites';

export type EstadoPaso = 'hecho' | 'pendiente' | 'no_se_sabe';

export interface ConteosArranque {
  agentes: number;
  conversaciones: number;
  /** The channel's owner is active and live; not given, the WhatsApp step goes by the link alone. */
  canalAtendido?: boolean;
}

export interface PuertoOnboarding {
  arranque(): Promise<ConteosArranque>;
  transporte(): Promise<EstadoTransporte>;
}

export interface PasoOnboarding {
  clave: 'agente' | 'whatsapp' | 'conversaciones';
  titulo: TextoCatalogo;
  estado: EstadoPaso;
  detalle: TextoCatalogo;
  limite: AvisoLimite | null;
}

export type EstadoOnboarding =
  | { tipo: 'sin_puerto' }
  | { tipo: 'leyendo' }
  | { tipo: 'listo'; primeraVez: boolean; pasos: PasoOnboarding[] }
  | { tipo: 'fallo'; detalle: string };

export async function conteos_arranque(db: ClienteDb): Promise<ConteosArranque> {
  const [fila] = await db.select(
    'SELECT (SELECT COUNT(*) FROM lunvare_agentes WHERE is_active = 1 AND deleted_at IS NULL) AS agentes, ' +
      '(SELECT COUNT(*) FROM lunvare_conversaciones c JOIN lunvare_contactos k ON k.id = c.contacto_id) AS conversaciones, ' +
      '(SELECT COUNT(*) FROM lunvare_canal c JOIN lunvare_agentes a ON a.id = c.agente_id ' +
      'WHERE a.is_active = 1 AND a.deleted_at IS NULL) AS atendido',
  );
  if (!fila) throw new Error('la consulta de arranque no devolvió ninguna fila');
  return { agentes: Number(fila.agentes), conversaciones: Number(fila.conversaciones), canalAtendido: Number(fila.atendido) > 0 };
}

export const puertoOnboarding: PuertoOnboarding = {
  arranque: async () => conteos_arranque(await abrir_base()),
  transporte: () => estado_transporte(),
};

const aviso = (clave: AvisoLimite['clave']) => AVISOS_LIMITE.find((a) => a.clave === clave) ?? null;

export function pasos_onboarding(conteos: ConteosArranque, transporte: EstadoTransporte): PasoOnboarding[] {
  const { agentes, conversaciones } = conteos;
  const p = 'inbox.onboarding.pasos';
  const detalle_agente: TextoCatalogo =
    agentes === 0
      ? { clave: `${p}.agente.falta` }
      : agentes === 1
        ? { clave: `${p}.agente.uno` }
        : { clave: `${p}.agente.varios`, valores: { n: agentes } };
  const whatsapp: Record<EstadoTransporte, [EstadoPaso, string]> = {
    vinculado: ['hecho', `${p}.whatsapp.vinculado`],
    desvinculado: ['pendiente', `${p}.whatsapp.desvinculado`],
    desconocido: ['no_se_sabe', `${p}.whatsapp.desconocido`],
  };
  // Linked with no agent to keep what comes in, the step is not done: nothing arrives.
  const [estado_whatsapp, detalle_whatsapp] =
    transporte === 'vinculado' && conteos.canalAtendido === false ? (['pendiente', `${p}.whatsapp.sinAgente`] as const) : whatsapp[transporte];
  return [
    {
      clave: 'agente',
      titulo: { clave: `${p}.agente.titulo` },
      estado: agentes > 0 ? 'hecho' : 'pendiente',
      detalle: detalle_agente,
      limite: null,
    },
    {
      clave: 'whatsapp',
      titulo: { clave: `${p}.whatsapp.titulo` },
      estado: estado_whatsapp,
      detalle: { clave: detalle_whatsapp },
      limite: aviso('canal_no_oficial'),
    },
    {
      clave: 'conversaciones',
      titulo: { clave: `${p}.conversaciones.titulo` },
      estado: conversaciones > 0 ? 'hecho' : 'pendiente',
      detalle: { clave: conversaciones > 0 ? `${p}.conversaciones.hay` : `${p}.conversaciones.ninguna` },
      limite: aviso('app_abierta'),
    },
  ];
}

export function usar_estado_onboarding(puerto: PuertoOnboarding | undefined) {
  const [estado, fijarEstado] = useState<EstadoOnboarding>(puerto ? { tipo: 'leyendo' } : { tipo: 'sin_puerto' });
  const generacion = useRef(0);
  const actual = useRef(estado);
  actual.current = estado;

  const revisar_con = useCallback(
    (silenciosa: boolean) => {
      if (!puerto) return;
      const g = ++generacion.current;
      if (!silenciosa) fijarEstado({ tipo: 'leyendo' });
      const transporte = puerto.transporte().catch((): EstadoTransporte => 'desconocido');
      Promise.all([puerto.arranque(), transporte]).then(
        ([conteos, t]) => {
          if (g !== generacion.current) return;
          fijarEstado({ tipo: 'listo', primeraVez: conteos.conversaciones === 0, pasos: pasos_onboarding(conteos, t) });
        },
        (e: unknown) => g === generacion.current && fijarEstado({ tipo: 'fallo', detalle: texto_de_fallo(e) }),
      );
    },
    [puerto],
  );

  useEffect(() => {
    if (!puerto) {
      fijarEstado({ tipo: 'sin_puerto' });
      return;
    }
    revisar_con(false);
  }, [puerto, revisar_con]);

  const revisar = useCallback(() => revisar_con(false), [revisar_con]);
  const revalidar = useCallback(() => {
    const e = actual.current;
    if (e.tipo === 'sin_puerto' || (e.tipo === 'listo' && !e.primeraVez)) return;
    revisar_con(true);
  }, [revisar_con]);

  return { estado, revisar, revalidar };
}

export function guia_visible(estado: EstadoOnboarding, filas_en_lista: number): boolean {
  if (estado.tipo === 'fallo') return true;
  if (filas_en_lista > 0) return false;
  return estado.tipo === 'leyendo' || (estado.tipo === 'listo' && estado.primeraVez);
}
