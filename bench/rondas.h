// What the benches share: one figure of ours beside its reference's, measured the same
// way in interleaved rounds, and the table that prints it: the minimum, the median and
// the maximum of each side and of their ratio, taken pair by pair (the two runs of one
// round), so a spell in which the machine is slower moves both runs of a pair alike.
//
//   rondas::Pares p = rondas::alternar(7, [&] { return ours(); }, [&] { return reference(); });
//   rondas::imprimir("escrituras", "cifrada", "en claro", p, "s", 3, "(objetivo ≤ 1.50)");
//
// prints
//
//   escrituras, 7 rondas alternadas               mín     mediana        máx
//     cifrada                                 1.234 s     1.300 s     1.500 s
//     en claro                                1.100 s     1.150 s     1.300 s
//     cociente, pareja por pareja               1.05×       1.10×       1.20×   (objetivo ≤ 1.50)
//
// A bench whose round yields several figures at once runs its own loop, asks
// `propio_primero` which side goes first in each round, and `anotar`s one pair per
// figure. Quote the median: one slow or one lucky run does not move it; a wide spread
// between minimum and maximum says the machine was busy.
//
// Header-only, the standard library alone; output on stdout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rondas {

struct Resumen {
  double minimo = 0, mediana = 0, maximo = 0;
  std::size_t valores = 0;  // how many it sums up; a row of none prints dashes
};

// The median of an even count is the mean of the two middle ones.
inline Resumen resumir(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  const double mediana = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  return {v.front(), mediana, v.back(), v.size()};
}

// One figure over the rounds: ours and the reference's, one pair per round.
class Pares {
 public:
  void anotar(double propio, double referencia) {
    propios_.push_back(propio);
    referencias_.push_back(referencia);
  }
  std::size_t rondas() const { return propios_.size(); }
  const std::vector<double>& propios() const { return propios_; }
  const std::vector<double>& referencias() const { return referencias_; }

  Resumen propio() const { return resumir(propios_); }
  Resumen referencia() const { return resumir(referencias_); }
  // Ours over the reference's, pair by pair (a pair whose reference is 0 is left out).
  Resumen cociente() const {
    std::vector<double> c;
    for (std::size_t i = 0; i < propios_.size(); ++i)
      if (referencias_[i] != 0) c.push_back(propios_[i] / referencias_[i]);
    return resumir(std::move(c));
  }
  // Ours less the reference's, pair by pair.
  Resumen diferencia() const {
    std::vector<double> d;
    for (std::size_t i = 0; i < propios_.size(); ++i) d.push_back(propios_[i] - referencias_[i]);
    return resumir(std::move(d));
  }

 private:
  std::vector<double> propios_, referencias_;
};

// The side that runs first in round `ronda` (from 0): ours in the even rounds, the
// reference in the odd ones, so neither always runs right after the other.
inline bool propio_primero(int ronda) { return ronda % 2 == 0; }

// Runs both sides of round `ronda` once, in the order `propio_primero` gives.
template <class Propio, class Referencia>
void en_su_orden(int ronda, Propio&& propio, Referencia&& referencia) {
  if (propio_primero(ronda)) {
    propio();
    referencia();
  } else {
    referencia();
    propio();
  }
}

// `calentamiento` untimed runs of each side, then `rondas` rounds of one run of each,
// in the order `propio_primero` gives. Each callable runs its side once and returns the
// figure of that run.
template <class Propio, class Referencia>
Pares alternar(int rondas, Propio&& propio, Referencia&& referencia, int calentamiento = 1) {
  for (int i = 0; i < calentamiento; ++i) {
    (void)propio();
    (void)referencia();
  }
  Pares p;
  for (int i = 0; i < rondas; ++i) {
    double a = 0, b = 0;
    en_su_orden(i, [&] { a = propio(); }, [&] { b = referencia(); });
    p.anotar(a, b);
  }
  return p;
}

// `texto` padded with blanks to `ancho` characters (UTF-8: continuation bytes do not
// count), on the left when `derecha`.
inline std::string a_lo_ancho(std::string_view texto, std::size_t ancho, bool derecha = false) {
  std::size_t n = 0;
  for (unsigned char c : texto) n += (c & 0xC0) != 0x80;
  const std::string relleno(n < ancho ? ancho - n : 0, ' ');
  return derecha ? relleno + std::string(texto) : std::string(texto) + relleno;
}

inline constexpr std::size_t kAnchoNombre = 40;
inline constexpr std::size_t kAnchoCifra = 11;

inline std::string cifra(double v, std::string_view unidad, int decimales) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimales, v);
  std::string s = b;
  if (!unidad.empty()) s += (unidad == "×" ? "" : " ") + std::string(unidad);
  return s;
}

// The heading of a table: its title, then the three columns' names (on a line of their
// own below a title too long to leave them room).
inline void encabezado(std::string_view titulo) {
  std::size_t largo = 0;
  for (unsigned char c : titulo) largo += (c & 0xC0) != 0x80;
  if (largo > kAnchoNombre + 2) std::printf("%s\n", std::string(titulo).c_str());
  std::printf("%s %s %s %s\n", a_lo_ancho(largo > kAnchoNombre + 2 ? "" : titulo, kAnchoNombre + 2).c_str(),
              a_lo_ancho("mín", kAnchoCifra, true).c_str(), a_lo_ancho("mediana", kAnchoCifra, true).c_str(),
              a_lo_ancho("máx", kAnchoCifra, true).c_str());
}

// One row: a name, the minimum, median and maximum in `unidad` with `decimales`
// digits, and a remark after them (a goal, a note).
inline void fila(std::string_view nombre, const Resumen& r, std::string_view unidad, int decimales,
                 std::string_view nota = {}) {
  const auto columna = [&](double v) {
    return a_lo_ancho(r.valores ? cifra(v, unidad, decimales) : "—", kAnchoCifra, true);
  };
  std::printf("  %s %s %s %s%s%s\n", a_lo_ancho(nombre, kAnchoNombre).c_str(), columna(r.minimo).c_str(),
              columna(r.mediana).c_str(), columna(r.maximo).c_str(), nota.empty() ? "" : "   ",
              std::string(nota).c_str());
}

// The ratio's row, pair by pair, with two decimals.
inline void fila_cociente(const Pares& p, std::string_view nota = {}) {
  fila("cociente, pareja por pareja", p.cociente(), "×", 2, nota);
}

// The whole table of one figure: ours, the reference's and their ratio (`meta`, when
// given, after the ratio).
inline void imprimir(std::string_view titulo, std::string_view propio, std::string_view referencia, const Pares& p,
                     std::string_view unidad = "ms", int decimales = 1, std::string_view meta = {}) {
  encabezado(std::string(titulo) + ", " + std::to_string(p.rondas()) + " rondas alternadas");
  fila(propio, p.propio(), unidad, decimales);
  fila(referencia, p.referencia(), unidad, decimales);
  fila_cociente(p, meta);
  std::fflush(stdout);
}

}  // namespace rondas
