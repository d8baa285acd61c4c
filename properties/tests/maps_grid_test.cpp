// The GRID command as a user drives it: cube files written by ase and an
// XPLOR file written by numpy combined point by point, the results read
// back by ase and numpy.
#include <gtest/gtest.h>

#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// A temporary directory with the peptide model and an empty zerna.ini under its own home. Inputs,
// command file and results share it, so the Python scripts and the program can name the files
// without a path.
struct GridDir {
  TempDir dir;
  GridDir() {
    dir.write("m.par", kPeptide);
    dir.write("home/.config/zerna/zerna.ini", "");
  }
  ExeRun run(const std::string& commands) {
    // The model's path is the first answer of the command file and END the last; callers pass just
    // the GRID dialogues in between.
    dir.write("grid.inp", dir.file("m.par") + "\n" + commands + "END\n");
    return run_vzerna(dir, dir.file("grid.inp"), "", true);
  }
};

// Two operations in one run: a difference of cubes written by ase and a scaled XPLOR map. The
// reference side reads back what the program wrote, so reading, arithmetic and writing are tested
// together.
TEST(GridCommand, CubeDifferenceAndXplorScaling) {
  GridDir d;
  // The XPLOR header is made awkward on purpose: 8, 6 and 10 divisions per cell, but index ranges
  // 1 to 4, 0 to 2 and 5 to 6, that is 4 x 3 x 2 points. A reader that took the divisions for the
  // dimensions would fail. Values go out with x fastest, 12 per section on two lines of six.
  const std::string made = run_python(
      "import numpy as np, os\nos.chdir('" + d.dir.str() + "')\n"
      "from ase import Atoms\nfrom ase.io.cube import write_cube\n"
      "a = Atoms('OC', scaled_positions=[[0.1, 0.2, 0.3], [0.5, 0.5, 0.5]], cell=[6.0, 7.0, 8.0], pbc=True)\n"
      "x = np.random.default_rng(1).normal(size=(5, 6, 7))\ny = np.random.default_rng(2).normal(size=(5, 6, 7))\n"
      "write_cube(open('a.cube', 'w'), a, data=x)\nwrite_cube(open('b.cube', 'w'), a, data=y)\n"
      "z = np.random.default_rng(3).normal(size=(4, 3, 2)) * 10\n"
      "L = ['', '       2', 'REMARK a', 'REMARK b', ''.join('%8d' % v for v in [8, 1, 4, 6, 0, 2, 10, 5, 6]),\n"
      "     ''.join('%12.5E' % v for v in [6, 7, 8, 90, 90, 90]), 'ZYX']\n"
      "for k in range(2):\n"
      "  L.append('%8d' % k); s = z[:, :, k].T.ravel()\n"
      "  L += [''.join('%12.5E' % v for v in s[i:i+6]) for i in range(0, 12, 6)]\n"
      "L += ['   -9999', '']\nopen('z.xplor', 'w').write('\\n'.join(L) + '\\n')\nnp.save('z.npy', z)\nprint('ok')\n",
      d.dir.path());
  // The script prints ok as its last step, so finding it shows that the input files were written
  // completely.
  ASSERT_NE(made.find("ok"), std::string::npos) << made;
  const ExeRun r = d.run("GRID\nCU\nDIFF\na.cube\nb.cube\ndiff.cube\nGRID\nXP\nSCAL\nz.xplor\n2.5\nscaled.xplor\n");
  ASSERT_EQ(r.status, 0) << r.console;
  // The nine grid numbers stand two lines above ZYX and must survive scaling unchanged. Section k
  // has its number at line zi + 1 + 3k and its values on the two lines after it; the reshape to
  // (3, 4) and the transpose undo the x-fastest order. The tolerances leave room for the rounding
  // of five-decimal mantissas.
  const std::string out = run_python(
      "import numpy as np, os\nos.chdir('" + d.dir.str() + "')\nfrom ase.io.cube import read_cube\n"
      "a = read_cube(open('a.cube'))['data']; b = read_cube(open('b.cube'))['data']\n"
      "c = read_cube(open('diff.cube'))\n"
      "ok = c['data'].shape == a.shape and np.abs(c['data'] - (a - b)).max() < 2e-5 * 10\n"
      "ok = ok and len(c['atoms']) == 2\n"
      "L = open('scaled.xplor').read().split('\\n')\nzi = L.index('ZYX')\n"
      "g = [int(L[zi-2][8*i:8*i+8]) for i in range(9)]\nok = ok and g == [8, 1, 4, 6, 0, 2, 10, 5, 6]\n"
      "vals = []\nfor k in range(2):\n  rows = L[zi+2+3*k:zi+4+3*k]\n"
      "  vals.append(np.array([float(r[i:i+12]) for r in rows for i in range(0, len(r), 12)]).reshape(3, 4).T)\n"
      "z = np.load('z.npy')\nok = ok and np.abs(np.stack(vals, axis=2) - 2.5 * z).max() < 1e-3\n"
      "print('OK' if ok else 'BAD', np.abs(c['data'] - (a - b)).max())\n",
      d.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

}  // namespace
}  // namespace vzerna::vztest
