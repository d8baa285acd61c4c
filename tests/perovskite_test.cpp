// Cubic SrTiO3 (P m -3 m) through the built programs: every atom on a
// special position of a cubic group (Sr and Ti on m-3m, O on 4/mmm), no
// coordinate free, strong low-angle reflections that need extinction.
// Reflections simulated from the true model of tests/data/perovskite.
// Import, the site relations, the spherical refinement with extinction
// against the true values, the exports read back by gemmi (density, F(000),
// geometry, SHELXL site occupancies, POSCAR cell contents), and the
// critical points of the crystal.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_tools.h"

namespace perovskite {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::count_of;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

std::string data(const std::string& name) {
  return slurp_file(fs::path(ZERNA_SOURCE_DIR) / "tests/data/perovskite" / name);
}

using zerna::testsupport::build_dir;

using zerna::testsupport::run_in;

std::string python(const TempDir& d, const std::string& script, const std::string& args) {
  d.write("check.py", script);
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " " + d.str() + "check.py " + args + " 2>&1", out, status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// The Uij of each atom, the extinction and the largest break of a site
// relation (|R U R' - U| over the operators that leave the atom in place)
// of a parameter file.
const char* kModel = R"PY(
import sys, numpy as np, gemmi
lines = open(sys.argv[1]).read().splitlines()
sg = gemmi.SpaceGroup('P m -3 m')
brk = 0.0
for i, l in enumerate(lines):
    w = l.split()
    if w and w[0] == 'EXTIN': print('EXT', w[1])
    if not w or w[0] != 'ATOM': continue
    x = np.array(list(map(float, w[5:8])))
    u = list(map(float, lines[i + 2].split()[1:7]))
    print(w[2], *u)
    M = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
    for op in sg.operations():
        R = np.array(op.rot, float) / op.DEN; t = np.array(op.tran, float) / op.DEN
        d = R @ x + t - x
        if np.abs(d - np.round(d)).max() > 1e-6: continue
        brk = max(brk, np.abs(R @ M @ R.T - M).max())
print('BREAK', brk)
)PY";

// The CIF through gemmi: density and F(000) from its own formula and cell,
// every bond and angle recomputed from its symmetry codes.
const char* kCif = R"PY(
import sys, numpy as np, gemmi
b = gemmi.cif.read(sys.argv[1]).sole_block()
st = gemmi.read_small_structure(sys.argv[1])
ops = [gemmi.Op(gemmi.cif.as_string(o)) for o in b.find_values('_space_group_symop_operation_xyz')]
print('NOPS', len(ops))
pos = {s.label: np.array(s.fract.tolist()) for s in st.sites}
O = np.array(st.cell.orthogonalization_matrix.tolist())
def img(lab, code):
    if code == '.': return pos[lab]
    n, t = code.split('_')
    return np.array(ops[int(n) - 1].apply_to_xyz(pos[lab].tolist())) + np.array([int(c) - 5 for c in t])
num = lambda v: float(gemmi.cif.as_string(v).split('(')[0])
mass = sum(gemmi.Element(e).weight * n for e, n in (('Sr', 1), ('Ti', 1), ('O', 3)))
print('DENS', num(b.find_value('_exptl_crystal_density_diffrn')), mass * 1.66053907 / st.cell.volume)
print('F000', num(b.find_value('_exptl_crystal_F_000')))
bad = nb = na = 0
for r in b.find('_geom_bond_', ['atom_site_label_1', 'atom_site_label_2', 'distance', 'site_symmetry_2']):
    nb += 1
    bad += abs(np.linalg.norm(O @ (img(r[1], r[3]) - pos[r[0]])) - num(r[2])) > 1e-4
for r in b.find('_geom_angle', ['_atom_site_label_1', '_atom_site_label_2', '_atom_site_label_3', '',
                                '_site_symmetry_1', '_site_symmetry_2', '_site_symmetry_3']):
    na += 1
    v1 = O @ (img(r[0], r[4]) - img(r[1], r[5])); v2 = O @ (img(r[2], r[6]) - img(r[1], r[5]))
    a = np.degrees(np.arccos(np.clip(v1 @ v2 / np.linalg.norm(v1) / np.linalg.norm(v2), -1, 1)))
    bad += abs(a - num(r[3])) > 0.01
dist = sorted(set(round(num(v), 4) for v in b.find_values('_geom_bond_distance')))
print('BONDS', nb, 'ANGLES', na, 'BAD', bad, 'DIST', *dist)
)PY";

// The static density of the crystal at VZerna's critical points, by the
// independent numpy evaluator of the model (properties/tests) summed over
// every copy within 8 A (each with occupancy / multiplicity): the largest
// relative differences of rho and of the Laplacian, and the largest
// gradient there (e/A^4).
const char* kCrystal = R"PY(
import os, sys, numpy as np
src, tab, wf = sys.argv[1:4]
os.chdir(os.path.dirname(os.path.abspath(sys.argv[0])))
sys.path.insert(0, src + '/properties/tests')
import numpy_density as nd
m = nd.Model('true.par', nd.read_table(tab), nd.read_wavef(wf))
F = m.F; Fi = np.linalg.inv(F)
pts = []
lines = open('cp.dat').read().splitlines()
for i, l in enumerate(lines):
    w = l.split()
    if len(w) > 7 and w[0].startswith('cp') and w[1][0] in '-0123456789':
        v = lines[i + 1].split()
        pts.append([float(w[4]), float(w[5]), float(w[6]), float(v[2]), float(v[4])])
pts = np.array(pts); P = pts[:, :3]
atoms = []
for at in m.atoms:
    for R, t in m.ops:
        R = np.array(R, float); t = np.array(t, float)
        Rc = F @ R @ Fi
        for n in np.ndindex(5, 5, 5):
            pos = F @ (R @ at['xyz'] + t + np.array(n) - 2)
            if np.min(np.linalg.norm(P - pos, axis=1)) > 8.2: continue
            c = dict(at); c['pos'] = pos
            if 'frame' in at: c['frame'] = at['frame'] @ Rc.T
            atoms.append(c)
m.atoms = atoms
r = m.rho(P); g, lap = m.derivs(P)
print('N', len(P), 'RHO', np.max(np.abs(r - pts[:, 3]) / r), 'LAP', np.max(np.abs(lap - pts[:, 4]) / np.abs(lap)),
      'GRAD', np.max(np.linalg.norm(g, axis=1)))
)PY";

TEST(Perovskite, CubicSrTiO3FromCifToExportsAndCriticalPoints) {
  TempDir d;
  d.write("srtio3.cif", data("srtio3.cif"));
  d.write("srtio3.hkl", data("srtio3.hkl"));
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "srtio3.cif C srtio3_00.par", console)) << console;
  // The multiplicities of the sites: 48 for m-3m, 16 for 4/mmm.
  const std::string par0 = d.slurp("srtio3_00.par");
  EXPECT_NE(par0.find("1.0000  48 Sr"), std::string::npos) << par0;
  EXPECT_NE(par0.find("1.0000  48 Ti"), std::string::npos) << par0;
  EXPECT_NE(par0.find("1.0000  16 O"), std::string::npos) << par0;

  d.write("spherical.inp",
          "FILE PARA srtio3_00.par\nHKLI I\nFILE DATA srtio3.hkl\nFILE CONS CONSTRAIN.txt\nPREP CONS FIXY\n"
          "SELE SCA\nREFI LS 3\nSELE SCA UIJ\nREFI LS 10 CONV 0.01\nSELE SCA UIJ EXT\nREFI LS 15 CONV 0.01\n"
          "WRIT RFAC\nWRIT DIST\nWRIT CIF\nWRIT SHEL\nWRIT VASP\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "spherical.inp", console)) << console;
  const std::string lst = d.slurp("zerna.out");
  for (const char* bad : {"diverged", "NULL DIAGONAL", "ingular"}) EXPECT_EQ(lst.find(bad), std::string::npos) << bad;
  EXPECT_NE(lst.find("converged: current refinement cycles are finished."), std::string::npos);

  // Every coordinate fixed, one Uij on the m-3m sites, two on 4/mmm.
  const std::string cons = d.slurp("CONSTRAIN.txt");
  EXPECT_EQ(count_of(cons, "\nPOINTS "), 23) << cons;
  for (const char* l : {"POINTS  U33=U11   Sr1      1", "POINTS  U33=U11   Ti1      1", "POINTS  U22=U11   O1       1",
                        "POINTS  Z=0.     O1       1", "POINTS  X=0.5    Ti1      1"})
    EXPECT_NE(cons.find(l), std::string::npos) << l << "\n" << cons;
  EXPECT_EQ(cons.find("U33=U11   O1"), std::string::npos) << cons;

  // The refined model against the true one: the displacements and the
  // extinction that the strong low-angle reflections need.
  {
    std::istringstream in(python(d, kModel, d.str() + "srtio3_01.par"));
    struct Want {
      const char* atom;
      double u11, u33;
    };
    const std::vector<Want> want = {{"Sr1", 0.0062, 0.0062}, {"Ti1", 0.0043, 0.0043}, {"O1", 0.0095, 0.0042}};
    std::string key;
    double ext = -1, brk = 1;
    int seen = 0;
    while (in >> key) {
      if (key == "EXT") in >> ext;
      else if (key == "BREAK") in >> brk;
      else {
        double u[6];
        for (double& v : u) in >> v;
        for (const Want& w : want)
          if (key == w.atom) {
            ++seen;
            EXPECT_NEAR(u[0], w.u11, 0.06 * w.u11) << key;
            EXPECT_NEAR(u[2], w.u33, 0.12 * w.u33) << key;
          }
      }
    }
    EXPECT_EQ(seen, 3);
    EXPECT_NEAR(ext, 0.5, 0.05);
    EXPECT_LT(brk, 1e-6);
  }
  {
    const size_t at = lst.rfind("\n>>> ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(lst.substr(at + 4));
    double r1 = 0, wr2f = 0, ri = 0, wr2i = 0, gof = 0;
    ASSERT_TRUE(in >> r1 >> wr2f >> ri >> wr2i >> gof);
    // Spherical atoms on data with an ionic and multipolar density.
    EXPECT_LT(r1, 1.5);
    EXPECT_LT(gof, 4.0);
  }

  // The CIF: 5.117 g/cm3, F(000) = 38 + 22 + 3 x 8, Ti-O = a/2 and Sr-O =
  // a/sqrt(2), every listed bond and angle where its codes put it.
  {
    std::istringstream in(python(d, kCif, d.str() + "srtio3_01.CIF"));
    std::string w;
    double dens = 0, ref = 0, f000 = 0;
    int nops = 0, nb = 0, na = 0, bad = -1;
    std::vector<double> dist;
    while (in >> w) {
      if (w == "NOPS") in >> nops;
      else if (w == "DENS") in >> dens >> ref;
      else if (w == "F000") in >> f000;
      else if (w == "BONDS") {
        std::string t;
        in >> nb >> t >> na >> t >> bad >> t;
        for (double v; in >> v;) dist.push_back(v);
      }
    }
    EXPECT_EQ(nops, 48);
    EXPECT_NEAR(dens, ref, 0.001);
    EXPECT_NEAR(dens, 5.117, 0.001);
    EXPECT_EQ(f000, 84);
    EXPECT_EQ(nb, 18);  // 12 Sr-O and 6 Ti-O
    EXPECT_GT(na, 0);
    EXPECT_EQ(bad, 0);
    ASSERT_EQ(dist.size(), 2u);
    EXPECT_NEAR(dist[0], 3.905 / 2, 1e-4);
    EXPECT_NEAR(dist[1], 3.905 / std::sqrt(2.0), 1e-4);
  }
  // SHELXL: occupancies 1/48 and 1/16 (the site order over the group's),
  // the cell contents SrTiO3.
  {
    const std::string ins = d.slurp("srtio3_01.ins");
    EXPECT_NE(ins.find("LATT    1"), std::string::npos) << ins;
    EXPECT_EQ(count_of(ins, "\nSYMM "), 23) << ins;
    EXPECT_NE(ins.find("UNIT     1     1     3"), std::string::npos) << ins;
    EXPECT_NE(ins.find("10.02083"), std::string::npos) << ins;
    EXPECT_NE(ins.find("10.06250"), std::string::npos) << ins;
  }
  // POSCAR: the cell's five atoms, three O at the face centres.
  {
    std::istringstream in(d.slurp("srtio3_01.poscar"));
    std::string l;
    std::vector<std::string> lines;
    while (std::getline(in, l)) lines.push_back(l);
    ASSERT_GE(lines.size(), 13u);
    std::istringstream names(lines[5]), counts(lines[6]);
    std::string e;
    int n = 0, total = 0;
    while (names >> e && counts >> n) {
      total += n;
      EXPECT_EQ(n, e == "O" ? 3 : 1) << e;
    }
    EXPECT_EQ(total, 5);
    EXPECT_EQ(lines[7].substr(0, 6), "Direct");
  }

  // Critical points of the true model in the crystal: the Ti-O bond point
  // on the four-fold axis through Ti and O, the Poincare-Hopf count of
  // the crystal 0 with the site weights (n = 1/48 + 1/48 + 3/48).
  d.write("true.par", data("srtio3_true.par"));
  d.write("crit.inp", "true.par\nCRIT\nSTAT\nTOT\nAUTO\ncp.dat\nA\n\n\nEND\n");
  ASSERT_TRUE(run_in(d, build_dir() + "/properties/VZerna", "crit.inp", console)) << console;
  const std::string vz = d.slurp("vzerna.out");
  const size_t morse = vz.rfind("n - b + r - c =");
  ASSERT_NE(morse, std::string::npos) << console;
  {
    std::istringstream in(vz.substr(morse + 15));
    int sum = 99;
    in >> sum;
    EXPECT_EQ(sum, 0);
    const size_t head = vz.rfind("n b r c :", morse);
    ASSERT_NE(head, std::string::npos);
    std::istringstream w(vz.substr(head + 9));
    double n = 0;
    w >> n;
    EXPECT_NEAR(n, 5.0 / 48, 0.001);
  }
  const std::string cp = d.slurp("cp.dat");
  bool ti_o = false;
  std::istringstream in(cp);
  for (std::string l; std::getline(in, l);) {
    if (l.find("Ti1") == std::string::npos || l.find("O1") == std::string::npos || l.find("(3,-1)") == std::string::npos)
      continue;
    std::istringstream w(l);
    std::string name;
    double x = 0, y = 0, z = 0;
    w >> name >> x >> y >> z;
    ti_o = true;
    EXPECT_NEAR(x, 0.5, 1e-4) << l;
    EXPECT_NEAR(y, 0.5, 1e-4) << l;
    EXPECT_GT(z, 0.0) << l;
    EXPECT_LT(z, 0.5) << l;
    // On the four-fold axis the two negative curvatures are equal.
    std::string next;
    ASSERT_TRUE(std::getline(in, next));
    const size_t e = next.find("ellip.=");
    ASSERT_NE(e, std::string::npos) << next;
    EXPECT_NEAR(std::stod(next.substr(e + 7)), 0.0, 0.005) << next;
  }
  EXPECT_TRUE(ti_o) << cp;
  {
    const std::string src = ZERNA_SOURCE_DIR;
    std::istringstream out(python(d, kCrystal, src + " " + src + "/data/zerna.tab " + src + "/data/WAVEF"));
    std::string w;
    int n = 0;
    double rho = 1, lap = 1, grad = 1;
    while (out >> w) {
      if (w == "N") out >> n;
      else if (w == "RHO") out >> rho;
      else if (w == "LAP") out >> lap;
      else if (w == "GRAD") out >> grad;
    }
    // The Ti-O and Sr-O bond points, a ring point and two cage points.
    EXPECT_EQ(n, 5);
    // To the printed digits of cp.dat.
    EXPECT_LT(rho, 2e-3);
    EXPECT_LT(lap, 2e-3);
    EXPECT_LT(grad, 5e-3);
  }
}

// The hexadecapoles of Sr and Ti written in srtio3_02.par against the
// cubic rotations: the angular density P40 N40 y40 + P44+ N44 y44 (the
// density normalisations of the two functions) at directions and at their
// images by the 48 signed permutations; also the components that m-3m
// forbids, the valence electrons of the cell and the O quadrupole.
const char* kCubic = R"PY(
import sys, itertools, numpy as np
lines = open(sys.argv[1]).read().splitlines()
pops = {}
for i, l in enumerate(lines):
    w = l.split()
    if w and w[0] == 'ATOM':
        rows = []
        for r in lines[i + 3:i + 6]:
            if not r.split() or r.split()[0].isalpha(): break
            rows += [float(v) for v in r.split()]
        pops[w[2]] = rows
rng = np.random.default_rng(1)
dirs = [v / np.linalg.norm(v) for v in rng.normal(size=(50, 3))]
dev = others = 0.0
for name in ('Sr1', 'Ti1'):
    pa = pops[name]
    p40, p44 = pa[17], pa[24]
    f = lambda u: p40 * 0.347086 * (7 * u[2]**4 - 6 * u[2]**2 + 0.6) + p44 * 0.46875 * (u[0]**4 - 6 * u[0]**2 * u[1]**2 + u[1]**4)
    big = max(abs(f(u)) for u in dirs)
    for perm in itertools.permutations(range(3)):
        for signs in itertools.product((1, -1), repeat=3):
            for u in dirs:
                dev = max(dev, abs(f(np.array([signs[k] * u[perm[k]] for k in range(3)])) - f(u)) / big)
    others = max([others] + [abs(v) for k, v in enumerate(pa[2:26]) if k + 2 not in (17, 24)])
print('CUBIC', dev, 'P40', pops['Ti1'][17], 'OTHERS', others, 'VAL', pops['Sr1'][0] + pops['Ti1'][0] + 3 * pops['O1'][0],
      'OQ', pops['O1'][5])
)PY";

double last_r1(const std::string& listing) {
  const size_t at = listing.rfind("\n>>> ");
  if (at == std::string::npos) return -1.0;
  std::istringstream in(listing.substr(at + 4));
  double r1 = -1.0;
  in >> r1;
  return r1;
}

// Sr and Ti on the m-3m sites: the local symmetry that holds them leaves
// one hexadecapole function, P44+ riding on P40, where 4mmz left P20, P40
// and P44+ free, whose site averages are nothing and twice the same
// function (a singular normal matrix). Sr, whose 12 O partners lie along
// no four-fold axis, takes its frame on the bisector of two of them. The
// refinement converges and each written atom is cubic by itself.
TEST(Perovskite, MultipolarCationsKeepTheirCubicSites) {
  TempDir d;
  d.write("srtio3.cif", data("srtio3.cif"));
  d.write("srtio3.hkl", data("srtio3.hkl"));
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "srtio3.cif C srtio3_00.par", console)) << console;
  const std::string log = d.slurp("Import2Zerna.log");
  for (const char* l : {"SYMPLM  m-3m   Ti1", "SYMPLM  m-3m   Sr1", "SYMPLM  4mmz   O1"})
    EXPECT_NE(log.find(l), std::string::npos) << l << "\n" << log;
  EXPECT_EQ(log.find("no local-symmetry keyword holds"), std::string::npos) << log;
  d.write("spherical.inp",
          "FILE PARA srtio3_00.par\nHKLI I\nFILE DATA srtio3.hkl\nFILE CONS CONSTRAIN.txt\nPREP CONS FIXY\n"
          "SELE SCA UIJ EXT\nREFI LS 15 CONV 0.01\nWRIT RFAC\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "spherical.inp", console)) << console;
  const double r1_sph = last_r1(d.slurp("zerna.out"));
  // kappa of the nearly bare Sr2+ is left alone: the data hardly hold it.
  d.write("multipolar.inp",
          "FILE PARA srtio3_01.par\nHKLI I\nFILE DATA srtio3.hkl\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\n"
          "SELE SCA UIJ EXT VAL + PLM + KP1 NOSr\nREFI LS 15 CONV 0.01\nWRIT RFAC\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "multipolar.inp", console)) << console;
  const std::string mul = d.slurp("zerna.out");
  for (const std::string& text : {console, mul})
    for (const char* bad : {"diverged", "NULL DIAGONAL", "ingular"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
  EXPECT_NE(mul.find("converged: current refinement cycles are finished."), std::string::npos) << console;
  const std::string cons = d.slurp("CONSTRAIN.txt");
  EXPECT_NE(cons.find("SYMPLM m-3m     Ti1      1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("SYMPLM m-3m     Sr1      1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("SYMPLM 4mmz     O1       1"), std::string::npos) << cons;
  EXPECT_LT(last_r1(mul), 0.8 * r1_sph) << r1_sph;

  std::istringstream in(python(d, kCubic, d.str() + "srtio3_02.par"));
  std::string w;
  double dev = 1, p40 = 0, others = 1, val = 0, oq = 0;
  while (in >> w) {
    if (w == "CUBIC") in >> dev;
    else if (w == "P40") in >> p40;
    else if (w == "OTHERS") in >> others;
    else if (w == "VAL") in >> val;
    else if (w == "OQ") in >> oq;
  }
  // To the printed digits of the populations.
  EXPECT_LT(dev, 0.02);
  EXPECT_EQ(others, 0.0);
  // The true model's P40 = 0.2 and P20(O) = 0.06; the cell neutral.
  EXPECT_NEAR(p40, 0.2, 0.05);
  EXPECT_NEAR(oq, 0.06, 0.025);
  EXPECT_NEAR(val, 24.0, 0.01);
}

// Rock salt MgO (F m -3 m, a = 4.21 A; Wyckoff, Crystal Structures, vol. 1,
// 2nd ed., 1963): both ions on m-3m sites of an F-centred group, each in
// an octahedron of the other. The import and Zerna's own generator (after
// the levels are raised to hexadecapoles) give both the cubic keyword.
TEST(Perovskite, RockSaltIonsTakeTheCubicKeyword) {
  TempDir d;
  d.write("mgo.cif",
          "data_mgo\n_space_group_name_H-M_alt 'F m -3 m'\n_space_group_IT_number 225\n"
          "_cell_length_a 4.21\n_cell_length_b 4.21\n_cell_length_c 4.21\n_cell_angle_alpha 90\n"
          "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
          "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
          "Mg1 Mg 0 0 0 0.004\nO1 O 0.5 0.5 0.5 0.0045\n");
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "mgo.cif C mgo_00.par", console)) << console;
  const std::string log = d.slurp("Import2Zerna.log");
  for (const char* l : {"SYMPLM  m-3m   Mg1", "SYMPLM  m-3m   O1"})
    EXPECT_NE(log.find(l), std::string::npos) << l << "\n" << log;
  EXPECT_EQ(log.find("no local-symmetry keyword holds"), std::string::npos) << log;
  d.write("symp.inp", "FILE PARA mgo_00.par\nSETM HEX Mg\nSETM HEX O\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "symp.inp", console)) << console;
  const std::string cons = d.slurp("CONSTRAIN.txt");
  EXPECT_NE(cons.find("SYMPLM m-3m     Mg1      1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("SYMPLM m-3m     O1       1"), std::string::npos) << cons;
}

}  // namespace
}  // namespace perovskite
