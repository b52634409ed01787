// Every catalogue carries exactly the keys of the Spanish one, each with the same
// placeholders, and no text is empty.
import { describe, expect, it } from 'vitest';

import { CATALOGOS } from './traducciones';

type Arbol = { [clave: string]: string | Arbol };

function aplanar(arbol: Arbol, prefijo = ''): Map<string, string> {
  const r = new Map<string, string>();
  for (const [clave, valor] of Object.entries(arbol)) {
    const ruta = prefijo + clave;
    if (typeof valor === 'string') r.set(ruta, valor);
    else for (const [k, v] of aplanar(valor, ruta + '.')) r.set(k, v);
  }
  return r;
}

const marcadores = (texto: string) => [...texto.matchAll(/\{\{\s*([^}\s]+)\s*\}\}/g)].map((m) => m[1]).sort();

const referencia = aplanar(CATALOGOS.es as Arbol);

describe.each(Object.entries(CATALOGOS))('catálogo %s', (_codigo, catalogo) => {
  const textos = aplanar(catalogo as Arbol);

  it('tiene exactamente las claves del español', () => {
    expect([...textos.keys()].sort()).toEqual([...referencia.keys()].sort());
  });

  it('usa los mismos marcadores que el español en cada clave', () => {
    const distintos = [...referencia]
      .filter(([clave, texto]) => JSON.stringify(marcadores(textos.get(clave) ?? '')) !== JSON.stringify(marcadores(texto)))
      .map(([clave]) => clave);
    expect(distintos).toEqual([]);
  });

  it('no deja ningún texto vacío', () => {
    expect([...textos].filter(([, t]) => t.trim() === '').map(([c]) => c)).toEqual([]);
  });
});

// One language at a time: what a catalogue says is in its own language and in one
// form of address.
describe('cada idioma habla el suyo', () => {
  const planos = Object.fromEntries(Object.entries(CATALOGOS).map(([c, a]) => [c, aplanar(a as Arbol)]));

  // Texts written the same in Spanish and in another language: names, symbols, and
  // words both languages spell alike. Any other text equal to the Spanish one is a
  // text left untranslated.
  const IGUALES_AL_ESPANOL = new Set([
    'nav.feedback', 'diagnostico.pid', 'diagnostico.firma', 'diagnostico.desdeTerminal', 'inbox.segmentos.local',
    'inbox.lista.fila.manual', 'inbox.transcripto.autor.agenteIa', 'inbox.ficha.whatsapp', 'inbox.ficha.email',
    'inbox.ficha.canal', 'inbox.ficha.canales.whatsapp', 'inbox.ficha.agente', 'inbox.tags.no',
    'inbox.tags.editor.colores.coral', 'inbox.tags.editor.colores.menta', 'inbox.tags.editor.colores.cielo',
    'activacion.canales.vias.meta.despues', 'activacion.documentos.motivo', 'activacion.meta.paginas.plataforma.facebook',
    'activacion.meta.paginas.plataforma.instagram', 'areaCerrada.rotulo.despues', 'docs.avisos.fallo',
    'admin.marco.cli.estados.disponible.etiqueta', 'admin.marco.secciones.general', 'admin.marco.secciones.whatsapp',
    'admin.marco.transporte.vinculado', 'admin.marco.gateos.facebook.titulo', 'admin.marco.gateos.webchat.titulo',
    'admin.marco.gateos.whatsappCloud.titulo', 'admin.agente.general.titulo', 'admin.agente.persona.titulo',
    'admin.agente.persona.tipos.tono', 'admin.agente.lienzo.zoom', 'admin.agente.lienzo.bloques.FilterBlock',
    'admin.agente.lienzo.ramas.no', 'admin.agente.cli.claude', 'admin.agente.cli.codex', 'probar.diagnostico.no',
    'probar.peldanos.completo.titulo',
    // A customer's reply as the guards see it, which is in Spanish whatever the screen's language.
    'admin.agente.validadores.ejemplo',
  ]);

  it.each(['en', 'it', 'fr', 'zh'])('%s no deja textos en español', (codigo) => {
    const sin_traducir = [...referencia].filter(([k, t]) => planos[codigo].get(k) === t && !IGUALES_AL_ESPANOL.has(k)).map(([k]) => k);
    expect(sin_traducir).toEqual([]);
  });

  // Voseo: the present in -ás/-és/-ís (tenés, podés) and the imperative stressed on its
  // end (creá, elegí, tocalo), and vos, acá and sos. Futures (podrás), tú's subjunctive
  // (estés) and the few words that end so in any Spanish are not it.
  const NO_VOSEO = new Set(['más', 'después', 'inglés', 'país', 'jamás', 'atrás', 'además', 'interés', 'través', 'demás', 'francés',
    'detrás', 'japonés', 'portugués', 'cortés', 'estás', 'estés', 'está', 'esté', 'aquí', 'allí', 'ahí', 'así', 'también', 'sí',
    'qué', 'josé', 'menú', 'café', 'sofá', 'allá', 'perú', 'panamá', 'canadá', 'dé']);
  function voseo(texto: string): string[] {
    const t = texto.toLowerCase();
    const palabras = [
      ...[...t.matchAll(/(?<![\p{L}])(\p{L}+(?:ás|és|ís))(?![\p{L}])/gu)].map((m) => m[1]),
      ...[...t.matchAll(/(?<![\p{L}])(\p{L}{2,}(?:á|é|í)(?:lo|la|los|las|le|les|me|nos|te)?)(?![\p{L}])/gu)].map((m) => m[1]),
    ].filter((w) => !NO_VOSEO.has(w) && !/r(?:ás|és|ís|á|é|í)$/.test(w));
    return [...palabras, ...[...t.matchAll(/(?<![\p{L}])(vos|acá|sos)(?![\p{L}])/gu)].map((m) => m[1])];
  }

  it('es-ES trata de tú, sin voseo (y la revisión lo encuentra en es)', () => {
    const con_voseo = [...planos['es-ES']]
      .filter(([k, t]) => k !== 'admin.agente.journey.pronombres.vos' && voseo(t).length > 0)
      .map(([k, t]) => [k, voseo(t)]);
    expect(con_voseo).toEqual([]);
    expect([...referencia.values()].filter((t) => voseo(t).length > 0).length).toBeGreaterThan(50);
  });

  // Tutoiement, in any case (a label begins with a capital):
  //  * the pronouns tu, te, t', toi and the possessives ta, tes, and ton unless it is the
  //    noun « ton » (after an article, or before a preposition or a conjunction);
  //  * a tu imperative that the catalogue's texts could use (its vous form being the
  //    one they do use) opening a sentence or a clause and followed by what it acts on.
  //    The list leaves out the -e forms the catalogue writes as a third person opening
  //    a description (« Retire les liens… », « Remplace… », « Remet… »);
  //  * a verb joined to its pronoun without the -ez or -es of vous (« confirme-le »).
  const IMPERATIFS_TU = [
    'importe', 'donne', 'choisis', 'clique', 'appuie', 'touche', 'ouvre', 'écris', 'ajoute', 'supprime', 'vérifie',
    'scanne', 'demande', 'confirme', 'reviens', 'retourne', 'essaie', 'réessaie', 'reprends', 'mets', 'crée', 'renomme',
    'envoie', 'colle', 'copie', 'sélectionne', 'attends', 'fais', 'va', 'regarde', 'utilise', 'laisse', 'prépare',
    'connecte', 'lie', 'autorise', 'remplis', 'saisis', 'tape', 'indique', 'configure', 'modifie', 'enregistre',
    'télécharge', 'dépose', 'glisse', 'contacte', 'termine', 'recommence', 'teste', 'rouvre', 'redémarre', 'accepte',
    'annule', 'restaure', 'duplique', 'installe', 'dis', 'relis', 'passe', 'écoute',
  ];
  const OBJET = "(?:le|la|les|l['’]|un|une|des|ce|cet|cette|ces|ton|ta|tes|son|sa|ses|à|au|aux|sur|dans|ici|moi|lui|leur|«)";
  const PRONOMS = new RegExp(
    "(?<![\\p{L}'’])(?:(?:tu|te|toi|tes|ta)(?![\\p{L}])|t['’]\\p{L}" +
      "|(?<!(?:le|un|du|au|ce|son|même) )ton (?!(?:de|du|des|d['’]|avec|et|ou|à|au|en|pour|sur|qui|que)(?![\\p{L}]))\\p{L})",
    'iu',
  );
  const IMPERATIF = new RegExp(`(?:^|[.!?:;«(—\\n]\\s*)(?:${IMPERATIFS_TU.join('|')}) ${OBJET}(?![\\p{L}])`, 'iu');
  const TRAIT_D_UNION = /(?<![\p{L}])(?!(?:le|la|les|lui|moi|nous|vous|en)-)\p{L}+(?<!ez|es)-(?:le|la|les|lui|moi|nous|en|y)(?![\p{L}-])/iu;
  const tutoiement = (t: string) => PRONOMS.test(t) || IMPERATIF.test(t) || TRAIT_D_UNION.test(t);

  it('fr trata de vous a quien usa la aplicación (y la revisión encuentra el tuteo)', () => {
    // The example instructions speak to the agent, and the guards' example is a Spanish reply.
    const propios = new Set(['activacion.agente.ejemplo.texto', 'admin.agente.validadores.ejemplo']);
    expect([...planos.fr].filter(([k, t]) => !propios.has(k) && tutoiement(t)).map(([k]) => k)).toEqual([]);
    const casos: [string, boolean][] = [
      ['Crée le compte avec ton e-mail.', true],
      ["Je ne t'affiche pas", true],
      ['Ton nom', true],
      ['Tu peux passer à l’étape suivante.', true],
      ["Importe les documents que l'agent utilisera.", true],
      ["C'est facultatif. Donne un nom à l'agent.", true],
      ['Elle s’active une fois : demande un code et confirme-le.', true],
      ['Le ton de la réponse', false],
      ['Ton avec lequel il écrit', false],
      ['Type (instruction, question fréquente, ton…)', false],
      ['Vous et votre équipe', false],
      ["Importez les documents que l'agent utilisera.", false],
      ['Retire les liens WhatsApp quand le client vous écrit déjà.', false],
      ['Demandé : passer à Ventas', false],
      ['Saisissez-le ici, puis dites-le-nous.', false],
      ['Reprenez-en un dans la liste.', false],
    ];
    expect(casos.map(([t]) => [t, tutoiement(t)])).toEqual(casos);
  });
});
