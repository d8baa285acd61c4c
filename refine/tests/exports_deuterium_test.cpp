// Deuterium in the files of a hand-made P 21 21 21 model (methanol-hydrate-
// hd.par: the hydroxyl site shared by H4 and D4, anisotropic hydrogen):
// the CIF typed D4 as hydrogen and gave the atom types no D row, so a
// reader took hydrogen's length for it, and the formula weight hydrogen's
// mass. Checked against gemmi reading the CIF (its own neutron lengths,
// Sears 1992) and the CIF's own sites; then the refinement of the model against
// neutron intensities simulated from it (methanol-hydrate-hd.hkl, SHELX
// HKLF 4, by scripts/simulate_reflections.cpp, seed 11, to 0.8 A^-1, with
// extinction).
// The SHELX file of a neutron run says so, and the two atoms of the shared
// site make no angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
    for el, v in {'H': -3.739, 'D': 6.671, 'C': 6.646, 'O': 5.803}.items():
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
    # printed to 0.01 leave a few hundredths.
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
// back took hydrogen's length for the site. The PDB's element columns (read
// by gemmi) and the XYZ's symbols name every atom's element, D among them.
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

// WRIT SHEL of a neutron run wrote no NEUT, so the file read back as an
// X-ray model. The instruction stands after the symmetry and before SFAC,
// and Import2Zerna reads the file back as a neutron one (its notice); an
// X-ray run's file has none.
TEST(DeuteriumFiles, ShelxFileOfANeutronRunSaysNeut) {
  for (const bool neutron : {true, false}) {
    SCOPED_TRACE(neutron ? "neutrons" : "X-rays");
    ExportDir d;
    d.model(testsupport::test_data_text("methanol-hydrate-hd.par"));
    const auto r = d.run(std::string(neutron ? "RADI NEUT\n" : "") + "WRIT SHEL n.ins\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    std::vector<std::string> keys;
    std::istringstream in(d.slurp("n.ins"));
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string k;
      if (w >> k) keys.push_back(k);
    }
    auto first = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
    const auto neut = first("NEUT");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "NEUT"), neutron ? 1 : 0);
    if (neutron) {
      ASSERT_GT(neut, 0);
      ASSERT_LT(static_cast<size_t>(neut), keys.size());
      EXPECT_EQ(keys[static_cast<size_t>(neut - 1)], "SYMM");
      EXPECT_EQ(neut + 1, first("SFAC"));
    }
    std::string console;
    ASSERT_TRUE(testsupport::run_in(d.dir(), testsupport::build_dir() + "/import/Import2Zerna",
                                    d.str() + "n.ins S back.par", console))
        << console;
    EXPECT_TRUE(d.exists("back.par")) << console;
    EXPECT_EQ(console.find("NOTICE: NEUT: the file is of a neutron refinement") != std::string::npos, neutron)
        << console;
  }
}

// H4 and D4 share the hydroxyl site, one atom to O1: the CIF's angle loop
// and WRIT ANGL gave an angle of 0 degrees between them. Each keeps its
// C1-O1 angle; the rows are the angles between two bonds of the CIF's bond
// loop whose far ends are not on one site, of the value the CIF's
// coordinates give, and the listing holds the same angles.
TEST(DeuteriumFiles, NoAngleBetweenTwoAtomsOfOneSite) {
  ExportDir d;
  d.model(testsupport::test_data_text("methanol-hydrate-hd.par"));
  const auto r = d.run("WRIT CIF n.cif\nWRIT ANGL\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  // "C1   MOL   1 / O1   MOL   1 \ H4   MOL   1   108.498": outer, vertex, outer, angle.
  const std::regex row(R"((\S+) +MOL +1 / (\S+) +MOL +1 \\ (\S+) +MOL +1 +([-0-9.]+))");
  std::string listed;
  std::istringstream lst(d.slurp("zerna.out"));
  for (std::string l; std::getline(lst, l);) {
    std::smatch m;
    if (std::regex_search(l, m, row)) listed += m[1].str() + " " + m[2].str() + " " + m[3].str() + " " + m[4].str() + "\n";
  }
  d.write("listed.txt", listed);
  const std::string out = d.python(std::string(kReadPar) + R"PY(
import gemmi, itertools
b = gemmi.cif.read('n.cif').sole_block()
s = gemmi.make_small_structure_from_block(b)
pos = {site.label: np.array(s.cell.orthogonalize(site.fract).tolist()) for site in s.sites}
txt = gemmi.cif.as_string
partners = {}
for r in b.find('_geom_bond_', ['atom_site_label_1', 'atom_site_label_2', 'site_symmetry_2']):
    check(txt(r[2]) in ('.', '?', ''), 'bond %s-%s across symmetry %s' % (r[0], r[1], r[2]))
    partners.setdefault(txt(r[0]), set()).add(txt(r[1]))
    partners.setdefault(txt(r[1]), set()).add(txt(r[0]))
check(np.linalg.norm(pos['H4'] - pos['D4']) < 0.01, 'H4 and D4 not on one site')
want = set()
for v, ps in partners.items():
    for a, c in itertools.combinations(sorted(ps), 2):
        if np.linalg.norm(pos[a] - pos[c]) >= 0.1:
            want.add((v, frozenset((a, c))))
def angle(a, v, c):
    u, w = pos[a] - pos[v], pos[c] - pos[v]
    return math.degrees(math.acos(np.clip(np.dot(u, w) / (np.linalg.norm(u) * np.linalg.norm(w)), -1, 1)))
def rows(found, name):
    got = {}
    for a, v, c, value in found:
        key = (v, frozenset((a, c)))
        check(key not in got, '%s: %s-%s-%s twice' % (name, a, v, c))
        got[key] = value
        check(abs(value - angle(a, v, c)) < 0.01, '%s: %s-%s-%s %.3f, coordinates %.3f' % (name, a, v, c, value, angle(a, v, c)))
    check(set(got) == want, '%s: rows %s, bonds give %s' % (name, sorted(map(str, set(got) ^ want)), len(want)))
cif = [(txt(r[0]), txt(r[1]), txt(r[2]), float(txt(r[3]).split('(')[0]))
       for r in b.find(['_geom_angle_atom_site_label_1', '_geom_angle_atom_site_label_2', '_geom_angle_atom_site_label_3',
                        '_geom_angle'])]
rows(cif, 'CIF')
rows([(w[0], w[1], w[2], float(w[3])) for w in (l.split() for l in open('listed.txt'))], 'WRIT ANGL')
check(('O1', frozenset(('C1', 'H4'))) in want and ('O1', frozenset(('C1', 'D4'))) in want, 'C1-O1 angles %s' % want)
finish()
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

}  // namespace
}  // namespace zerna::exporttest
