// The reply validators: the switched-off guards, the request's exact bytes, the run
// of a script as a child with its time limit, and the reading of its answer, with
// small stand-in scripts and with the shipped validar.mjs.
#include "turnos/validadores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "herramientas/banco_turnos.h"
#include "herramientas/requisitos.h"

namespace {

namespace fs = std::filesystem;
using banco_turnos::Banco;
using herramientas::CarpetaTemporal;
using herramientas::escribir_todo;
using banco_turnos::kAhora;
using validadores::AccionValidador;
using validadores::ContextoValidador;

// An empty path is reported but does not stop the caller, because a function that returns a value
// cannot use a googletest ASSERT.
fs::path node() {
  const std::string n = herramientas::node();
  EXPECT_FALSE(n.empty()) << "TL_NODE names the build's Node";
  return n;
}

// A stand-in script: reads its input to the end, then runs `cuerpo` (with `entrada`
// holding the input as text and `fs` at hand).
fs::path guion(const CarpetaTemporal& dir, const std::string& nombre, const std::string& cuerpo,
               bool lee_la_entrada = true) {
  const fs::path ruta = dir / (nombre + ".mjs");
  const std::string prologo = "import fs from 'node:fs';\n";
  // The body runs inside the end handler, so the whole request has been consumed before the script
  // answers. The chunks are joined before decoding, since a multi-byte character may be split
  // between two of them. With lee_la_entrada false the body runs at top level and nothing listens
  // to the input.
  escribir_todo(ruta, lee_la_entrada ? prologo +
                                           "const trozos = [];\n"
                                           "process.stdin.on('data', (t) => trozos.push(t));\n"
                                           "process.stdin.on('end', () => {\n"
                                           "  const entrada = Buffer.concat(trozos).toString('utf8');\n" +
                                           cuerpo + "\n});\n"
                                     : prologo + cuerpo + "\n");
  return ruta;
}

// n counts copies, not bytes: 12,000 copies of "ñ" take 24,000 bytes in UTF-8.
std::string repetir(const std::string& s, std::size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

TEST(GuardsApagados, SoloLosApagadosEnElOrdenDeLaConsulta) {
  Banco b;
  auto vacio = validadores::guards_apagados(b.bd(), b.agente);
  ASSERT_TRUE(vacio) << vacio.error();
  EXPECT_TRUE(vacio->empty());
  // A guard counts as switched off only if it has a row with enabled at 0. The row with 1 is left
  // out, just as an agent without any rows gave an empty list above.
  for (const auto& [clave, enabled] : std::vector<std::pair<std::string, int>>{
           {"canal_propio", 0}, {"nombre_no_confirmado", 1}, {"promesa_infactible", 0}}) {
    b.ok("INSERT INTO lunvare_agente_guards (agente_id, guard_key, enabled, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
         {b.agente, clave, enabled, kAhora, kAhora});
  }
  auto r = validadores::guards_apagados(b.bd(), b.agente);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (std::vector<std::string>{"canal_propio", "promesa_infactible"}));
  // A row whose key is not text, or that has no key, gives no value and not an error.
  EXPECT_EQ(validadores::leer_guard_key(tl_db::Json{{"guard_key", 3}}), std::nullopt);
  EXPECT_EQ(validadores::leer_guard_key(tl_db::Json::object()), std::nullopt);

  b.ok("DROP TABLE lunvare_agente_guards");
  auto roto = validadores::guards_apagados(b.bd(), b.agente);
  ASSERT_FALSE(roto);
  EXPECT_EQ(roto.error().rfind("guards apagados: prepare: no such table", 0), 0u) << roto.error();
}

TEST(Peticion, BytesExactos) {
  Banco b;  // no guard rows: `apagados` is an empty array
  ContextoValidador ctx;
  ctx.mensaje_usuario = "¿Tienen talle M?";
  ctx.contacto = "Marta";
  ctx.historia = {{"user", "Hola"}, {"assistant", "¡Hola! ¿En qué te ayudo?"}};
  ctx.agente_nombre = "Ana";
  ctx.agente_contexto = "Tienda de ropa";
  ctx.customer_journey = "consulta → compra";
  // The request keeps the first 20,000 characters of the corpus, not bytes: all 12,000 "ñ" and
  // 8,000 of the 13,000 "x". A cut at 20,000 bytes would leave only 10,000 "ñ" and no "x".
  ctx.corpus = repetir("ñ", 12000) + repetir("x", 13000);  // 25,000 characters
  auto apagados = validadores::guards_apagados(b.bd(), b.agente);
  ASSERT_TRUE(apagados) << apagados.error();
  ctx.apagados = *apagados;
  const std::string texto = "Sí, \"M\" hay.\n\x01\\";

  const std::string esperado =
      R"({"ctx":{"agente":{"context":"Tienda de ropa","customer_journey":"consulta → compra","name":"Ana"},)"
      R"("apagados":[],"canal":"whatsapp","contacto":"Marta","corpus":")" +
      repetir("ñ", 12000) + repetir("x", 8000) +
      R"(","historia":[{"content":"Hola","role":"user"},{"content":"¡Hola! ¿En qué te ayudo?","role":"assistant"}],)"
      R"("mensajeUsuario":"¿Tienen talle M?"},"texto":"Sí, \"M\" hay.\n\u0001\\"})";
  EXPECT_EQ(validadores::peticion(texto, ctx), esperado);

  // The names go out in the order given; sorting them would put areas_internas first.
  ctx.apagados = {"canal_propio", "areas_internas"};
  ctx.corpus = "";
  EXPECT_NE(validadores::peticion(texto, ctx).find(R"("apagados":["canal_propio","areas_internas"],)"),
            std::string::npos);
}

// What reaches the script is the request, byte for byte, and nothing more.
TEST(Validar, ElGuionRecibeLaPeticionSinSaltoFinal) {
  CarpetaTemporal dir;
  // The script sends back its own input as texto, so the result's text is exactly what arrived on
  // standard input. The newline it writes after the JSON only ends the answer line and is not part
  // of the text.
  const fs::path eco = guion(dir, "eco", "fs.writeSync(1, JSON.stringify({ texto: entrada }) + '\\n');");
  ContextoValidador ctx;
  ctx.corpus = repetir("c", 25000);
  auto r = validadores::validar_con(eco, node(), "hola", ctx);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->texto, validadores::peticion("hola", ctx));
  EXPECT_NE(r->texto.back(), '\n');
  // The corpus of 25,000 is cut to exactly 20,000: a run of that length is followed by the closing
  // quote, and no run of 20,001 exists.
  EXPECT_NE(r->texto.find(repetir("c", 20000) + "\""), std::string::npos);
  EXPECT_EQ(r->texto.find(repetir("c", 20001)), std::string::npos);
}

TEST(Validar, TablaDeRespuestas) {
  struct Caso {
    const char* nombre;
    std::string cuerpo;
    std::string error;  // empty: success
    std::string texto = "";
    std::vector<AccionValidador> acciones = {};
  };
  // This is only the start of the message; the detail after it varies, so such cases are compared
  // by prefix and must have something following it.
  const std::string ilegible = "respuesta ilegible del validador: ";
  // Only the first output line is read as JSON: a log line before the answer spoils it, while a
  // line after it is ignored. A reported fallo takes precedence over the exit code, but a good
  // texto does not excuse a non-zero exit or a signal. The text is not trimmed. Actions that are
  // not an array count as none, and inside an entry a missing or non-text field becomes an empty
  // string, so quitado 7 gives "".
  const std::vector<Caso> casos = {
      {"nada", "", ilegible},
      {"una línea de registro primero", R"(fs.writeSync(1, 'cargando\n{"texto":"hola"}\n');)", ilegible},
      {"basura tras el valor", R"(fs.writeSync(1, '{"texto":"hola"} x\n');)", ilegible},
      {"fallo con salida 1", R"(fs.writeSync(1, '{"fallo":"sin guardas"}\n'); process.exit(1);)",
       "el validador falló: sin guardas"},
      {"texto con salida 3", R"(fs.writeSync(1, '{"texto":"hola"}\n'); process.exit(3);)",
       "el validador salió con Some(3)"},
      {"muerto por una señal", R"(fs.writeSync(1, '{"texto":"hola"}\n'); process.kill(process.pid, 'SIGKILL');)",
       "el validador salió con None"},
      {"objeto vacío", R"(fs.writeSync(1, '{}\n');)", "respuesta sin texto"},
      {"texto no textual", R"(fs.writeSync(1, '{"texto":5}\n');)", "respuesta sin texto"},
      {"un arreglo", R"(fs.writeSync(1, '[1]\n');)", "respuesta sin texto"},
      {"texto vacío", R"(fs.writeSync(1, '{"texto":""}\n');)", "", ""},
      {"CRLF y segunda línea", R"(fs.writeSync(1, '{"texto":" hola\\n "}\r\nresto\n');)", "", " hola\n "},
      {"sin salto final", R"(fs.writeSync(1, '{"texto":"hola"}');)", "", "hola"},
      {"acciones como objeto", R"(fs.writeSync(1, '{"texto":"a","acciones":{"guard":"x"}}\n');)", "", "a"},
      {"acciones como texto", R"(fs.writeSync(1, '{"texto":"a","acciones":"x"}\n');)", "", "a"},
      {"acciones incompletas",
       R"(fs.writeSync(1, '{"texto":"a","acciones":[{"guard":"canal_propio"},{"motivo":"m","quitado":7}],"otra":1}\n');)",
       "", "a", {{"canal_propio", "", ""}, {"", "m", ""}}},
  };
  CarpetaTemporal dir;
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Scripts are numbered because the case names contain spaces and accents that do not belong in
    // a file name.
    const fs::path s = guion(dir, "caso" + std::to_string(n++), c.cuerpo);
    auto r = validadores::validar_con(s, node(), "hola", {});
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->texto, c.texto);
      EXPECT_EQ(r->acciones, c.acciones);
    } else if (c.error == ilegible) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().rfind(ilegible, 0), 0u) << r.error();
      EXPECT_GT(r.error().size(), ilegible.size());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// Neither a script that never ends nor one that never reads its input holds the
// caller past the limit.
TEST(Validar, UnGuionQueNoTerminaSeMataALosDiezSegundos) {
  CarpetaTemporal dir;
  // The timer keeps Node's event loop alive, so the script has read its input but never exits.
  const fs::path eterno = guion(dir, "eterno", "setInterval(() => {}, 1000);");
  const fs::path sordo = guion(dir, "sordo", "process.stdin.pause(); setInterval(() => {}, 1000);", false);
  ContextoValidador grande;
  // Because nobody reads this input, a plain blocking write would never finish. The time limit
  // therefore has to cover sending the request as well as waiting for the answer.
  grande.mensaje_usuario = repetir("m", 200 * 1024);  // far beyond a pipe's buffer
  const auto correr = [&](const fs::path& s, const ContextoValidador& ctx) {
    // The path and context are captured by copy, because the context passed as {} is a temporary
    // that is gone once correr returns. Each task times itself, so the order in which the futures
    // are collected does not affect the measurements, and the two ten-second waits run side by
    // side.
    return std::async(std::launch::async, [s, ctx] {
      const auto inicio = std::chrono::steady_clock::now();
      auto r = validadores::validar_con(s, node(), "hola", ctx);
      return std::make_pair(std::move(r), std::chrono::steady_clock::now() - inicio);
    });
  };
  auto a = correr(eterno, {});
  auto b = correr(sordo, grande);
  for (auto* f : {&a, &b}) {
    auto [r, duracion] = f->get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "el validador no terminó en 10000 ms");
    // The lower bound shows that the script gets its full time, and the upper one that ending it
    // adds less than a second.
    EXPECT_GE(duracion, std::chrono::seconds(10));
    EXPECT_LT(duracion, std::chrono::seconds(11));
  }
}

TEST(Validar, ElValidadorDelProducto) {
  const fs::path script = fs::path(TL_RAIZ_FUENTES) / "sidecar" / "validar.mjs";
  ContextoValidador ctx;
  ctx.historia = {{"user", "hola"}};
  auto r = validadores::validar_con(script, node(),
                                    "¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491122334455 y te aviso "
                                    "cuando llegue.",
                                    ctx);
  ASSERT_TRUE(r) << r.error();
  // The unconfirmed name is taken out of the greeting, and the whole sentence with the link goes.
  // That sentence also holds a promise, yet only two actions are listed, so it is counted once,
  // under canal_propio.
  EXPECT_EQ(r->texto, "¡Hola!");
  ASSERT_EQ(r->acciones.size(), 2u);
  EXPECT_EQ(r->acciones[0].guard, "canal_propio");
  EXPECT_EQ(r->acciones[1].guard, "nombre_no_confirmado");
  EXPECT_EQ(r->acciones[1].quitado, "Zodaz");

  // With these four guards switched off, a name that the context does not confirm stays in and no
  // action is listed.
  ctx.apagados = {"canal_propio", "nombre_no_confirmado", "areas_internas", "promesa_infactible"};
  auto apagado = validadores::validar_con(script, node(), "Gracias, Marta.", ctx);
  ASSERT_TRUE(apagado) << apagado.error();
  EXPECT_EQ(apagado->texto, "Gracias, Marta.");
  EXPECT_TRUE(apagado->acciones.empty());
}

TEST(Validar, ElGuionSeBuscaJuntoAlPrograma) {
  // The build tree links the sidecar folder at ../../sidecar from the suites.
  const auto script = validadores::ruta_script();
  ASSERT_TRUE(script);
  // Both sides are made canonical because the script is found through a link and a relative path,
  // so the two spellings differ even though the file is the same.
  EXPECT_EQ(fs::canonical(*script), fs::canonical(fs::path(TL_RAIZ_FUENTES) / "sidecar" / "validar.mjs"));
  auto r = validadores::validar_respuesta("Listo. Te aviso cuando llegue.", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->texto, "Listo.");

  // A program that cannot be started gives its own error, distinct from a bad answer or a timeout.
  auto sin_node = validadores::validar_con(*script, "/nada/node", "hola", {});
  ASSERT_FALSE(sin_node);
  EXPECT_EQ(sin_node.error().rfind("validar.mjs no arrancó: ", 0), 0u) << sin_node.error();
}

TEST(RutaScript, RecursosAntesQueElArbolDeFuentes) {
  CarpetaTemporal d;
  // Only the folder of this path is created, not the program itself: the search starts from the
  // parent folder and does not need the executable to exist.
  const fs::path exe = d / "app/MacOS/programa";
  fs::create_directories(exe.parent_path());
  EXPECT_EQ(validadores::ruta_script_desde(exe), std::nullopt);
  fs::create_directories(d / "sidecar");
  escribir_todo(d / "sidecar/validar.mjs", "");
  EXPECT_EQ(validadores::ruta_script_desde(exe), exe.parent_path() / "../../sidecar/validar.mjs");
  // This makes validar.mjs a folder in the preferred place. Merely existing is not enough there,
  // so the search goes on to the file in the source tree.
  fs::create_directories(d / "app/Resources/sidecar/validar.mjs/no-es-un-archivo");
  EXPECT_EQ(validadores::ruta_script_desde(exe), exe.parent_path() / "../../sidecar/validar.mjs");
  fs::remove_all(d / "app/Resources/sidecar/validar.mjs");
  escribir_todo(d / "app/Resources/sidecar/validar.mjs", "");
  // Both files now exist and the one under Resources wins. Path equality compares the spelling, so
  // the result must keep its ".." unresolved.
  EXPECT_EQ(validadores::ruta_script_desde(exe), exe.parent_path() / "../Resources/sidecar/validar.mjs");
  EXPECT_EQ(validadores::ruta_script_desde("programa"), std::nullopt);
}

TEST(Recorte, ElEventoLlevaLosGuardsYLaCuenta) {
  Banco b;
  // An empty list of actions leaves no event in the log.
  validadores::registrar_recorte({});
  EXPECT_EQ(b.bitacora().find("respuesta_recortada"), std::string::npos);
  // The guard names are joined with commas, and the second action has none, hence the trailing
  // comma in "canal_propio,". It still counts, so recortes is 2.
  validadores::registrar_recorte({{"canal_propio", "", ""}, {"", "m", ""}});
  const std::string log = b.bitacora();
  EXPECT_NE(log.find("nivel=INFO"), std::string::npos) << log;
  EXPECT_NE(log.find("evento=\"respuesta_recortada\" guards=\"canal_propio,\" recortes=2"), std::string::npos) << log;
}

}  // namespace
