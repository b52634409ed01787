// The page's start: translations in the chosen language, the stored theme before the
// first frame, then the update gate with the application inside it.
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';

import { a_avance, avance_activacion } from './activacion/avance';
import { API_CONFIGURADA, NUBE_CONFIGURADA } from './ajustes';
import { pantalla_activacion } from './activacion/pantalla';
import { AreaAdministracion } from './agentes/AreaAdministracion';
import { PANELES_AGENTE } from './agentes/paneles';
import { Bandeja } from './bandeja/Bandeja';
import { puertosBandeja } from './bandeja/puertos';
import { invocar } from './datos';
import { Feedback } from './feedback/Feedback';
import { crear_puerto_feedback } from './feedback/puerto';
import { idioma_inicial, idiomas_del_navegador, leer_idioma } from './i18n/idiomas';
import { crear_traducciones } from './i18n/traducciones';
import { BandejaNube } from './nube/BandejaNube';
import { crear_puerto_nube } from './nube/puerto_nube';
import { Probar } from './probar/Probar';
import { puerto_probar } from './probar/puerto';
import { Aplicacion, type ServiciosAplicacion } from './shell/Aplicacion';
import { PuertaActualizacion } from './shell/actualizacion/PuertaActualizacion';
import { AVANCE_DESCONOCIDO } from './shell/areas';
import type { RuntimeInfo } from './shell/TarjetaDiagnostico';
import { aplicar_tema, leer_tema } from './shell/tema';
import './shell/estilos.css';

const puertoFeedback = crear_puerto_feedback();
const puertoNube = crear_puerto_nube();

const servicios: ServiciosAplicacion = {
  runtime_info: () => invocar<RuntimeInfo>('runtime_info', {}),
  ui_ready: (argumentos) => invocar('ui_ready', { ...argumentos }),
  medir_avance: () => avance_activacion().then(a_avance, () => AVANCE_DESCONOCIDO),
  pantallas: {
    activacion: pantalla_activacion,
    bandeja: () => <Bandeja {...puertosBandeja} />,
    bandejaNube: () => <BandejaNube puerto={puertoNube} configurada={NUBE_CONFIGURADA} />,
    administracion: (contexto) => <AreaAdministracion contexto={contexto} paneles={PANELES_AGENTE} />,
    probar: ({ agente }) => <Probar agenteId={agente?.id ?? null} agenteNombre={agente?.nombre} puerto={puerto_probar} />,
    feedback: () => <Feedback puerto={puertoFeedback} configurado={API_CONFIGURADA} />,
  },
};

const traducciones = crear_traducciones(idioma_inicial(leer_idioma(), idiomas_del_navegador()));
aplicar_tema(leer_tema());

createRoot(document.getElementById('root')!).render(
  <I18nextProvider i18n={traducciones}>
    <PuertaActualizacion>
      <Aplicacion servicios={servicios} />
    </PuertaActualizacion>
  </I18nextProvider>,
);
