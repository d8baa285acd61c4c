// Partly occupied atoms and atoms on special positions in the structure
// exports: the files without an occupancy field write them whole and say
// so once in the listing; the cell content of the POSCAR, the Quantum
// ESPRESSO cards and the CIF is the one gemmi expands from the sites.
#include <gtest/gtest.h>

#include <string>

#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;
using exporttest::kReadPar;
using exporttest::python_ok;

// P 21/c: O1 at occupancy 0.6 on a general position, C1 at 0.75 on an
// inversion centre (the multiplicity carries the site order), N1 whole on
// another one written the other way (occupancy 0.5, multiplicity 1), S1
// whole on a third one.
const char* kPartial = R"(CELL 7.0 8.0 9.0 90.0 100.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, 1/2-Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 1
 1.0 1.0
DUMMY 0
ATOMS 5
ATOM 1 CL1 MOL 1 0.10 0.20 0.30 1.0 1 Cl
ZX C1 C1 MON K1
UISO 0.02
7.0 0.0
ATOM 2 O1 MOL 1 0.30 0.25 0.20 0.6 1 O
ZX CL1 CL1 MON K1
UISO 0.02
6.0 0.0
ATOM 3 C1 MOL 1 0.0 0.0 0.5 0.75 2 C
ZX CL1 CL1 MON K1
UISO 0.02
4.0 0.0
ATOM 4 N1 MOL 1 0.5 0.0 0.0 0.5 1 N
ZX CL1 CL1 MON K1
UISO 0.02
5.0 0.0
ATOM 5 S1 MOL 1 0.0 0.0 0.0 1.0 2 S
ZX CL1 CL1 MON K1
UISO 0.02
6.0 0.0
STOP
)";

// P -3: CL1 on the threefold axis given to four decimals (a CIF's 0.3333,
// 0.6667), O1 on it to six.
const char* kThreefold = R"(CELL 7.0 7.0 9.0 90.0 90.0 120.0 0.71073
SYMM 3 P CENTRO
 X, Y, Z
 -Y, X-Y, Z
 -X+Y, -X, Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 1
 1.0 1.0
DUMMY 0
ATOMS 2
ATOM 1 CL1 MOL 1 0.3333 0.6667 0.30 1.0 3 Cl
ZX O1 O1 MON K1
UISO 0.02
7.0 0.0
ATOM 2 O1 MOL 1 0.333333 0.666667 0.70 1.0 3 O
ZX CL1 CL1 MON K1
UISO 0.02
6.0 0.0
STOP
)";

// The listing block of the warning of `command` on atoms written whole.
std::string whole_atoms_warning(const std::string& listing, const std::string& command) {
  const std::string head = "#### WARNING !!!!!!! " + command + "\npartly occupied atoms written as whole atoms";
  const size_t at = listing.find(head);
  if (at == std::string::npos) return "";
  const size_t end = listing.find("\n \n", at);
  return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Files without an occupancy field warn once, naming O1 and C1 with their
// occupancies and neither of the whole atoms on special positions; the
// files that hold occupancy give no such warning.
TEST(ExportsOccupancy, FilesWithoutOccupancyNameThePartlyOccupiedAtoms) {
  struct Case {
    const char* line;
    const char* command;  // of the warning; "" for none
  };
  const Case cases[] = {
      {"WRIT VASP", "WRIT VASP"},
      {"WRIT QUAN", "WRIT QUAN"},
      {"WRIT CRYS", "WRIT CRYS"},
      {"WRIT XYZ", "WRIT XYZ"},
      {"WRIT XYZ two.xyz SYM 55501 55502", "WRIT XYZ"},
      {"WRIT PDB one.pdb MAIN", "WRIT PDB MAIN"},
      {"WRIT PDB", ""},
      {"WRIT SHEL", ""},
      {"WRIT CIF", ""},
      {"WRIT MOLL", ""},
      {"WRIT XD", ""},
      {"WRIT ORTH", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ExportDir d;
    d.model(kPartial);
    const auto r = d.run(std::string(c.line) + "\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const std::string command = c.command;
    if (command.empty()) {
      EXPECT_EQ(lst.find("written as whole atoms"), std::string::npos) << lst;
      continue;
    }
    const std::string w = whole_atoms_warning(lst, command);
    ASSERT_FALSE(w.empty()) << lst;
    EXPECT_NE(w.find("O1 1 (0.600)"), std::string::npos) << w;
    EXPECT_NE(w.find("C1 1 (0.750)"), std::string::npos) << w;
    EXPECT_EQ(w.find("N1"), std::string::npos) << w;
    EXPECT_EQ(w.find("S1"), std::string::npos) << w;
    EXPECT_EQ(w.find("CL1"), std::string::npos) << w;
    EXPECT_EQ(lst.find("written as whole atoms", lst.find(w) + w.size()), std::string::npos) << "warned twice";
  }
}

// gemmi expands the model's sites (from a CIF the script writes) to the
// cell: the POSCAR and the Quantum ESPRESSO cards hold each distinct site
// once; the CIF Zerna writes, expanded by gemmi, holds the model's cell
// content (occupancy over multiplicity times the general positions) and
// gives each site its number of positions.
const char* kCellCount = R"PY(
import gemmi, sys
from collections import Counter
hm = sys.argv[1]
cell, cards, atoms = read_par('mol_01.par')
order = len(gemmi.SpaceGroup(hm).operations())
def cif_text(occ):
    t = ['data_x', '_cell_length_a %g' % cell[0], '_cell_length_b %g' % cell[1], '_cell_length_c %g' % cell[2],
         '_cell_angle_alpha %g' % cell[3], '_cell_angle_beta %g' % cell[4], '_cell_angle_gamma %g' % cell[5],
         "_symmetry_space_group_name_H-M '%s'" % hm, 'loop_', '_atom_site_label', '_atom_site_type_symbol',
         '_atom_site_fract_x', '_atom_site_fract_y', '_atom_site_fract_z', '_atom_site_occupancy']
    t += ['%s %s %s %s %s %s' % (a['name'], a['el'], *a['xyz'], occ(a)) for a in atoms]
    return '\n'.join(t) + '\n'
open('ref.cif', 'w').write(cif_text(lambda a: 1))
ref = gemmi.read_small_structure('ref.cif')
sites = Counter(s.label for s in ref.get_all_unit_cell_sites())
want = Counter()
content = Counter()
for a in atoms:
    want[a['el']] += sites[a['name']]
    content[a['el']] += a['occ'] / a['mult'] * order
# POSCAR: counts under the element line; QE: the count line before "   1.0".
p = open('mol_01.poscar').read().splitlines()
got = dict(zip(p[5].split(), map(int, p[6].split())))
check(got == dict(want), 'POSCAR counts %s, gemmi %s' % (got, dict(want)))
q = open('mol_02.qe').read().splitlines()
ap = q.index('ATOMIC_POSITIONS {crystal}  ')
qe = Counter(gemmi.Element(l.split()[0]).name for l in q[ap + 1:])
check(qe == want, 'QE positions %s, gemmi %s' % (dict(qe), dict(want)))
check(list(map(int, q[5].split())) == [v for v in map(int, p[6].split())], 'QE count line ' + q[5])
z = gemmi.read_small_structure('mol_01.CIF')
got = Counter()
for s in z.get_all_unit_cell_sites():
    got[s.type_symbol] += s.occ
check(all(abs(got[e] - content[e]) < 0.02 for e in content), 'CIF cell content %s, model %s' % (dict(got), dict(content)))
block = gemmi.cif.read('mol_01.CIF').sole_block()
mult = block.find_values('_atom_site_site_symmetry_multiplicity')
labels = block.find_values('_atom_site_label')
for l, m in zip(labels, mult):
    check(int(m) == sites[l], 'CIF multiplicity of %s: %s, gemmi %d' % (l, m, sites[l]))
finish()
)PY";

TEST(ExportsOccupancy, CellContentOfTheExpandedFilesIsGemmis) {
  struct Case {
    const char* what;
    const char* model;
    const char* hm;
  };
  const Case cases[] = {{"P 21/c, both ways of a special position", kPartial, "P 1 21/c 1"},
                        {"P -3, a site on the axis to four decimals", kThreefold, "P -3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportDir d;
    d.model(c.model);
    const auto r = d.run("WRIT VASP\nWRIT QUAN\nWRIT CIF\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    d.write("run.py", std::string(kReadPar) + kCellCount);
    const std::string out =
        d.python(std::string("import sys; sys.argv = ['', '") + c.hm + "']; exec(open('run.py').read())");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

}  // namespace
}  // namespace zerna
