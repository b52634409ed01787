// The prompt's pieces, in order: persona, summary, recent conversation, documents,
// then the customer block after a blank line. Each optional section opens with its own
// blank line, so nothing else separates them.
#include "motor/prompt.h"

#include <algorithm>
#include <array>

#include "almacen/bitacora.h"
#include "plataforma/unicode.h"
#include "plataforma/utf8.h"

namespace motor {

namespace {

constexpr std::string_view kSeccionPersona = "persona", kSeccionResumen = "resumen", kSeccionHistorial = "historial",
                           kSeccionDocumentos = "documentos", kSeccionMensajes = "mensajes";

constexpr std::string_view kNotaHistorial =
    "(la conversación reciente no entra en este mensaje por tamaño; está el resumen de arriba)";
constexpr std::string_view kNotaDocumentos =
    "(los documentos del negocio no entran en este mensaje por tamaño; pedí lo puntual que necesites)";
constexpr std::string_view kArchivoSinTexto = "(el cliente mandó un archivo sin texto)";
constexpr std::string_view kCabezaCliente = "Mensajes del cliente:\n";

std::uint64_t resta(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

void anotar(std::vector<std::string>& secciones, std::string_view s) {
  if (std::find(secciones.begin(), secciones.end(), s) == secciones.end()) secciones.emplace_back(s);
}

std::string persona_en(const persona::PersonaAgente& original, std::uint64_t permitido,
                       std::vector<std::string>& secciones) {
  std::string texto = persona::armar_prompt_agente(original);
  if (contar_caracteres(texto) <= permitido) return texto;
  anotar(secciones, kSeccionPersona);

  // Without the facts, the description and the greeting.
  persona::PersonaAgente copia = original;
  std::erase_if(copia.bloques, [](const persona::BloquePersona& b) { return b.kind == persona::kDatoARecordar; });
  copia.description.clear();
  copia.primer_contacto = false;
  texto = persona::armar_prompt_agente(copia);
  if (contar_caracteres(texto) <= permitido) return texto;

  // Without any block.
  copia.bloques.clear();
  texto = persona::armar_prompt_agente(copia);
  if (contar_caracteres(texto) <= permitido) return texto;

  // B: the context cut to the room the fixed part leaves.
  persona::PersonaAgente medida = copia;
  medida.context = "x";
  const std::uint64_t fijo = resta(contar_caracteres(persona::armar_prompt_agente(medida)), 1);
  const std::uint64_t sitio = resta(permitido, fijo);
  if (sitio > kLargoMarcaRecorte) {
    persona::PersonaAgente b = copia;
    b.context = recortar(original.context, sitio).texto;
    texto = persona::armar_prompt_agente(b);
    if (contar_caracteres(texto) <= permitido) return texto;
  }
  // A: no context, and the name cut, whatever the size.
  persona::PersonaAgente a = copia;
  a.context.clear();
  a.name = recortar(original.name, std::max<std::uint64_t>(60, resta(permitido, medir_persona_vacia()))).texto;
  return persona::armar_prompt_agente(a);
}

void seccion_resumen(std::string& salida, const std::optional<Resumen>& resumen, std::uint64_t permitido,
                     std::vector<std::string>& secciones) {
  if (!resumen || permitido == 0 || resumen->resumen.empty()) return;
  Recorte r = recortar(resumen->resumen, permitido);
  if (r.recortado) anotar(secciones, kSeccionResumen);
  salida += "\n\n## Resumen de lo anterior\nHay ";
  salida += std::to_string(resumen->turnos);
  salida += " mensajes previos en esta conversación. Esto es lo que quedó de ellos:\n";
  salida += r.texto;
}

std::uint64_t seccion_historial(std::string& salida, const EntradaPrompt& e, const Presupuesto& p,
                                std::vector<std::string>& secciones) {
  if (e.historial.empty()) return 0;
  salida += "\n\n## Conversación reciente\n";
  if (p.turnos == 0 || p.historial == 0) {
    salida += kNotaHistorial;
    anotar(secciones, kSeccionHistorial);
    return 0;
  }
  std::vector<std::string> lineas;
  bool reducido = false;
  std::uint64_t suma = 0;
  for (auto it = e.historial.rbegin(); it != e.historial.rend() && lineas.size() < p.turnos; ++it) {
    Recorte r = recortar(plataforma::recortar_blancos(it->content), p.por_mensaje);
    reducido |= r.recortado;
    std::string linea = (it->saliente ? e.persona.name : std::string("Cliente")) + ": " + r.texto;
    suma += contar_caracteres(linea) + 1;
    if (suma > p.historial) {
      reducido = true;
      break;
    }
    lineas.push_back(std::move(linea));
  }
  for (auto it = lineas.rbegin(); it != lineas.rend(); ++it) {
    if (it != lineas.rbegin()) salida += '\n';
    salida += *it;
  }
  if (reducido || lineas.size() < e.historial.size()) anotar(secciones, kSeccionHistorial);
  return lineas.size();
}

void seccion_documentos(std::string& salida, const std::vector<rag::Fragmento>& fragmentos, std::uint64_t permitido,
                        std::vector<std::string>& secciones) {
  if (fragmentos.empty()) return;
  salida += "\n\n## Documentos del negocio\n";
  if (permitido == 0) {
    salida += kNotaDocumentos;
    anotar(secciones, kSeccionDocumentos);
    return;
  }
  bool reducido = false;
  std::uint64_t suma = 0, bloques = 0;
  for (const rag::Fragmento& f : fragmentos) {
    const std::uint64_t sitio = permitido - suma;
    if (sitio == 0) {
      reducido = true;
      break;
    }
    const std::string cabeza = "### " + f.documento + " (parte " + std::to_string(f.indice + 1) + ")\n";
    const std::uint64_t largo_cabeza = contar_caracteres(cabeza);
    if (largo_cabeza >= sitio) {
      reducido = true;
      break;
    }
    Recorte r = recortar(f.texto, sitio - largo_cabeza);
    reducido |= r.recortado;
    if (bloques++) salida += "\n\n";
    salida += cabeza;
    salida += r.texto;
    suma += largo_cabeza + contar_caracteres(r.texto);
  }
  if (reducido || bloques < fragmentos.size()) anotar(secciones, kSeccionDocumentos);
}

void bloque_cliente(std::string& salida, const std::vector<orden::EventoRafaga>& rafaga, std::uint64_t permitido,
                    std::vector<std::string>& secciones) {
  std::uint64_t total = contar_caracteres(kCabezaCliente);
  std::vector<std::string> tomadas;
  bool enteras = true;
  for (auto it = rafaga.rbegin(); it != rafaga.rend(); ++it) {
    std::string_view t = it->texto ? plataforma::recortar_blancos(*it->texto) : std::string_view();
    if (t.empty()) t = kArchivoSinTexto;
    std::string linea = std::to_string(it->posicion) + ". " + std::string(t) + "\n";
    const std::uint64_t n = contar_caracteres(linea);
    if (total + n <= permitido) {
      tomadas.push_back(std::move(linea));
      total += n;
      continue;
    }
    enteras = false;
    if (tomadas.empty()) tomadas.push_back(recortar(linea, resta(permitido, total)).texto);
    break;
  }
  salida += kCabezaCliente;
  for (auto it = tomadas.rbegin(); it != tomadas.rend(); ++it) salida += *it;
  if (!enteras) anotar(secciones, kSeccionMensajes);
}

}  // namespace

std::string_view nombre_peldano(Peldano peldano) {
  switch (peldano) {
    case Peldano::completo:
      return "completo";
    case Peldano::apretado:
      return "apretado";
    case Peldano::sin_documentos:
      return "sin_documentos";
    case Peldano::minimo:
      return "minimo";
  }
  return "minimo";
}

Presupuesto presupuesto_del_peldano(const Presupuesto& base, Peldano peldano) {
  Presupuesto p = base;
  switch (peldano) {
    case Peldano::completo:
      break;
    case Peldano::apretado:
      p.documentos = base.documentos / 4;
      p.historial = base.historial / 2;
      p.turnos = std::max<std::uint64_t>(base.turnos / 2, 1);
      break;
    case Peldano::sin_documentos:
      p.documentos = p.historial = p.turnos = 0;
      break;
    case Peldano::minimo:
      p.persona = base.persona / 8;
      p.documentos = p.historial = p.turnos = 0;
      p.resumen = base.resumen / 4;
      break;
  }
  return p;
}

std::uint64_t contar_caracteres(std::string_view texto) {
  std::uint64_t n = 0;
  for (unsigned char c : texto)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Recorte recortar(std::string_view texto, std::uint64_t n) {
  if (contar_caracteres(texto) <= n) return {std::string(texto), false};
  if (n == 0) return {std::string(), true};
  if (n <= kLargoMarcaRecorte) return {std::string(plataforma::utf8_prefijo(texto, n)), true};
  std::string salida(plataforma::utf8_prefijo(texto, n - kLargoMarcaRecorte));
  salida += kMarcaRecorte;
  return {std::move(salida), true};
}

std::uint64_t medir_persona_vacia() { return contar_caracteres(persona::armar_prompt_agente(persona::PersonaAgente{})); }

PromptArmado armar_prompt(const EntradaPrompt& e, const Presupuesto& presupuesto, Peldano peldano) {
  const Presupuesto p = presupuesto_del_peldano(presupuesto, peldano);
  PromptArmado r;
  r.peldano = peldano;
  r.texto = persona_en(e.persona, p.persona, r.secciones);
  seccion_resumen(r.texto, e.resumen, p.resumen, r.secciones);
  r.turnos = seccion_historial(r.texto, e, p, r.secciones);
  seccion_documentos(r.texto, e.fragmentos, p.documentos, r.secciones);
  r.texto += "\n\n";
  bloque_cliente(r.texto, e.rafaga, p.mensajes, r.secciones);
  r.chars = contar_caracteres(r.texto);
  return r;
}

PromptArmado armar_contexto_desde(const EntradaPrompt& e, const Presupuesto& presupuesto, Peldano desde) {
  for (Peldano peldano = desde;; peldano = static_cast<Peldano>(static_cast<int>(peldano) + 1)) {
    PromptArmado r = armar_prompt(e, presupuesto, peldano);
    if (r.chars <= presupuesto.total || peldano == Peldano::minimo) return r;
  }
}

PromptArmado armar_contexto(const EntradaPrompt& e, const Presupuesto& presupuesto) {
  return armar_contexto_desde(e, presupuesto, Peldano::completo);
}

void registrar_recorte(const PromptArmado& prompt, std::string_view cli) {
  if (prompt.peldano == Peldano::completo && prompt.secciones.empty()) return;
  std::string secciones;
  for (const std::string& s : prompt.secciones) {
    if (!secciones.empty()) secciones += ',';
    secciones += s;
  }
  bitacora::registrar_evento(bitacora::Nivel::AVISO, "presupuesto_recorte",
                             {bitacora::texto("peldano", nombre_peldano(prompt.peldano)),
                              bitacora::texto("secciones", secciones),
                              bitacora::texto("chars", std::to_string(prompt.chars)),
                              bitacora::texto("turnos", std::to_string(prompt.turnos)), bitacora::texto("cli", cli)});
}

bool es_desborde_contexto(std::string_view salida, std::string_view errores) {
  constexpr std::array<std::string_view, 6> kFrases = {"context length",     "context window",  "too many tokens",
                                                       "prompt is too long", "maximum context", "input length exceeds"};
  std::string junto(salida);
  junto += '\n';
  junto += errores;
  const std::string minus = plataforma::minusculas(junto);
  return std::any_of(kFrases.begin(), kFrases.end(),
                     [&](std::string_view f) { return minus.find(f) != std::string::npos; });
}

}  // namespace motor
