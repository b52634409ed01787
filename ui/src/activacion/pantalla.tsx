// The activation area as the shell shows it: the wizard with its account and
// channels steps and its port, bound to the shell's progress and callbacks.
import type { ComponentProps } from 'react';

import { CUENTA_CONFIGURADA, NUBE_CONFIGURADA, SITIO_FABRICANTE } from '../ajustes';
import { puerto_vinculacion } from '../canal/comandos_canal';
import { crear_puerto_cuenta } from '../cuenta/puerto';
import { CuentaNoConfigurada, PasoCuenta } from '../cuenta/PasoCuenta';
import { abrir_base, ahora } from '../datos';
import { DialogoNoConfigurado } from '../nube/Dialogo';
import { ModalMeta } from '../nube/ModalMeta';
import { ModalWeb } from '../nube/ModalWeb';
import { crear_puerto_meta } from '../nube/puertos';
import type { ContextoArea } from '../shell/Aplicacion';
import { abrir } from '../shell/complementos/abrir';
import { Activacion } from './Activacion';
import { guardar_sitio, leer_sitio, medir_canal } from './canales';
import { PasoCanales, type PuertoCanales } from './PasoCanales';
import { puerto_activacion } from './puerto_activacion';

const puertoCuenta = crear_puerto_cuenta();
const puertoActivacion = puerto_activacion();
const puertoCanales: PuertoCanales = {
  ...puerto_vinculacion,
  medir: async () => medir_canal(await abrir_base()),
  sitio: async () => leer_sitio(await abrir_base()),
  guardarSitio: async (sitio) => guardar_sitio(await abrir_base(), sitio, ahora()),
};
const puertoMeta = crear_puerto_meta();
// Without the maker's cloud in this build the cloud tiles open a dialog that says so,
// and the channels step reads no pages: nothing is asked of the cloud.
const noConfigurado = ({ cerrar }: { cerrar(): void }) => <DialogoNoConfigurado cerrar={cerrar} />;
const dialogos: ComponentProps<typeof PasoCanales>['dialogos'] = NUBE_CONFIGURADA
  ? {
      web: ({ cerrar, irACuenta }) => <ModalWeb puerto={puertoCanales} cerrar={cerrar} irACuenta={irACuenta} />,
      instagram: ({ cerrar, alVincular, irACuenta }) => (
        <ModalMeta puerto={puertoMeta} plataforma="instagram" cerrar={cerrar} alVincular={alVincular} irACuenta={irACuenta} />
      ),
      facebook: ({ cerrar, alVincular, irACuenta }) => (
        <ModalMeta puerto={puertoMeta} plataforma="facebook" cerrar={cerrar} alVincular={alVincular} irACuenta={irACuenta} />
      ),
    }
  : { web: noConfigurado, instagram: noConfigurado, facebook: noConfigurado };
const sitio = { url: SITIO_FABRICANTE, nombre: new URL(SITIO_FABRICANTE).host };

export function pantalla_activacion(contexto: ContextoArea) {
  return (
    <Activacion
      avance={contexto.avance}
      cuentaConfigurada={CUENTA_CONFIGURADA}
      puerto={puertoActivacion}
      onRevalidar={contexto.medirDeNuevo}
      onListo={() => {
        contexto.avisarCambio();
        contexto.irA('operacion');
      }}
      pasoCuenta={({ continuar }) =>
        CUENTA_CONFIGURADA ? (
          <PasoCuenta puerto={puertoCuenta} onCambio={contexto.medirDeNuevo} onContinuar={continuar} />
        ) : (
          <CuentaNoConfigurada onContinuar={continuar} />
        )
      }
      pasoCanales={({ irACuenta }) => (
        <PasoCanales
          puerto={puertoCanales}
          irACuenta={irACuenta}
          avisarListo={(listo) => listo && contexto.medirDeNuevo()}
          abrirEnNavegador={abrir}
          meta={NUBE_CONFIGURADA ? puertoMeta : undefined}
          nubeConfigurada={NUBE_CONFIGURADA}
          dialogos={dialogos}
          sitio={sitio}
        />
      )}
    />
  );
}
