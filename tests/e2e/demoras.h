// How the window tests judge what a piece of work does to the window's answers. The
// machine running them may be busy: then one click or one frame now and then waits far
// longer whatever the window does, and the longest of many waits says more about the
// machine than about the window. A window held by the work holds every click and every
// frame that comes while it runs, so the clicks are judged by their median and the
// frames by the share of the time they stood still, each against the idle window
// measured around the work on the same button and the same frames.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace e2e {

/** The middle value of `v` (the upper of the two for an even count), 0 for none. */
inline std::int64_t mediana(std::vector<std::int64_t> v) {
  if (v.empty()) return 0;
  const auto medio = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), medio, v.end());
  return *medio;
}

/** The share (0 to 1) of the time the gaps `huecos` cover that lies in gaps longer than
 *  `umbral` ms: how long a window that draws a frame at the end of each gap stood still. */
inline double parte_quieta(const std::vector<std::int64_t>& huecos, std::int64_t umbral) {
  std::int64_t todo = 0, quieto = 0;
  for (const std::int64_t h : huecos) {
    todo += h;
    if (h > umbral) quieto += h;
  }
  return todo == 0 ? 0.0 : static_cast<double>(quieto) / static_cast<double>(todo);
}

}  // namespace e2e
