/*
 * Checks a table of web assets and the lookup that turns a requested path into a file, a content
 * type and, for pages, a security policy extended with script hashes. Tests start from the small
 * fixed table built by tabla_de_prueba or from one of their own, and the last test uses the table
 * embedded in the program. Hashes flow from the table's scripts and each page's inline scripts
 * into the policy, so editing a script or page in the fixed table also changes the expected lists.
 */
#include "arranque/activos.h"

#include <gtest/gtest.h>

#include <string>

#include "arranque/activos_embebidos.h"
#include "arranque/protocolo.h"

namespace {

using lib::Bytes;

Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string s(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The hex escape ends at P, which is not a hex digit, so the first eight bytes are exactly the PNG
// signature. What follows is no valid image: only the signature matters to the type detection.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "resto";
// script-src stands between two other directives, so a test can tell a hash added inside it from
// one appended to the end of the policy.
const std::string kPolitica = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'";

// Each entry serves some case below: two scripts for the global hashes, a page mixing an inline
// script with one loaded by src, an index inside a folder, and a name with a space for percent
// decoding. ListasDeLaPolitica also expects the total of nine.
lib::TablaActivos tabla_de_prueba() {
  return lib::TablaActivos::desde_archivos({
      {"/index.html", b("<!DOCTYPE html><title>t</title><div id=\"root\"></div>")},
      {"/assets/index-abc.js", b("console.log(1)")},
      {"/assets/mod-x.mjs", b("export {}")},
      {"/assets/index-abc.css", b("body{}")},
      {"/tovik-lunvare.svg", b("<svg/>")},
      {"/logo.png", b(kPng)},
      {"/guia.html", b("<script>uno()</script><script src=\"/x.js\"></script>")},
      {"/docs/index.html", b("<p>docs</p>")},
      {"/a b.txt", b("texto")},
  });
}

TEST(Activos, ComprimeYDescomprimeIncluidoLoVacioYLoGrande) {
  std::string grande(300000, 'x');
  // Every seventh byte becomes a letter that depends on its position (0 gives a, 7 gives h, 14
  // gives o), so misplaced output would not compare equal as it could in a run of one character.
  for (std::size_t i = 0; i < grande.size(); i += 7) grande[i] = static_cast<char>('a' + i % 26);
  for (const std::string& original : {std::string(), std::string("a"), grande}) {
    Bytes c = lib::comprimir_activo(b(original));
    // The size passed is 0 even for the 300000-byte text, so it must act neither as a limit nor as
    // a length that has to match.
    auto d = lib::descomprimir_activo(c, 0);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(s(*d), original);
  }
}

TEST(Activos, UnFlujoDanadoOTruncadoCuentaComoAusente) {
  Bytes c = lib::comprimir_activo(b(std::string(5000, 'q') + "fin"));
  Bytes truncado(c.begin(), c.end() - 6);
  Bytes roto = c;
  // XOR with a nonzero value is certain to change the byte, whatever the compressor wrote there.
  roto[roto.size() / 2] ^= 0x55;
  Bytes con_sobra = c;
  // Here the stream itself is intact; one extra byte after its end is enough to reject it.
  con_sobra.push_back(0);
  for (const Bytes& malo : {truncado, roto, con_sobra, b("no es zlib")}) {
    EXPECT_FALSE(lib::descomprimir_activo(malo, 10).has_value());
  }
  auto t = tabla_de_prueba();
  // 5003 is the true original length (5000 plus the three letters of fin), so the lookup fails
  // because of the damage and not because of a wrong size.
  t.poner_comprimido("/roto.js", roto, 5003);
  EXPECT_FALSE(t.obtener("/roto.js").has_value());
  // The damaged file falls back to the page like any absent one.
  auto r = lib::servir_activo(t, kPolitica, "/roto.js");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->clave, "/index.html");
}

TEST(Activos, HashDeUnTextoConocido) {
  // The result is the form a policy takes as a source: the base64 digest after sha256-, all inside
  // single quotes.
  EXPECT_EQ(lib::fuente_sha256(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(lib::fuente_sha256("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(Activos, ScriptsEnLineaDeUnaPagina) {
  struct Caso {
    std::string html;
    std::vector<std::string> textos;  // the inline scripts whose hashes are expected
  };
  // Tag names match in any case and as whole words, only a real src attribute makes a script
  // external, and an unclosed script yields nothing. Blanks and line breaks inside the script stay
  // in the text, since browsers hash it exactly as written.
  const Caso casos[] = {
      {"<p>nada</p>", {}},
      {"<script>a()</script>", {"a()"}},
      {"<SCRIPT type=\"module\">b()</Script >", {"b()"}},
      {"<script src=\"/x.js\"></script><script>\n c() \n</script>", {"\n c() \n"}},
      {"<script data-src=\"x\">d()</script>", {"d()"}},
      {"<script src=/x.js></script>", {}},
      {"<scripts>no</scripts><script>e()</script>", {"e()"}},
      {"<script>sin cierre", {}},
  };
  for (const auto& c : casos) {
    std::vector<std::string> esperados;
    for (const auto& t : c.textos) esperados.push_back(lib::fuente_sha256(t));
    EXPECT_EQ(lib::hashes_scripts_en_linea(c.html), esperados) << c.html;
  }
}

TEST(Activos, ListasDeLaPolitica) {
  auto t = tabla_de_prueba();
  // The comparison is ordered: the hash of index-abc.js comes before that of mod-x.mjs.
  std::vector<std::string> globales = {lib::fuente_sha256("console.log(1)"),
                                       lib::fuente_sha256("export {}")};
  EXPECT_EQ(t.hashes_globales(), globales);
  EXPECT_EQ(t.hashes_politica("/index.html"), globales);  // the page has no inline script
  auto guia = globales;
  guia.push_back(lib::fuente_sha256("uno()"));
  EXPECT_EQ(t.hashes_politica("/guia.html"), guia);
  EXPECT_EQ(t.listar().size(), 9u);
}

TEST(Protocolo, RutasTiposYRespaldos) {
  auto t = tabla_de_prueba();
  struct Caso {
    std::string ruta, clave, tipo;
  };
  // An exact key wins; otherwise /guia finds its .html file and /docs/ its index, and what matches
  // nothing gets the main page. The cut escape in /a%2 ends there too instead of being an error.
  const Caso casos[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/inbox/42", "/index.html", "text/html"},
      {"/Index.html", "/index.html", "text/html"},  // exact lookup only
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/mod-x.mjs", "/assets/mod-x.mjs", "text/javascript"},
      {"/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
      {"/tovik-lunvare.svg", "/tovik-lunvare.svg", "image/svg+xml"},
      {"/logo.png", "/logo.png", "image/png"},
      {"/guia", "/guia.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/a%20b.txt", "/a b.txt", "text/plain"},
      {"/a%2", "/index.html", "text/html"},
  };
  for (const auto& c : casos) {
    auto r = lib::servir_activo(t, kPolitica, c.ruta);
    ASSERT_TRUE(r.has_value()) << c.ruta;
    EXPECT_EQ(r->clave, c.clave) << c.ruta;
    EXPECT_EQ(r->tipo, c.tipo) << c.ruta;
    // The policy depends on the key served, not on the path asked for: /inbox/42 carries one
    // because it ends at /index.html.
    EXPECT_EQ(r->politica.has_value(), c.clave.ends_with(".html")) << c.ruta;
  }
}

TEST(Protocolo, ElTipoVienePrimeroDeLaFirmaSalvoEnSvg) {
  // A PNG signature beats the .bin extension but not .svg. Without a known signature the extension
  // decides, and an unknown or absent one gives text/html.
  EXPECT_EQ(lib::tipo_contenido("/x.bin", b(kPng)), "image/png");
  EXPECT_EQ(lib::tipo_contenido("/x.svg", b(kPng)), "image/svg+xml");
  EXPECT_EQ(lib::tipo_contenido("/x.json", b("{}")), "application/json");
  EXPECT_EQ(lib::tipo_contenido("/x.desconocida", b("hola")), "text/html");
  EXPECT_EQ(lib::tipo_contenido("/sin-punto", b("hola")), "text/html");
  EXPECT_EQ(lib::tipo_contenido("/x.ico", b("hola")), "image/vnd.microsoft.icon");
}

TEST(Protocolo, LaPaginaLlevaLaPoliticaConSusHashes) {
  auto t = tabla_de_prueba();
  auto r = lib::servir_activo(t, kPolitica, "/guia.html");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r->politica, "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' " +
                              lib::fuente_sha256("console.log(1)") + " " +
                              lib::fuente_sha256("export {}") + " " + lib::fuente_sha256("uno()") +
                              "; style-src 'self'");
}

TEST(Protocolo, SinPaginaNiArchivoLaPeticionFalla) {
  // With no /index.html in the table there is nothing to fall back to, so an unknown path becomes
  // an error that names it.
  auto t = lib::TablaActivos::desde_archivos({{"/a.js", b("x")}});
  auto r = lib::servir_activo(t, kPolitica, "/nada");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("/nada"), std::string::npos);
  EXPECT_TRUE(lib::servir_activo(t, kPolitica, "/a.js").has_value());
}

TEST(Protocolo, AnadirFuentes) {
  // Sources go at the end of the named directive, a missing directive is added last, and an empty
  // list still tidies the blanks and the closing semicolon.
  EXPECT_EQ(lib::anadir_fuentes("a x; b y", "b", {"z", "w"}), "a x; b y z w");
  EXPECT_EQ(lib::anadir_fuentes("a x", "b", {"z"}), "a x; b z");
  EXPECT_EQ(lib::anadir_fuentes("a x;  b y ;", "b", {}), "a x; b y");
  // A directive whose name only starts like the one asked for is another directive.
  EXPECT_EQ(lib::anadir_fuentes("script-src-elem q; script-src p", "script-src", {"h"}),
            "script-src-elem q; script-src p h");
}

TEST(Activos, LaTablaEmbebidaTieneSuPaginaYLosHashesDeSusScripts) {
  lib::TablaActivos t(lib::descriptor_activos());
  auto index = t.obtener("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(s(*index).find("id=\"root\""), std::string::npos);
  std::size_t scripts = 0;
  for (const auto& [clave, datos] : t.listar()) {
    auto bytes = t.obtener(clave);
    ASSERT_TRUE(bytes.has_value()) << clave;
    if (!lib::es_script(clave)) continue;
    ++scripts;
    auto h = lib::fuente_sha256(s(*bytes));
    EXPECT_NE(std::find(t.hashes_globales().begin(), t.hashes_globales().end(), h),
              t.hashes_globales().end())
        << clave;
  }
  // The loop finds each script's hash in the list; the equal count then catches entries that
  // belong to no script.
  EXPECT_EQ(t.hashes_globales().size(), scripts);
}

}  // namespace
