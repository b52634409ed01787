// How faithfully a text reader read a document: the agreement of its words with the
// document's known text. The Dice coefficient over the multisets of words (split at
// white space), and over the multisets of adjacent word pairs, which also catches a
// wrong reading order. 1 is word for word; a word split in two or two words run
// together each cost about one word in the count of both texts.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace herramientas {

inline std::vector<std::string> palabras_de(std::string_view texto) {
  std::vector<std::string> r;
  std::istringstream en{std::string(texto)};
  for (std::string w; en >> w;) r.push_back(std::move(w));
  return r;
}

inline double dice(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() && b.empty()) return 1;
  std::unordered_map<std::string, long> cuenta;
  for (const auto& w : a) ++cuenta[w];
  long comunes = 0;
  for (const auto& w : b) {
    auto it = cuenta.find(w);
    if (it != cuenta.end() && it->second > 0) {
      --it->second;
      ++comunes;
    }
  }
  return 2.0 * static_cast<double>(comunes) / static_cast<double>(a.size() + b.size());
}

inline std::vector<std::string> pares_de(const std::vector<std::string>& w) {
  std::vector<std::string> r;
  for (std::size_t i = 0; i + 1 < w.size(); ++i) r.push_back(w[i] + " " + w[i + 1]);
  return r;
}

struct Acuerdo {
  double palabras = 0;
  double pares = 0;
};

inline Acuerdo acuerdo(std::string_view leido, std::string_view conocido) {
  const auto a = palabras_de(leido), b = palabras_de(conocido);
  return {dice(a, b), dice(pares_de(a), pares_de(b))};
}

}  // namespace herramientas
