// Grid files as other programs read them: the XPLOR file by a numpy reader
// of its 12-character fields, the Gaussian cube of a monoclinic model by
// ase (origin, axes, values in per-bohr units, order, atoms) with gemmi's
// cell angles, the atoms of a whole-cell cube against gemmi's expansion of
// the model, the Integrity files by numpy.fromfile (record markers,
// orthogonal origin, value order) and a second run that keeps the first
// run's, the plane grid file line by line, and a grid file that the user
// asks to append to.
#include <cmath>
#include <filesystem>

#include "Lib/fortran_io.h"
#include "grid_fixture.h"

namespace vzerna::vztest {
namespace {

double f_of(int i, int j, int k) { return 0.5 + i + 10.0 * j + 100.0 * k - 0.001 * i * j; }

TEST(XplorFile, HeaderSectionsAndValues) {
  Session s;
  load_model(s, monoclinic_model());
  VZernaState& st = s.st();
  st.calcul_option.calctyp = "D";
  st.calcul_option.grdmode = "XP";
  st.xpmodule.nbgridabc = {40, 45, 50};
  st.xpmodule.origrid = {10, -2, 3};
  st.xpmodule.iendgrid = {12, 1, 7};
  fill_grid(st, 3, 4, 5, f_of);
  s.feed("map.xplor\n");
  ASSERT_EQ(s.fatal([&] { gridxp(st); }), "");
  const std::string text = s.dir().slurp("map.xplor");
  EXPECT_EQ(text.substr(0, 10), "\n       2\n");
  EXPECT_NE(text.find("\nREMARK -- Static Density of : m.par\n"), std::string::npos);
  EXPECT_NE(text.find("\nREMARK   Map written by VZerna ---- "), std::string::npos);
  EXPECT_NE(text.find("\n      40      10      12      45      -2       1      50       3       7\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nZYX\n 0\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 10), "   -9999\n\n");
  const std::string py = R"(import numpy as np
lines = open(')" + s.dir().file("map.xplor") + R"(').read().split('\n')
na = [int(lines[4][8*i:8*i+8]) for i in range(9)]
n1, n2, n3 = na[2]-na[1]+1, na[5]-na[4]+1, na[8]-na[7]+1
cell = [float(lines[5][12*i:12*i+12]) for i in range(6)]
assert lines[6] == 'ZYX'
p = 7; out = np.zeros((n1, n2, n3))
for k in range(n3):
    assert int(lines[p]) == k; p += 1
    vals = []
    while len(vals) < n1*n2:
        l = lines[p]; p += 1
        assert len(l) % 12 == 0 and len(l) <= 72
        vals += [float(l[12*i:12*i+12]) for i in range(len(l)//12)]
    out[:, :, k] = np.array(vals).reshape(n2, n1).T
i, j, k = np.meshgrid(range(n1), range(n2), range(n3), indexing='ij')
ref = 0.5 + i + 10.0*j + 100.0*k - 0.001*i*j
print('CELL', ' '.join(str(c) for c in cell))
print('MAXREL', np.max(np.abs(out - ref) / np.abs(ref)))
)";
  const std::string out = run_python(py, s.dir().path());
  ASSERT_NE(out.find("MAXREL"), std::string::npos) << out;
  EXPECT_NE(out.find("CELL 8.0 9.0 10.0 90.0 100.0 90.0"), std::string::npos) << out;
  EXPECT_LT(std::stod(out.substr(out.find("MAXREL") + 7)), 5.1e-5) << out;

  // Sections of 2 x 2 (one short line) and of 3 x 4 (two full lines).
  for (const auto& dims : {std::array<int, 3>{2, 2, 2}, std::array<int, 3>{3, 4, 1}}) {
    Session t;
    load_model(t, monoclinic_model());
    fill_grid(t.st(), dims[0], dims[1], dims[2], f_of);
    std::ostringstream o;
    writgridxp_values(t.st(), o, dims[0], dims[1], dims[2], t.st().gridmodule.gridvalue);
    std::istringstream in(o.str());
    std::string first, line;
    std::getline(in, first);
    std::getline(in, line);
    EXPECT_EQ(first, " 0");
    EXPECT_EQ(line.size(), dims[0] == 2 ? 48u : 72u);
    if (dims[0] == 3) {
      std::getline(in, line);
      EXPECT_EQ(line.size(), 72u);
      std::getline(in, line);
      EXPECT_EQ(line, "   -9999");
    }
  }
}

// A box cube of models in three cells, read by ase: steps, angles, origin
// and atoms in the model's Cartesian frame (gemmi's: a along x, b in the xy
// plane), where the viewer draws the model; with b along y instead, a cell
// whose gamma is not 90 degrees had its map turned about z off the model.
TEST(CubeFile, ModelsOfThreeCellsReadByAse) {
  struct Case {
    const char* cell;
    const char* symm;
  };
  const Case cases[] = {{"8.0 9.0 10.0 90.0 100.0 90.0", "SYMM 2 P\n X,Y,Z\n -X,Y+1/2,-Z\n"},
                        {"8.0 9.0 10.0 72.0 105.0 118.0", "SYMM 1 P CENTRO\n X,Y,Z\n"},
                        {"8.0 8.0 10.0 90.0 90.0 120.0", "SYMM 1 P\n X,Y,Z\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::string model = monoclinic_model();
    model.replace(0, model.find("DUMMY"),
                  std::string("CELL ") + c.cell + " 0.71073\n" + c.symm + "KAPPA 1\n 1.0 1.0\n");
    Session s;
    load_model(s, model);
    keep_codes(s, "55501");
    VZernaState& st = s.st();
    st.calcul_option.calctyp = "D";
    st.calcul_option.denstype = "TOT ";
    st.calcul_option.grdmode = "CU";
    st.xpmodule.duxyz = {0.5, 0.6, 0.7};
    const Vec3 lo{2.5, 2.7, 4.9};
    fill_grid(st, 7, 5, 13, f_of);
    for (int k = 0; k < 3; ++k) {
      st.gridmodule.uuvvww[static_cast<size_t>(k)] = lo[k];
      const int n = k == 0 ? 7 : k == 1 ? 5 : 13;
      st.gridmodule.uuvvww[static_cast<size_t>(k + 3)] = lo[k] + (n - 1) * st.xpmodule.duxyz[k];
      st.xpmodule.begrid[k] = lo[k] * kGridBohrInv;
    }
    s.feed("c.cube\n");
    ASSERT_EQ(s.fatal([&] { gridcube(st); }), "");
    const std::string text = s.dir().slurp("c.cube");
    EXPECT_EQ(text.substr(0, text.find('\n')), "-- Static Density  TOT    (e/Bohr^3)");
    std::string cell = c.cell;
    for (char& ch : cell)
      if (ch == ' ') ch = ',';
    const std::string py = R"(import numpy as np, gemmi
from ase.io.cube import read_cube
d = read_cube(open(')" + s.dir().file("c.cube") + R"('))
cell = gemmi.UnitCell()" + cell + R"()
M = np.array(cell.orth.mat)                    # fractional to the model's frame
n = np.array(d['data'].shape)
vec = d['atoms'].cell[:] / n[:, None]          # step vectors, A
unit = vec / np.linalg.norm(vec, axis=1)[:, None]
print('STEP', ' '.join('%.6f' % x for x in np.linalg.norm(vec, axis=1)))
print('FRAMEERR', np.max(np.abs(unit - (M / np.linalg.norm(M, axis=0)).T)))
lo = np.array([2.5, 2.7, 4.9])
print('ORIGERR', np.max(np.abs(d['origin'] - unit.T @ lo)))
frac = np.array([[0.50, 0.40, 0.60], [0.62, 0.42, 0.58], [0.48, 0.52, 0.66]])
print('ATOMERR', np.max(np.abs(d['atoms'].positions - (M @ frac.T).T)), list(d['atoms'].numbers))
i, j, k = np.meshgrid(range(n[0]), range(n[1]), range(n[2]), indexing='ij')
ref = (0.5 + i + 10.0*j + 100.0*k - 0.001*i*j) * 0.52917706**3
print('MAXREL', np.max(np.abs(d['data'] - ref) / np.abs(ref)))
)";
    const std::string out = run_python(py, s.dir().path());
    ASSERT_NE(out.find("MAXREL"), std::string::npos) << out;
    EXPECT_NE(out.find("STEP 0.500000 0.600000 0.700000"), std::string::npos) << out;
    auto value = [&](const std::string& key) { return std::stod(out.substr(out.find(key) + key.size() + 1)); };
    EXPECT_LT(value("FRAMEERR"), 2e-6) << out;
    EXPECT_LT(value("ORIGERR"), 2e-5) << out;
    EXPECT_LT(value("ATOMERR"), 2e-5) << out;
    EXPECT_NE(out.find("[6, 6, 8]"), std::string::npos) << out;
    EXPECT_LT(value("MAXREL"), 5.1e-5) << out;
  }
}

// A cube of the whole cell through VZerna (STAT, CELL), its atoms read back
// and compared with gemmi's expansion of the model: with the periodic grid
// (dimension D, the last point one step short of a, b, c) every atom of the
// cell is listed once, also those between (n - 1)/n and 1; with the closed
// box (C) an atom on a face is listed on both faces. The monoclinic model
// has an atom on the twofold axis at the origin and two near the far faces.
TEST(CubeFile, WholeCellListsTheAtomsOfTheCell) {
  const std::string model =
      "! hand-made P2 model, atoms near the cell faces\n"
      "CELL 6.0000 7.0000 8.0000 90.00 100.00 90.00 0.71073\nSYMM 2 P\n X, Y, Z\n -X, Y, -Z\n"
      "SCALE 1 1.00000\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 3\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\nDUMMY 0\nATOMS 3\n"
      "ATOM 1 S1 RES 1 0.000000 0.300000 0.000000 1.0 1 S\nZX O1 C1 MON K1\nUISO 0.01000\n6.0000\n"
      "ATOM 2 O1 RES 1 0.970000 0.500000 0.980000 1.0 1 O\nZX S1 C1 MON K2\nUISO 0.01000\n6.0000\n"
      "ATOM 3 C1 RES 1 0.500000 0.990000 0.250000 1.0 1 C\nZX O1 S1 MON K3\nUISO 0.01000\n4.0000\nSTOP\n";
  struct Case {
    const char* dimension;
    const char* count;  // atoms in the file and in gemmi's box
  };
  for (const Case& c : {Case{"D", "5 5"}, Case{"C", "8 8"}}) {
    SCOPED_TRACE(c.dimension);
    TempDir d;
    d.write("m.par", model);
    d.write("home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", std::string("m.par\nSTAT\nTOT\nCU\nCELL\n") + c.dimension + "\n\n6 6 6\ncell.cube\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = run_python("CUBE, PAR = '" + d.file("cell.cube") + "', '" + d.file("m.par") + "'\nclosed = " +
                                           (c.dimension[0] == 'C' ? "True" : "False") + R"PY(
import numpy as np, gemmi
B = 0.52917706
t = open(CUBE).read().split('\n')
nat = int(t[2].split()[0])
M = np.array(gemmi.UnitCell(6, 7, 8, 90, 100, 90).orth.mat)
got = np.array([[float(x) for x in t[6 + k].split()[2:5]] for k in range(nat)]) * B @ np.linalg.inv(M).T
want = []
for w in [l.split() for l in open(PAR) if l.startswith('ATOM ')]:
    for op in gemmi.SpaceGroup('P 1 2 1').operations():
        p = np.array(op.apply_to_xyz([float(x) for x in w[5:8]])) % 1.0
        for s in np.indices((3, 3, 3)).reshape(3, -1).T - 1:
            q = p + s
            inside = (q > -1e-6).all() and ((q < 1 + 1e-6) if closed else (q < 1 - 1e-6)).all()
            if inside and not any(np.abs(q - v).max() < 1e-6 for v in want): want.append(q)
want = np.array(want)
far = max(max(np.abs(want - g).max(axis=1).min() for g in got), max(np.abs(got - v).max(axis=1).min() for v in want))
print('ATOMS %d %d FAR %.1e' % (nat, len(want), far))
)PY",
                                       d.path());
    const size_t at = out.find(std::string("ATOMS ") + c.count + " FAR ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(std::stod(out.substr(at + 14)), 1e-4) << out;
  }
}

// Each kind of box cube says what its values are and in which unit, in its
// second comment line (ase still reads the file), and its values are the
// computed ones times the bohr to the power of that unit.
TEST(CubeFile, EachKindStatesItsValuesAndUnit) {
  const double b = 0.52917706;
  const struct {
    const char* kind;
    const char* variant;
    const char* title;
    const char* stated;
    int power;
  } kinds[] = {
      {"D", "TOT ", "-- Static Density  TOT    (e/Bohr^3)", "[values: static electron density TOT, e/bohr^3]", 3},
      {"V", "TOT ", "-- Electrostatic Potential  (e/Bohr)", "[values: electrostatic potential, e/bohr]", 1},
      {"G", "TOT ", "-- Gradient of Total Electron Density  (10e/Bohr^4) :",
       "[values: gradient norm of the electron density, 10 e/bohr^4]", 4},
      {"G", "ELE ", "-- Gradient of Electrostatic Potential  (10e/Bohr^2) :",
       "[values: gradient norm of the electrostatic potential, 10 e/bohr^2]", 2},
      {"G", "FOU ", "-- Gradient of Fourier Density  (10e/Bohr^4) :",
       "[values: gradient norm of the Fourier density, 10 e/bohr^4]", 4},
      {"L", "TOT ", "-- Laplacian of Total Electron Density  (e/Bohr^5) :",
       "[values: Laplacian of the electron density, e/bohr^5]", 5},
      {"LMIN", "TOT ", "-- Eigenvalue LMIN of the Hessian of the Electron Density  (e/Bohr^5)",
       "[values: smallest eigenvalue of the Hessian of the electron density, e/bohr^5]", 5},
      {"NCI ", "TOT ", "-- NCI Reduced Density Gradient", "[values: reduced density gradient, no unit]", 0},
      {"E   ", "TOT ", "-- Electrostatic Energy Density  (e^2/Bohr^4)",
       "[values: electrostatic energy density, e^2/bohr^4]", 4},
      {"W   ", "TOT ", "-- distance to Atoms / van der Waals radii",
       "[values: distance to the atoms over their van der Waals radii, no unit]", 0},
      {"M   ", "TOT ", "-- Mask around van der Waals surface --", "[values: mask around the van der Waals surface, no unit]", 0},
      {"X", "MAN", "cube Map written by VZerna ----", "[values: grids combined by GRID, unit as in the grids read]", 0},
      {"Q", "TOT ", "cube Map written by VZerna ----", "[values: as computed, unit not stated]", 0},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::string(k.kind) + k.variant);
    Session s;
    load_model(s, monoclinic_model());
    VZernaState& st = s.st();
    fill_grid(st, 3, 4, 5, f_of);
    const std::array<double, 6> cell{8.0, 9.0, 10.0, 90.0, 100.0, 90.0};
    std::ostringstream out;
    writgridcube(st, out, k.kind, k.variant, "m.par", "m.FCAL", {0.5, 0.6, 0.7}, {0.0, 0.0, 0.0}, 3, 4, 5,
                 st.gridmodule.gridvalue, cell, {});
    std::istringstream in(out.str());
    std::string l0, l1;
    std::getline(in, l0);
    std::getline(in, l1);
    EXPECT_EQ(l0, k.title);
    const std::string head = "m.par      coordinates in Bohr= 0.529177 A  " + std::string(k.stated);
    EXPECT_EQ(l1.substr(0, head.size()), head);
    EXPECT_EQ(cube_values(k.kind, k.variant).power, k.power);
    s.dir().write("k.cube", out.str());
    const std::string py = run_python("from ase.io.cube import read_cube\n"
                                      "d = read_cube(open('" + s.dir().file("k.cube") + "'))['data']\n"
                                      "print('V', d.shape, repr(float(d[1, 2, 3])))\n",
                                      s.dir().path());
    ASSERT_NE(py.find("V (3, 4, 5)"), std::string::npos) << py;
    const double v = std::stod(py.substr(py.find(")", py.find("V (")) + 1));
    const double want = f_of(1, 2, 3) * std::pow(b, k.power);
    EXPECT_NEAR(v, want, 1e-4 * std::fabs(want));
  }
}

TEST(IntegrityFiles, AtomListAndFramedBinaryGrid) {
  Session s;
  load_model(s, monoclinic_model());
  keep_codes(s, "55501");
  VZernaState& st = s.st();
  st.calcul_option.calctyp = "D";
  st.calcul_option.denstype = "TOT ";
  st.calcul_option.grdmode = "IN";
  st.xpmodule.duxyz = {0.5, 0.6, 0.7};
  const Vec3 lo{2.5, 2.7, 4.9};
  fill_grid(st, 2, 3, 4, f_of);
  for (int k = 0; k < 3; ++k) {
    st.gridmodule.uuvvww[static_cast<size_t>(k)] = lo[k];
    st.gridmodule.uuvvww[static_cast<size_t>(k + 3)] = lo[k] + 10.0;
    st.xpmodule.begrid[k] = lo[k] * kGridBohrInv;
  }
  s.dir().write("m-tot.data", "an older grid");
  s.feed("\n");
  ASSERT_EQ(s.fatal([&] { gridcube(st); }), "");
  const std::string list = s.dir().slurp("m.in");
  EXPECT_EQ(list.substr(0, list.find('\n')), "m.par integrity");
  EXPECT_NE(list.find("\n1.00000\n!ATOM  NAME='C_1'  R="), std::string::npos) << list;
  EXPECT_NE(list.find(" RMIN= 0.30 MOL= 1 MULT =  1.000000 !END\n!EOB \n"), std::string::npos) << list;
  // The older grid is kept; this one is written under the dated name.
  EXPECT_EQ(s.dir().slurp("m-tot.data"), "an older grid");
  const std::string said = "Binary Grid for INtegrity is written: ";
  const std::string l = s.listing();
  ASSERT_NE(l.find(said), std::string::npos) << l;
  const size_t at = l.find(said) + said.size();
  const std::string binary = vt::trim(l.substr(at, l.find('\n', at) - at));
  EXPECT_NE(binary, s.dir().file("m-tot.data"));
  EXPECT_EQ(binary.rfind(s.dir().file("m-tot_"), 0), 0u) << binary;
  const std::string py = R"(import numpy as np
raw = open(')" + binary + R"(', 'rb').read()
p = 0; recs = []
while p < len(raw):
    n = int(np.frombuffer(raw[p:p+4], '<i4')[0]); recs.append(raw[p+4:p+4+n])
    assert int(np.frombuffer(raw[p+4+n:p+8+n], '<i4')[0]) == n; p += n + 8
print('LENS', [len(r) for r in recs])
dims = np.frombuffer(recs[0], '<i4'); print('DIMS', list(dims))
steps = np.array([np.frombuffer(recs[k], '<f8') for k in (2, 3, 4)])
unit = steps / np.linalg.norm(steps, axis=1)[:, None]
o = np.frombuffer(recs[1], '<f8')
lo = np.array([2.5, 2.7, 4.9]) / 0.52917706
print('ORIGERR', np.max(np.abs(o - unit.T @ lo)))
v = np.frombuffer(recs[5], '<f8').reshape(dims)
i, j, k = np.meshgrid(range(dims[0]), range(dims[1]), range(dims[2]), indexing='ij')
ref = (0.5 + i + 10.0*j + 100.0*k - 0.001*i*j) * 0.52917706**3
print('MAXREL', np.max(np.abs(v - ref) / np.abs(ref)))
)";
  const std::string out = run_python(py, s.dir().path());
  ASSERT_NE(out.find("MAXREL"), std::string::npos) << out;
  EXPECT_NE(out.find("LENS [12, 24, 24, 24, 24, 192]"), std::string::npos) << out;
  EXPECT_NE(out.find("DIMS [2, 3, 4]"), std::string::npos) << out;
  EXPECT_LT(std::stod(out.substr(out.find("ORIGERR") + 8)), 1e-12) << out;
  EXPECT_LT(std::stod(out.substr(out.find("MAXREL") + 7)), 1e-15) << out;

  for (const auto& c : {std::pair<int, const char*>{5, "5  "}, {10, "10 "}, {999, "999"}, {1000, "1000"}})
    EXPECT_EQ(transform_character(c.first), c.second);
  std::string t = "CA   ";
  fill_underscore(t, 5);
  EXPECT_EQ(t, "CA_  ");
}

// The same IN map twice in one folder, as a user runs a command file again:
// the second run keeps both files of the first (the atom list under the
// name given, the binary grid under the parameter file's name, announced
// before the name is asked) and writes its own under dated names, naming
// them on the console.
TEST(IntegrityFiles, ASecondRunKeepsTheFilesOfTheFirst) {
  TempDir d;
  d.write("m.par", monoclinic_model());
  write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\nSTAT\nTOT\nIN\n55501\nY\n1.0\nA\n\nX\n\n\n6 5 7\nintg\nEND\n");
  const std::string said = "Binary Grid for INtegrity is written: ";
  auto written = [&](const std::string& listing) {
    const size_t at = listing.find(said);
    if (at == std::string::npos) return std::string();
    const size_t from = at + said.size();
    // The folder is the working directory as the run names it.
    return fs::path(vt::trim(listing.substr(from, listing.find('\n', from) - from))).filename().string();
  };
  const ExeRun first = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(first.status, 0) << first.console;
  const std::string l1 = d.slurp("vzerna.out");
  EXPECT_NE(l1.find(" binary grid file of this map : m-tot.data  (named after the parameter file)"), std::string::npos)
      << l1;
  EXPECT_EQ(written(l1), "m-tot.data");
  const std::string list = d.slurp("intg"), grid = d.slurp("m-tot.data");
  ASSERT_EQ(grid.size(), 152u + 8u * 6 * 5 * 7 + 4u);

  const ExeRun second = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(second.status, 0) << second.console;
  EXPECT_EQ(d.slurp("intg"), list);
  EXPECT_EQ(d.slurp("m-tot.data"), grid);
  const std::string bare = written(d.slurp("vzerna.out"));
  ASSERT_EQ(bare.rfind("m-tot_", 0), 0u) << bare;
  EXPECT_EQ(bare.substr(bare.size() - 5), ".data");
  EXPECT_EQ(d.slurp(bare).size(), grid.size());
  EXPECT_NE(second.console.find("The file  m-tot.data  already exists"), std::string::npos) << second.console;
  EXPECT_NE(second.console.find("The new file is named :  " + bare), std::string::npos) << second.console;
  EXPECT_NE(second.console.find("The file  intg  already exists"), std::string::npos) << second.console;
}

TEST(PlaneGridFile, OnePlaneAndAStack) {
  Session s;
  load_model(s, monoclinic_model());
  VZernaState& st = s.st();
  st.calcul_option.calctyp = "D";
  st.calcul_option.denstype = "TOT ";
  st.calcul_option.grdmode = "PL";
  GridModule& g = st.gridmodule;
  g.uuvvww = {-1, -1, 0, 1, 1, 0};
  g.dpuv = g.duz = 0.5;
  fill_grid(st, 5, 5, 1, f_of);
  g.nbatomgrid = 1;
  g.atomgrid = {Vec3{0, 0, 0}};
  g.lab1 = {"C1   "};
  g.crit_sgn = {0};
  s.feed("\n");
  ASSERT_EQ(s.fatal([&] { writegrid2d(st); }), "");
  const std::string text = s.dir().slurp("grid");
  std::istringstream in(text);
  std::vector<std::string> l;
  for (std::string x; std::getline(in, x);) l.push_back(x);
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l[0], "-- TOT  Static Density of: m.par  ; Z =   0.00000");
  EXPECT_EQ(l[1], "    1    2.0000    2.0000    0.0000   !  #atoms  dimX dimY dimZ (Angstrom)");
  EXPECT_EQ(l[2], " C1         0.5000      0.5000      0.0000     1     Atom  X/dimX Y/dimY Z    ");
  EXPECT_EQ(l[3], "    5    5    1   ! NX  NY  NZ ");
  EXPECT_EQ(l[4], fio::fmt("(5E14.6)", {f_of(0, 0, 0), f_of(1, 0, 0), f_of(2, 0, 0), f_of(3, 0, 0), f_of(4, 0, 0)}));
  EXPECT_EQ(l[9], "--End of Section #  1  ; Z =   0.00000");
  EXPECT_TRUE(g.gridvalue.empty());

  // A stack of three planes after critical points were drawn: entries
  // within 0.8 A of a plane are written with it, so the atom and the
  // critical point (signature 0 written -1) at Z = 0.9 appear with the
  // planes at Z = 0.5 and 1 only.
  g.uuvvww = {-1, -1, 0, 1, 1, 1};
  fill_grid(st, 5, 5, 3, f_of);
  g.nbatomgrid = 2;
  g.atomgrid = {Vec3{0.5, 0, 0.9}, Vec3{0, 0, 0.9}};
  g.lab1 = {"O1   ", "cp1  "};
  g.crit_sgn = {0, 0};
  g.marg = 0.3;
  s.feed("stack\n");
  ASSERT_EQ(s.fatal([&] { writegrid2d(st); }), "");
  const std::string stack = s.dir().slurp("stack");
  EXPECT_NE(stack.find("\n-- Grid   2\n"), std::string::npos);
  EXPECT_NE(stack.find("\n-- Grid   3\n"), std::string::npos);
  EXPECT_NE(stack.find("    0    2.0000    2.0000    0.0000   !"), std::string::npos);
  EXPECT_NE(stack.find("    2    2.0000    2.0000    0.5000   !"), std::string::npos);
  EXPECT_NE(stack.find("\n O1         0.7500      0.5000      0.9000\n cp1        0.5000      0.5000      0.9000    -1\n"), std::string::npos);
}

TEST(GridFileName, AppendingWritesANewFile) {
  Session s(false);
  load_model(s, monoclinic_model());
  VZernaState& st = s.st();
  st.calcul_option.calctyp = "D";
  st.calcul_option.grdmode = "XP";
  s.dir().write("map.xplor", "OLD\n");
  fill_grid(st, 2, 2, 2, f_of);
  s.feed("map.xplor\nA\n");
  ASSERT_EQ(s.fatal([&] { gridxp(st); }), "");
  EXPECT_EQ(s.dir().slurp("map.xplor"), "OLD\n");
  const std::string written = st.filemodule.gridfile;
  EXPECT_NE(written, s.dir().file("map.xplor"));
  ASSERT_TRUE(std::filesystem::exists(written));
  EXPECT_NE(slurp(written).find("ZYX"), std::string::npos);
  EXPECT_NE(s.console().find(" the new grid is written to : "), std::string::npos);
}

}  // namespace
}  // namespace vzerna::vztest
