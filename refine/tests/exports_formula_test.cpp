// The formula unit of WRIT CIF: formula, Z, weight, density and F(000) of
// hand-made crystals whose asymmetric unit is not the chemical formula unit
// (a molecule on an inversion centre or a 2-fold axis, with or without the
// EQUIV line of its bonded copy, atoms on special positions of a network),
// read back by gemmi and compared with the cell contents gemmi expands from
// the sites; ZERR of WRIT SHEL holds the same Z.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "Lib/fortran_io.h"
#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;
using exporttest::python_ok;

struct Site {
  const char* name;
  const char* el;
  double x, y, z;
  int mult;  // order of the site's symmetry
  double occ = 1.0;
};

// A spherical model: one monopole per atom, the axes on its neighbours in
// the list.
std::string model_text(const std::string& cell, const std::string& symm, const std::string& equiv,
                       const std::vector<Site>& sites) {
  std::ostringstream p;
  p << "CELL " << cell << " 0.71073\n" << symm << "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n";
  p << "KAPPA " << sites.size() << "\n";
  for (size_t i = 0; i < sites.size(); ++i) p << " 1.0 1.0\n";
  p << "DUMMY 0\n";
  if (!equiv.empty()) p << "EQUIV " << equiv << "\n";
  p << "ATOMS " << sites.size() << "\n";
  for (size_t i = 0; i < sites.size(); ++i) {
    const Site& s = sites[i];
    const Site& a = sites[(i + 1) % sites.size()];
    const Site& b = sites[(i + 2) % sites.size()];
    p << "ATOM " << i + 1 << " " << s.name << " MOL 1 " << fio::fmt_f(s.x, 10, 6) << fio::fmt_f(s.y, 10, 6)
      << fio::fmt_f(s.z, 10, 6) << " " << s.occ << " " << s.mult << " " << s.el << "\n";
    p << "ZX " << a.name << " " << b.name << " MON K" << i + 1 << "\nUISO 0.03\n1.0 0.0\n";
  }
  p << "STOP\n";
  return p.str();
}

// Half of 1,4-dichlorobenzene about the origin (C-C 1.40, C-Cl 1.74,
// C-H 1.08 A in a tilted plane) in a 12 x 10 x 14 A cell; "B" names the
// same half about (1/2, 1/2, 1/2).
const std::vector<Site> kHalfDcb = {{"C1", "C", 0.109751, 0.039510, 0.018814, 1},
                                    {"Cl1", "Cl", 0.246155, 0.088616, 0.042198, 1},
                                    {"C2", "C", 0.036674, 0.013203, 0.094433, 1},
                                    {"H2", "H", 0.064920, 0.023371, 0.167493, 1},
                                    {"C3", "C", -0.073077, -0.026308, 0.075618, 1},
                                    {"H3", "H", -0.129495, -0.046618, 0.134165, 1}};

std::vector<Site> shifted(const std::vector<Site>& s, const char* const* names, double d) {
  std::vector<Site> out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].name = names[i];
    out[i].x += d;
    out[i].y += d;
    out[i].z += d;
  }
  return out;
}

std::vector<Site> joined(std::vector<Site> a, const std::vector<Site>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const char* kPbca = "SYMM 4 P CENTRO\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\n";
const char* kP1bar = "SYMM 1 P CENTRO\n X, Y, Z\n";
const char* kP2 = "SYMM 2 P\n X, Y, Z\n -X, Y, -Z\n";
const char* kP21c = "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n";
const char* kC2c = "SYMM 2 C CENTRO\n X, Y, Z\n -X, Y, 1/2-Z\n";
const char* kR3c =
    "SYMM 6 R CENTRO\n X, Y, Z\n -Y, X-Y, Z\n -X+Y, -X, Z\n Y, X, 1/2-Z\n X-Y, -Y, 1/2-Z\n -X, -X+Y, 1/2-Z\n";

// Cell contents by gemmi against Z times the formula; the weight, F(000)
// and density of the cell from the same contents.
const char* kCheck = R"PY(
import gemmi, re, sys
want_formula, want_z = sys.argv[1], int(sys.argv[2])
b = gemmi.cif.read('mol_01.CIF').sole_block()
s = gemmi.make_small_structure_from_block(b)
bad = []
formula = gemmi.cif.as_string(b.find_value('_chemical_formula_sum'))
z = int(b.find_value('_cell_formula_units_Z'))
if formula != want_formula or z != want_z: bad.append(('formula', formula, z))
unit = {el: float(n or 1) for el, n in re.findall(r'([A-Z][a-z]?)([\d.]*)', formula)}
cell = {}
for site in s.get_all_unit_cell_sites():
    cell[site.element.name] = cell.get(site.element.name, 0) + site.occ
# The formula to its printed precision (3 decimals).
if set(cell) != set(unit) or any(abs(z * unit[el] - n) > 0.0005 * z + 1e-6 for el, n in cell.items()):
    bad.append(('cell contents', cell, unit, z))
mass = sum(gemmi.Element(el).weight * n for el, n in cell.items())
electrons = sum(gemmi.Element(el).atomic_number * n for el, n in cell.items())
weight = float(b.find_value('_chemical_formula_weight'))
if abs(weight * z - mass) > 0.01 * z: bad.append(('weight', weight, mass / z))
if abs(float(b.find_value('_exptl_crystal_F_000')) - electrons) > 0.01: bad.append(('F000', electrons))
rho = mass * 1.66054 / s.cell.volume
if abs(float(b.find_value('_exptl_crystal_density_diffrn')) - rho) > 0.002: bad.append(('density', rho))
print('ALL OK' if not bad else bad)
)PY";

TEST(ExportsFormula, FormulaUnitAndZOfMoleculesCompletedBySymmetry) {
  const char* b_names[] = {"C1B", "Cl1B", "C2B", "H2B", "C3B", "H3B"};
  // The same half with Cl1 moved one cell along a, as a model whose atoms
  // were put into the cell one by one.
  std::vector<Site> moved_cl = kHalfDcb;
  moved_cl[1].x += 1.0;
  const std::vector<Site> water = {{"OW", "O", 0.5, 0.5, 0.25, 1},
                                   {"HW1", "H", 0.563333, 0.558, 0.258571, 1},
                                   {"HW2", "H", 0.436667, 0.558, 0.241429, 1}};
  const std::vector<Site> corundum = {{"Al1", "Al", 0.0, 0.0, 0.3521, 3}, {"O1", "O", 0.3064, 0.0, 0.25, 2}};
  const std::vector<Site> chain = {{"Cu1", "Cu", 0.0, 0.0, 0.0, 2},
                                   {"Cl1", "Cl", 0.47, 0.12462, 0.0, 1},
                                   {"O1W", "O", 0.74665, 0.37838, 0.98098, 1},
                                   {"H1W", "H", 0.96849, 0.37838, 1.01574, 1},
                                   {"H2W", "H", 0.55819, 0.37838, 1.01574, 1}};
  struct Case {
    const char* what;
    std::string cell, symm, equiv;
    std::vector<Site> sites;
    const char* formula;
    int z;
  };
  const Case cases[] = {
      // The molecule on an inversion centre of Pbca, its other half the
      // EQUIV copy (as the import writes it): the molecule, Z = 8 / 2.
      {"dichlorobenzene on -1 of Pbca", "12.0 10.0 14.0 90.0 90.0 90.0", kPbca, "55551", kHalfDcb, "C6 H4 Cl2", 4},
      // The same without the EQUIV line (a model written by hand or an
      // older file): the bond to the inversion copy is still there.
      {"dichlorobenzene on -1 of Pbca without EQUIV", "12.0 10.0 14.0 90.0 90.0 90.0", kPbca, "", kHalfDcb, "C6 H4 Cl2",
       4},
      {"dichlorobenzene on -1 of Pbca, Cl in the next cell", "12.0 10.0 14.0 90.0 90.0 90.0", kPbca, "", moved_cl,
       "C6 H4 Cl2", 4},
      // H2O2 on the 2-fold axis of C2/c through the O-O midpoint (O-O 1.47,
      // O-H 0.97 A, H-O-O 99, dihedral 111 degrees), no atom on the axis
      // and no EQUIV line: the molecule, Z = 8 / 2.
      {"hydrogen peroxide on the 2-fold of C2/c without EQUIV", "9.0 7.0 10.0 90.0 105.0 90.0", kC2c, "",
       {{"O1", "O", 0.081667, 0.2, 0.25, 1}, {"H1", "H", 0.122034, 0.277521, 0.331741, 1}}, "H2 O2", 4},
      // Two halves on two centres: one whole molecule in the asymmetric
      // unit, not two.
      {"two half molecules in P-1", "12.0 10.0 14.0 90.0 90.0 90.0", kP1bar, "55551  66651",
       joined(kHalfDcb, shifted(kHalfDcb, b_names, 0.5)), "C6 H4 Cl2", 2},
      // A half molecule beside a whole water: both whole in the formula.
      {"half molecule and water in P-1", "12.0 10.0 14.0 90.0 90.0 90.0", kP1bar, "55551", joined(kHalfDcb, water),
       "C6 H8 Cl2 O2", 1},
      // One water on each 2-fold: one in the cell.
      {"water on the 2-fold of P2", "8.0 7.0 9.0 90.0 90.0 90.0", kP2, "55502",
       {{"O1", "O", 0.0, 0.1, 0.0, 2}, {"H1", "H", 0.095, 0.182857, 0.013333, 1}}, "H2 O", 1},
      // Two independent molecules: the asymmetric unit stays the formula.
      {"two waters in P-1", "8.0 7.0 9.0 90.0 90.0 90.0", kP1bar, "",
       {{"O1", "O", 0.25, 0.25, 0.25, 1},
        {"H1a", "H", 0.345, 0.332857, 0.263333, 1},
        {"H1b", "H", 0.155, 0.332857, 0.236667, 1},
        {"O2", "O", 0.7, 0.3, 0.75, 1},
        {"H2a", "H", 0.795, 0.382857, 0.763333, 1},
        {"H2b", "H", 0.605, 0.382857, 0.736667, 1}},
       "H4 O2", 2},
      // Corundum-like Al on 12c and O on 18e of R-3c, bonded through the
      // whole crystal by the import's EQUIV codes: a network, whose
      // formula unit comes from the sites alone.
      {"corundum network", "4.759 4.759 12.991 90.0 90.0 120.0", kR3c,
       "55502  55503  55504  55454+R1  44456+R2  54455+R2  54551+R2  55454+R2",
       corundum, "Al2 O3", 6},
      // A chain -Cu(-Cl-)2Cu- along a of P 21/c, Cu on the inversion
      // centres, bonded to its copies in the next cells by the import's
      // codes, beside a water: the chain keeps the unit of its sites, the
      // water is a molecule of its own.
      {"chain through inversion centres and a water", "3.7 13.0 17.0 90.0 96.0 90.0", kP21c,
       "45501  55551  65501  65551",
       chain, "Cl2 Cu H4 O2", 2},
      // Neither without the EQUIV lines: the bonds to the other images
      // make the same network and chain, not molecules.
      {"corundum network without EQUIV", "4.759 4.759 12.991 90.0 90.0 120.0", kR3c, "", corundum, "Al2 O3", 6},
      {"chain and water without EQUIV", "3.7 13.0 17.0 90.0 96.0 90.0", kP21c, "", chain, "Cl2 Cu H4 O2", 2},
      // A water beside a CO2 of occupancy 0.75 whose C sits on an inversion
      // centre of P 21/c: a partly occupied solvent counts as its share, so
      // Z stays 4 (the water's), as the listing has it, not 2.
      {"CO2 of occupancy 0.75 on -1 of P21/c and a water", "12.0 10.0 14.0 90.0 96.0 90.0", kP21c, "",
       {{"C1", "C", 0.0, 0.0, 0.5, 2, 0.75}, {"O1", "O", 0.0, 0.116, 0.5, 1, 0.75}, water[0], water[1], water[2]},
       "C0.375 H2 O1.75", 4},
      // The same CO2 whole: a molecule that symmetry completes, C H4 O4 C
      // with the water twice.
      {"CO2 on -1 of P21/c and a water", "12.0 10.0 14.0 90.0 96.0 90.0", kP21c, "",
       {{"C1", "C", 0.0, 0.0, 0.5, 2}, {"O1", "O", 0.0, 0.116, 0.5, 1}, water[0], water[1], water[2]},
       "C H4 O4", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportDir d;
    d.model(model_text(c.cell, c.symm, c.equiv, c.sites));
    const auto r = d.run("WRIT CIF\nWRIT SHEL\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    d.write("run.py", kCheck);
    const std::string out = d.python("import sys; sys.argv = ['', '" + std::string(c.formula) + "', '" +
                                     std::to_string(c.z) + "']; exec(open('run.py').read())");
    EXPECT_TRUE(python_ok(out)) << out;
    const std::string ins = d.slurp("mol_01.ins");
    const size_t at = ins.find("\nZERR");
    ASSERT_NE(at, std::string::npos);
    std::istringstream w(ins.substr(at + 5));
    int z = 0;
    w >> z;
    EXPECT_EQ(z, c.z);
  }
}

}  // namespace
}  // namespace zerna
