// The prompt under the character budget: the cut, each section's allowance and note,
// the rungs and the ladder, the reduced-prompt event and the context-overflow test.
#include "motor/prompt.h"

#include <gtest/gtest.h>

#include "herramientas/carpeta_temporal.h"
#include "almacen/bitacora.h"

namespace {

using herramientas::CarpetaTemporal;
using herramientas::leer_todo;

using motor::EntradaPrompt;
using motor::MensajePrevio;
using motor::Peldano;
using motor::Presupuesto;
using motor::PromptArmado;
using motor::Resumen;
using persona::PersonaAgente;
using Secciones = std::vector<std::string>;

const std::string kMarca = " […recortado por presupuesto]";

std::uint64_t chars(const std::string& t) {
  std::uint64_t n = 0;
  for (unsigned char c : t) n += (c & 0xC0) != 0x80;
  return n;
}

orden::EventoRafaga evento(std::size_t posicion, std::optional<std::string> texto) {
  orden::EventoRafaga e;
  e.id = "ib_" + std::to_string(posicion);
  e.posicion = posicion;
  e.texto = std::move(texto);
  return e;
}

MensajePrevio mensaje(int n, std::string content, bool saliente = false) {
  return {"msg_" + std::to_string(n), n, std::move(content), "2026-12-15T21:00:00.000Z", saliente};
}

// The inputs of one prompt, owned here and lent to the builder.
struct Caso {
  PersonaAgente persona;
  std::vector<MensajePrevio> historial;
  std::vector<rag::Fragmento> fragmentos;
  std::vector<orden::EventoRafaga> rafaga = {evento(1, "Hola")};
  std::optional<Resumen> resumen;

  Caso() {
    persona.name = "Ana";
    persona.context = "Vendemos pan y facturas.";
  }
  EntradaPrompt entrada() const { return {persona, historial, fragmentos, rafaga, resumen}; }
  PromptArmado armar(Peldano peldano = Peldano::completo, const Presupuesto& p = {}) const {
    return motor::armar_prompt(entrada(), p, peldano);
  }
};

std::vector<std::string> lineas_de_historial(const std::string& texto) {
  const std::string cabeza = "## Conversación reciente\n";
  std::size_t p = texto.find(cabeza);
  if (p == std::string::npos) return {};
  p += cabeza.size();
  const std::size_t fin = texto.find("\n\n", p);
  std::vector<std::string> v;
  std::string_view resto = std::string_view(texto).substr(p, fin - p);
  while (!resto.empty()) {
    const std::size_t nl = resto.find('\n');
    v.emplace_back(resto.substr(0, nl));
    if (nl == std::string_view::npos) break;
    resto.remove_prefix(nl + 1);
  }
  return v;
}

TEST(Recortar, UnTextoDeCuarentaCaracteres) {
  const std::string t = "ñandú-0123456789-0123456789-0123456789-x";  // 40 characters, 42 bytes
  ASSERT_EQ(chars(t), 40u);
  struct {
    std::uint64_t n;
    std::string salida;
    bool recortado;
  } casos[] = {
      {50, t, false},
      {40, t, false},
      {39, "ñandú-0123" + kMarca, true},
      {30, "ñ" + kMarca, true},
      {29, "ñandú-0123456789-0123456789-0", true},
      {1, "ñ", true},
      {0, "", true},
  };
  for (const auto& c : casos) {
    auto r = motor::recortar(t, c.n);
    EXPECT_EQ(r.texto, c.salida) << c.n;
    EXPECT_EQ(r.recortado, c.recortado) << c.n;
    EXPECT_LE(chars(r.texto), c.n < 40 ? c.n : 40u);
  }
  EXPECT_EQ(chars(kMarca), motor::kLargoMarcaRecorte);
}

TEST(ArmarPrompt, UnPromptCompletoDaElTextoDeReferencia) {
  Caso c;
  c.resumen = Resumen{"- Cliente: Hola\n- Ana: ¡Hola! ¿Qué necesitás?", 2, "msg_0", "2026-12-15T20:00:00.000Z"};
  c.historial = {mensaje(1, "¿Tienen medialunas?"), mensaje(2, "Sí, de manteca y de grasa.", true),
                 mensaje(3, "  ¿A cuánto la docena?\n ")};
  c.fragmentos = {{"precios.pdf", 0, "Docena de medialunas: $3000."}, {"horarios.txt", 2, "Abrimos de 8 a 20."}};
  c.rafaga = {evento(1, "Quiero dos docenas "), evento(2, std::nullopt), evento(3, " \n")};

  const PromptArmado r = c.armar();
  const std::string esperado =
      persona::armar_prompt_agente(c.persona) +
      "\n\n## Resumen de lo anterior\n"
      "Hay 2 mensajes previos en esta conversación. Esto es lo que quedó de ellos:\n"
      "- Cliente: Hola\n"
      "- Ana: ¡Hola! ¿Qué necesitás?"
      "\n\n## Conversación reciente\n"
      "Cliente: ¿Tienen medialunas?\n"
      "Ana: Sí, de manteca y de grasa.\n"
      "Cliente: ¿A cuánto la docena?"
      "\n\n## Documentos del negocio\n"
      "### precios.pdf (parte 1)\n"
      "Docena de medialunas: $3000.\n"
      "\n"
      "### horarios.txt (parte 3)\n"
      "Abrimos de 8 a 20."
      "\n\nMensajes del cliente:\n"
      "1. Quiero dos docenas\n"
      "2. (el cliente mandó un archivo sin texto)\n"
      "3. (el cliente mandó un archivo sin texto)\n";
  EXPECT_EQ(r.texto, esperado);
  EXPECT_EQ(r.secciones, Secciones{});
  EXPECT_EQ(r.chars, chars(esperado));
  EXPECT_EQ(r.turnos, 3u);
  EXPECT_EQ(r.peldano, Peldano::completo);
  EXPECT_TRUE(r.texto.starts_with("Tu nombre es Ana.\n\n## Instrucciones del negocio (RESPETAR SIEMPRE)\nVendemos pan"));
}

TEST(ArmarPrompt, SinHistorialNiResumenNiDocumentosQuedaLaPersonaYElBloqueDelCliente) {
  Caso c;
  c.rafaga = {evento(1, "Hola"), evento(2, "¿Abren hoy?")};
  const PromptArmado r = c.armar();
  EXPECT_EQ(r.texto, persona::armar_prompt_agente(c.persona) + "\n\nMensajes del cliente:\n1. Hola\n2. ¿Abren hoy?\n");
  EXPECT_EQ(r.secciones, Secciones{});
  EXPECT_EQ(r.turnos, 0u);
  c.rafaga.clear();
  EXPECT_EQ(c.armar().texto, persona::armar_prompt_agente(c.persona) + "\n\nMensajes del cliente:\n");
}

TEST(ArmarPrompt, VeinteMensajesDanLosOchoMasNuevosEnOrden) {
  Caso c;
  for (int i = 1; i <= 20; ++i) c.historial.push_back(mensaje(i, "mensaje " + std::to_string(i), i % 2 == 0));
  const PromptArmado r = c.armar();
  std::vector<std::string> esperadas;
  for (int i = 13; i <= 20; ++i)
    esperadas.push_back((i % 2 == 0 ? "Ana: mensaje " : "Cliente: mensaje ") + std::to_string(i));
  EXPECT_EQ(lineas_de_historial(r.texto), esperadas);
  EXPECT_EQ(r.turnos, 8u);
  EXPECT_EQ(r.secciones, Secciones{"historial"});
}

TEST(ArmarPrompt, UnMensajeDeSeiscientosCaracteresSeCortaAQuinientos) {
  Caso c;
  c.historial = {mensaje(1, std::string(600, 'a'))};
  const PromptArmado r = c.armar();
  EXPECT_EQ(lineas_de_historial(r.texto), (std::vector<std::string>{"Cliente: " + std::string(471, 'a') + kMarca}));
  EXPECT_EQ(r.secciones, Secciones{"historial"});
  EXPECT_EQ(r.turnos, 1u);
}

TEST(ArmarPrompt, LaSumaDeLineasCortaElHistorial) {
  Caso c;
  for (int i = 1; i <= 5; ++i) c.historial.push_back(mensaje(i, std::string(10, 'x')));
  Presupuesto p;
  p.historial = 3 * 20;  // "Cliente: " + 10 + 1 = 20 per line: exactly three fit
  const PromptArmado r = c.armar(Peldano::completo, p);
  EXPECT_EQ(lineas_de_historial(r.texto).size(), 3u);
  EXPECT_EQ(r.turnos, 3u);
  EXPECT_EQ(r.secciones, Secciones{"historial"});
}

TEST(PresupuestoDelPeldano, LasAsignacionesDeCadaPeldano) {
  struct {
    Peldano peldano;
    std::uint64_t persona, documentos, historial, resumen, turnos;
  } casos[] = {
      {Peldano::completo, 16000, 40000, 12000, 3000, 8},
      {Peldano::apretado, 16000, 10000, 6000, 3000, 4},
      {Peldano::sin_documentos, 16000, 0, 0, 3000, 0},
      {Peldano::minimo, 2000, 0, 0, 750, 0},
  };
  for (const auto& c : casos) {
    const Presupuesto p = motor::presupuesto_del_peldano({}, c.peldano);
    EXPECT_EQ(p.persona, c.persona);
    EXPECT_EQ(p.documentos, c.documentos);
    EXPECT_EQ(p.historial, c.historial);
    EXPECT_EQ(p.resumen, c.resumen);
    EXPECT_EQ(p.turnos, c.turnos);
    EXPECT_EQ(p.mensajes, 16000u);
    EXPECT_EQ(p.por_mensaje, 500u);
    EXPECT_EQ(p.total, 64000u);
  }
}

TEST(ArmarPrompt, ApretadoTomaLaMitadDeLosTurnosPeroAlMenosUno) {
  Caso c;
  for (int i = 1; i <= 10; ++i) c.historial.push_back(mensaje(i, "m" + std::to_string(i)));
  for (auto [turnos, lineas] : {std::pair<std::uint64_t, std::uint64_t>{8, 4}, {1, 1}, {0, 1}}) {
    Presupuesto p;
    p.turnos = turnos;
    const PromptArmado r = c.armar(Peldano::apretado, p);
    EXPECT_EQ(r.turnos, lineas) << turnos;
    EXPECT_EQ(lineas_de_historial(r.texto).size(), lineas) << turnos;
    EXPECT_EQ(lineas_de_historial(r.texto).back(), "Cliente: m10");
  }
}

TEST(ArmarPrompt, SinDocumentosMuestraLasDosNotasYElResumen) {
  Caso c;
  c.historial = {mensaje(1, "hola")};
  c.fragmentos = {{"precios.pdf", 0, "Docena: $3000."}};
  c.resumen = Resumen{"- Cliente: antes", 1, "msg_0", "t"};
  const PromptArmado r = c.armar(Peldano::sin_documentos);
  EXPECT_NE(r.texto.find("\n\n## Resumen de lo anterior\nHay 1 mensajes previos en esta conversación. Esto es lo que "
                         "quedó de ellos:\n- Cliente: antes\n\n## Conversación reciente\n(la conversación reciente no "
                         "entra en este mensaje por tamaño; está el resumen de arriba)\n\n## Documentos del negocio\n(los "
                         "documentos del negocio no entran en este mensaje por tamaño; pedí lo puntual que "
                         "necesites)\n\nMensajes del cliente:\n1. Hola\n"),
            std::string::npos)
      << r.texto;
  EXPECT_EQ(r.secciones, (Secciones{"historial", "documentos"}));
  EXPECT_EQ(r.turnos, 0u);
}

TEST(ArmarPrompt, LosDocumentosSeCortanYUnaCabeceraQueNoEntraTerminaLaSeccion) {
  Caso c;
  c.fragmentos = {{"a.txt", 0, std::string(30, 'a')}, {"b.txt", 0, std::string(100, 'b')}, {"c.txt", 0, "c"}};
  Presupuesto p;
  // "### a.txt (parte 1)\n" is 20 characters: the first block takes 50, and the room
  // left (20) is not more than the second header, so the third is never tried.
  p.documentos = 70;
  PromptArmado r = c.armar(Peldano::completo, p);
  EXPECT_TRUE(r.texto.ends_with("## Documentos del negocio\n### a.txt (parte 1)\n" + std::string(30, 'a') +
                                "\n\nMensajes del cliente:\n1. Hola\n"))
      << r.texto;
  EXPECT_EQ(r.secciones, Secciones{"documentos"});

  p.documentos = 100;  // room 50 after the first: the second is cut to 30
  r = c.armar(Peldano::completo, p);
  EXPECT_NE(r.texto.find("### b.txt (parte 1)\n" + std::string(1, 'b') + kMarca + "\n\nMensajes"), std::string::npos)
      << r.texto;
  EXPECT_EQ(r.texto.find("c.txt"), std::string::npos);
  EXPECT_EQ(r.secciones, Secciones{"documentos"});
}

TEST(ArmarPrompt, ElBloqueDelCliente) {
  Caso c;
  Presupuesto p;
  p.mensajes = 22 + 10;  // the block's first line and ten characters
  // The newest alone does not fit: it is cut to the room, and nothing older is shown.
  c.rafaga = {evento(1, "viejo"), evento(2, std::string(40, 'n'))};
  PromptArmado r = c.armar(Peldano::completo, p);
  EXPECT_TRUE(r.texto.ends_with("\n\nMensajes del cliente:\n2. nnnnnnn")) << r.texto;
  EXPECT_EQ(r.secciones, Secciones{"mensajes"});

  // The newest fits whole; the older one that does not is dropped.
  p.mensajes = 22 + 44;
  r = c.armar(Peldano::completo, p);
  EXPECT_TRUE(r.texto.ends_with("\n\nMensajes del cliente:\n2. " + std::string(40, 'n') + "\n")) << r.texto;
  EXPECT_EQ(r.secciones, Secciones{"mensajes"});

  p.mensajes = 22 + 44 + 9;
  r = c.armar(Peldano::completo, p);
  EXPECT_TRUE(r.texto.ends_with("\n\nMensajes del cliente:\n1. viejo\n2. " + std::string(40, 'n') + "\n")) << r.texto;
  EXPECT_EQ(r.secciones, Secciones{});

  // A cut long enough for the marker ends with it.
  p.mensajes = 16000;
  c.rafaga = {evento(1, std::string(20000, 'z'))};
  r = c.armar(Peldano::completo, p);
  EXPECT_TRUE(r.texto.ends_with(kMarca));
  EXPECT_EQ(chars(r.texto.substr(r.texto.find("Mensajes del cliente:\n"))), 16000u);
  EXPECT_EQ(r.secciones, Secciones{"mensajes"});
}

TEST(ArmarPrompt, LaPersonaQueNoEntraSeReduceEnOrden) {
  Caso c;
  c.persona.description = "Panadería de barrio.";
  c.persona.greeting = "¡Hola!";
  c.persona.primer_contacto = true;
  c.persona.bloques = {{"item_to_remember", std::string(3000, 'r'), std::nullopt, std::nullopt},
                       {"instruction", "Tuteá.", std::nullopt, std::nullopt}};
  const std::uint64_t entera = chars(persona::armar_prompt_agente(c.persona));

  Presupuesto p;
  p.persona = entera;
  PromptArmado r = c.armar(Peldano::completo, p);
  EXPECT_EQ(r.secciones, Secciones{});

  // Fits once the facts, the description and the greeting are gone.
  p.persona = entera - 1;
  r = c.armar(Peldano::completo, p);
  PersonaAgente esperada = c.persona;
  esperada.bloques.erase(esperada.bloques.begin());
  esperada.description.clear();
  esperada.primer_contacto = false;
  EXPECT_TRUE(r.texto.starts_with(persona::armar_prompt_agente(esperada) + "\n\n")) << r.texto.substr(0, 200);
  EXPECT_NE(r.texto.find("- Tuteá."), std::string::npos);
  EXPECT_EQ(r.secciones, Secciones{"persona"});

  // A context far too long keeps the name and is cut to the room left.
  Caso largo;
  largo.persona.context = std::string(50000, 'k');
  r = largo.armar();
  EXPECT_TRUE(r.texto.starts_with("Tu nombre es Ana.\n\n## Instrucciones del negocio (RESPETAR SIEMPRE)\nkkk"));
  const std::size_t fin_persona = r.texto.find("\n\nMensajes del cliente:");
  const std::string texto_persona = r.texto.substr(0, fin_persona);
  EXPECT_EQ(chars(texto_persona), 16000u);
  EXPECT_NE(texto_persona.find(std::string(100, 'k') + kMarca + "\n\n## Instrucciones generales"), std::string::npos);
  EXPECT_EQ(r.secciones, Secciones{"persona"});

  // With no room for a cut context, the context goes and the name is cut instead.
  Caso sin_sitio;
  sin_sitio.persona.name = std::string(500, 'N');
  sin_sitio.persona.context = "contexto";
  p.persona = motor::medir_persona_vacia() + 10;
  r = sin_sitio.armar(Peldano::completo, p);
  EXPECT_TRUE(r.texto.starts_with("Tu nombre es " + std::string(31, 'N') + kMarca + ".\n\n## Instrucciones generales"))
      << r.texto.substr(0, 120);
  EXPECT_EQ(r.secciones, Secciones{"persona"});
}

TEST(ArmarContexto, LaEscaleraBajaHastaQueEntraYDevuelveMinimoAunqueNoEntre) {
  Caso c;
  for (int i = 1; i <= 10; ++i) c.historial.push_back(mensaje(i, std::string(400, 'h')));
  c.fragmentos = {{"d.txt", 0, std::string(30000, 'd')}};
  c.resumen = Resumen{std::string(2000, 's'), 4, "msg_0", "t"};

  Presupuesto p;
  const PromptArmado completo = motor::armar_contexto(c.entrada(), p);
  EXPECT_EQ(completo.peldano, Peldano::completo);

  p.total = completo.chars - 1;
  PromptArmado r = motor::armar_contexto(c.entrada(), p);
  EXPECT_EQ(r.peldano, Peldano::apretado);
  EXPECT_EQ(r.turnos, 4u);
  EXPECT_EQ(r.secciones, (Secciones{"historial", "documentos"}));

  p.total = 10;
  r = motor::armar_contexto(c.entrada(), p);
  EXPECT_EQ(r.peldano, Peldano::minimo);
  EXPECT_GT(r.chars, p.total);
  EXPECT_EQ(r.texto, motor::armar_prompt(c.entrada(), p, Peldano::minimo).texto);
  EXPECT_EQ(r.secciones, (Secciones{"resumen", "historial", "documentos"}));

  // After an overflow at `apretado`, the ladder starts below it.
  p = Presupuesto{};
  r = motor::armar_contexto_desde(c.entrada(), p, Peldano::sin_documentos);
  EXPECT_EQ(r.peldano, Peldano::sin_documentos);
  EXPECT_EQ(motor::armar_contexto_desde(c.entrada(), p, Peldano::minimo).peldano, Peldano::minimo);
}

TEST(RegistrarRecorte, SoloCuandoElPromptSeRedujo) {
  CarpetaTemporal carpeta;
  ASSERT_TRUE(bitacora::fijar_carpeta(carpeta / "log"));
  PromptArmado r;
  r.chars = 1234;
  motor::registrar_recorte(r, "claude");
  EXPECT_EQ(leer_todo(carpeta / "log" / "e7c_bitacora.log"), "");

  r.peldano = Peldano::apretado;
  r.secciones = {"historial", "documentos"};
  r.turnos = 4;
  motor::registrar_recorte(r, "codex");
  r.peldano = Peldano::completo;
  r.secciones = {"mensajes"};
  motor::registrar_recorte(r, "claude");
  const std::string log = leer_todo(carpeta / "log" / "e7c_bitacora.log");
  EXPECT_NE(log.find("nivel=AVISO"), std::string::npos) << log;
  EXPECT_NE(log.find("evento=\"presupuesto_recorte\" peldano=\"apretado\" secciones=\"historial,documentos\" "
                     "chars=\"1234\" turnos=\"4\" cli=\"codex\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("peldano=\"completo\" secciones=\"mensajes\" chars=\"1234\" turnos=\"4\" cli=\"claude\""),
            std::string::npos)
      << log;
}

TEST(EsDesbordeContexto, LasSeisFrasesSinImportarMayusculas) {
  struct {
    std::string salida, errores;
    bool desborde;
  } casos[] = {
      {"", "", false},
      {"", "Error: Prompt is too long", true},
      {"PROMPT IS TOO LONG", "", true},
      {"this model's maximum context length is 200000 tokens", "", true},
      {"", "exceeds the context window", true},
      {"too many tokens", "", true},
      {"", "input length exceeds the limit", true},
      {"the prompt is", "too long", false},  // joined by a line feed, not a blank
      {"rate limit", "try again", false},
      // The Kelvin sign lower-cases to "k": full lower-casing, not ASCII only.
      {"", "too many to\u212Aens", true},
  };
  for (const auto& c : casos) EXPECT_EQ(motor::es_desborde_contexto(c.salida, c.errores), c.desborde) << c.errores;
}

}  // namespace
