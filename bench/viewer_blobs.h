// Shared by the viewer's map benchmarks: Gaussian blobs on a cubic grid of
// n points per edge (10 A cell), one blob or two of unequal height.
#pragma once

#include <armadillo>

#include <cmath>
#include <memory>
#include <vector>

#include "maps/map3d.h"

namespace viewerbench {

inline std::unique_ptr<map3d> blobs(int n, bool second = true) {
  const arma::fvec6 cell = {10, 10, 10, 90, 90, 90};
  std::vector<float> v(std::size_t(n) * n * n);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const float x = 10.f * i / n - 5, y = 10.f * j / n - 5, z = 10.f * k / n - 5;
        float f = 3 * std::exp(-((x - 1) * (x - 1) + y * y + z * z));
        if (second) f += 2 * std::exp(-((x + 1.5f) * (x + 1.5f) + (y - 1) * (y - 1) + z * z));
        v[std::size_t(i + n * (j + n * k))] = f;
      }
  return std::make_unique<map3d>("TOPO", "blobs", v, arma::ivec3{n, n, n}, arma::ivec3{0, 0, 0},
                                 arma::ivec3{n - 1, n - 1, n - 1}, cell, false);
}

}  // namespace viewerbench
