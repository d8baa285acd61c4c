// Grid files made by numpy for the tests that load maps.
#pragma once

#include <QString>

#include <string>

#include "viewer_test_support.h"

// Python writers of a density array d over an L A box (B the bohr in A):
// xplor(path, first, d), an XPLOR file of the points first.. along each
// axis in e/A^3; cube(path, d, h), a cube of step h in e/bohr^3 on bohr
// axes, with one carbon at the box's middle.
inline std::string numpyGridWriters() {
  return "def xplor(path, first, d):\n"
         "    m = d.shape[0]\n"
         "    with open(path, 'w') as f:\n"
         "        f.write('\\n       2\\nREMARK -- Static Density of : numpy\\nREMARK --\\n')\n"
         "        f.write(''.join('%8d%8d%8d' % (m, first, first + m - 1) for _ in range(3)) + '\\n')\n"
         "        f.write(''.join('%12.5E' % v for v in (L, L, L, 90, 90, 90)) + '\\nZYX\\n')\n"
         "        for k in range(m):\n"
         "            f.write('%8d\\n' % k)\n"
         "            v = d[:, :, k].T.ravel()\n"
         "            for i in range(0, len(v), 6): f.write(''.join('%12.5E' % w for w in v[i:i+6]) + '\\n')\n"
         "        f.write('   -9999\\n\\n')\n"
         "def cube(path, d, h):\n"
         "    m = d.shape[0]\n"
         "    with open(path, 'w') as f:\n"
         "        f.write('density from numpy\\nper bohr cubed\\n')\n"
         "        f.write('%5d%12.6f%12.6f%12.6f\\n' % (1, 0, 0, 0))\n"
         "        for a in range(3):\n"
         "            v = [0.0, 0.0, 0.0]; v[a] = h / B\n"
         "            f.write('%5d%12.6f%12.6f%12.6f\\n' % (m, *v))\n"
         "        f.write('%5d%12.6f%12.6f%12.6f%12.6f\\n' % (6, 6.0, L/2/B, L/2/B, L/2/B))\n"
         "        for i in range(m):\n"
         "            for j in range(m):\n"
         "                v = d[i, j, :] * B**3\n"
         "                for q in range(0, m, 6): f.write(''.join('%13.5E' % w for w in v[q:q+6]) + '\\n')\n";
}

// One Gaussian density (6 e/A^3 at its top, sigma 0.4 A) in an 8 A box of
// 24 points a side, written as "rho.xplor" (e/A^3) and "rho.cube" (e/bohr^3,
// bohr axes).
inline void writeDensityMaps(const QString& dir) {
  runPython("import numpy as np\n"
            "B = 0.5291772108\n"
            "n, L = 24, 8.0; h = L / n\n"
            "x = np.arange(n) * h\n"
            "X, Y, Z = np.meshgrid(x, x, x, indexing='ij')\n"
            "rho = 6 * np.exp(-((X-4)**2 + (Y-4)**2 + (Z-4)**2) / 0.32)\n"
            "rho[rho < 1e-30] = 0\n" +
            numpyGridWriters() + "xplor('" + dir.toStdString() + "/rho.xplor', 0, rho)\n" + "cube('" +
            dir.toStdString() + "/rho.cube', rho, h)\n");
}
