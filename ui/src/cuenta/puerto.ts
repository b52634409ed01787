// PuertoCuenta: the account step's one road to the account row, the sign-in tokens
// and the hosted sign-in service. Every operation opens the database first.
import { abrir_base, ahora } from '../datos';
import {
  AJUSTES_AUTENTICACION,
  pedir_codigo,
  subir_perfil,
  verificar_codigo,
  type AjustesAutenticacion,
  type ResultadoNube,
  type Verificacion,
} from './autenticacion';
import { guardar_cuenta, leer_cuenta, sellar_cuenta, type Cuenta, type DatosCuenta } from './cuenta';
import { guardar_sesion } from './sesion';

export interface PuertoCuenta {
  leer(): Promise<Cuenta | null>;
  pedirCodigo(email: string): Promise<ResultadoNube>;
  /** On success with a refresh token, the tokens are stored before the answer. */
  verificar(email: string, codigo: string): Promise<ResultadoNube<Verificacion>>;
  sellar(datos: DatosCuenta, remotoId: string): Promise<void>;
  guardar(datos: DatosCuenta): Promise<void>;
  subirPerfil(accessToken: string, remotoId: string, datos: DatosCuenta): Promise<ResultadoNube>;
  /** Whether sign-in tokens are stored; any failure reads as false. */
  haySesion(): Promise<boolean>;
}

export function crear_puerto_cuenta(ajustes: AjustesAutenticacion = AJUSTES_AUTENTICACION): PuertoCuenta {
  return {
    leer: async () => leer_cuenta(await abrir_base()),
    pedirCodigo: async (email) => {
      await abrir_base();
      return pedir_codigo(email, ajustes);
    },
    verificar: async (email, codigo) => {
      const db = await abrir_base();
      const r = await verificar_codigo(email, codigo, ajustes);
      // Without a refresh token the session could never be renewed: nothing is stored.
      if (r.ok && r.refreshToken.trim() !== '') {
        try {
          await guardar_sesion(db, r, ahora());
        } catch {
          // The verification stands; the step offers to turn the session on again.
        }
      }
      return r;
    },
    sellar: async (datos, remotoId) => sellar_cuenta(await abrir_base(), datos, remotoId, ahora()),
    guardar: async (datos) => guardar_cuenta(await abrir_base(), datos, ahora()),
    subirPerfil: async (accessToken, remotoId, datos) => {
      await abrir_base();
      return subir_perfil(accessToken, remotoId, datos, ajustes);
    },
    haySesion: async () => {
      try {
        const db = await abrir_base();
        return (await db.select("SELECT 1 AS hay FROM lunvare_sesion WHERE id = 'local'")).length > 0;
      } catch {
        return false;
      }
    },
  };
}
