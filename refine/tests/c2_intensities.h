// Intensities of a model of the imidazolium chloride cell (C-centred: h + k
// even) to sin(theta)/lambda 0.85, with 1 % + 0.5 of noise drawn from `seed`,
// as SHELX HKLF 4 lines: the data of the AUTO REFI runs on that crystal.
#pragma once

#include <array>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sfloops_fixture.h"

namespace zerna::sftest {

inline std::string c2_intensities(const std::string& model, unsigned seed) {
  LoopDir sim;
  EXPECT_EQ(sim.model(model), "");
  ZernaState& st = sim.st();
  st.options.NREFMODE = 2;
  std::vector<std::array<int, 3>> hkl;
  for (int h = -9; h <= 9; ++h)
    for (int k = -7; k <= 7; ++k)
      for (int l = 0; l <= 9; ++l) {
        if ((h + k) % 2 != 0 || (h == 0 && k == 0 && l == 0)) continue;
        const float s = refl::sint_of(st.cellmodule, static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
        if (s <= 0.85f) hkl.push_back({h, k, l});
      }
  sim.reflections(hkl);
  l_loof(st);
  std::mt19937 gen(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  std::ostringstream out;
  for (const Reflection& r : st.data.refl) {
    const double sigma = 0.01 * r.ycalc + 0.5;
    char line[80];
    std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                  static_cast<int>(r.l), r.ycalc + sigma * g(gen), sigma);
    out << line;
  }
  return out.str();
}

}  // namespace zerna::sftest
