// Deuterium in the files of a hand-made P 21 21 21 model (methanol-hydrate-
// hd.par: the hydroxyl site shared by H4 and D4, anisotropic hydrogen):
// the CIF typed D4 as hydrogen and gave the atom types no D row, so a
// reader took -3.74 fm for it, and the formula weight took hydrogen's mass.
// Checked against gemmi reading the CIF (its own neutron lengths, Sears
// 1992) and the CIF's own sites; then the refinement of the model against
// neutron intensities simulated from it (methanol-hydrate-hd.hkl, SHELX
// HKLF 4, by scripts/simulate_reflections.cpp, seed 11, to 0.8 A^-1, with
// extinction).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "exports_fixture.h"

namespace zerna::exporttest {
namespace {

struct DeuteriumCase {
  const char* name;
  bool neutron;
  bool perdeuterated;  // every hydrogen made deuterium
};

// The model as the case asks: every hydrogen type turned into D for the
// perdeuterated crystal (an ATOM line ends in its type).
std::string case_model(const DeuteriumCase& c) {
  const std::string par = testsupport::test_data_text("methanol-hydrate-hd.par");
  if (!c.perdeuterated) return par;
  std::string out;
  std::istringstream in(par);
  const std::regex hydrogen(R"(( 1 )H(\s*)$)");
  for (std::string l; std::getline(in, l);) out += (l.rfind("ATOM ", 0) == 0 ? std::regex_replace(l, hydrogen, "$1D$2") : l) + "\n";
  return out;
}

TEST(DeuteriumFiles, CifTypesDeuteriumWithItsLengthAndMass) {
  const DeuteriumCase cases[] = {{"mixed site, neutrons", true, false},
                                 {"mixed site, X-rays", false, false},
                                 {"perdeuterated, neutrons", true, true}};
  for (const DeuteriumCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDir d;
    d.model(case_model(c));
    const auto r = d.run(std::string(c.neutron ? "RADI NEUT\n" : "") + "SINT 0.0 0.7\nWRIT CIF n.cif\nWRIT FCAL DYNA n.fcal\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string(kReadPar) + "neutron = " + (c.neutron ? "True" : "False") + R"PY(
import gemmi
b = gemmi.cif.read('n.cif').sole_block()
s = gemmi.make_small_structure_from_block(b)
_, _, atoms = read_par('mol_01.par')
types = {a['name']: a['el'] for a in atoms}
for site in s.sites:
    check(site.element.name == types[site.label], '%s read as %s, model %s' % (site.label, site.element.name, types[site.label]))
rows = {gemmi.cif.as_string(t[0]): t for t in b.find('_atom_type_', ['symbol'] + (['scat_length_neutron'] if neutron else []))}
check(sorted(rows) == sorted(set(types.values())), 'atom types %s, model %s' % (sorted(rows), sorted(set(types.values()))))
if neutron:
    for el, v in {'H': -3.74, 'D': 6.671, 'C': 6.646, 'O': 5.803}.items():
        if el in rows:
            check(abs(float(rows[el][1]) - v) < 1e-4, '%s length %s' % (el, rows[el][1]))
# Formula weight and density from the model's atoms, gemmi's masses (D 2.014).
z = int(b.find_value('_cell_formula_units_Z'))
weight = sum(a['occ'] / a['mult'] * gemmi.Element(a['el']).weight for a in atoms) * 4 / z
num = lambda tag: float(b.find_value(tag).split('(')[0])
check(abs(gemmi.Element('D').weight - 2.014) < 1e-3, 'gemmi D mass %.4f' % gemmi.Element('D').weight)
check(abs(num('_chemical_formula_weight') - weight) < 0.02, 'formula weight %s, model %.3f' % (b.find_value('_chemical_formula_weight'), weight))
density = weight * z / s.cell.volume * 1.66054
check(abs(num('_exptl_crystal_density_diffrn') - density) < 0.002, 'density %s, model %.4f' % (b.find_value('_exptl_crystal_density_diffrn'), density))
fsum = gemmi.cif.as_string(b.find_value('_chemical_formula_sum'))
check(' D' in ' ' + fsum, 'formula %s' % fsum)
if neutron:
    # gemmi's neutron structure factors of the CIF against FCAL: occupancies
    # printed to 0.01 and -3.739 for H leave a few hundredths.
    calc = gemmi.StructureFactorCalculatorN(s.cell)
    rows = [l.split() for l in open('n.fcal') if l.strip() and not l.startswith('!')]
    worst = 0.0
    for r in rows[1:]:
        f = calc.calculate_sf_from_small_structure(s, [int(v) for v in r[:3]])
        worst = max(worst, abs(f - complex(float(r[4]), float(r[5]))))
    check(len(rows) > 300 and worst < 0.08, 'FCAL rows %d, largest difference from gemmi %.4f' % (len(rows), worst))
finish()
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// WRIT PDB and WRIT XYZ wrote deuterium as hydrogen: a neutron model read
// back took -3.74 fm for the site. The PDB's element columns (read by gemmi)
// and the XYZ's symbols name every atom's element, D among them.
TEST(DeuteriumFiles, PdbAndXyzNameDeuterium) {
  for (const DeuteriumCase& c : {DeuteriumCase{"mixed site", true, false}, DeuteriumCase{"perdeuterated", true, true}}) {
    SCOPED_TRACE(c.name);
    ExportDir d;
    d.model(case_model(c));
    const auto r = d.run("WRIT PDB n.pdb\nWRIT XYZ n.xyz\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string(kReadPar) + R"PY(
import gemmi
_, _, atoms = read_par('mol_01.par')
want = sorted(a['el'] for a in atoms)
check('D' in want, 'no deuterium in the model')
st = gemmi.read_structure('n.pdb')
got = sorted(a.element.name for res in st[0][0] for a in res)
check(got == want, 'PDB elements %s, model %s' % (got, want))
# The XYZ file: a count line, a title, then the symbol and x y z of each
# site (two atoms sharing one are written once).
lines = [l.split() for l in open('n.xyz')][2:]
xyz = sorted(w[0] for w in lines if len(w) >= 4)
check('D' in xyz and set(xyz) <= set(want), 'XYZ symbols %s, model %s' % (xyz, want))
finish()
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

}  // namespace
}  // namespace zerna::exporttest
