// The 3D map record and its files: life cycle and printout, the cube and
// XPLOR readers (cube files written by ase, fixed XPLOR fields), the frame
// conversions and interpolation, the record writers read back by ase and by
// a numpy reader of 12-character fields, and the XD grid file.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "Lib/fortran_io.h"
#include "properties/grids/map3d.h"
#include "properties/state/vzerna_state.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

TEST(MapRecord, LifeCycleAndPrintout) {
  Session e;
  Map3d m;
  EXPECT_NE(e.fatal([&] { initialize_map(e.st(), m, {1, 1, 1}); }).find("map_grid not associated"), std::string::npos);
  Session s;
  create_map(s.st(), m, {2, 3, 4}, "Cubemap");
  EXPECT_EQ(s.console(), "");
  m.originbox = {1, 2, 3};
  m.at(2, 3, 4) = 5.0;
  create_map(s.st(), m, {3, 3, 3}, "Cubemap");
  EXPECT_EQ(s.console(), "\nCubemap exists already\n\n");
  EXPECT_EQ(m.points(), 27u);
  EXPECT_EQ(m.grid[26], 0.0);
  EXPECT_EQ(m.originbox, (Vec3{1, 2, 3}));  // kept by the initialisation
  EXPECT_EQ(m.conv, 1.0);
  create_map(s.st(), m, {3, 3, 3}, " ");
  EXPECT_EQ(s.console(), "\nCubemap exists already\n\n");
  destroy_map(s.st(), m, "x");
  destroy_map(s.st(), m, "again");
  EXPECT_NE(s.console().find("Why should I nullify this unassociated pointer?\n\nagain"), std::string::npos);
  // Printers: one column per line.
  std::ostringstream out;
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  write_mat_real8(s.st(), out, 3, 3, a, "F9.6", "M");
  EXPECT_EQ(out.str(), "\n--------------------------------------------\n Matrix = M\n"
                       "--------------------------------------------\n"
                       " 1.000000 2.000000 3.000000\n 4.000000 5.000000 6.000000\n 7.000000 8.000000 9.000000\n"
                       "--------------------------------------------\n\n");
  std::ostringstream oi;
  const int b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  write_mat_integer(s.st(), oi, 2, 4, b, "I5");
  EXPECT_EQ(oi.str(), "\n--------------------------------------------\n    1    2\n    3    4\n    5    6\n    7    8\n"
                      "--------------------------------------------\n\n");
  EXPECT_NE(s.fatal([&] { write_mat_integer(s.st(), oi, 2, 4, b, "Q5"); })
                .find("Something wrong either with matrix or with format :"),
            std::string::npos);
  Map3d c;
  create_map(s.st(), c, {2, 2, 2}, "");
  std::fill(c.grid.begin(), c.grid.end(), 1.5);
  std::ostringstream d;
  dump_map(s.st(), d, c, "flat");
  EXPECT_NE(d.str().find(" Map max val           =  0.150000E+01"), std::string::npos) << d.str();
  EXPECT_NE(d.str().find(" Map min val           =  0.150000E+01"), std::string::npos);
  EXPECT_NE(d.str().find(" Printout of flat map informations"), std::string::npos);
}

// A cube written by ase in a monoclinic cell: points, frame, atoms and the
// value order come back; steps keep their lengths and angles.
TEST(MapReaders, CubeFromAse) {
  Session s;
  const std::string out = run_python(
      "import numpy as np\nfrom ase import Atoms\nfrom ase.io.cube import write_cube\n"
      "cell = [[6.0, 0, 0], [0, 7.0, 0], [-1.2, 0, 8.0]]\n"
      "a = Atoms('OC', scaled_positions=[[0.1, 0.2, 0.3], [0.5, 0.5, 0.5]], cell=cell, pbc=True)\n"
      "d = np.arange(5*6*7, dtype=float).reshape(5, 6, 7) * 0.01 - 1.0\n"
      "with open('" + s.dir().file("a.cube") + "', 'w') as f: write_cube(f, a, data=d, origin=np.array([0.5, 0.0, -0.5]))\n"
      "print('ok')\n",
      s.dir().path());
  ASSERT_NE(out.find("ok"), std::string::npos) << out;
  std::ifstream f(s.dir().file("a.cube"));
  Map3d m;
  Molecule mol;
  std::ostringstream rep;
  read_3dmap(s.st(), f, m, mol, true, rep, "cube", s.dir().file("a.cube"));
  EXPECT_EQ(m.nbox, (std::array<int, 3>{5, 6, 7}));
  EXPECT_EQ(m.ncell, m.nbox);
  EXPECT_TRUE(m.title.empty());
  // ase writes steps cell/n: edges of the spanned cell (n-1) steps.
  EXPECT_NEAR(m.mcell[0], 6.0 * 4 / 5, 1e-5);
  EXPECT_NEAR(m.mcell[1], 7.0 * 5 / 6, 1e-5);
  EXPECT_NEAR(m.mcell[2], std::hypot(1.2, 8.0) * 6 / 7, 1e-5);
  EXPECT_NEAR(m.mcell[4], std::acos(-1.2 / std::hypot(1.2, 8.0)) * 180 / M_PI, 1e-4);
  EXPECT_NEAR(m.mcell[3], 90.0, 1e-9);
  // Rebuilt in the frame with a along x.
  EXPECT_NEAR(m.orient[1][1], 7.0 / 6, 1e-6);
  EXPECT_NEAR(m.orient[1][0], 0.0, 1e-12);
  EXPECT_NEAR(m.evol, 6.0 / 5 * 7.0 / 6 * 8.0 / 7, 1e-5);
  EXPECT_NEAR(m.at(1, 1, 1), -1.0, 1e-6);
  EXPECT_NEAR(m.at(1, 1, 2), -0.99, 1e-6);  // last index fastest in the file
  EXPECT_NEAR(m.at(5, 6, 7), 2.09 - 1.0 + 0.0, 1e-6);
  EXPECT_NEAR(m.originbox[0], 0.5 / constantes::bohr, 1e-5);  // bohr as written
  ASSERT_EQ(mol.natm, 2);
  // ase writes a charge of 0, which names no element.
  EXPECT_EQ(mol.atom[0].atom, "X");
  EXPECT_EQ(mol.atom[0].pa[0], 0.0);
  EXPECT_EQ(mol.atom[1].amino, "MOL");
  EXPECT_NEAR(mol.atom[1].xyz[2], 4.0 / constantes::bohr, 1e-4);
  EXPECT_NE(rep.str().find(" Map statistics "), std::string::npos);
}

TEST(MapReaders, CubeLayoutsAndErrors) {
  Session s;
  const std::string head =
      "title\nsecond\n    1    0.000000    0.000000    0.000000\n    2    0.500000    0.000000    0.000000\n"
      "    2    0.000000    0.500000    0.000000\n    3    0.000000    0.000000    0.500000\n"
      "    6    5.900000    1.000000    2.000000    3.000000\n";
  s.dir().write("c.cube", head + "1,2,3\n4 5\n6 7 8 9 10 11 12\n");
  std::ifstream f(s.dir().file("c.cube"));
  Map3d m;
  Molecule mol;
  std::ostringstream rep;
  read_3dmap(s.st(), f, m, mol, false, rep, "CUBE", "c.cube");
  EXPECT_EQ(m.at(1, 1, 3), 3.0);
  EXPECT_EQ(m.at(1, 2, 1), 4.0);
  EXPECT_EQ(m.at(2, 2, 3), 12.0);
  EXPECT_EQ(mol.atom[0].atom, "X");  // charge 5.9 truncates to 5
  EXPECT_NEAR(m.mcell[0], 0.5 * constantes::bohr, 1e-12);
  struct Bad {
    std::string text, message;
  };
  for (const Bad& b : {Bad{head + "1 2 3\n", "end of 3D grid file while reading the values"},
                       Bad{head + "1 2 x 4 5 6 7 8 9 10 11 12\n", "error while reading the grid values"},
                       Bad{"t\ns\n    1 0.0 zero 0.0\n", "error in reading no_atoms,orig. in grid file"},
                       Bad{"t\ns\n   -1 0.0 0.0 0.0\n", "a negative atom count"},
                       Bad{"t\ns\n    0 0 0 0\n    2 0.5 0 0\n", "end of file in grid file while reading : map box"}}) {
    Session e;
    e.dir().write("b.cube", b.text);
    std::ifstream g(e.dir().file("b.cube"));
    Map3d mm;
    Molecule mo;
    EXPECT_NE(e.fatal([&] { read_3dmap(e.st(), g, mm, mo, false, rep, "cube", "b.cube"); }).find(b.message),
              std::string::npos)
        << b.message;
  }
}

TEST(MapReaders, XplorGridLineFixedFieldsAndNoSections) {
  Session s;
  // 24 intervals, box starting at b index -2; 12 sections along c.
  Map3d w;
  create_map(s.st(), w, {24, 24, 12}, "");
  w.ncell = {24, 24, 24};
  w.originbox = {0, -2, 0};
  w.mcell = {10, 11, 12, 90, 95, 90};
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-50, 50);
  for (double& v : w.grid) v = u(g);
  std::ostringstream text;
  write_xplor_grid(s.st(), text, w);
  EXPECT_NE(text.str().find("      24       0      23      24      -2      21      24       0      11\n"), std::string::npos);
  s.dir().write("w.xplor", text.str());
  std::ifstream f(s.dir().file("w.xplor"));
  Map3d m;
  Molecule mol;
  std::ostringstream rep;
  read_3dmap(s.st(), f, m, mol, false, rep, "xplo", "w.xplor");
  EXPECT_EQ(m.nbox, (std::array<int, 3>{24, 24, 12}));
  EXPECT_EQ(m.originbox, (Vec3{0, -2, 0}));
  EXPECT_EQ(m.ncell, (std::array<int, 3>{24, 24, 24}));
  EXPECT_EQ(m.title, " 3Dmap in Xplor format");
  for (size_t i = 0; i < w.grid.size(); ++i) ASSERT_NEAR(m.grid[i], w.grid[i], 5e-4 * std::fabs(w.grid[i])) << i;
  // Values are read by columns: two numbers without a blank between them.
  s.dir().write("tight.xplor", "\n       2\nREMARK a\nREMARK b\n       2       0       1       2       0       1       2       0       0\n"
                               " 0.10000E+02 0.10000E+02 0.10000E+02 0.90000E+02 0.90000E+02 0.90000E+02\nZYX\n       0\n"
                               "-0.10000E+01-0.20000E+01 0.30000E+01 0.40000E+01\n   -9999\n\n");
  std::ifstream t(s.dir().file("tight.xplor"));
  read_3dmap(s.st(), t, m, mol, false, rep, "XPLO", "tight.xplor");
  EXPECT_EQ(m.grid, (std::vector<double>{-1, -2, 3, 4}));
  s.dir().write("nozyx.xplor", "\n       2\nREMARK a\n 1 0 0 1 0 0 1 0 0\n 10 10 10 90 90 90\n");
  std::ifstream z(s.dir().file("nozyx.xplor"));
  EXPECT_NE(s.fatal([&] { read_3dmap(s.st(), z, m, mol, false, rep, "xplo", "nozyx.xplor"); }).find("I want a Z-slices type map :/"),
            std::string::npos);
}

TEST(MapGeometry, CellFromStepsAndBack) {
  Session s;
  Map3d m;
  m.ncell = {11, 11, 11};
  m.orient = {{{0.2, 0, 0}, {0, 0.2, 0}, {0, 0, 0.2}}};
  do_cell_from_mat(m);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.mcell[static_cast<size_t>(i)], 2.0, 1e-12);
  for (int i = 3; i < 6; ++i) EXPECT_NEAR(m.mcell[static_cast<size_t>(i)], 90.0, 1e-12);
  Mat3 f{};
  do_mat_from_cell(s.st(), m, f);
  EXPECT_NEAR(m.orient[0][0], 0.2, 1e-12);
  EXPECT_NEAR(m.orient[2][2], 0.2, 1e-12);
  m.orient = {{{0.2, 0, 0}, {0.1, 0.1 * std::sqrt(3.0), 0}, {0, 0, 0.2}}};
  do_cell_from_mat(m);
  EXPECT_NEAR(m.mcell[5], 60.0, 1e-9);
  do_mat_from_cell(s.st(), m, f);
  // Rebuilt in the model's frame, a along x and b in the xy plane: the
  // steps come back as given.
  EXPECT_NEAR(m.orient[0][0], 0.2, 1e-12);
  EXPECT_NEAR(m.orient[0][1], 0.0, 1e-12);
  EXPECT_NEAR(m.orient[1][0], 0.1, 1e-12);
  EXPECT_NEAR(m.orient[1][1], 0.1 * std::sqrt(3.0), 1e-12);
  // grid2orth of (1,1,1) is the cell origin.
  Map3d x;
  x.ncell = {10, 10, 10};
  Mat3 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3 p{};
  grid2orth({1, 1, 1}, x, id, p);
  EXPECT_EQ(p, (Vec3{0, 0, 0}));
  Vec3 pg{};
  orth2grid({0.5, 0.2, 0.0}, x, id, pg);
  EXPECT_NEAR(pg[0], 5.0, 1e-12);
  EXPECT_NEAR(pg[1], 2.0, 1e-12);
}

TEST(MapGeometry, TricubicInterpolation) {
  const std::array<int, 3> n{8, 9, 10};
  std::vector<double> g(8 * 9 * 10);
  auto poly = [](double x, double y, double z) { return 1 + x * x * x - 2 * x * y * z + 0.5 * z * z * y - y * y * y; };
  for (int k = 1; k <= 10; ++k)
    for (int j = 1; j <= 9; ++j)
      for (int i = 1; i <= 8; ++i) g[static_cast<size_t>((i - 1) + 8 * ((j - 1) + 9 * (k - 1)))] = poly(i, j, k);
  for (const Vec3& p : {Vec3{3.3, 4.7, 5.5}, Vec3{5, 6, 7}, Vec3{2.01, 2.5, 8.9}, Vec3{1.2, 8.7, 9.8}})
    EXPECT_NEAR(density(p, g, n), poly(p[0], p[1], p[2]), 1e-9 * std::fabs(poly(p[0], p[1], p[2])) + 1e-9);
  EXPECT_EQ(density({5, 6, 7}, g, n), poly(5, 6, 7));
}

// A record read from XPLOR and written as a cube: ase finds every point at
// the fractional position (first index + i) / intervals of the crystal cell.
TEST(MapWriters, XplorRecordAsCubeReadByAse) {
  Session s;
  Map3d m;
  create_map(s.st(), m, {4, 5, 6}, "");
  m.ncell = {20, 25, 30};
  m.originbox = {2, -3, 5};
  m.mcell = {8.0, 9.0, 10.0, 90.0, 100.0, 90.0};
  for (size_t i = 0; i < m.grid.size(); ++i) m.grid[i] = 0.001 * static_cast<double>(i);
  Molecule mol;
  create_molecule(mol, 1, 0, 0, 0);
  mol.cell_abc = {8, 9, 10};
  mol.cell_abg = {90, 100, 90};
  mol.atom[0].xyz = {0.25, 0.5, 0.75};
  mol.atom[0].pa[0] = 8.0;
  std::ofstream f(s.dir().file("m.cube"));
  std::ostringstream rep;
  write_3dmap(s.st(), f, m, mol, true, rep, "cube");
  f.close();
  EXPECT_NE(rep.str().find("Discrepancy"), std::string::npos);
  const std::string out = run_python(
      "import numpy as np, gemmi\nfrom ase.io.cube import read_cube\n"
      "d = read_cube(open('" + s.dir().file("m.cube") + "'))\n"
      "print(repr(float(d['data'][1,2,3])))\n"
      "lines = open('" + s.dir().file("m.cube") + "').read().split('\\n')\n"
      "b = 0.52917706\n"
      "org = np.array([float(x) for x in lines[2].split()[1:4]]) * b\n"
      "ax = np.array([[float(x) for x in lines[3+k].split()[1:4]] for k in range(3)]) * b\n"
      "atom = np.array([float(x) for x in lines[6].split()[2:5]]) * b\n"
      "M = np.array(gemmi.UnitCell(8, 9, 10, 90, 100, 90).orth.mat)\n"
      "p = org + 1*ax[0] + 2*ax[1] + 3*ax[2]\n"
      "q = M @ np.array([(2+1)/20, (-3+2)/25, (5+3)/30])\n"
      "r = M @ np.array([0.25, 0.5, 0.75])\n"
      "print(repr(np.linalg.norm(p)), repr(np.linalg.norm(q)), repr(np.linalg.norm(atom)), repr(np.linalg.norm(r)),"
      " repr(float(p @ atom)), repr(float(q @ r)))\n",
      s.dir().path());
  std::istringstream in(out);
  double v = 0, lp = 0, lq = 0, la = 0, lr = 0, dp = 0, dq = 0;
  ASSERT_TRUE(in >> v >> lp >> lq >> la >> lr >> dp >> dq) << out;
  EXPECT_NEAR(v, m.at(2, 3, 4), 1e-6);
  // Distances and angles of the frame agree with the crystal cell's.
  EXPECT_NEAR(lp, lq, 2e-5);
  EXPECT_NEAR(la, lr, 2e-5);
  EXPECT_NEAR(dp, dq, 2e-4);
  // A cell of another volume stops the check.
  mol.cell_abc = {8, 9, 10.06};
  std::ostringstream sink;
  EXPECT_NE(s.fatal([&] { write_cube_grid(s.st(), sink, m, mol, true, rep); }).find("do not conform"), std::string::npos);
  mol.cell_abc = {8, 9, 10.04};
  EXPECT_EQ(s.fatal([&] { write_cube_grid(s.st(), sink, m, mol, true, rep); }), "");
}

TEST(MapWriters, XplorLayoutReadByNumpyFields) {
  Session s;
  Map3d m;
  create_map(s.st(), m, {3, 4, 2}, "");
  m.ncell = {3, 4, 2};
  m.mcell = {5, 6, 7, 90, 90, 90};
  for (size_t i = 0; i < m.grid.size(); ++i) m.grid[i] = (static_cast<double>(i) - 7.5) * 1.25e-3;
  std::ostringstream out;
  write_3dmap(s.st(), out, m, Molecule(), false, out, "xplo");
  const std::string text = out.str();
  // Two sections of exactly two full lines, no end marker.
  EXPECT_EQ(count_of(text, "\n"), 7 + 2 * 3);
  EXPECT_EQ(text.find("-9999"), std::string::npos);
  EXPECT_EQ(text.substr(0, 50), "\n       2\nREMARKS : Map Created by VZerna\nREMARKS\n");
  s.dir().write("m.xplor", text);
  const std::string py = run_python(
      "lines = open('" + s.dir().file("m.xplor") + "').read().split('\\n')\n"
      "i = lines.index('ZYX') + 1\nvals = []\n"
      "while i < len(lines) and lines[i].strip():\n"
      "  l = lines[i]\n"
      "  if len(l.strip().split()) == 1 and len(l) < 12: i += 1; continue\n"
      "  vals += [float(l[k:k+12]) for k in range(0, len(l), 12)]\n  i += 1\n"
      "print(' '.join(repr(v) for v in vals))\n",
      s.dir().path());
  std::istringstream in(py);
  for (size_t i = 0; i < m.grid.size(); ++i) {
    double v = 0;
    ASSERT_TRUE(in >> v) << py;
    EXPECT_NEAR(v, m.grid[i], 5e-9);
  }
  std::ostringstream none;
  write_3dmap(s.st(), none, m, Molecule(), false, none, "Cube");
  EXPECT_EQ(none.str(), "");
}

TEST(MapWriters, XdGridFile) {
  Session s;
  std::vector<double> v(7 * 2 * 1);
  for (size_t i = 0; i < v.size(); ++i) v[i] = -1.5 + static_cast<double>(i);
  std::ostringstream out;
  writgrid_xd(s.st(), out, "D", "  TOT", "", {10, 20, 30}, {40, 40, 40}, 7, 2, 1, v);
  std::istringstream in(out.str());
  std::vector<std::string> l;
  for (std::string x; std::getline(in, x);) l.push_back(x);
  ASSERT_GE(l.size(), 12u);
  EXPECT_EQ(l[0], "3DGRDFIL  0  ");
  EXPECT_EQ(l[1].substr(0, 60), "-- Static Electron Density of :  Map written by VZerna ---- ");
  EXPECT_EQ(l[2], "TOT");
  EXPECT_EQ(l[4], "               7               2               1");
  EXPECT_EQ(l[5], "    1.42857    2.85714    4.28571");
  EXPECT_EQ(l[11], "! Values  X-fast  ");
  EXPECT_EQ(l[12], " -1.5000000000E+00 -5.0000000000E-01  5.0000000000E-01  1.5000000000E+00  2.5000000000E+00  3.5000000000E+00");
  EXPECT_EQ(l[13], "  4.5000000000E+00");  // a row of 7: no empty line after it
  EXPECT_EQ(l.size(), 16u);
  std::ostringstream six;
  writgrid_xd(s.st(), six, "F", "lab", "  DEF", {10, 20, 30}, {40, 40, 40}, 6, 1, 1, std::vector<double>(6, 0.0));
  EXPECT_NE(six.str().find("-- Fourier Density (e/A3): DEF  Map written"), std::string::npos);
  EXPECT_NE(six.str().find("E+00\n\n"), std::string::npos);  // a full row: one empty line
  std::ostringstream other;
  writgrid_xd(s.st(), other, "Q", "mylabel", "", {0, 0, 0}, {1, 1, 1}, 1, 1, 1, {0.0});
  EXPECT_NE(other.str().find("\nmylabel  Map written by VZerna"), std::string::npos);
}

}  // namespace
}  // namespace vzerna::vztest
