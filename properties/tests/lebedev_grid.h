// Lebedev-Laikov quadratures on the unit sphere, generated from the
// published class parameters (read at test time from data/sources/lebedev),
// and Gauss-Legendre nodes for the radius.
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "properties/model/molecule.h"

namespace vzerna::vztest {

// Gauss-Legendre nodes and weights of n points on [-1, 1].
inline void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
  // Both vectors are replaced, whatever they held, and end with n entries. Since x[i] is filled
  // from guess i, the nodes run from near +1 down to near -1, and w[i] belongs to x[i].
  x.assign(static_cast<size_t>(n), 0.0);
  w.assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    // Starting guess for root i, close enough for Newton's method to settle on that root and not
    // on a neighbour. For n = 1 it is cos(pi/2), practically the root 0 itself.
    double z = std::cos(3.141592653589793 * (i + 0.75) / (n + 0.5)), dp = 0.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = z;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      // After the recurrence p1 is the Legendre polynomial of degree n at z and p0 that of degree
      // n - 1, which together give the derivative. The roots lie strictly inside (-1, 1), so the
      // divisor stays away from zero.
      dp = n * (z * p1 - p0) / (z * z - 1);
      const double dz = p1 / dp;
      z -= dz;
      if (std::fabs(dz) < 1e-15) break;
    }
    x[static_cast<size_t>(i)] = z;
    w[static_cast<size_t>(i)] = 2.0 / ((1 - z * z) * dp * dp);
  }
}

// Lebedev grid of n points from the published class parameters.
inline std::vector<std::pair<Vec3, double>> lebedev(int n) {
  // A file that can't be opened, or an n it doesn't list, gives an empty vector and no error, so a
  // caller should check the size.
  std::ifstream f(std::string(ZERNA_SOURCE_DATA) + "/lebedev/lebedev-laikov.txt");
  std::vector<std::pair<Vec3, double>> out;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int np = 0, code = 0;
    double a = 0, b = 0, v = 0;
    in >> np >> code >> a >> b >> v;
    if (np != n) continue;
    Vec3 base{};
    // The code picks a representative point of the symmetry class; the missing coordinate follows
    // from unit length. Codes 1, 2 and 3 need neither a nor b, 4 and 5 use a alone, the rest both.
    switch (code) {
      case 1: base = {1, 0, 0}; break;
      case 2: base = {0, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0)}; break;
      case 3: base = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}; break;
      case 4: base = {a, a, std::sqrt(1 - 2 * a * a)}; break;
      case 5: base = {a, std::sqrt(1 - a * a), 0}; break;
      default: base = {a, b, std::sqrt(1 - a * a - b * b)}; break;
    }
    std::vector<Vec3> pts;
    const int perm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& pm : perm)
      for (int s = 0; s < 8; ++s) {
        Vec3 q{base[static_cast<size_t>(pm[0])], base[static_cast<size_t>(pm[1])], base[static_cast<size_t>(pm[2])]};
        for (int k = 0; k < 3; ++k)
          if (s & (1 << k)) q[k] = -q[k];
        // The 48 images by permutation and sign coincide when coordinates are equal or zero: {1,
        // 0, 0} leaves 6 distinct points. Without this check such a point would be counted several
        // times over.
        bool seen = false;
        for (const Vec3& r : pts)
          seen = seen || (std::fabs(r[0] - q[0]) + std::fabs(r[1] - q[1]) + std::fabs(r[2] - q[2]) < 1e-12);
        if (!seen) pts.push_back(q);
      }
    // The weight v of the line goes to each point of the class undivided, and no factor 4 pi is
    // applied here.
    for (const Vec3& q : pts) out.push_back({q, v});
  }
  return out;
}

}  // namespace vzerna::vztest
