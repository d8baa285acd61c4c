// Short bonds of a transition metal to O and N (vanadyl, permanganate,
// titanyl, nitrido): their multiple bonds lie 0.55 to 0.65 A below the sum
// of the single-bond radii. Hand-made structures, imported, then the bond
// through the suite: the import's bond list and axes, Zerna's WRIT DIST and
// VZerna's bond critical point with its molecule. Pairs outside the metal
// rule (P-O, Cr-Cl) at -0.6 and a metal-oxygen pair at -0.8 stay no bonds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace zimport::test {
namespace {
namespace metal_ligand {

std::string data_file(const std::string& n) { return std::string(ZERNA_DATA_DIR) + "/" + n; }

std::string cif(const std::string& cell, const std::string& group, const std::string& atoms) {
  return "data_x\n" + cell + "_diffrn_radiation_wavelength 0.71073\n_symmetry_space_group_name_H-M '" + group +
         "'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
         "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n" +
         atoms;
}

std::string cubic(double a) {
  const std::string l = std::to_string(a);
  return "_cell_length_a " + l + "\n_cell_length_b " + l + "\n_cell_length_c " + l +
         "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
}

std::string fixed(double v) {
  std::ostringstream o;
  o.precision(5);
  o << std::fixed << v;
  return o.str();
}

// A square pyramid in P 1 (12 A cell): M at the centre, X1 d A above it
// along c, four E at e A, 100 degrees from the M-X1 line.
std::string pyramid(const std::string& m, const std::string& x, double d, const std::string& e, double de) {
  const double a = 12.0, t = 100.0 * M_PI / 180.0;
  const double r = de * std::sin(t) / a, z = 0.5 + de * std::cos(t) / a;
  std::string atoms = m + "1 " + m + " 0.5 0.5 0.5 0.015\n" + x + "1 " + x + " 0.5 0.5 " + fixed(0.5 + d / a) +
                      " 0.020\n";
  const double dir[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int k = 0; k < 4; ++k)
    atoms += e + std::to_string(k + 1) + " " + e + " " + fixed(0.5 + r * dir[k][0]) + " " +
             fixed(0.5 + r * dir[k][1]) + " " + fixed(z) + " 0.025\n";
  return cif(cubic(a), "P 1", atoms);
}

// The bonded partners of `atom` in the import log's bond list: the names
// between "->" and the "/" that ends them.
std::vector<std::string> log_partners(const std::string& log, const std::string& atom) {
  std::istringstream in(log.substr(log.find("printing List of Covalent Bonds")));
  for (std::string l; std::getline(in, l);) {
    const size_t arrow = l.find("->");
    if (arrow == std::string::npos) continue;
    std::istringstream head(l.substr(0, arrow));
    std::string num, res, name;
    if (!(head >> num >> res >> name) || name != atom) continue;
    std::istringstream w(l.substr(arrow + 2));
    std::vector<std::string> out;
    for (std::string t; w >> t && t != "/";)
      if (std::isalpha(static_cast<unsigned char>(t[0]))) out.push_back(t);
    return out;
  }
  return {};
}

// An axis atom's name without its symmetry code.
std::string base(const std::string& axis_atom) { return axis_atom.substr(0, axis_atom.find("_SYM")); }

bool has(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

// The distances Zerna's WRIT DIST lists between atoms a and b (either
// order, any code).
std::vector<double> listed_distances(const std::string& out, const std::string& a, const std::string& b) {
  std::vector<double> ds;
  std::istringstream in(out.substr(out.find("ANALYSIS OF BOND DISTANCES")));
  for (std::string l; std::getline(in, l);) {
    const size_t dash = l.find(" -- ");
    if (dash == std::string::npos) continue;
    std::istringstream left(l.substr(0, dash)), right(l.substr(dash + 4));
    std::string n1, n2, res, num;
    if (!(left >> n1) || !(right >> n2 >> res >> num)) continue;
    if (!((n1 == a && n2 == b) || (n1 == b && n2 == a))) continue;
    for (std::string t; right >> t;)
      if (t.find('.') != std::string::npos) {
        ds.push_back(std::atof(t.c_str()));
        break;
      }
  }
  return ds;
}

std::string run_vzerna(const TempDir& d, const std::string& commands) {
  d.write("v.inp", commands);
  const std::string cmd = "cd '" + d.str() + "' && HOME='" + d.str() + "' '" + VZERNA_EXE +
                          "' v.inp < /dev/null > '" + d.str() + ".vconsole' 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << d.slurp(".vconsole");
  return d.slurp(".vconsole");
}

// The lines of `text` that name both atoms as words and hold `mark`.
std::vector<std::string> pair_lines(const std::string& text, const std::string& a, const std::string& b,
                                    const std::string& mark) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.find(mark) == std::string::npos) continue;
    std::istringstream w(l);
    bool ha = false, hb = false;
    for (std::string t; w >> t;) {
      ha = ha || t == a;
      hb = hb || t == b;
    }
    if (ha && hb) out.push_back(l);
  }
  return out;
}

// Hand-made KMnO4 in P n m a (a 9.105, b 5.720, c 7.425 A): a regular MnO4
// tetrahedron of 1.61 A on the mirror, O3 off it, K 2.80 A and more from
// the oxygens, tetrahedra 3.09 A apart.
const std::string kKMnO4 = cif(
    "_cell_length_a 9.105\n_cell_length_b 5.720\n_cell_length_c 7.425\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\n",
    "P n m a",
    "K1 K 0.15 0.25 0.90 0.020\nMn1 Mn 0.4403 0.25 0.1910 0.010\nO1 O 0.3806 0.25 0.3951 0.015\n"
    "O2 O 0.6171 0.25 0.1920 0.015\nO3 O 0.3817 0.4798 0.0885 0.015\n");

// A vanadyl on the four-fold axis of P 4: V=O 1.60 A along c, V-Cl 2.37 A.
const std::string kVanadyl = cif(cubic(10.0), "P 4",
                                 "V1 V 0 0 0 0.02\nO1 O 0 0 0.16 0.02\nCl1 Cl 0.23 0 -0.05 0.02\n");

TEST(MetalLigandBonds, ShortMultipleBondsOfMetalsAreBondsInEveryProgram) {
  struct Case {
    const char* name;
    std::string cif;
    const char* metal;
    const char* ligand;
    double d;     // A
    bool bonded;  // distance - radius sum (A) in the comment
  };
  const Case cases[] = {
      {"vanadyl", kVanadyl, "V1", "O1", 1.60, true},                        // -0.59
      {"permanganate", kKMnO4, "Mn1", "O1", 1.61, true},                    // -0.55
      {"titanyl", pyramid("Ti", "O", 1.62, "Cl", 2.36), "Ti1", "O1", 1.62, true},  // -0.64
      {"nitridomolybdenum", pyramid("Mo", "N", 1.64, "Cl", 2.33), "Mo1", "N1", 1.64, true},  // -0.61
      {"nitridochromium", pyramid("Cr", "N", 1.55, "Cl", 2.25), "Cr1", "N1", 1.55, true},    // -0.55
      {"phosphorus-oxygen", pyramid("P", "O", 1.13, "Cl", 2.00), "P1", "O1", 1.13, false},   // -0.60
      {"chromium-chlorine", pyramid("Cr", "Cl", 1.81, "O", 1.95), "Cr1", "Cl1", 1.81, false},  // -0.60
      {"vanadium-oxygen too short", pyramid("V", "O", 1.38, "Cl", 2.30), "V1", "O1", 1.38, false},  // -0.81
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d("import_metal_ligand_");
    d.write("in.cif", c.cif);
    d.write(".config/zerna/zerna.ini",
            "FILE  TABL  " + data_file("zerna.tab") + "\nFILE  WAVE  " + data_file("WAVEF") + "\n");
    const ImportRun r = run_import(d, "in.cif C m.par");
    ASSERT_EQ(r.status, 0) << r.console;

    // The import's bond list, both ways, and the axes on the bond.
    const std::string log = d.slurp("Import2Zerna.log");
    EXPECT_EQ(has(log_partners(log, c.metal), c.ligand), c.bonded) << log;
    EXPECT_EQ(has(log_partners(log, c.ligand), c.metal), c.bonded) << log;
    // Bonded: the metal's frame stands on its partners, the ligand's Z on the metal.
    const std::map<std::string, ParAtom> atoms = par_atoms(d.slurp("m.par"));
    ASSERT_EQ(atoms.count(c.metal), 1u);
    ASSERT_EQ(atoms.count(c.ligand), 1u);
    const ParAtom& m = atoms.at(c.metal);
    const ParAtom& x = atoms.at(c.ligand);
    if (c.bonded) {
      const std::vector<std::string> mp = log_partners(log, c.metal);
      EXPECT_TRUE(has(mp, base(m.ax1)) && has(mp, base(m.ax2))) << m.axtype << " " << m.ax1 << " " << m.ax2;
      const auto element_of = [&](const std::string& a) {
        return atoms.count(base(a)) ? atoms.at(base(a)).chem : std::string();
      };
      EXPECT_TRUE(element_of(m.ax1) == x.chem || element_of(m.ax2) == x.chem) << m.ax1 << " " << m.ax2;
      EXPECT_EQ(base(x.ax1), c.metal) << x.axtype << " " << x.ax1 << " " << x.ax2;
    }
    EXPECT_EQ(log.find("atom " + std::string(c.metal) + " has no bonded partners"), std::string::npos) << log;

    // Zerna's bond table.
    d.write("z.inp", "FILE PARA m.par\nWRIT DIST\nEXIT\n");
    const zerna::testsupport::RunResult z = zerna::testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(z.status, 0) << z.console;
    const std::vector<double> ds = listed_distances(d.slurp("zerna.out"), c.metal, c.ligand);
    EXPECT_EQ(ds.empty(), !c.bonded) << d.slurp("zerna.out");
    for (double v : ds) EXPECT_NEAR(v, c.d, 0.002);

    // VZerna's bond critical point, within one molecule.
    const std::string crit = run_vzerna(d, "m.par\nCRIT\nSTAT\nTOT\n55501\ncp.dat\nB\n\n\nSTOP\n");
    EXPECT_EQ(pair_lines(crit, c.metal, c.ligand, "(3,-1)").size(), c.bonded ? 1u : 0u) << crit;
    if (!c.bonded) continue;
    const std::vector<std::string> cp = pair_lines(d.slurp("cp.dat"), c.metal, c.ligand, "(3,-1)");
    EXPECT_EQ(cp.size(), 1u) << d.slurp("cp.dat");
    for (const std::string& l : cp) EXPECT_NE(l.find("Intramolecular  BOND"), std::string::npos) << l;
  }
}

}  // namespace metal_ligand
}  // namespace
}  // namespace zimport::test
