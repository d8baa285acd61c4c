// Uncertainties of geometry around atoms on special positions, through the
// built Zerna: a chain -Cu-Cl-Cu- along a of P-1, both atoms on inversion
// centres, with a water on Cu, refined against data simulated from the
// model. An atom that its site pins has exact coordinates, so a bond or an
// angle that joins it to refined atoms has the s.u. of the refined ones;
// an atom left out of the refinement (the hydrogen atoms here) still gives
// none.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "p1_acid_model.h"
#include "commands_fixture.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using cmdtest::run_zerna;
using cmdtest::RunResult;
using cmdtest::TempDir;

// Spherical atoms; the multiplicity 2 of Cu1 and Cl1 is the order of their
// sites. O1 1.97 A from Cu1, perpendicular to the chain.
std::string model(double ox, double oy, double oz) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(6);
  s << "! Cu-Cl chain on inversion centres\n"
       "CELL 4.6 9.8 10.9 96.0 101.0 93.0 0.71073\n"
       "SYMM 1 P CENTRO\n X, Y, Z\n"
       "EQUIV 45501 55551 65501\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 5\n";
  struct A {
    const char *name, *chem;
    double x, y, z;
    int mult;
    const char *ax1, *ax2;
    double pv, u;
  };
  const A atoms[] = {{"Cu1", "Cu", 0, 0, 0, 2, "Cl1", "O1", 11.0, 0.012},
                     {"Cl1", "Cl", 0.5, 0, 0, 2, "Cu1", "O1", 7.0, 0.014},
                     {"O1", "O", ox, oy, oz, 1, "Cu1", "H1", 6.0, 0.015},
                     {"H1", "H", 0.07407, 0.26349, 0.09886, 1, "O1", "Cu1", 1.0, 0.03},
                     {"H2", "H", 0.05188, 0.26349, -0.04255, 1, "O1", "Cu1", 1.0, 0.03}};
  int n = 0;
  for (const A& a : atoms) {
    s << "ATOM " << ++n << " " << a.name << " MOL 1 " << a.x << " " << a.y << " " << a.z << " 1.0 " << a.mult << " "
      << a.chem << "\nZX " << a.ax1 << " " << a.ax2 << " MON K1\nUISO " << a.u << "\n" << a.pv << " 0.0\n";
  }
  s << "STOP\n";
  return s.str();
}

// CIF rows of a loop whose first tag starts with `tag`: the words of each.
std::vector<std::vector<std::string>> cif_rows(const std::string& cif, const std::string& tag) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(cif);
  std::string line;
  bool in_loop = false;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::vector<std::string> words;
    for (std::string x; w >> x;) words.push_back(x);
    if (!in_loop) {
      in_loop = !words.empty() && words[0].rfind(tag, 0) == 0;
      continue;
    }
    if (words.empty() || words[0] == "loop_") {
      if (!out.empty() || (!words.empty() && words[0] == "loop_")) break;
      continue;
    }
    if (words[0][0] == '_') continue;
    out.push_back(words);
  }
  return out;
}

bool has_su(const std::string& v) { return v.find('(') != std::string::npos; }

// Intensities simulated from the true model with 1 % + 0.5 noise.
void simulate_data(std::string& out, const std::string& truth = model(0.03239, 0.20268, 0.02166)) {
  sftest::LoopDir sim;
  ASSERT_EQ(sim.model(truth), "");
  ZernaState& st = sim.st();
  st.options.NREFMODE = 2;
  sim.reflection_sphere(16, 0.7f);
  ASSERT_GT(st.data.nobs, 1000);
  l_loof(st);
  std::mt19937 gen(7);
  std::normal_distribution<double> g(0.0, 1.0);
  std::ostringstream hkl;
  for (const Reflection& r : st.data.refl) {
    const double sigma = 0.01 * r.ycalc + 0.5;
    char line[80];
    std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                  static_cast<int>(r.l), r.ycalc + sigma * g(gen), sigma);
    hkl << line;
  }
  out = hkl.str();
}

// Runs Zerna on the chain model with these commands after the tables and
// FILE PARA (and the data, when given).
RunResult run_chain(TempDir& d, const std::string& par, const std::string& hkl, const std::string& commands) {
  const std::string data = ZERNA_DATA_DIR;
  d.write("chain_01.par", par);
  std::string inp = "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                    "/asf_Kissel.dat\nFILE PARA chain_01.par\n";
  if (!hkl.empty()) {
    d.write("data.hkl", hkl);
    inp += "HKLI I\nFILE DATA data.hkl\n";
  }
  d.write("run.inp", inp + commands + "EXIT\n");
  return run_zerna(d, "run.inp");
}

TEST(GeometrySiteSu, BondsToAtomsOnInversionCentresCarryTheLigandsSu) {
  std::string hkl;
  ASSERT_NO_FATAL_FAILURE(simulate_data(hkl));
  TempDir d;
  const RunResult r = run_chain(d, model(0.0334, 0.2019, 0.0226), hkl,
                                "FILE CONS CONSTRAIN\nPREP CONS FIXY\nSELE SCA\nREFI LS 2\n"
                                "SELE SCA XYZ UIJ NOH\nREFI LS 6 CONV 0.001\n"
                                "WRIT DIST\nWRIT DIST Cu1 1 O1 1\nWRIT DIST O1 1 O1 1 SYM 55551\n"
                                "WRIT ANGL\nWRIT DIHE\nWRIT CIF\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");

  // Cu1 sits at the origin, so Cu1-O1 is half of O1...O1' across it: its
  // s.u. is half of theirs, the two being wholly correlated.
  auto shown = [&](const std::string& pattern) {
    std::smatch m;
    const std::regex re(pattern + R"( +([0-9.]+) \+/-([0-9.]+))");
    if (!std::regex_search(lst, m, re)) return std::pair<double, double>{0, 0};
    return std::pair<double, double>{std::stod(m[1]), std::stod(m[2])};
  };
  const auto cu_o = shown(R"(SHOW DIST +1 MOL Cu1 +& +1 MOL O1)");
  const auto o_o = shown(R"(SHOW DIST +1 MOL O1 +& +1 MOL O1)");
  ASSERT_GT(o_o.second, 0.0) << lst;
  ASSERT_GT(cu_o.second, 0.0) << "the bond from the pinned Cu1 to the refined O1 has an s.u.";
  EXPECT_NEAR(cu_o.first, 0.5 * o_o.first, 2e-5);
  EXPECT_NEAR(cu_o.second, 0.5 * o_o.second, 1.5e-5);

  const std::string cif = d.slurp("chain_02.CIF");
  std::map<std::string, std::string> bonds;  // "Cu1-O1 ." -> value
  for (const auto& w : cif_rows(cif, "_geom_bond_atom_site_label_1"))
    if (w.size() >= 4) bonds[w[0] + "-" + w[1] + " " + w[3]] = w[2];
  struct Bond {
    const char* key;
    bool su;  // Cu1-Cl1: both atoms pinned; O1-H1: H1 not refined
  };
  for (const Bond& b : {Bond{"Cu1-O1 .", true}, Bond{"Cu1-O1 2_555", true}, Bond{"Cu1-Cl1 .", false},
                        Bond{"Cu1-Cl1 1_455", false}, Bond{"O1-H1 .", false}}) {
    ASSERT_TRUE(bonds.count(b.key)) << b.key << "\n" << cif;
    EXPECT_EQ(has_su(bonds[b.key]), b.su) << b.key << " " << bonds[b.key];
  }
  EXPECT_EQ(bonds["Cu1-O1 ."], bonds["Cu1-O1 2_555"]);

  // The four Cl-Cu-O angles are two pairs of inversion images: the same
  // value and s.u. whether the codes fall on one outer atom or both.
  std::vector<std::string> cl_cu_o;
  for (const auto& w : cif_rows(cif, "_geom_angle_atom_site_label_1")) {
    if (w.size() < 7) continue;
    const std::string key = w[0] + "-" + w[1] + "-" + w[2];
    if (key == "Cl1-Cu1-O1") cl_cu_o.push_back(w[3]);
    // Held at 180 degrees by the centres; and with the unrefined H atoms.
    const bool none = key == "O1-Cu1-O1" || key == "Cu1-Cl1-Cu1" || key == "Cl1-Cu1-Cl1" || key == "Cu1-O1-H1" ||
                      key == "Cu1-O1-H2";
    if (none) {
      EXPECT_FALSE(has_su(w[3])) << key << " " << w[3];
    }
  }
  ASSERT_EQ(cl_cu_o.size(), 4u) << cif;
  for (const std::string& v : cl_cu_o) EXPECT_TRUE(has_su(v)) << v;
  auto su_of = [](const std::string& v) { return v.substr(v.find('(')); };
  EXPECT_EQ(su_of(cl_cu_o[0]), su_of(cl_cu_o[3])) << cl_cu_o[0] << " " << cl_cu_o[3];
  EXPECT_EQ(su_of(cl_cu_o[1]), su_of(cl_cu_o[2])) << cl_cu_o[1] << " " << cl_cu_o[2];

  // WRIT ANGL gives an s.u. to the angles the CIF gives one, and none to
  // the others: O1-Cu1-O1, 180 degrees through the centre, was listed with
  // the s.u. 0.000 (rounding of its propagation) and written without one.
  std::map<std::string, std::vector<bool>> listed, written;
  const std::regex row(R"(^(\S+) +\S+ +-?\d+ / (\S+) +\S+ +-?\d+ \\ (\S+) +\S+ +-?\d+ *[0-9.]+(.{10}))");
  std::istringstream in(lst.substr(lst.rfind("ANALYSIS OF  BOND  ANGLES")));
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, row)) continue;
    const bool su = m[4].str().find_first_not_of(' ') != std::string::npos;
    listed[m[1].str() + "-" + m[2].str() + "-" + m[3].str()].push_back(su);
  }
  for (const auto& w : cif_rows(cif, "_geom_angle_atom_site_label_1"))
    if (w.size() >= 7) written[w[0] + "-" + w[1] + "-" + w[2]].push_back(has_su(w[3]));
  for (auto* m : {&listed, &written})
    for (auto& e : *m) std::sort(e.second.begin(), e.second.end());
  ASSERT_TRUE(listed.count("O1-Cu1-O1")) << lst;
  EXPECT_EQ(listed["O1-Cu1-O1"], std::vector<bool>{false});
  EXPECT_EQ(listed, written);
}

// Hydrogen atoms held at their O-H distance (the distance constraint) and
// refined in the directions left to them, the water's O refined, Cu1 pinned
// by its centre. A hydrogen's coordinates are its carrier's plus its own
// shift, so their s.u. carry the carrier's variance too. Cu1 is exact: the
// s.u. of Cu1...H is that of the hydrogen's shift along the Cu1-H line,
// which no s.u. of its three coordinates may fall short of (|g| . s.u. bounds
// it, g the gradient of the distance in fractional coordinates).
TEST(GeometrySiteSu, HydrogensHeldAtTheirDistanceCarryTheCarriersSu) {
  std::string hkl;
  ASSERT_NO_FATAL_FAILURE(simulate_data(hkl));
  TempDir d;
  const RunResult r = run_chain(d, model(0.0334, 0.2019, 0.0226), hkl,
                                "FILE CONS CONSTRAIN\nPREP CONS FIXY\nPREP CONS DIST\nCONS DIST\nSELE SCA\nREFI LS 2\n"
                                "SELE SCA XYZ UIJ NOH\nREFI LS 3\nSELE SCA XYZ\nREFI LS 3 CONV 0.001\n"
                                "WRIT DIST Cu1 1 H1 1\nWRIT DIST Cu1 1 H2 1\nWRIT CIF\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  const std::string cif = d.slurp("chain_02.CIF");
  std::map<std::string, std::vector<std::string>> site;
  for (const auto& w : cif_rows(cif, "_atom_site_type_symbol"))
    if (w.size() >= 5) site[w[1]] = w;
  // Value and s.u. of a CIF number such as 0.0741(12).
  auto number = [](const std::string& t) {
    const size_t open = t.find('(');
    const std::string v = t.substr(0, open);
    const size_t dot = v.find('.');
    const int dec = dot == std::string::npos ? 0 : static_cast<int>(v.size() - dot - 1);
    const double su = open == std::string::npos ? 0.0 : std::stod(t.substr(open + 1)) * std::pow(10.0, -dec);
    return std::array<double, 3>{std::stod(v), su, 0.5 * std::pow(10.0, -dec)};
  };
  // Metric of the cell of model().
  const double a[3] = {4.6, 9.8, 10.9}, deg = std::acos(-1.0) / 180.0;
  const double cs[3] = {std::cos(96.0 * deg), std::cos(101.0 * deg), std::cos(93.0 * deg)};
  const double G[3][3] = {{a[0] * a[0], a[0] * a[1] * cs[2], a[0] * a[2] * cs[1]},
                          {a[0] * a[1] * cs[2], a[1] * a[1], a[1] * a[2] * cs[0]},
                          {a[0] * a[2] * cs[1], a[1] * a[2] * cs[0], a[2] * a[2]}};
  for (const char* h : {"H1", "H2"}) {
    ASSERT_TRUE(site.count(h)) << cif;
    std::smatch m;
    const std::regex re(std::string(R"(SHOW DIST +1 MOL Cu1 +& +1 MOL )") + h + R"( +([0-9.]+) \+/-([0-9.]+))");
    ASSERT_TRUE(std::regex_search(lst, m, re)) << h << "\n" << lst;
    const double dist = std::stod(m[1]), sd = std::stod(m[2]);
    ASSERT_GT(sd, 0.0) << h;
    double x[3], bound = 0.0, slack = 0.0;
    for (int k = 0; k < 3; ++k) x[k] = number(site[h][2 + static_cast<size_t>(k)])[0];
    for (int k = 0; k < 3; ++k) {
      const auto c = number(site[h][2 + static_cast<size_t>(k)]);
      const double g = (G[k][0] * x[0] + G[k][1] * x[1] + G[k][2] * x[2]) / dist;
      bound += std::fabs(g) * c[1];
      slack += std::fabs(g) * c[2];
    }
    EXPECT_LE(sd, bound + slack + 5e-5) << h << " " << site[h][2] << " " << site[h][3] << " " << site[h][4];
    // Across the bond the hydrogen moves with O1: no coordinate of it is
    // known better than O1's (the pinned variable there once gave 1e-6).
    for (size_t k = 2; k < 5; ++k)
      EXPECT_GE(number(site[h][k])[1], 0.8 * number(site["O1"][k])[1]) << h << " " << site[h][k] << " O1 " << site["O1"][k];
  }
}

// The chain unrefined, through WRIT CONT and WRIT CIF. On the centres the
// images of Cl1 under X-1,Y,Z and -X,-Y,-Z are one site, and under -X,-Y,-Z
// Cu1 falls on itself: each contact is listed once, the stored pairs (the
// identity is not searched) not at all, an atom on its own site under each
// operator of the site ("Point Symmetry") and without A-B...C angles, which
// need a direction. The bond loop gives each bond one row: Cl1-Cu1 1_655
// is Cu1-Cl1 1_455 read from the other end. Against gemmi: no two rows are
// one bond, and every bond gemmi's neighbour search finds has its row.
TEST(GeometrySiteSu, ContactsAndBondRowsOfAtomsOnCentresAreListedOnce) {
  TempDir d;
  const RunResult r = run_chain(d, model(0.03239, 0.20268, 0.02166), "", "WRIT CONT 3.0 ANG\nWRIT CIF\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  const size_t from = lst.find("LATTICE MODE"), to = lst.find("CONTACTS FOUND");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::istringstream in(lst.substr(from, to - from));
  std::map<std::string, int> seen;  // "Cu1&Cl1" -> lines
  int point = 0;
  bool after_point = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Angle", 0) == 0) {
      EXPECT_FALSE(after_point) << line;
    }
    if (line.rfind("CONTACT", 0) != 0) continue;
    std::istringstream w(line.substr(8));
    std::string n1, a, r1, amp, n2, b;
    w >> n1 >> a >> r1 >> amp >> n2 >> b;
    ++seen[a + "&" + b];
    after_point = line.find("Point Symmetry") != std::string::npos;
    if (after_point) ++point;
  }
  EXPECT_EQ(point, 2) << lst;  // Cu1 under -X,-Y,-Z; Cl1 under -X+1,-Y,-Z
  // Cl1 at -a (the +a one is the stored pair), the trans O1; Cl1's Cu1 at +a.
  EXPECT_EQ(seen["Cu1&Cl1"], 1) << lst;
  EXPECT_EQ(seen["Cu1&O1"], 1) << lst;
  EXPECT_EQ(seen["Cl1&Cu1"], 1) << lst;
  EXPECT_EQ(seen.count("O1&Cu1"), 0u) << lst;

  d.write("check.py", R"PY(
import gemmi, numpy as np
b = gemmi.cif.read('chain_01.CIF').sole_block()
ops = [gemmi.Op(t.strip("'")) for t in b.find_values('_space_group_symop_operation_xyz')]
pos = {r[0]: np.array([gemmi.cif.as_number(r[i]) for i in (1, 2, 3)])
       for r in b.find(['_atom_site_label', '_atom_site_fract_x', '_atom_site_fract_y', '_atom_site_fract_z'])}
el = {r[0]: r[1] for r in b.find(['_atom_site_label', '_atom_site_type_symbol'])}
def apply(op, f): return np.array(op.apply_to_xyz(list(f)))
def image(code, f):
    if code == '.': return f
    n, t = code.split('_')
    return apply(ops[int(n) - 1], f) + np.array([int(c) - 5 for c in t])
rows = [(r[0], r[1], image(r[3], pos[r[1]])) for r in b.find(['_geom_bond_atom_site_label_1', '_geom_bond_atom_site_label_2',
        '_geom_bond_distance', '_geom_bond_site_symmetry_2'])]
def same(p, q):  # two bonds (label, site, label, site) related by an operation of the crystal
    for op in ops:
        for a, b in ((0, 2), (2, 0)):
            if p[0] != q[a] or p[2] != q[b]: continue
            u, v = apply(op, p[1]), apply(op, p[3])
            t = np.round(q[a + 1] - u)
            if np.allclose(u + t, q[a + 1], atol=1e-4) and np.allclose(v + t, q[b + 1], atol=1e-4): return True
    return False
bad = []
bonds = [(l1, pos[l1], l2, x2) for l1, l2, x2 in rows]
for i in range(len(bonds)):
    for j in range(i + 1, len(bonds)):
        p, q = bonds[i], bonds[j]
        if p[0] == q[2] and p[2] == q[0] and p[0] != p[2] and same(p, q): bad.append(('twice', p[0], p[2]))
st = gemmi.read_small_structure('chain_01.CIF')
cell = st.cell
for a in st.sites:
    for s in st.get_all_unit_cell_sites():
        for t in np.ndindex(5, 5, 5):
            f = np.array([s.fract.x, s.fract.y, s.fract.z]) + np.array(t) - 2
            d = cell.orthogonalize(gemmi.Fractional(*(f - np.array([a.fract.x, a.fract.y, a.fract.z])))).length()
            if d < 0.1 or d > 2.4 or (el[a.label] == 'H' and el[s.label] == 'H'): continue
            q = (a.label, pos[a.label], s.label, f)
            if not any(same(p, q) for p in bonds): bad.append(('missing', a.label, s.label, d))
print('ALL OK' if not bad and len(rows) > 0 else (bad, len(rows)))
)PY");
  std::string out;
  int status = 0;
  testsupport::capture("cd '" + d.str() + "' && " + std::string(ZERNA_PYTHON) + " check.py 2>&1", out, status);
  EXPECT_NE(out.find("ALL OK"), std::string::npos) << out << d.slurp("chain_01.CIF");
}


// Half a malonamide on the two-fold axis of C2/c: C2 at 0, y, 1/4 bonded
// to C1 and to its image, its hydrogen H2 not refined. An angle and its
// image under the axis are one angle: C1-C2-H2 and C1'-C2-H2' (both outer
// atoms images) alike have no s.u., as H2 was not refined (the second once
// got one), and C1-C2-C1' has one. Spherical atoms.
std::string malonamide(double dy) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(6);
  s << "! malonamide on a two-fold axis\n"
       "CELL 10.4 5.4 11.0 90.0 103.0 90.0 0.71073\n"
       "SYMM 2 C CENTRO\n X, Y, Z\n -X, Y, 1/2-Z\n"
       "EQUIV 55502\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 5\n";
  struct A {
    const char *name, *chem;
    double x, y, z;
    int mult;
    double pv, u;
  };
  const A atoms[] = {{"C2", "C", 0.0, 0.05 + dy, 0.25, 2, 4.0, 0.020},
                     {"H2", "H", 0.019576, 0.168646, 0.332275, 1, 1.0, 0.03},
                     {"C1", "C", 0.121167, -0.107402 + dy, 0.25, 1, 4.0, 0.021},
                     {"O1", "O", 0.196586, -0.175174, 0.347717, 1, 6.0, 0.027},
                     {"N1", "N", 0.141107, -0.167778 - dy, 0.138469, 1, 5.0, 0.026}};
  int n = 0;
  for (const A& a : atoms) {
    s << "ATOM " << ++n << " " << a.name << " MOL 1 " << a.x << " " << a.y << " " << a.z << " 1.0 " << a.mult << " "
      << a.chem << "\nZX C1 O1 MON K1\nUISO " << a.u << "\n" << a.pv << " 0.0\n";
  }
  s << "STOP\n";
  return s.str();
}

TEST(GeometrySiteSu, AnglesAcrossATwoFoldAxisMatchTheirImages) {
  std::string hkl;
  ASSERT_NO_FATAL_FAILURE(simulate_data(hkl, malonamide(0.0)));
  TempDir d;
  const RunResult r = run_chain(d, malonamide(0.002), hkl,
                                "FILE CONS CONSTRAIN\nPREP CONS FIXY\nSELE SCA XYZ UIJ NOH\nREFI LS 3\n"
                                "WRIT ANGL\nWRIT CIF\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  // Listing rows C1 / C2 \ H2: value and s.u. fields, and the two codes.
  const std::regex row(R"((C1|H2) +MOL +1 / C2 +MOL +1 \\ (C1|H2) +MOL +1([ 0-9.]{10})([ 0-9.]{10}) .*)");
  int c_h = 0, c_c = 0;
  std::istringstream in(lst);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, row)) continue;
    const bool has = m[4].str().find_first_not_of(' ') != std::string::npos;
    if (m[1] == "C1" && m[2] == "H2") {
      ++c_h;
      EXPECT_FALSE(has) << l;
    } else if (m[1] == "C1" && m[2] == "C1") {
      ++c_c;
      EXPECT_TRUE(has) << l;
    }
  }
  EXPECT_EQ(c_h, 4) << lst;
  EXPECT_EQ(c_c, 1) << lst;
  const std::string cif = d.slurp("chain_02.CIF");
  int cif_c_h = 0;
  for (const auto& w : cif_rows(cif, "_geom_angle_atom_site_label_1")) {
    if (w.size() < 7 || w[1] != "C2") continue;
    if (w[0] == "C1" && w[2] == "H2") {
      ++cif_c_h;
      EXPECT_FALSE(has_su(w[3])) << w[3] << " " << w[4] << " " << w[6];
    }
    if (w[0] == "C1" && w[2] == "C1") {
      EXPECT_TRUE(has_su(w[3])) << w[3];
    }
  }
  EXPECT_EQ(cif_c_h, 4) << cif;
}

// A ketone O=C(C)2 on the two-fold axis along [110] of P 41 21 2: O1 and
// C1 at x, x, 0 (y rides on x), C2 on a general position. The two C1-C2
// bonds, and the two O1-C1-C2 angles, are images of each other under the
// axis, so their s.u. are one; the site's y once dropped out of the
// propagation, as if C1 could move along a alone.
std::string ketone_model(double o, double c) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(6);
  s << "! ketone on the two-fold axis x,x,0 of P 41 21 2\n"
       "CELL 7.0 7.0 13.0 90.0 90.0 90.0 0.71073\n"
       "SYMM 8 P\n X, Y, Z\n 1/2-Y, 1/2+X, 1/4+Z\n -X, -Y, 1/2+Z\n 1/2+Y, 1/2-X, 3/4+Z\n"
       " 1/2+X, 1/2-Y, 3/4-Z\n -Y, -X, 1/2-Z\n 1/2-X, 1/2+Y, 1/4-Z\n Y, X, -Z\n"
       "EQUIV 55508\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 3\n";
  s << "ATOM 1 O1 MOL 1 " << o << " " << o << " 0.0 1.0 2 O\nZX C1 C2 MON K1\nUISO 0.025\n6.0 0.0\n";
  s << "ATOM 2 C1 MOL 1 " << c << " " << c << " 0.0 1.0 2 C\nZX O1 C2 MON K1\nUISO 0.022\n4.0 0.0\n";
  s << "ATOM 3 C2 MOL 1 0.104010 0.343450 0.042510 1.0 1 C\nZX C1 O1 MON K1\nUISO 0.028\n4.0 0.0\n";
  s << "STOP\n";
  return s.str();
}

TEST(GeometrySiteSu, BondsAcrossATwoFoldAxisAlongTheDiagonalHaveOneSu) {
  std::string hkl;
  ASSERT_NO_FATAL_FAILURE(simulate_data(hkl, ketone_model(0.42223, 0.30000)));
  TempDir d;
  const RunResult r = run_chain(d, ketone_model(0.4240, 0.2985), hkl,
                                "FILE CONS CONSTRAIN\nPREP CONS FIXY\nSELE SCA\nREFI LS 2\n"
                                "SELE SCA XYZ UIJ\nREFI LS 6 CONV 0.001\nWRIT CIF\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cif = d.slurp("chain_02.CIF");
  std::map<std::string, std::string> bonds, angles;
  for (const auto& w : cif_rows(cif, "_geom_bond_atom_site_label_1"))
    if (w.size() >= 4) bonds[w[0] + "-" + w[1] + " " + w[3]] = w[2];
  for (const auto& w : cif_rows(cif, "_geom_angle_atom_site_label_1"))
    if (w.size() >= 7) angles[w[0] + "-" + w[1] + "-" + w[2] + " " + w[6]] = w[3];
  for (const char* k : {"C1-C2 .", "C1-C2 8_555", "O1-C1 ."}) {
    ASSERT_TRUE(bonds.count(k)) << k << "\n" << cif;
    EXPECT_TRUE(has_su(bonds[k])) << k << " " << bonds[k];
  }
  EXPECT_EQ(bonds["C1-C2 ."], bonds["C1-C2 8_555"]);
  for (const char* k : {"O1-C1-C2 .", "O1-C1-C2 8_555"}) ASSERT_TRUE(angles.count(k)) << k << "\n" << cif;
  EXPECT_EQ(angles["O1-C1-C2 ."], angles["O1-C1-C2 8_555"]);
}


// A chiral molecule in P1 (Cl, C, O; hand-made), its origin fixed by holding
// the three coordinates of one atom, as SELE proposes. Distances and angles
// do not depend on where the origin is held: held on Cl1 (the proposal) or
// on O2, every bond and angle has the same value and s.u., those to the
// held atom included (they had none).
std::string p1_model(double shift) { return zerna::testsupport::p1_acid_model(shift); }

TEST(GeometrySiteSu, FloatingOriginHeldOnOneAtomLeavesItsBondsTheirSu) {
  std::string hkl;
  ASSERT_NO_FATAL_FAILURE(simulate_data(hkl, p1_model(0.0)));
  const std::string start = p1_model(0.001);

  // The proposal of SELE, taken as it stands.
  TempDir d0;
  const RunResult r0 = run_chain(d0, start, hkl, "SELE SCA XYZ UIJ\n");
  ASSERT_EQ(r0.status, 0) << r0.console;
  std::string proposed;
  {
    std::istringstream in(r0.console);
    for (std::string line; std::getline(in, line);)
      if (line.find("POINTS ") != std::string::npos) proposed += line.substr(line.find("POINTS ")) + "\n";
  }
  ASSERT_EQ(std::count(proposed.begin(), proposed.end(), '\n'), 3) << r0.console;
  ASSERT_NE(proposed.find("Cl1"), std::string::npos) << proposed;

  // The same refinement, the origin held on O2 at its start values.
  std::string on_o2;
  {
    std::istringstream in(start);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("ATOM 6 O2", 0) == 0) {
        std::istringstream w(line);
        std::vector<std::string> f;
        for (std::string x; w >> x;) f.push_back(x);
        on_o2 = "POINTS X=" + f[5] + " O2 1\nPOINTS Y=" + f[6] + " O2 1\nPOINTS Z=" + f[7] + " O2 1\n";
      }
  }
  ASSERT_FALSE(on_o2.empty());

  // Value and s.u. of each bond and angle row of the CIF.
  auto rows = [&](const std::string& cons) {
    TempDir d;
    d.write("origin.cons", cons);
    const RunResult r = run_chain(d, start, hkl, "FILE CONS origin.cons\nSELE SCA XYZ UIJ\nREFI LS 4 CONV 0.001\nWRIT CIF\n");
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string cif = d.slurp("chain_02.CIF");
    std::map<std::string, std::string> out;
    for (const auto& w : cif_rows(cif, "_geom_bond_atom_site_label_1"))
      if (w.size() >= 3) out[w[0] + "-" + w[1]] = w[2];
    for (const auto& w : cif_rows(cif, "_geom_angle_atom_site_label_1"))
      if (w.size() >= 4) out[w[0] + "-" + w[1] + "-" + w[2]] = w[3];
    return out;
  };
  const auto on_cl = rows(proposed), on_o = rows(on_o2);
  ASSERT_EQ(on_cl.size(), 11u);  // 5 bonds, 6 angles
  ASSERT_EQ(on_o.size(), on_cl.size());
  auto split = [](const std::string& t) {
    const size_t open = t.find('(');
    const std::string v = t.substr(0, open);
    const size_t dot = v.find('.');
    const int dec = dot == std::string::npos ? 0 : static_cast<int>(v.size() - dot - 1);
    const double su = open == std::string::npos ? 0.0 : std::stod(t.substr(open + 1)) * std::pow(10.0, -dec);
    return std::pair<double, double>{std::stod(v), su};
  };
  for (const auto& [key, text] : on_cl) {
    ASSERT_TRUE(on_o.count(key)) << key;
    EXPECT_TRUE(has_su(text)) << key << " " << text << " (origin on Cl1)";
    EXPECT_TRUE(has_su(on_o.at(key))) << key << " " << on_o.at(key) << " (origin on O2)";
    const auto a = split(text), b = split(on_o.at(key));
    EXPECT_NEAR(a.first, b.first, 2e-3) << key;
    EXPECT_NEAR(a.second, b.second, 0.15 * std::max(a.second, b.second) + 1e-4) << key << " " << text << " " << on_o.at(key);
  }
}

}  // namespace
}  // namespace zerna
