// The three readings a window run can make of any screen, in the page itself through
// the driver (revisiones/*.js):
// - the texts a person reads, against the catalogue of the chosen language
//   (revisiones/textos.js, over the catalogues exported as JSON by the build:
//   ui/scripts/exportar-catalogos.mjs);
// - the contrast of every text and control against WCAG AA on the computed colours
//   (revisiones/contraste.js);
// - the texts that cannot be read whole: cut by their box, spilling out of it, drawn
//   over each other, or too wide for the list or field that shows them
//   (revisiones/recortes.js).
// `Revisor::revisar` runs the three and saves the screenshot; `revisar_en_los_dos_temas`
// does so in the theme shown, switches the theme with the top bar's button and does
// so again. Each answers the faults as readable lines, empty when there is none.
// `Revisor::orden` measures how one text is laid out on its lines, right to left or
// left to right (revisiones/orden.js).
//
// For the window runs' targets that define TL_CATALOGOS and TL_REVISIONES.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "webdriver.h"

namespace e2e {

inline std::string leer_archivo(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class Revisor {
 public:
  // Empty `error` when the catalogues and both scripts were read.
  Revisor(std::string& error)
      : contraste_(leer_archivo(fs::path(TL_REVISIONES) / "contraste.js")),
        textos_(leer_archivo(fs::path(TL_REVISIONES) / "textos.js")),
        recortes_(leer_archivo(fs::path(TL_REVISIONES) / "recortes.js")),
        orden_(leer_archivo(fs::path(TL_REVISIONES) / "orden.js")),
        catalogos_(Json::parse(leer_archivo(TL_CATALOGOS), nullptr, false)) {
    if (contraste_.empty() || textos_.empty() || recortes_.empty() || orden_.empty()) error = "faltan los guiones de " TL_REVISIONES;
    else if (!catalogos_.is_object() || !catalogos_.contains("es")) error = "no se pudo leer " TL_CATALOGOS;
  }

  const Json& catalogo(const std::string& idioma) const { return catalogos_[idioma]; }

  // The text of `clave` in `idioma`, with `valores` in its placeholders ("{{nombre}}").
  std::string texto(const std::string& idioma, const std::string& clave,
                    const std::vector<std::pair<std::string, std::string>>& valores = {}) const {
    const Json& c = catalogos_[idioma];
    std::string t = c.contains(clave) ? c[clave].get<std::string>() : "[" + clave + "]";
    for (const auto& [nombre, valor] : valores) {
      const std::string marca = "{{" + nombre + "}}";
      for (auto i = t.find(marca); i != std::string::npos; i = t.find(marca, i + valor.size())) t.replace(i, marca.size(), valor);
    }
    return t;
  }

  // The faults of the screen as it is now in `idioma`, whose test data (names,
  // messages, files) are `datos`; saves the screenshot `captura`.
  std::vector<std::string> revisar(Sesion& s, const std::string& idioma, const std::string& captura,
                                   const std::vector<std::string>& datos) const {
    std::vector<std::string> fallos;
    const std::string donde = captura + ": ";
    auto t = s.ejecutar(textos_, Json::array({catalogos_[idioma], datos}));
    if (!t || !t->is_array()) {
      fallos.push_back(donde + "la lectura de textos no terminó: " + s.ultimo_error());
    } else {
      for (const auto& f : *t) fallos.push_back(donde + "texto fuera del catálogo: " + f.dump());
    }
    auto c = s.ejecutar(contraste_);
    if (!c || !c->is_object()) {
      fallos.push_back(donde + "la medida de contraste no terminó: " + s.ultimo_error());
    } else {
      for (const auto& f : (*c)["fallos"]) fallos.push_back(donde + "contraste: " + f.dump());
      for (const auto& f : (*c)["sinMedir"]) fallos.push_back(donde + "contraste sin medir: " + f.dump());
    }
    auto r = s.ejecutar(recortes_);
    if (!r || !r->is_array()) {
      fallos.push_back(donde + "la lectura de recortes no terminó: " + s.ultimo_error());
    } else {
      for (const auto& f : *r) fallos.push_back(donde + "texto que no se lee entero: " + f.dump());
    }
    if (!s.capturar(captura)) fallos.push_back(donde + "sin captura: " + s.ultimo_error());
    return fallos;
  }

  // `revisar` in the theme shown ("<captura>-claro" or "-oscuro"), then again in the
  // other one after the theme button; the page is left in the other theme.
  std::vector<std::string> revisar_en_los_dos_temas(Sesion& s, const std::string& idioma, const std::string& captura,
                                                    const std::vector<std::string>& datos) const {
    std::vector<std::string> fallos;
    for (int vez = 0; vez < 2; ++vez) {
      const auto tema = s.ejecutar("return document.documentElement.dataset.theme || 'light';").value_or(Json("light"));
      auto de_este = revisar(s, idioma, captura + (tema == "dark" ? "-oscuro" : "-claro"), datos);
      fallos.insert(fallos.end(), de_este.begin(), de_este.end());
      if (vez == 0) {
        const std::string otro = tema == "dark" ? "light" : "dark";
        if (!s.pulsar("[data-testid='theme-toggle']") ||
            !s.esperar_que("return document.documentElement.dataset.theme === '" + otro + "';", 5s)) {
          fallos.push_back(captura + ": el tema no cambió: " + s.ultimo_error());
          break;
        }
      }
    }
    return fallos;
  }

  // How the text of the element `css` is laid out, and the number `numero` in it
  // (revisiones/orden.js): {direccion, orden, cifras, lugar}, or {falta} when there
  // is no such element; null when the script did not run.
  Json orden(Sesion& s, const std::string& css, const std::string& numero = "") const {
    return s.ejecutar(orden_, Json::array({css, numero})).value_or(Json());
  }

  static std::string juntar(const std::vector<std::string>& fallos) {
    std::ostringstream o;
    for (const auto& f : fallos) o << "\n  " << f;
    return o.str();
  }

 private:
  std::string contraste_;
  std::string textos_;
  std::string recortes_;
  std::string orden_;
  Json catalogos_;
};

}  // namespace e2e
