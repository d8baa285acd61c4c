// Fixtures of the scene tests: a lattice of Gaussians written by numpy.
#pragma once

#include <memory>
#include <string>

#include "maps/map3d.h"
#include "viewer_test_support.h"

// A simple-cubic lattice (edge a) of Gaussians written as a cube file by
// numpy, over one cell of the lattice and a margin.
inline std::unique_ptr<map3d> latticeMap(const QString& dir, double a) {
  const QString path = dir + "/lattice.cube";
  runPython(
      "import numpy as np\n"
      "B = 0.5291772108\n"
      "a = " + std::to_string(a) + "; h = 0.1; lo = -0.6; n = int(round((a + 1.2) / h)) + 1\n"
      "x = lo + h * np.arange(n)\n"
      "X, Y, Z = np.meshgrid(x, x, x, indexing='ij')\n"
      "rho = np.zeros_like(X)\n"
      "for i in range(-1, 3):\n"
      "  for j in range(-1, 3):\n"
      "    for k in range(-1, 3):\n"
      "      rho += np.exp(-((X - i*a)**2 + (Y - j*a)**2 + (Z - k*a)**2) / (2 * 0.45**2))\n"
      "with open('" + path.toStdString() + "', 'w') as f:\n"
      "  f.write('lattice\\nGaussians\\n')\n"
      "  f.write('%5d %12.6f %12.6f %12.6f\\n' % (1, lo / B, lo / B, lo / B))\n"
      "  for d in range(3):\n"
      "    v = [0.0, 0.0, 0.0]; v[d] = h / B\n"
      "    f.write('%5d %12.6f %12.6f %12.6f\\n' % (n, *v))\n"
      "  f.write('%5d %12.6f %12.6f %12.6f %12.6f\\n' % (1, 0.0, 0.0, 0.0, 0.0))\n"
      "  vals = rho.reshape(-1)\n"
      "  for s in range(0, len(vals), 6):\n"
      "    f.write(' '.join('%13.5e' % v for v in vals[s:s + 6]) + '\\n')\n");
  auto m = std::make_unique<map3d>("CUBE", path, "lattice", 0);
  return m;
}

