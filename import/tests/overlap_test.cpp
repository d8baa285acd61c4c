// Atoms on top of each other or of a symmetry image (a wrong group or
// origin, a mistyped coordinate, a molecule doubled across a centre) are
// warned about by Import2Zerna, which still writes the model; atoms on
// their own special position, disorder parts and half-occupied atoms over
// a symmetry element are not. Distances against python3-gemmi's operators.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Lib/fortran_io.h"
#include "import_fixture.h"

namespace zimport::test {
namespace {

struct Pair {
  std::string a, b;  // as the parameter file names them (disorder letter last)
  std::string code;  // ORTEP code of b's image; "" when the pair must not be warned
  std::string la, lb;  // CIF labels, for gemmi
};

struct Case {
  std::string what, group, atoms;
  bool disorder_column;
  std::vector<Pair> close;  // pairs gemmi finds closer than their limit
};

// A monoclinic cell with the given group and `label type x y z occ [group]`
// rows.
std::string cif_of(const Case& c) {
  std::string t = "data_t\n_cell_length_a 7.0\n_cell_length_b 8.0\n_cell_length_c 9.0\n_cell_angle_alpha 90\n"
                  "_cell_angle_beta 100\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M '" +
                  c.group +
                  "'\n_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                  "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
                  "_atom_site_occupancy\n";
  if (c.disorder_column) t += "_atom_site_disorder_group\n";
  return t + c.atoms;
}

struct Warned {
  std::string a, b, code;
  double d;
};

std::vector<Warned> overlap_warnings(const std::string& log) {
  std::vector<Warned> out;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(" WARNING: atoms ", 0) != 0) continue;
    std::istringstream w(l.substr(16));
    Warned o;
    std::string andw, are;
    w >> o.a >> andw >> o.b >> o.code >> are >> o.d;
    out.push_back(o);
  }
  return out;
}

TEST(Overlaps, ImpossibleContactsAreWarnedDisorderAndSpecialSitesAreNot) {
  const std::vector<Case> cases = {
      {"a molecule doubled across the centre, an atom 0.2 A off it",
       "P -1",
       "C1 C 0.10 0.20 0.30 0.02 1\nO1 O 0.25 0.22 0.31 0.02 1\nH1 H 0.93 0.82 0.72 0.03 1\n"
       "C3 C 0.02 0.01 0.015 0.02 1\n",
       false,
       {{"C1", "H1", "66651", "C1", "H1"}, {"C3", "C3", "55551", "C3", "C3"}}},
      {"two atoms at the same place",
       "P -1",
       "C2 C 0.10 0.20 0.30 0.02 1\nO2 O 0.10 0.20 0.30 0.02 1\nN2 N 0.25 0.22 0.31 0.02 1\n",
       false,
       {{"C2", "O2", "55501", "C2", "O2"}}},
      {"an atom on the inversion centre", "P -1",
       "N1 N 0.50 0.50 0.50 0.02 1\nC1 C 0.62 0.55 0.52 0.02 1\n", false, {}},
      {"half a chlorine 0.4 A off the mirror", "P 1 m 1",
       "Cl1 Cl 0.30 0.05 0.40 0.03 0.5\nC1 C 0.30 0.25 0.40 0.02 1\n", false,
       {{"Cl1", "Cl1", "", "Cl1", "Cl1"}}},
      {"a whole chlorine 0.4 A off the mirror", "P 1 m 1",
       "Cl1 Cl 0.30 0.05 0.40 0.03 1\nC1 C 0.30 0.25 0.40 0.02 1\n", false,
       {{"Cl1", "Cl1", "55502", "Cl1", "Cl1"}}},
      // No occupancies given: only the parts keep them apart.
      {"two disorder parts on one another", "P -1",
       "C5 C 0.10 0.20 0.30 0.02 . 1\nC6 C 0.13 0.21 0.31 0.02 . 2\nO5 O 0.25 0.22 0.31 0.02 1 .\n", true,
       {{"C5a", "C6b", "", "C5", "C6"}}},
      {"the same atoms without their parts", "P -1",
       "C5 C 0.10 0.20 0.30 0.02 . .\nC6 C 0.13 0.21 0.31 0.02 . .\nO5 O 0.25 0.22 0.31 0.02 1 .\n", true,
       {{"C5", "C6", "55501", "C5", "C6"}}},
  };
  TempDir d("import_overlaps_");
  // gemmi's shortest image of every listed pair, over all operators and
  // every cell shift of -1..1 (the atom's own position left out).
  std::string py = "import gemmi, itertools\n"
                   "def shortest(f, la, lb):\n"
                   "    ss = gemmi.read_small_structure(f)\n"
                   "    c = ss.cell\n"
                   "    a = [s for s in ss.sites if s.label == la][0]\n"
                   "    b = [s for s in ss.sites if s.label == lb][0]\n"
                   "    best = 99.0\n"
                   "    for op in ss.find_spacegroup().operations():\n"
                   "        y = op.apply_to_xyz(b.fract.tolist())\n"
                   "        for sh in itertools.product((-1, 0, 1), repeat=3):\n"
                   "            p = c.orthogonalize(gemmi.Fractional(*(y[r] + sh[r] for r in range(3))))\n"
                   "            dd = p.dist(c.orthogonalize(a.fract))\n"
                   "            if la != lb or dd > 0.01: best = min(best, dd)\n"
                   "    return best\n";
  for (size_t k = 0; k < cases.size(); ++k) {
    d.write("c" + std::to_string(k) + ".cif", cif_of(cases[k]));
    for (const Pair& p : cases[k].close)
      py += "print(" + std::to_string(k) + ", '" + p.la + "', '" + p.lb + "', shortest('" + d.str() + "c" +
            std::to_string(k) + ".cif', '" + p.la + "', '" + p.lb + "'))\n";
  }
  std::map<std::tuple<size_t, std::string, std::string>, double> truth;
  {
    std::istringstream in(run_python(py, d.path()));
    size_t k = 0;
    std::string la, lb;
    double dist = 0.0;
    while (in >> k >> la >> lb >> dist) truth[{k, la, lb}] = dist;
  }
  // The limits: half the covalent radii sum (C 0.76, H 0.31, Cl 1.02 A),
  // not below 0.5 A.
  const std::map<std::string, double> radius = {{"C", 0.76}, {"H", 0.31}, {"O", 0.66}, {"Cl", 1.02}};
  auto element = [](const std::string& label) {
    return label.size() > 1 && std::islower(static_cast<unsigned char>(label[1])) ? label.substr(0, 2) : label.substr(0, 1);
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.what);
    const std::string in = "c" + std::to_string(k) + ".cif", out = "c" + std::to_string(k) + ".par";
    const ImportRun r = run_import(d, in + " C " + out);
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_FALSE(d.slurp(out).empty()) << "the model is still written";
    const std::string log = d.slurp("Import2Zerna.log");
    const std::vector<Warned> got = overlap_warnings(log);
    std::set<std::string> expected;
    for (const Pair& p : c.close) {
      ASSERT_EQ(truth.count({k, p.la, p.lb}), 1u) << p.la << " " << p.lb;
      const double dg = truth.at({k, p.la, p.lb});
      const double limit = std::max(0.5, 0.5 * (radius.at(element(p.la)) + radius.at(element(p.lb))));
      EXPECT_LT(dg, limit) << p.la << " " << p.lb << ": the case must hold a contact this close";
      if (p.code.empty()) continue;
      expected.insert(p.a + " " + p.b + " " + p.code);
      bool found = false;
      for (const Warned& w : got)
        if (w.a == p.a && w.b == p.b && w.code == p.code) {
          found = true;
          EXPECT_NEAR(w.d, dg, 1.5e-3) << p.a << " " << p.b;
        }
      EXPECT_TRUE(found) << p.a << " " << p.b << " " << p.code << "\n" << log;
      EXPECT_NE(r.console.find(" WARNING: atoms " + p.a + " and " + p.b + " " + p.code), std::string::npos) << r.console;
    }
    std::set<std::string> seen;
    for (const Warned& w : got) seen.insert(w.a + " " + w.b + " " + w.code);
    EXPECT_EQ(seen, expected) << log;
    EXPECT_EQ(got.size(), expected.size()) << "one warning per pair\n" << log;
    // Each warning counts: the end report's count is the number of warning lines.
    int lines = 0, count = 0;
    for (size_t p = log.find("\n WARNING:"); p != std::string::npos; p = log.find("\n WARNING:", p + 1)) ++lines;
    const size_t at = log.find("Check for");
    if (at != std::string::npos) count = std::atoi(log.c_str() + at + 9);
    EXPECT_EQ(count, lines) << log;
    EXPECT_GE(count, static_cast<int>(expected.size()));
  }
  // A real structure with atoms on special positions: nothing to warn.
  d.write("urea.cif", slurp(shared("diffraction/urea/urea.cif")));
  ASSERT_EQ(run_import(d, "urea.cif C urea.par").status, 0);
  EXPECT_TRUE(overlap_warnings(d.slurp("Import2Zerna.log")).empty()) << d.slurp("Import2Zerna.log");
}

// An oxygen next to the -43m site of F d -3 m (origin choice 1) sits
// closer to its own images than atoms can be: each image reads as a bond,
// and the codes of all of them overflow the EQUIV line, which stops the
// run. The overlap that explains it is told before the stop (it never
// came: it is looked for after the codes), once, at gemmi's distance.
TEST(Overlaps, ImagesThatOverflowTheEquivLineAreToldBeforeTheStop) {
  TempDir d("import_overlap_equiv_");
  d.write("fd.cif", "data_fd\n_cell_length_a 8.0\n_cell_length_b 8.0\n_cell_length_c 8.0\n_cell_angle_alpha 90\n"
                    "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_name_H-M_alt 'F d -3 m :1'\n"
                    "_diffrn_radiation_wavelength 0.71073\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
                    "Si1 Si 0 0 0 0.01\nO1 O 0.11 0.07 0.04 0.01\n");
  const std::string py = "import gemmi, itertools\nss = gemmi.read_small_structure('" + d.str() + R"(fd.cif')
o = [s for s in ss.sites if s.label == 'O1'][0]
p0 = ss.cell.orthogonalize(o.fract)
ds = []
for op in gemmi.find_spacegroup_by_name('F d -3 m:1').operations():
    y = op.apply_to_xyz(o.fract.tolist())
    for sh in itertools.product((-1, 0, 1), repeat=3):
        dd = ss.cell.orthogonalize(gemmi.Fractional(*(y[r] + sh[r] for r in range(3)))).dist(p0)
        if dd > 0.01: ds.append(dd)
print(min(ds))
)";
  const double dg = std::atof(run_python(py, d.path()).c_str());
  ASSERT_GT(dg, 0.1);
  ASSERT_LT(dg, 0.66) << "closer than the O-O limit";
  const ImportRun r = run_import(d, "fd.cif C fd.par");
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(d.exists("fd.par"));
  const size_t stop = r.console.find("EQUIV LINE LONGER THAN 199 CHARACTERS");
  ASSERT_NE(stop, std::string::npos) << r.console;
  const std::vector<Warned> got = overlap_warnings(d.slurp("Import2Zerna.log"));
  ASSERT_EQ(got.size(), 1u) << d.slurp("Import2Zerna.log");
  EXPECT_EQ(got[0].a, "O1");
  EXPECT_EQ(got[0].b, "O1");
  EXPECT_NEAR(got[0].d, dg, 1.5e-3);
  const size_t warned = r.console.find(" WARNING: atoms O1 and O1 " + got[0].code + " are ");
  EXPECT_LT(warned, stop) << r.console;
  EXPECT_EQ(zerna::testsupport::count_of(r.console, " WARNING: atoms "), 1) << r.console;
}

// Dichloromethane disordered about an inversion centre of P-1 (half
// occupied, overlapping its own image), beside an ordered acetamide: as a
// negative CIF disorder group and as a SHELXL PART -1. The solvent's copies
// never bond to each other, so no frame of it rests on the other
// orientation. Hand-made coordinates; gemmi shows the overlap is real.
TEST(Overlaps, NegativePartNeverBondsToItsOwnImage) {
  struct Row {
    const char *label, *el;
    double x, y, z, u, occ;
    int sfac;
  };
  const std::vector<Row> rows = {
      {"C1", "C", 0.20000, 0.00000, 0.00000, 0.025, 1, 1},    {"O1", "O", 0.10903, 0.02337, 0.08946, 0.030, 1, 4},
      {"N1", "N", 0.14468, -0.12078, -0.09596, 0.028, 1, 3},  {"C2", "C", 0.37244, 0.10795, 0.00000, 0.025, 1, 1},
      {"H1N", "H", 0.20924, -0.13736, -0.15945, 0.035, 1, 2}, {"H2N", "H", 0.04352, -0.18411, -0.09596, 0.035, 1, 2},
      {"H21", "H", 0.39269, 0.18834, 0.07542, 0.035, 1, 2},   {"H22", "H", 0.47151, 0.04556, 0.01128, 0.035, 1, 2},
      {"H23", "H", 0.36368, 0.15917, -0.08669, 0.035, 1, 2},  {"C3", "C", 0.53798, 0.51871, 0.51041, 0.040, 0.5, 1},
      {"Cl1", "Cl", 0.55439, 0.67288, 0.39314, 0.064, 0.5, 5}, {"Cl2", "Cl", 0.61551, 0.59190, 0.68587, 0.064, 0.5, 5},
      {"H3A", "H", 0.41134, 0.47090, 0.49818, 0.056, 0.5, 2}, {"H3B", "H", 0.61060, 0.43579, 0.48920, 0.056, 0.5, 2},
  };
  std::string cif = "data_dcm\n_cell_length_a 7.6\n_cell_length_b 8.4\n_cell_length_c 9.8\n_cell_angle_alpha 92\n"
                    "_cell_angle_beta 101\n_cell_angle_gamma 97\n_symmetry_space_group_name_H-M 'P -1'\n"
                    "_diffrn_radiation_wavelength 0.71073\nloop_\n_symmetry_equiv_pos_as_xyz\n'x, y, z'\n'-x, -y, -z'\n"
                    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                    "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n_atom_site_disorder_group\n";
  std::string res = "TITL dcm\nCELL 0.71073 7.6 8.4 9.8 92 101 97\nZERR 2 0.001 0.001 0.001 0.01 0.01 0.01\n"
                    "LATT 1\nSFAC C H N O CL\nUNIT 8 12 2 2 4\nFVAR 1.0\n";
  bool in_part = false;
  for (const Row& r : rows) {
    const bool half = r.occ < 1;
    cif += std::string(r.label) + " " + r.el + " " + fio::fmt_f(r.x, 9, 5) + fio::fmt_f(r.y, 9, 5) +
           fio::fmt_f(r.z, 9, 5) + fio::fmt_f(r.u, 7, 3) + (half ? " 0.5 -1\n" : " 1 .\n");
    if (half != in_part) res += half ? "PART -1\n" : "PART 0\n";
    in_part = half;
    res += std::string(r.label) + " " + std::to_string(r.sfac) + fio::fmt_f(r.x, 9, 5) + fio::fmt_f(r.y, 9, 5) +
           fio::fmt_f(r.z, 9, 5) + (half ? " 10.5" : " 11.0") + fio::fmt_f(r.u, 7, 3) + "\n";
  }
  res += "PART 0\nHKLF 4\nEND\n";
  TempDir d("import_negative_part_");
  d.write("dcm.cif", cif);
  d.write("dcm.res", res);
  // gemmi: the carbon lies 0.6 A from its own inversion image, and the
  // image's Cl1 within the covalent window of a C-Cl bond (radius sum
  // 1.78 A, -0.5..+0.3), so only the part keeps them apart.
  const std::string py = "import gemmi\nss = gemmi.read_small_structure('" + d.str() + "dcm.cif')\n"
                         "s = {x.label: x for x in ss.sites}\n"
                         "def img(a, b):\n"
                         "    return min(ss.cell.orthogonalize(s[a].fract).dist(ss.cell.orthogonalize(gemmi.Fractional("
                         "1 - s[b].fract.x + i, 1 - s[b].fract.y + j, 1 - s[b].fract.z + k))) for i in (-1, 0, 1) "
                         "for j in (-1, 0, 1) for k in (-1, 0, 1))\n"
                         "print(img('C3', 'C3'), img('C3', 'Cl1'))\n";
  std::istringstream g(run_python(py, d.path()));
  double cc = 0.0, ccl = 0.0;
  ASSERT_TRUE(g >> cc >> ccl);
  EXPECT_LT(cc, 0.8);
  EXPECT_NEAR(ccl, 1.78 - 0.1, 0.4);
  const std::set<std::string> solvent = {"C3", "Cl1", "Cl2", "H3A", "H3B"};
  for (const char* form : {"dcm.cif C", "dcm.res S"}) {
    SCOPED_TRACE(form);
    ASSERT_EQ(run_import(d, std::string(form) + " dcm.par").status, 0);
    const std::string log = d.slurp("Import2Zerna.log");
    const std::string par = d.slurp("dcm.par");
    // Across the centre the solvent meets only its own image: no EQUIV copy,
    // or Zerna would bond the two orientations.
    EXPECT_EQ(par.find("EQUIV"), std::string::npos) << par;
    const std::map<std::string, ParAtom> at = par_atoms(par);
    for (const std::string& n : solvent) {
      ASSERT_EQ(at.count(n), 1u) << n;
      const ParAtom& a = at.at(n);
      EXPECT_EQ(solvent.count(a.ax1) + solvent.count(a.ax2), 2u)
          << n << " axes on " << a.ax1 << " " << a.ax2 << ": one orientation only\n" << d.slurp("dcm.par");
    }
    // The CH2Cl2 carbon: the bisector of its two chlorines.
    EXPECT_EQ(at.at("C3").axtype, "bZX");
    EXPECT_EQ(std::set<std::string>({at.at("C3").ax1, at.at("C3").ax2}), std::set<std::string>({"Cl1", "Cl2"}));
    EXPECT_EQ(at.at("C1").ax1 + " " + at.at("C1").ax2, "O1 N1") << "the ordered host keeps its frame";
    const size_t list = log.find("printing List of Covalent Bonds");
    ASSERT_NE(list, std::string::npos);
    const std::string bonds = log.substr(list, log.find("\n\n\n", list) - list);
    EXPECT_EQ(bonds.find("66651"), std::string::npos) << bonds;
  }
  // A code the user gives is kept, with the notice that it completes no bond.
  const ImportRun given = run_import(d, "dcm.cif C given.par 66651");
  ASSERT_EQ(given.status, 0) << given.console;
  EXPECT_NE(d.slurp("given.par").find("\nEQUIV    66651"), std::string::npos) << d.slurp("given.par");
  EXPECT_NE(given.console.find("code 66651 (given in argument 4) joins no atom"), std::string::npos) << given.console;
  // Zerna on the imported model: its bonds join one orientation only, and
  // its cell contents are gemmi's, each half-occupied site counted 0.5.
  ASSERT_EQ(run_import(d, "dcm.cif C dcm.par").status, 0);
  const std::string tables = std::string(ZERNA_DATA_DIR) + "/";
  d.write("z.inp", "FILE TABL " + tables + "zerna.tab\nFILE WAVE " + tables +
                       "WAVEF\nFILE PARA dcm.par\nWRIT DIST\nWRIT CIF\nEXIT\n");
  const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
  ASSERT_EQ(z.status, 0) << z.console;
  const std::string check = "import gemmi, re\n"
                            "src = gemmi.read_small_structure('" + d.str() + "dcm.cif')\n"
                            "b = gemmi.cif.read('" + d.str() + R"(dcm.CIF').sole_block()
bad = []
cell = {}
for x in src.get_all_unit_cell_sites(): cell[x.element.name] = cell.get(x.element.name, 0) + x.occ
formula = gemmi.cif.as_string(b.find_value('_chemical_formula_sum'))
z = int(b.find_value('_cell_formula_units_Z'))
unit = {el: float(n or 1) for el, n in re.findall(r'([A-Z][a-z]?)([\d.]*)', formula)}
if set(unit) != set(cell) or any(abs(z * unit[el] - n) > 0.0005 * z + 1e-6 for el, n in cell.items()): bad.append((formula, z, cell))
mass = sum(gemmi.Element(el).weight * n for el, n in cell.items())
electrons = sum(gemmi.Element(el).atomic_number * n for el, n in cell.items())
if abs(gemmi.cif.as_number(b.find_value('_exptl_crystal_F_000')) - electrons) > 0.01: bad.append(('F000', electrons))
rho = mass * 1.66054 / src.cell.volume
if abs(gemmi.cif.as_number(b.find_value('_exptl_crystal_density_diffrn')) - rho) > 0.002: bad.append(('density', rho))
for row in b.find('_geom_bond_', ['atom_site_label_1', 'atom_site_label_2', 'distance', 'site_symmetry_2']):
    d = gemmi.cif.as_number(row[2])
    if row[3] != '.' or not 0.85 < d < 1.85: bad.append(tuple(row))
print('ALL OK' if not bad else bad)
)";
  const std::string out = run_python(check, d.path());
  EXPECT_NE(out.find("ALL OK"), std::string::npos) << out;
  const std::string listing = d.slurp("zerna.out");
  EXPECT_EQ(listing.find("66651"), std::string::npos) << listing;
  // Without the part nothing tells the overlap from a bond: the code stays.
  std::string plain = cif;
  for (size_t at = plain.find(" 0.5 -1\n"); at != std::string::npos; at = plain.find(" 0.5 -1\n", at))
    plain.replace(at, 8, " 0.5 .\n");
  d.write("plain.cif", plain);
  ASSERT_EQ(run_import(d, "plain.cif C plain.par").status, 0);
  const std::string par = d.slurp("plain.par");
  const size_t eq = par.find("\nEQUIV");
  ASSERT_NE(eq, std::string::npos) << par;
  std::istringstream line(par.substr(eq + 1, par.find('\n', eq + 1) - eq - 1));
  std::string word, words;
  while (line >> word) words += word + " ";
  EXPECT_EQ(words, "EQUIV 66651 ");
}

}  // namespace
}  // namespace zimport::test
