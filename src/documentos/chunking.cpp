/*
 * Cuts a text into overlapping chunks, measuring lengths in characters while slicing views by byte
 * offsets. `parrafos` splits the text, `piezas` breaks long paragraphs into groups of sentences,
 * and `partir_en_trozos` packs the results into one growing chunk, seeding each new one with the
 * tail that `solape` picks from the chunk just closed.
 */
#include "documentos/chunking.h"

#include <string>

#include "plataforma/utf8.h"

namespace chunking {

namespace {

// Walks the whole text on each call; the loop ends because `utf8_siguiente` moves `p` forward.
std::size_t caracteres(std::string_view t) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < t.size(); ++n) plataforma::utf8_siguiente(t, p);
  return n;
}

// The text without the first `n` characters.
std::string_view sin_primeros(std::string_view t, std::size_t n) { return t.substr(plataforma::utf8_prefijo(t, n).size()); }

// The last `n` characters.
std::string_view ultimos(std::string_view t, std::size_t n) {
  // With 250 characters and `n` 200, the first 50 are dropped.
  const std::size_t total = caracteres(t);
  return total <= n ? t : sin_primeros(t, total - n);
}

std::string_view recortar_inicio(std::string_view t) {
  const std::string_view r = plataforma::recortar_blancos(t);
  // The trimmed view lies inside `t`, so the distance between the two pointers is the leading
  // blank space in bytes.
  return t.substr(static_cast<std::size_t>(r.data() - t.data()));
}

std::string_view recortar_fin(std::string_view t) {
  const std::string_view r = plataforma::recortar_blancos(t);
  return t.substr(0, static_cast<std::size_t>(r.data() - t.data()) + r.size());
}

// The pieces of one paragraph: the paragraph itself, or its sentences packed.
std::vector<std::string> piezas(std::string_view parrafo) {
  if (caracteres(parrafo) <= kObjetivo) return {std::string(parrafo)};
  std::vector<std::string_view> frases;
  std::size_t inicio = 0;
  // The full stop stays with its sentence and the space is trimmed: "A. B. C" gives "A.", "B." and
  // "C".
  for (std::size_t fin = parrafo.find(". "); fin != std::string_view::npos; fin = parrafo.find(". ", inicio)) {
    frases.push_back(recortar_fin(parrafo.substr(inicio, fin + 2 - inicio)));
    inicio = fin + 2;
  }
  const std::string_view resto = plataforma::recortar_blancos(parrafo.substr(inicio));
  if (!resto.empty()) frases.push_back(resto);

  std::vector<std::string> salida;
  std::string grupo;
  std::size_t largo_grupo = 0;
  auto emitir = [&] {
    const std::string_view g = plataforma::recortar_blancos(grupo);
    if (!g.empty()) salida.emplace_back(g);
    grupo.clear();
    largo_grupo = 0;
  };
  for (std::string_view frase : frases) {
    const std::size_t largo = caracteres(frase);
    if (!grupo.empty()) {
      // A sentence longer than the target ends up alone in its group; `partir_en_trozos` cuts it
      // if the chunk passes `kMaximo`.
      if (largo_grupo + largo < kObjetivo + 1) {
        grupo.push_back(' ');
        ++largo_grupo;
      } else {
        emitir();
      }
    }
    grupo.append(frase);
    largo_grupo += largo;
  }
  emitir();
  return salida;
}

// What the next chunk starts with after closing `cerrado`.
std::string_view solape(std::string_view cerrado) {
  if (caracteres(cerrado) <= kSolape) return cerrado;
  const std::string_view cola = ultimos(cerrado, kSolape);
  // Starting at the first space avoids opening the next chunk in the middle of a word; a tail
  // without spaces is repeated whole.
  const std::size_t espacio = cola.find(' ');
  return espacio == std::string_view::npos ? cola : recortar_inicio(cola.substr(espacio));
}

}  // namespace

std::vector<std::string> partir_en_trozos(std::string_view texto) {
  std::vector<std::string> trozos;
  std::string actual;  // the chunk being built
  for (std::string_view parrafo : parrafos(plataforma::recortar_blancos(texto))) {
    for (const std::string& pieza : piezas(parrafo)) {
      // The 1 is the joining line feed: 700 + 499 + 1 = 1200 still fits, while a piece of 500
      // closes the chunk.
      if (!actual.empty() && caracteres(actual) + caracteres(pieza) + 1 > kObjetivo) {
        const std::string cerrado(plataforma::recortar_blancos(actual));
        if (cerrado.empty()) {
          actual.clear();
        } else {
          trozos.push_back(cerrado);
          // The piece is then added without a second test: a paragraph of 1200 after a full
          // overlap makes 200 + 1 + 1200 = 1401 characters, still under `kMaximo`.
          actual = std::string(solape(cerrado));
        }
      }
      if (!actual.empty()) actual.push_back('\n');
      actual += pieza;
      while (caracteres(actual) > kMaximo) {
        // `h` points into `actual`, so its text must be copied into `trozos` before `actual`
        // changes. These cuts add no overlap.
        const std::string_view h = plataforma::utf8_prefijo(actual, kMaximo);
        const std::size_t espacio = h.rfind(' ');
        // A space at byte 800 or earlier is passed over, since cutting there would leave a short
        // chunk.
        if (espacio != std::string_view::npos && espacio >= kCorteMinimoBytes) {
          trozos.emplace_back(recortar_fin(h.substr(0, espacio)));
          actual = std::string(recortar_inicio(std::string_view(actual).substr(espacio)));
        } else {
          trozos.emplace_back(h);
          actual.erase(0, h.size());
        }
      }
    }
  }
  const std::string_view ultimo = plataforma::recortar_blancos(actual);
  if (ultimo.empty()) return trozos;
  // A tail of 79 characters joins the previous chunk and one of 80 stands alone; a short text with
  // no earlier chunk is kept as it is.
  if (!trozos.empty() && caracteres(ultimo) < kUltimoCorto) {
    trozos.back() += '\n';
    trozos.back() += ultimo;
  } else {
    trozos.emplace_back(ultimo);
  }
  return trozos;
}

std::vector<std::string_view> parrafos(std::string_view texto) {
  std::vector<std::string_view> piezas;
  while (true) {
    const std::size_t corte = texto.find("\n\n");
    // Without a further break `corte` is npos and `substr` takes the rest. An odd line feed is
    // trimmed away: "a\n\n\nb" gives "a" and "b".
    const std::string_view pieza = plataforma::recortar_blancos(texto.substr(0, corte));
    if (!pieza.empty()) piezas.push_back(pieza);
    if (corte == std::string_view::npos) break;
    texto.remove_prefix(corte + 2);
  }
  return piezas;
}

}  // namespace chunking
