// The CIF of a refined model read back by gemmi: cell, operators, labels,
// positions, occupancies and Uij of the parameter file to printed
// precision, index limits and completeness against numpy and gemmi, the
// multipole and local-axes loops of WRIT CIFM against the parameter file,
// CIFs after a conjugate-gradient refinement and with a SYM transformation;
// the summary file and the matrix listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

#include "Lib/fortran_io.h"
#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;
using exporttest::kReadPar;
using exporttest::python_ok;

const char* kCifCheck = R"PY(
import gemmi, math
cell, cards, atoms = read_par('mol_02.par')
doc = gemmi.cif.read('mol_02_M.CIF')
b = doc.sole_block()
s = gemmi.make_small_structure_from_block(b)
check(all(abs(p - q) < 1e-4 for p, q in zip(s.cell.parameters, cell)), 'cell')
ops = sorted(gemmi.Op(v.strip("'")).wrap().triplet() for v in b.find_values('_space_group_symop_operation_xyz'))
check(ops == sorted(op.wrap().triplet() for op in gemmi.SpaceGroup('P 21 21 21').operations()), 'operators')
check([x.label for x in s.sites] == [a['name'] for a in atoms], 'labels')
# Values to their printed precision: half a unit of the last printed digit.
def val(text):
    v = text.split('(')[0]
    d = len(v.split('.')[1]) if '.' in v else 0
    return float(v), 0.5 * 10 ** -d + 1e-7
site = b.find(['_atom_site_label', '_atom_site_fract_x', '_atom_site_fract_y', '_atom_site_fract_z',
               '_atom_site_U_iso_or_equiv', '_atom_site_occupancy'])
aniso = {r[0]: [val(r[1 + k]) for k in range(6)] for r in b.find('_atom_site_aniso_', ['label', 'U_11', 'U_22', 'U_33', 'U_12', 'U_13', 'U_23'])}
for r, a in zip(site, atoms):
    for k in range(3):
        v, t = val(r[1 + k])
        check(abs(v - a['xyz'][k]) <= t, '%s coordinate %d: %s against %s' % (a['name'], k, r[1 + k], a['xyz'][k]))
    check(abs(float(r[5]) - a['occ']) < 1e-6, a['name'] + ' occupancy')
    if a['iso']:
        v, t = val(r[4])
        check(abs(v - a['u'][0]) <= t, a['name'] + ' Uiso')
    else:
        for k in range(6):
            v, t = aniso[a['name']][k]
            check(abs(v - a['u'][k]) <= t, '%s U%d %s %s' % (a['name'], k, v, a['u'][k]))
    if a['el'] != 'H':
        check('(' in r[1], a['name'] + ' s.u. of x: ' + r[1])
# Index limits and completeness.
data = np.loadtxt('data.hkl')
for i, c in enumerate('hkl'):
    check(int(b.find_value('_diffrn_reflns_limit_%s_min' % c)) == int(data[:, i].min()), c + ' min')
    check(int(b.find_value('_diffrn_reflns_limit_%s_max' % c)) == int(data[:, i].max()), c + ' max')
lam = float(b.find_value('_diffrn_radiation_wavelength'))
theta_full = float(b.find_value('_diffrn_reflns_theta_full'))
s_full = math.sin(math.radians(theta_full)) / lam
sg = gemmi.SpaceGroup('P 21 21 21')
uc = gemmi.UnitCell(*cell)
s_obs = np.array([0.5 / uc.calculate_d(list(map(int, r[:3]))) for r in data])
n_calc = len(gemmi.make_miller_array(uc, sg, 0.5 / s_full * (1 - 1e-7)))
n_obs = int((s_obs <= s_full * (1 + 1e-7)).sum())
frac = float(b.find_value('_diffrn_measured_fraction_theta_full'))
check(abs(frac - n_obs / n_calc) < 0.0015, 'completeness %s against %d/%d' % (frac, n_obs, n_calc))
# Multipole loop: the 39 tags, one value per atom, equal to the parameter file.
tags = ['_atom_rho_multipole_atom_label'] + ['_atom_rho_multipole_coeff_' + t for t in
        'Pv P00 P11 P1-1 P10 P20 P21 P2-1 P22 P2-2 P30 P31 P3-1 P32 P3-2 P33 P3-3 P40 P41 P4-1 P42 P4-2 P43 P4-3 P44 P4-4'.split()]
tags += ['_atom_rho_multipole_kappa', '_atom_rho_multipole_kappa_prime1']
tags += ['_atom_rho_multipole_radial_slater_%s%d' % (w, l) for l in range(5) for w in ('n', 'zeta')]
loop = b.find(tags)
check(len(tags) == 39 and loop.width() == 39 and len(loop) == len(atoms), 'multipole loop shape')
for row, a in zip(loop, atoms):
    check(row[0] == a['name'], 'multipole label ' + row[0])
    pops = (a['pops'] + [0.0] * 26)[:26]
    got = [val(row[1 + k]) for k in range(26)]
    check(all(abs(g - p) <= t for (g, t), p in zip(got, pops)), a['name'] + ' populations %s %s' % (got[:6], pops[:6]))
labels = set(b.find_values('_atom_site_label'))
for row in b.find(['_atom_local_axes_atom_label', '_atom_local_axes_atom0', '_atom_local_axes_atom2']):
    check(all(v in labels for v in row), 'local-axes labels %s' % list(row))
finish()
)PY";

TEST(ExportsCif, RefinedAlanineReadByGemmi) {
  ExportDir d;
  d.alanine();
  const auto r = d.run(std::string(exporttest::kRefineAlanine) +
                       "SELE SCA XYZ UIJ + VAL PLM NOH\nREFI LS 2\nWRIT CIFM\nWRIT CIF out.cif SYM 65501\n"
                       "WRIT CIF same.cif SYM abc\nWRIT CIF SYM 65501\n");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("mol_02_M.CIF"));
  d.write("run.py", std::string(kReadPar) + kCifCheck);
  const std::string out = d.python("exec(open('run.py').read())");
  EXPECT_TRUE(python_ok(out)) << out;
  // SYM: positions shifted along a, the operator as a comment of the audit line.
  const std::string sym = d.python(R"PY(
import gemmi
a = gemmi.make_small_structure_from_block(gemmi.cif.read('mol_02_M.CIF').sole_block())
b = gemmi.make_small_structure_from_block(gemmi.cif.read('out.cif').sole_block())
c = gemmi.make_small_structure_from_block(gemmi.cif.read('same.cif').sole_block())
d = gemmi.make_small_structure_from_block(gemmi.cif.read('mol_02.CIF').sole_block())
ok = all(abs(y.fract.x - x.fract.x - 1) < 1e-9 and y.fract.y == x.fract.y for x, y in zip(a.sites, b.sites))
ok = ok and all(abs(y.fract.x - x.fract.x - 1) < 1e-9 for x, y in zip(a.sites, d.sites))  # SYM right after CIF
ok = ok and all(x.fract.x == z.fract.x for x, z in zip(a.sites, c.sites))  # an unreadable code is the identity
print('ALL OK' if ok else 'FAILED')
)PY");
  EXPECT_TRUE(python_ok(sym)) << sym;
  EXPECT_NE(d.slurp("out.cif").find("_audit_creation_method             'Zerna12'     # "), std::string::npos);
  EXPECT_FALSE(d.exists("SYM 65501")) << "the option taken for the file name";
}

// The largest |shift|/su is no negative number, and the mean is over the
// same changes as the largest: after a cycle whose shifts the checks or
// constraints took back in part, both are of the net changes.
TEST(ExportsCif, ShiftOverSuFiguresAreOfTheNetChanges) {
  ExportDir d;
  d.alanine();
  const auto r = d.run("SELE SCA\nREFI LS 3\nSELE SCA XYZ UIJ\nREFI LS 6 LAST\nWRIT CIF a.cif\n"
                       "DELF 4\nREFI LS 2\nWRIT CIF b.cif\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(R"PY(
import gemmi
bad = []
for name in ('a.cif', 'b.cif'):
    b = gemmi.cif.read(name).sole_block()
    mx, mean = (float(b.find_value('_refine_ls_shift/su_' + k)) for k in ('max', 'mean'))
    if not (0 <= mean <= mx + 1e-3): bad.append('%s: max %s mean %s' % (name, mx, mean))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

TEST(ExportsCif, ConjugateGradientAndUreaFilesParse) {
  ExportDir d;
  d.urea();
  const auto r = d.run("SELE SCA\nREFI CG 1\nWRIT CIF\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cif = d.slurp("mol_02.CIF");
  EXPECT_EQ(cif.substr(0, 36), "# for CIF use LS refinement, not CG\n");
  EXPECT_NE(cif.find("_atom_site_site_symmetry_multiplicity"), std::string::npos);
  const std::string out = d.python(R"PY(
import gemmi
s = gemmi.read_small_structure('mol_02.CIF')
ok = s.spacegroup_hm.replace(' ', '') == 'P-421m' and len(s.sites) == 5 and all(x.occ == 1.0 for x in s.sites)
ok = ok and len(s.get_all_unit_cell_sites()) == 16
print('ALL OK' if ok else 'FAILED %s %d' % (s.spacegroup_hm, len(s.get_all_unit_cell_sites())))
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// Urea refined with the relations of its sites (C and O on 2c, N and the
// isotropic H atoms on the mirrors of 4e; the POINTS lines gemmi's
// operators give): read by gemmi, a value that a relation fixes carries no
// s.u., a value that a relation ties to another carries that one's s.u.,
// every s.u. is of the refinement's size, the sites are flagged S (and T
// where Uij relations hold), the current coreCIF names are written and the
// multiplicities equal the orbits gemmi builds.
TEST(ExportsCif, SpecialPositionsAreFlaggedAndFixedValuesCarryNoSu) {
  ExportDir d;
  d.urea();
  std::istringstream in(testsupport::test_data_text("urea.par"));
  std::string model, atom;
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, 5, "ATOM ") == 0) atom = l;
    if (l.compare(0, 5, "UANI ") == 0 && atom.substr(atom.find_last_of(' ') + 1) == "H") l = "UISO 0.04000";
    model += l + "\n";
  }
  d.model(model);
  d.write("CONSTRAIN.txt",
          "POINTS X=0.0      O     1\nPOINTS Y=0.5      O     1\nPOINTS U13=0      O     1\nPOINTS U23=0      O     1\n"
          "POINTS U22=U11    O     1\nPOINTS Y=X+0.5    N     1\nPOINTS U22=U11    N     1\nPOINTS U23=U13    N     1\n"
          "POINTS Y=X+0.5    H1    1\nPOINTS Y=X+0.5    H2    1\nPOINTS X=0.0      C     1\nPOINTS Y=0.5      C     1\n"
          "POINTS U13=0      C     1\nPOINTS U23=0      C     1\nPOINTS U22=U11    C     1\n");
  const auto r = d.run("FILE CONS CONSTRAIN.txt\nSELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\nREFI LS 3\nWRIT CIF u.cif\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(R"PY(
import gemmi
b = gemmi.cif.read('u.cif').sole_block()
bad = []
def su(t):  # the s.u. in units of the value, None without one
    if '(' not in t: return None
    v, e = t.rstrip(')').split('(')
    dec = len(v.split('.')[1]) if '.' in v else 0
    return int(e) * 10 ** -dec
site = {r[0]: list(r) for r in b.find(['_atom_site_label', '_atom_site_fract_x', '_atom_site_fract_y', '_atom_site_fract_z',
        '_atom_site_U_iso_or_equiv', '_atom_site_refinement_flags_posn', '_atom_site_refinement_flags_adp',
        '_atom_site_site_symmetry_multiplicity'])}
uij = {r[0]: list(r) for r in b.find('_atom_site_aniso_', ['label', 'U_11', 'U_22', 'U_33', 'U_12', 'U_13', 'U_23'])}
for lab, k in (('O', 1), ('O', 2), ('C', 1), ('C', 2)):
    if su(site[lab][k]) is not None: bad.append('%s coordinate %d %s' % (lab, k, site[lab][k]))
for lab in ('O', 'C'):
    for k in (5, 6):
        if uij[lab][k] != '0.': bad.append('%s U%d %s' % (lab, k, uij[lab][k]))
    if uij[lab][2] != uij[lab][1]: bad.append(lab + ' U22 ' + uij[lab][2])
for lab in ('N', 'H1', 'H2'):
    x, y = site[lab][1], site[lab][2]
    if su(x) is None or su(x) != su(y) or abs(float(y.split('(')[0]) - float(x.split('(')[0]) - 0.5) > 1.5 * su(x):
        bad.append('%s y = x + 1/2: %s %s' % (lab, x, y))
if uij['N'][2] != uij['N'][1] or uij['N'][6] != uij['N'][5]: bad.append('N Uij %s' % uij['N'])
for row in list(site.values()) + list(uij.values()):
    for t in row[1:]:
        e = su(t) if t[0] in '-0123456789' else None
        if e is not None and e > 0.05: bad.append('s.u. ' + t)
for lab, r in site.items():
    want = 'T' if lab in ('O', 'N', 'C') else '.'
    if r[5] != 'S' or r[6] != want: bad.append('flags %s %s %s' % (lab, r[5], r[6]))
s = gemmi.make_small_structure_from_block(b)
orbit = {}
for x in s.get_all_unit_cell_sites(): orbit[x.label] = orbit.get(x.label, 0) + 1
if {lab: int(r[7]) for lab, r in site.items()} != orbit: bad.append('multiplicity %s' % orbit)
for tag, want in (('_space_group_crystal_system', 'tetragonal'), ('_refine_ls_hydrogen_treatment', 'refall'),
                  ('_space_group_name_H-M_alt', "'P -4 21 m'")):
    if b.find_value(tag) != want: bad.append('%s %s' % (tag, b.find_value(tag)))
for old in ('_symmetry_cell_setting', '_atom_site_symmetry_multiplicity', '_symmetry_equiv_pos_as_xyz'):
    if b.find_value(old) is not None or b.find_loop(old): bad.append('old name ' + old)
ops = sorted(gemmi.Op(v.strip("'")).wrap().triplet() for v in b.find_values('_space_group_symop_operation_xyz'))
if ops != sorted(op.wrap().triplet() for op in gemmi.SpaceGroup('P -4 21 m').operations()): bad.append('operators')
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out << d.slurp("u.cif");
}

// Urea's O and C sit on the 2-folds along c of 2c, which forbid U13 and
// U23. A model that gives O a U13 gets it written as it stands, with a
// notice on the console and the listing naming O alone; the model as
// published draws none.
TEST(ExportsCif, TensorOffItsSiteIsWrittenUnchangedAndNamed) {
  struct Case {
    const char* o_uani;
    bool named;
  };
  const Case cases[] = {{"UANI 0.02023 0.02023 0.00659 0.00310 0.00200 0.00000", true}, {nullptr, false}};
  for (const Case& c : cases) {
    ExportDir d;
    d.urea();
    std::istringstream in(testsupport::test_data_text("urea.par"));
    std::string model, atom;
    for (std::string l; std::getline(in, l);) {
      if (l.compare(0, 5, "ATOM ") == 0) atom = l.substr(l.find_last_of(' ') + 1);
      if (c.o_uani && l.compare(0, 5, "UANI ") == 0 && atom == "O") l = c.o_uani;
      model += l + "\n";
    }
    d.model(model);
    const auto r = d.run("WRIT CIF u.cif\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string notice = " NOTICE: displacement tensor off the symmetry of its site, written unchanged to the CIF, for atoms: O\n";
    EXPECT_EQ(testsupport::count_of(r.console, notice), c.named ? 1 : 0) << r.console;
    EXPECT_EQ(testsupport::count_of(d.slurp("zerna.out"), notice), c.named ? 1 : 0);
    EXPECT_EQ(testsupport::count_of(r.console, "NOTICE"), c.named ? 1 : 0) << r.console;
    if (c.named) {
      EXPECT_NE(d.slurp("u.cif").find("\nO  0.02023  0.02023  0.00659  0.00310  0.00200 0.\n"), std::string::npos)
          << d.slurp("u.cif");
    }
  }
}

// A parameter file without a space-group comment: three carbon atoms in
// group g (a gemmi name), with CENTRO and the proper operators when asked
// and the group has the inversion at the origin, else every coset operator.
constexpr const char* kModelOfGroup = R"PY(
import gemmi
def model_of(g, use_centro, edges):
    sg = gemmi.SpaceGroup(g)
    ops = list(sg.operations().sym_ops)
    centro = use_centro and gemmi.Op('-x,-y,-z') in ops
    if centro: ops = [op for op in ops if op.det_rot() > 0]
    cards = [op.triplet().upper() for op in ops]
    lat = 'P' if g.endswith(':R') else g[0]
    return ('CELL %s %s 0.71073\nSYMM %d %s%s\n' % (edges, '80.0 80.0 80.0' if g.endswith(':R') else
            ('90.0 90.0 120.0' if sg.crystal_system_str() in ('trigonal', 'hexagonal') else '90.0 90.0 90.0'), len(cards),
            lat, ' CENTRO' if centro else '')
            + ''.join(' %s\n' % c for c in cards) + 'SCALE 1 1.0\nFMULT 1.0\nUOVER 0.0 ISO\nKAPPA 1\n 1.0 1.0\nDUMMY 0\n'
            'ATOMS 3\n' + ''.join('ATOM %d %s MOL 1 %.4f %.4f %.4f 1.0 1 %s\nZX %s %s MON K1\nUISO 0.02\n4.0 0.0\n' % a for a in (
                (1, 'C1', 0.1234, 0.2345, 0.3456, 'C', 'C2', 'C3'), (2, 'C2', 0.2834, 0.2645, 0.3556, 'C', 'C1', 'C3'),
                (3, 'C3', 0.1334, 0.3845, 0.3356, 'C', 'C1', 'C2'))) + 'STOP\n')
)PY";

// The crystal system of a model without a space-group comment comes from
// its operators, as gemmi names it, whatever the cell edges: a cubic
// metric of an orthorhombic group, rhombohedral axes, a centring or the
// inversion listed as cards.
TEST(ExportsCif, CrystalSystemFromTheOperators) {
  ExportDir d;
  const std::string out = d.python(std::string(kModelOfGroup) + R"PY(
import gemmi, subprocess
groups = ['P 1', 'P -1', 'P 1 21/c 1', 'C 1 2/c 1', 'P n m a', 'F d d d:1', 'P 4/n m m:1', 'I 41/a:1', 'P 31', 'R -3:H',
          'R -3:R', 'P 63/m m c', 'P -6', 'F m -3 m', 'I a -3 d', 'P 2 3']
for g in groups:
    sg = gemmi.SpaceGroup(g)
    # The centring as the lattice letter; with the inversion at the origin
    # the proper operators and CENTRO, else every coset operator.
    name = g.replace(' ', '').replace('/', '_').replace(':', '_').replace('-', 'm')
    open(name + '.par', 'w').write(model_of(g, True, '7.0 7.0 7.0'))
    print(name, sg.crystal_system_str())
)PY");
  std::istringstream in(out);
  int n = 0;
  for (std::string name, want; in >> name >> want; ++n) {
    d.write("zerna.inp", std::string(exporttest::kTables) + "FILE PARA " + name + ".par\nWRIT CIF " + name + ".cif\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d.dir(), "zerna.inp");
    ASSERT_EQ(r.status, 0) << name << "\n" << r.console;
    const std::string cif = d.slurp(name + ".cif");
    EXPECT_NE(cif.find("\n_space_group_crystal_system          " + want + " "), std::string::npos) << name << " " << want;
  }
  EXPECT_EQ(n, 16) << out;
}

// For each line "name hm hall number" of `out`: Zerna's CIF of name.par
// gives that H-M and Hall symbol (blanks and quotes left out) and that
// group number. The lines read.
int expect_group_names(ExportDir& d, const std::string& out) {
  auto squeezed = [](const std::string& cif, const std::string& tag) {
    const size_t p = cif.find("\n" + tag + " ");
    if (p == std::string::npos) return std::string("(no " + tag + ")");
    std::string v;
    for (size_t i = p + tag.size() + 1; i < cif.size() && cif[i] != '\n'; ++i)
      if (cif[i] != ' ' && cif[i] != '\'') v += cif[i];
    return v;
  };
  std::istringstream in(out);
  int n = 0;
  for (std::string name, hm, hall, number; in >> name >> hm >> hall >> number; ++n) {
    d.write("zerna.inp", std::string(exporttest::kTables) + "FILE PARA " + name + ".par\nWRIT CIF " + name + ".cif\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d.dir(), "zerna.inp");
    EXPECT_EQ(r.status, 0) << name << "\n" << r.console;
    if (r.status != 0) continue;
    const std::string cif = d.slurp(name + ".cif");
    EXPECT_EQ(squeezed(cif, "_space_group_name_H-M_alt"), hm) << name << "\n" << d.slurp(name + ".par");
    EXPECT_EQ(squeezed(cif, "_space_group_name_Hall"), hall) << name << "\n" << d.slurp(name + ".par");
    EXPECT_EQ(squeezed(cif, "_space_group_IT_number"), number) << name << "\n" << d.slurp(name + ".par");
  }
  return n;
}

// Without the space-group comment the CIF names the group its operators
// generate: a standard setting of the table by the H-M symbol as gemmi
// shortens it, another setting (another origin, axis or cell choice, which
// stayed "?") by gemmi's name of it, with the Hall symbol gemmi gives and
// the group's number. The operators are written the two ways a user may:
// the proper ones with CENTRO, or every coset operator as a card. The
// comment "SPACE GROUP C ?" of an unnamed group is no name.
TEST(ExportsCif, SpaceGroupNamedFromTheOperatorsWithoutTheComment) {
  ExportDir d;
  const std::string out = d.python(std::string(kModelOfGroup) + R"PY(
import gemmi
groups = [('P -1', 1), ('P -1', 0), ('P 1 21/c 1', 0), ('P 1 21/c 1', 1), ('P 1 21/n 1', 0), ('P 1 21/a 1', 1),
          ('C 1 2/c 1', 1), ('P 21 21 21', 0), ('P b c a', 1), ('F d d d:2', 1), ('F d d d:1', 0), ('R -3:H', 1),
          ('R -3:R', 1), ('P 63/m m c', 1), ('I a -3 d', 1), ('P 1', 0)]
standard = {'P -1', 'P 1 21/c 1', 'C 1 2/c 1', 'P 21 21 21', 'P b c a', 'F d d d:2', 'R -3:H', 'P 63/m m c', 'I a -3 d',
            'P 1'}
for k, (g, use_centro) in enumerate(groups):
    sg = gemmi.SpaceGroup(g)
    lat = 'P' if g.endswith(':R') else g[0]
    name = 'g%02d' % k
    open(name + '.par', 'w').write(model_of(g, use_centro, '7.0 8.0 9.0'))
    # gemmi shortens the hexagonal-axes R symbols to H; the origin choice
    # is kept, as gemmi would read choice 1 from the symbol alone.
    short = 'R' + sg.short_name()[1:] if g.endswith(':H') else sg.short_name() + (':2' if g.endswith(':2') else '')
    hm = short if g in standard else sg.xhm()
    print(name, hm.replace(' ', ''), sg.hall.replace(' ', ''), sg.number)
# The comment a parameter file gets for a group without a name names none.
open('q00.par', 'w').write('! SPACE GROUP C ? \n' + model_of('C 1 2/c 1', 1, '7.0 8.0 9.0'))
print('q00', 'C2/c', '-C2yc', 15)
# Operators of no setting of the standard tables: P -1 with its centre at
# a/4 stays unnamed ("?", not a lattice letter before it).
open('q01.par', 'w').write(model_of('P -1', 0, '7.0 8.0 9.0').replace(' -X,-Y,-Z', ' 1/2-X,-Y,-Z'))
print('q01', '?', '?', '?')
)PY");
  EXPECT_EQ(expect_group_names(d, out), 18) << out;
}

// A space-group comment without the origin choice ("I 41/a", as a user's
// CIF gave it) over operators of origin choice 1: the CIF keeps the name
// (read as choice 1) and gives the Hall symbol of choice 1, never that of
// choice 2, which would contradict its own operator loop; over choice 2
// the table's Hall symbol stays and the name says the choice. A comment of
// the table's symbol over another setting of its group ("P 21/c" over the
// operators of P 1 21/n 1) would be read as the standard setting: the CIF
// names the operators' setting.
TEST(ExportsCif, HallSymbolOnlyOfTheOperatorsSetting) {
  ExportDir d;
  const std::string out = d.python(std::string(kModelOfGroup) + R"PY(
for g in ['I 41/a:1', 'I 41/a:2', 'P 42/n:1', 'P 42/n:2']:
    sg = gemmi.SpaceGroup(g)
    name = g.replace(' ', '').replace('/', '_').replace(':', '_')
    hm = g.split(':')[0]
    open(name + '.par', 'w').write('! SPACE GROUP %s\n' % hm + model_of(g, True, '7.0 7.0 9.0'))
    print(name, hm.replace(' ', '') + (':2' if g.endswith(':2') else ''), sg.hall.replace(' ', ''), sg.number)
for k, (g, comment) in enumerate([('P 1 21/n 1', 'P 21/c'), ('P 1 21/c 1', 'P 21/c'), ('P 1 1 21/b', 'P 21/c')]):
    sg = gemmi.SpaceGroup(g)
    open('c%d.par' % k, 'w').write('! SPACE GROUP %s\n' % comment + model_of(g, True, '7.0 8.0 9.0'))
    print('c%d' % k, (sg.short_name() if sg.is_reference_setting() else sg.xhm()).replace(' ', ''), sg.hall.replace(' ', ''), 14)
)PY");
  EXPECT_EQ(expect_group_names(d, out), 7) << out;
}

// A reader that has the H-M symbol alone (gemmi's find_spacegroup_by_name)
// takes origin choice 1 of a group with two and hexagonal axes of an R
// group: the symbol written must give the operators of the CIF's own loop.
// Every group with two origins in the table's choice 2, some in choice 1,
// and an R group on hexagonal and on rhombohedral axes under its name.
TEST(ExportsCif, SpaceGroupSymbolAloneGivesTheOperators) {
  ExportDir d;
  const std::string out = d.python(std::string(kModelOfGroup) + R"PY(
import gemmi
two = [48, 50, 59, 68, 70, 85, 86, 88, 125, 126, 129, 130, 133, 134, 137, 138, 141, 142, 201, 203, 222, 224, 227, 228]
groups = [(gemmi.find_spacegroup_by_number(n).hm + ':2', '') for n in two]
groups += [('I 41/a:1', 'I 41/a'), ('P n n n:1', 'P n n n'), ('F d -3 m:1', 'F d -3 m'), ('R -3:H', 'R -3'),
           ('R -3:R', 'R -3'), ('R 3 2:R', 'R 3 2')]
for k, (g, comment) in enumerate(groups):
    name = 's%02d' % k
    open(name + '.par', 'w').write(('! SPACE GROUP %s\n' % comment if comment else '') + model_of(g, True, '7.0 7.0 9.0'))
    print(name)
)PY");
  std::istringstream in(out);
  int n = 0;
  for (std::string name; in >> name; ++n) {
    d.write("zerna.inp", std::string(exporttest::kTables) + "FILE PARA " + name + ".par\nWRIT CIF " + name + ".cif\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d.dir(), "zerna.inp");
    ASSERT_EQ(r.status, 0) << name << "\n" << r.console;
  }
  EXPECT_EQ(n, 30) << out;
  const std::string check = d.python(R"PY(
import gemmi, glob
bad = []
for name in sorted(glob.glob('s*.cif')):
    b = gemmi.cif.read(name).sole_block()
    hm = b.find_value('_space_group_name_H-M_alt').strip("'")
    sg = gemmi.find_spacegroup_by_name(hm)
    ours = sorted(gemmi.Op(v.strip("'")).wrap().triplet() for v in b.find_values('_space_group_symop_operation_xyz'))
    if sg is None or sorted(op.wrap().triplet() for op in sg.operations()) != ours: bad.append('%s %s' % (name, hm))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(check)) << check;
}

// The structure files of a model without the space-group comment (a
// hand-made parameter file) name the group its operators make, in the
// table's setting or another (CRYST1 and the CRYSTAL input named none, and
// gemmi read the PDB file as P 1); an R group on rhombohedral axes by its
// bare symbol on that cell, as the PDB writes it. A comment is kept.
TEST(ExportsCif, StructureFilesNameTheGroupOfTheOperators) {
  ExportDir d;
  const std::string out = d.python(std::string(kModelOfGroup) + R"PY(
import gemmi
# The group, the comment and the name the files give.
groups = [('P 1 21/n 1', '', 'P 1 21/n 1'), ('P 1 21/c 1', '', 'P 21/c'), ('P b n m', '', 'P b n m'),
          ('I 1 2/a 1', '', 'I 1 2/a 1'), ('R -3 c:R', '', 'R -3 c'), ('P 1 21/n 1', 'P 21/n', 'P 21/n')]
for k, (g, comment, named) in enumerate(groups):
    name = 't%02d' % k
    open(name + '.par', 'w').write(('! SPACE GROUP %s\n' % comment if comment else '') + model_of(g, True, '7.0 8.0 9.0'))
    print(name, named.replace(' ', '_'))
    open(name + '.group', 'w').write(g)
)PY");
  std::istringstream in(out);
  int n = 0;
  for (std::string name, named; in >> name >> named; ++n) {
    std::replace(named.begin(), named.end(), '_', ' ');
    d.write("zerna.inp", std::string(exporttest::kTables) + "FILE PARA " + name + ".par\nWRIT PDB " + name + ".pdb\nWRIT CRYS " +
                             name + ".d12\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d.dir(), "zerna.inp");
    ASSERT_EQ(r.status, 0) << name << "\n" << r.console;
    std::istringstream d12(d.slurp(name + ".d12"));
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(d12, line);
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(line, named) << name;
  }
  EXPECT_EQ(n, 6) << out;
  const std::string check = d.python(R"PY(
import gemmi, glob
bad = []
for name in sorted(glob.glob('t*.pdb')):
    sg = gemmi.read_structure(name).find_spacegroup()
    want = gemmi.SpaceGroup(open(name[:-4] + '.group').read())
    if sg is None or sg.operations() != want.operations(): bad.append('%s %s' % (name, sg.xhm() if sg else None))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(check)) << check;
}

// Hand-made cubic cases whose sites tie parameters: Al on 4a of F m -3 m
// and S and Cl on the three-fold axis (x,x,x) of P 21 3, with the POINTS
// relations of their sites. Intensities from gemmi's IT92 factors with
// anisotropic displacements and 1 % + 0.5 noise; the model starts
// isotropic. Prints the case name, the parameters the refinement solves
// for (the scale and, per atom, the coordinates and Uij that its
// stabiliser leaves free, from gemmi's operators) and all refined
// variables.
constexpr const char* kTiedSites = R"PY(
import gemmi, numpy as np
g, a, dmin, atoms = {
 'fm3m': ('F m -3 m', 4.0495, 0.55, [('Al1', 'Al', 0.0, (0.0080,) * 3 + (0.0,) * 3, 3.0)]),
 'p213': ('P 21 3', 6.10, 0.75, [('S1', 'S', 0.0680, (0.0150,) * 3 + (0.0020,) * 3, 6.0),
                                 ('Cl1', 'Cl', 0.4180, (0.0120,) * 3 + (-0.0010,) * 3, 7.0)])}[name]
sg = gemmi.SpaceGroup(g)
allops = list(sg.operations())
ops = list(sg.operations().sym_ops)
centro = gemmi.Op('-x,-y,-z') in ops
if centro: ops = [op for op in ops if op.det_rot() > 0]
par = 'CELL %.4f %.4f %.4f 90.0 90.0 90.0 0.71073\nSYMM %d %s%s\n' % (a, a, a, len(ops), g[0], ' CENTRO' if centro else '')
par += ''.join(' %s\n' % op.triplet().upper() for op in ops)
par += 'WSIG 1.0\nSCALE 1 1.0\nFMULT 1.0\nUOVER 0.0 ISO\nKAPPA 1\n 1.0 1.0\nDUMMY 0\nATOMS %d\n' % len(atoms)
cons, order, free, nvar = '', {}, 1, 1
for k, (lab, el, x, u, pv) in enumerate(atoms):
    xyz = [x] * 3
    stab = [op for op in allops if max(abs(d - round(d)) for d in np.array(op.apply_to_xyz(xyz)) - xyz) < 1e-6]
    order[lab] = len(stab)
    R = [np.array(op.rot, float) / op.DEN for op in stab]
    # Free coordinates: R v = v; free Uij: R U R' = U over the six components.
    nx = 3 - np.linalg.matrix_rank(np.vstack([r - np.eye(3) for r in R]))
    basis = []
    for i, j in ((0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)):
        e = np.zeros((3, 3)); e[i, j] = e[j, i] = 1.0
        basis.append(e)
    M = np.vstack([np.array([(r @ e @ r.T - e)[np.triu_indices(3)] for e in basis]).T for r in R])
    free += nx + 6 - np.linalg.matrix_rank(M)
    par += 'ATOM %d %s MOL 1 %.4f %.4f %.4f 1.0 %d %s\nZX %s %s MON K1\nUANI 0.01 0.01 0.01 0. 0. 0.\n%.1f 0.0\n' % (
        k + 1, lab, x, x, x, order[lab], el, lab, lab, pv)
    if x == 0.0:
        words = ['X=0.0', 'Y=0.0', 'Z=0.0', 'U22=U11', 'U33=U11', 'U12=0', 'U13=0', 'U23=0']
        nvar += 3
    else:
        words = ['Y=X', 'Z=X', 'U22=U11', 'U33=U11', 'U13=U12', 'U23=U12']
        nvar += 9
    cons += ''.join('POINTS %s %s 1\n' % (w, lab) for w in words)
open('mol_01.par', 'w').write(par + 'STOP\n')
open('CONSTRAIN.txt', 'w').write(cons)
rng = np.random.default_rng(5)
cell = gemmi.UnitCell(a, a, a, 90, 90, 90)
lines = []
for h in gemmi.make_miller_array(cell, sg, dmin):
    s2 = 0.25 / cell.calculate_d(list(h)) ** 2
    F = 0j
    for lab, el, x, u, pv in atoms:
        f = gemmi.Element(el).it92.calculate_sf(s2) / order[lab]
        U = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
        for op in allops:
            hn = np.array(op.apply_to_hkl(list(h)), float) / a
            F += f * np.exp(-2 * np.pi ** 2 * hn @ U @ hn + 2j * np.pi * np.dot(h, op.apply_to_xyz([x] * 3)))
    I = abs(F) ** 2
    sig = 0.01 * I + 0.5
    lines.append('%4d%4d%4d%8.2f%8.2f\n' % (h[0], h[1], h[2], I + sig * rng.normal(), sig))
open('data.hkl', 'w').write(''.join(lines))
print(name, free, nvar)
)PY";

// Relations of a site fold the dependent Uij and coordinates into the
// kept ones: the CIF's parameter count, and the refinement listing's, is
// that of the parameters solved for, and the CIF's goodness of fit
// sqrt(sum w (Io - Ic)^2 / (N - P)) over the FCF's reflections with that P
// (both counted the folded variables).
TEST(ExportsCif, ParameterCountAndGoodnessOfFitLeaveOutSiteRelations) {
  for (const char* name : {"fm3m", "p213"}) {
    SCOPED_TRACE(name);
    ExportDir d;
    const std::string made = d.python("name = '" + std::string(name) + "'\n" + kTiedSites);
    std::istringstream in(made);
    std::string got;
    int free = 0, nvar = 0;
    ASSERT_TRUE(in >> got >> free >> nvar && got == name) << made;
    ASSERT_LT(free, nvar);
    const auto r = d.run("FILE CONS CONSTRAIN.txt\nSELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\nREFI LS 4\n"
                         "WRIT CIF c.cif\nWRIT FCF c.fcf\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    EXPECT_NE(lst.find("number of variables in last refinement   :" + fio::fmt_i(nvar, 9)), std::string::npos);
    EXPECT_NE(lst.find("  of them independent (not constrained)  :" + fio::fmt_i(free, 9)), std::string::npos);
    // The refinement step's listing says so too, once, after the step summary.
    const size_t summary = lst.find(" Number of variables                        : " + fio::fmt_i(nvar, 8));
    const size_t step = lst.find(" of them independent (not constrained)      : " + fio::fmt_i(free, 8));
    EXPECT_NE(summary, std::string::npos);
    EXPECT_NE(step, std::string::npos);
    EXPECT_LT(summary, step);
    EXPECT_EQ(testsupport::count_of(lst, " of them independent (not constrained)      : "), 1);
    const std::string out = d.python(R"PY(
import gemmi, numpy as np
c = gemmi.cif.read('c.cif').sole_block()
f = gemmi.cif.read('c.fcf').sole_block()
a = np.array([[float(v) for v in r] for r in f.find(['_refln_F_squared_meas', '_refln_F_squared_sigma', '_refln_F_calc'])])
n, p = len(a), int(c.find_value('_refine_ls_number_parameters'))
q = (((a[:, 0] - a[:, 2] ** 2) / a[:, 1]) ** 2).sum()
gof = float(c.find_value('_refine_ls_goodness_of_fit_ref'))
bad = []
if n != int(c.find_value('_refine_ls_number_reflns')): bad.append('N %d' % n)
if p != )PY" + std::to_string(free) + R"PY(: bad.append('P %d' % p)
if abs(gof / np.sqrt(q / (n - )PY" + std::to_string(free) + R"PY()) - 1) > 0.005: bad.append('gof %s %s' % (gof, np.sqrt(q / (n - p))))
print('ALL OK' if not bad else bad)
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// Reflections that DELF deleted, and those of the free set, are not in the
// refinement: the CIF's weighted R and goodness of fit are those of the
// FCF's working reflections, whose number it gives, not of the whole file
// with the gross outliers that were left out and the free reflections.
TEST(ExportsCif, WeightedRAndGoodnessOfFitLeaveOutDeletedAndFreeReflections) {
  ExportDir d;
  d.alanine();
  // Three reflections measured fifty times too strong; a copy of the file
  // with every tenth reflection flagged free.
  const std::string spoiled = d.python(R"PY(
lines = open('data.hkl').read().split('\n')
n = 0
for i, l in enumerate(lines):
    if len(l) >= 28 and 300 < float(l[12:20]) < 1500 and n < 3:
        lines[i] = l[:12] + '%8.2f' % (50 * float(l[12:20])) + l[20:]
        n += 1
open('data.hkl', 'w').write('\n'.join(lines))
open('free.hkl', 'w').write('\n'.join(l[:28] + (' f' if i % 10 == 9 and len(l) >= 28 else '') for i, l in enumerate(lines)))
print(n)
)PY");
  ASSERT_EQ(spoiled.substr(0, 1), "3") << spoiled;
  const char* free_data = "HKLI I FORMAT (3I4,2F8.2,1X,A)\nFILE DATA free.hkl\n";
  for (const char* start : {"", "WSIG 1.5\n", free_data}) {
    SCOPED_TRACE(start);
    const auto r =
        d.run(std::string(start) + "SELE SCA\nREFI LS 2\nWRIT CIF c.cif\nWRIT FCF c.fcf\nWRIT FCFW w.fcf\n");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(d.slurp("zerna.out").find("Number of disagreable reflection(s) deleted:     3"), std::string::npos);
    const std::string out = d.python(std::string("free_file = ") + (start == free_data ? "True" : "False") + R"PY(
import gemmi, numpy as np
c = gemmi.cif.read('c.cif').sole_block()
f = gemmi.cif.read('c.fcf').sole_block()
w = gemmi.cif.read('w.fcf').sole_block()
free = set()
if free_file:
    free = {tuple(int(l[4 * j:4 * j + 4]) for j in range(3)) for l in open('free.hkl') if l.rstrip().endswith(' f')}
hkl = [tuple(int(v) for v in r) for r in f.find(['_refln_index_h', '_refln_index_k', '_refln_index_l'])]
work = np.array([h not in free for h in hkl])
a = np.array([[float(v) for v in r] for r in f.find(['_refln_F_squared_meas', '_refln_F_calc'])])[work]
sw = np.array([float(v) for v in w.find_values('_refln_F_squared_sigma')])[work]
n, p = len(a), int(c.find_value('_refine_ls_number_parameters'))
fo2, fc2 = a[:, 0], a[:, 1] ** 2
q = (((fo2 - fc2) / sw) ** 2).sum()
wr2 = np.sqrt(q / ((fo2 / sw) ** 2).sum())
gof = np.sqrt(q / (n - p))
bad = []
if free_file and not 200 < len(hkl) - n < 300: bad.append('free %d' % (len(hkl) - n))
if n != int(c.find_value('_refine_ls_number_reflns')): bad.append('N %d %s' % (n, c.find_value('_refine_ls_number_reflns')))
got = float(c.find_value('_refine_ls_wR_factor_ref'))
if abs(got - wr2) > 0.0005 * wr2 + 1e-4: bad.append('wR2 %s %s' % (got, wr2))
got = float(c.find_value('_refine_ls_goodness_of_fit_ref'))
if abs(got - gof) > 0.005 * gof: bad.append('gof %s %s' % (got, gof))
print('ALL OK' if not bad else bad)
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

TEST(ExportsCif, SummaryFileAndMatrixListing) {
  ExportDir d;
  d.alanine();
  const auto r = d.run("SELE SCA\nREFI LS 1\nWRIT MATR\n" + std::string(exporttest::kRefineAlanine) +
                       "WRIT BERN sum.txt 3\nWRIT LIST\nWRIT MATR\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string s = d.slurp("sum.txt");
  EXPECT_EQ(s.substr(0, 8), "data_I  ");
  EXPECT_NE(s.find("cel  3  5.927900 12.259700  5.793900   90.000   90.000   90.000"), std::string::npos);
  EXPECT_NE(s.find("temp  3    data.hkl"), std::string::npos);
  EXPECT_NE(s.find("\nO1_1        0."), std::string::npos);
  EXPECT_NE(s.find("\nsigma H1        3  0.000000"), std::string::npos) << "fixed hydrogen Uiso";
  EXPECT_NE(s.find("\nAT X Y Z Q sX sY sZ\n"), std::string::npos);
  EXPECT_NE(s.find("Uij  EIGENVALUES"), std::string::npos) << "principal axes of the displacements";
  EXPECT_NE(s.find("ANALYSIS OF RIGID BOND VALUES"), std::string::npos);
  EXPECT_NE(s.find("ATOMS 13"), std::string::npos) << "the parameter file is appended";
  EXPECT_NE(s.find("! Zerna.4.3 "), std::string::npos);
  // The data-set number stays for the next summary.
  EXPECT_NE(d.slurp("mol_02.par.LIST").find("temp  3"), std::string::npos);
  // One refined variable: its element line with V and a one-row triangle.
  const std::string lst = d.slurp("zerna.out");
  // The listing names each summary file as such, never as a CIF file.
  EXPECT_EQ(testsupport::count_of(lst, "Writing Summary to  file:  "), 2);
  EXPECT_FALSE(std::regex_search(lst, std::regex(R"(CIF file[^\n]*(sum\.txt|\.par\.LIST))")))
      << lst.substr(lst.find("Writing Summary"), 400);
  // The right-hand side apart from the label, whatever its sign.
  const std::regex element(R"(\n[ -]\d\.\d{4}E[-+]\d\d    1\.000000 {12}SCA    1 & {13}SCA    1 [ -]\d\.\d{3}E[-+]\d\d\n)");
  EXPECT_TRUE(std::regex_search(lst, element)) << lst.substr(lst.find("Write Normal Matrix Elements"), 600);
  EXPECT_NE(lst.find("\n          1\n1  "), std::string::npos);
  // Many variables, right-hand sides of both signs: never a value run into
  // the label before it.
  const size_t from = lst.rfind("Normal Matrix Elements & Correlations");
  const std::string many = lst.substr(from, lst.find("|--> Applying", from) - from);
  EXPECT_GT(testsupport::count_of(many, " & "), 100);
  EXPECT_FALSE(std::regex_search(many, std::regex(R"([A-Z0-9]-\d\.\d{3}E)"))) << many.substr(0, 2000);
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// The geometry loops of the CIF hold what WRIT DIST, ANGL and DIHE list
// (values and uncertainties to the CIF's printed precision, every angle at
// every vertex), and each hydrogen-bond row is a bond WRIT HBON reports.
const char* kGeometryCheck = R"PY(
import gemmi, re
b = gemmi.cif.read('mol_02.CIF').sole_block()
lst = open('zerna.out').read()
bad = []
def check(ok, what):
    if not ok:
        bad.append(what); print('FAILED:', what)
def val(text):
    m = re.match(r'^(-?[\d.]+)(?:\((\d+)\))?$', text)
    v = m.group(1); d = len(v.split('.')[1]) if '.' in v else 0
    su = int(m.group(2)) * 10 ** -d if m.group(2) else 0.0
    return float(v), su, 0.5 * 10 ** -d + 1e-6
def section(title):
    start = lst.index('|--> Applying : ' + title)
    return lst[start:lst.index('|--> Applying', start + 10)].splitlines()
def numbers(tokens):
    return [float(t) for t in tokens if re.match(r'^-?\d+\.\d+$', t)]

dist = {}
for l in section('WRIT DIST'):
    w = l.split()
    if len(w) > 7 and w[3] == '--':
        v = numbers(w[7:]); dist[frozenset((w[0], w[4]))] = (v[0], v[1] if len(v) > 1 else 0.0)
rows = list(b.find(['_geom_bond_atom_site_label_1', '_geom_bond_atom_site_label_2', '_geom_bond_distance']))
check(len(rows) == len(dist) and len(rows) > 0, 'bond count %d %d' % (len(rows), len(dist)))
for r in rows:
    v, su, t = val(r[2]); ref = dist[frozenset((r[0], r[1]))]
    check(abs(v - ref[0]) <= t and abs(su - ref[1]) <= t, 'bond %s-%s %s %s' % (r[0], r[1], r[2], ref))

angl = {}
for l in section('WRIT ANGL'):
    w = l.split()
    if len(w) > 11 and w[3] == '/' and w[7] == '\\':
        v = numbers(w[11:13]); angl[(w[4], frozenset((w[0], w[8])))] = (v[0], v[1] if len(v) > 1 else 0.0)
rows = list(b.find(['_geom_angle_atom_site_label_1', '_geom_angle_atom_site_label_2', '_geom_angle_atom_site_label_3', '_geom_angle']))
check(len(rows) == len(angl) and len(rows) > 0, 'angle count %d %d' % (len(rows), len(angl)))
for r in rows:
    v, su, t = val(r[3]); ref = angl[(r[1], frozenset((r[0], r[2])))]
    check(abs(v - ref[0]) <= t and abs(su - ref[1]) <= t, 'angle %s %s' % (list(r), ref))

dihe = {}
for l in section('WRIT DIHE'):
    if l.count(',') != 3 or 'Notice' in l: continue
    parts = [p.split() for p in l.split(',')]
    names = [parts[0][-1], parts[1][-1], parts[2][-1], parts[3][0]]
    v = numbers(parts[3][1:3]); dihe[tuple(names)] = (v[0], v[1] if len(v) > 1 else 0.0)
rows = list(b.find(['_geom_torsion_atom_site_label_1', '_geom_torsion_atom_site_label_2', '_geom_torsion_atom_site_label_3',
                    '_geom_torsion_atom_site_label_4', '_geom_torsion']))
check(len(rows) == len(dihe) and len(rows) > 0, 'torsion count %d %d' % (len(rows), len(dihe)))
for r in rows:
    v, su, t = val(r[4]); ref = dihe[tuple(r[k] for k in range(4))]
    check(abs(v - ref[0]) <= t and abs(su - ref[1]) <= t, 'torsion %s %s' % (list(r), ref))

hb = set()
for l in section('WRIT HBON'):
    m = re.match(r'^SHOW HBON\s+(\S+)\s+\d+\s+(\S+)\s+\d+\s+(\S+)', l)
    if m: hb.add(m.groups())
rows = list(b.find(['_geom_hbond_atom_site_label_D', '_geom_hbond_atom_site_label_H', '_geom_hbond_atom_site_label_A']))
check(len(rows) > 0 and all(tuple(r) in hb for r in rows), 'hydrogen bonds %s' % [list(r) for r in rows])
print('ALL OK' if not bad else 'FAILED %d' % len(bad))
)PY";

TEST(ExportsCif, GeometryLoopsEqualTheListings) {
  exporttest::ExportDir d;
  d.alanine();
  const auto r = d.run(std::string(exporttest::kRefineAlanine) + "WRIT CIF\nWRIT DIST\nWRIT ANGL\nWRIT DIHE\nWRIT HBON\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(kGeometryCheck);
  EXPECT_TRUE(exporttest::python_ok(out)) << out;
}

// Three carbon atoms and a hydroxyl O in general positions of P 21/m and
// a water O on the mirror (site share 1/2, monopoles only): hand-made, with
// a neutral valence count of 21 electrons.
const char* kTiedModel = R"(! tied populations across the mirror
CELL 7.5 6.8 8.2 90.0 97.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, -Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 1.00 1.00
 0.98 1.00
ATOMS 5
ATOM 1 C1 MOL 1 0.150000 0.060000 0.250000 1.0 1 C
XY C2 C3 QUA K1
UANI 0.020 0.022 0.024 0.001 0.004 -0.002
4.10 0.0 0.010 -0.020 0.030 0.080 0.010 -0.020 0.030 0.015
ATOM 2 C2 MOL 1 0.300000 0.080000 0.390000 1.0 1 C
XY C1 C3 QUA K1
UANI 0.022 0.025 0.021 0.002 0.003 0.001
4.05 0.0 0.020 0.010 -0.030 0.090 -0.020 0.010 0.040 -0.010
ATOM 3 C3 MOL 1 0.020000 0.110000 0.330000 1.0 1 C
XY C1 C2 QUA K1
UANI 0.024 0.021 0.023 -0.001 0.005 0.002
3.95 0.0 -0.010 0.030 0.020 0.070 0.030 -0.010 0.020 0.020
ATOM 4 O1 MOL 1 0.160000 -0.140000 0.230000 1.0 1 O
ZX C1 C2 QUA K2
UANI 0.026 0.024 0.028 0.002 0.006 -0.001
5.96 0.0 0.020 0.010 0.050 -0.030 0.010 0.020 -0.040 0.010
ATOM 5 O2 MOL 1 0.700000 0.250000 0.750000 1.0 2 O
ZX O1 C1 MON K2
UISO 0.030
5.88 0.0
STOP
)";

// CONVAL ties the water's valence to the hydroxyl O across the mirror and
// AVEPVM C2 with C3; only the populations of the valence terms and
// multipoles are refined, against intensities computed from the model
// (WRIT HKL on the gemmi reflections to 0.6 A) with a fixed 1 % ripple. A
// tied population has no variable of its own, yet it is its reference's
// (per atom; the water's held value is half the hydroxyl's): the CIF gives
// it the reference's s.u., as for every refined population of the
// reference. The refinement keeps the electron count the declaration left
// (numpy on the parameter files: the copy across the mirror moved half of
// the O values' difference).
TEST(ExportsCif, TiedPopulationsCarryTheirReferencesSu) {
  ExportDir d;
  d.model(kTiedModel);
  const std::string grid = d.python(R"PY(
import gemmi
uc = gemmi.UnitCell(7.5, 6.8, 8.2, 90, 97, 90)
hkl = gemmi.make_miller_array(uc, gemmi.SpaceGroup('P 1 21/m 1'), 0.6)
open('grid.hkl', 'w').write(''.join('%d %d %d 1.0 1.0\n' % tuple(h) for h in hkl))
print('ALL OK', len(hkl))
)PY");
  ASSERT_TRUE(python_ok(grid)) << grid;
  auto r = d.run("HKLI I\nFILE DATA grid.hkl\nWRIT HKL calc.hkl\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string data = d.python(R"PY(
import math
out = []
for l in open('calc.hkl'):
    w = l.split()
    if l.startswith('!') or len(w) < 8: continue
    h, k, l, ic = int(w[0]), int(w[1]), int(w[2]), float(w[7])
    if ic < 1e-3: continue
    out.append('%4d%4d%4d%12.3f%10.3f\n' % (h, k, l, ic * (1 + 0.01 * math.sin(7 * h + 3 * k + 11 * l)), 0.01 * ic + 0.5))
open('data.hkl', 'w').write(''.join(out))
print('ALL OK' if len(out) > 1500 else 'FAILED %d' % len(out))
)PY");
  ASSERT_TRUE(python_ok(data)) << data;
  d.write("CONS.txt", "CONVAL O1 1 O2 1\nAVEPVM C2 1 C3 1\n");
  r = d.run("HKLI I\nFILE DATA data.hkl\nFILE CONS CONS.txt\nSELE SCA VAL PLM\nREFI LS 3\nWRIT CIFM t.cif\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(std::string(kReadPar) + R"PY(
import gemmi, glob
b = gemmi.cif.read('t.cif').sole_block()
names = 'Pv P00 P11 P1-1 P10 P20 P21 P2-1 P22 P2-2'.split()
rows = {r[0]: list(r)[1:] for r in b.find(['_atom_rho_multipole_atom_label'] + ['_atom_rho_multipole_coeff_' + n for n in names])}
def parse(t):  # value, s.u. (None without), unit of the last digit
    v = t.split('(')[0]
    u = 10.0 ** -(len(v.split('.')[1]) if '.' in v and v.split('.')[1] else 0)
    return float(v), (int(t.rstrip(')').split('(')[1]) * u if '(' in t else None), u
# Which terms the refinement gave a variable to: Pv and the quadrupole
# level of C2 and O1, Pv only of the water.
for tied, ref, terms in (('C3', 'C2', range(10)), ('O2', 'O1', [0])):
    for k in terms:
        if k == 1: continue
        t, r = parse(rows[tied][k]), parse(rows[ref][k])
        what = '%s %s: %s against %s %s' % (tied, names[k], rows[tied][k], ref, rows[ref][k])
        check(r[1] is not None and r[1] > 0, 'reference without s.u. ' + what)
        check(abs(t[0] - r[0]) <= 1.01 * max(t[2], r[2]), 'value ' + what)
        check(t[1] is not None and abs(t[1] - r[1]) <= 1.01 * max(t[2], r[2]), 's.u. ' + what)
for lab in rows:
    check(rows[lab][1] == '0.', lab + ' P00 not refined: ' + rows[lab][1])
check(all(v == '0.' for v in rows['O2'][2:]), 'O2 has no multipoles %s' % rows['O2'])
def electrons(path):
    return sum(a['pops'][0] * a['occ'] / a['mult'] for a in read_par(path)[2])
start = read_par('mol_01.par')[2]
pv = {a['name']: a['pops'][0] for a in start}
declared = electrons('mol_01.par') + 0.5 * (pv['O1'] - pv['O2'])
last = sorted(glob.glob('mol_[0-9][0-9].par'))[-1]
check(last != 'mol_01.par' and abs(electrons(last) - declared) < 2e-4,
      'electrons %s %.5f against %.5f' % (last, electrons(last), declared))
finish()
)PY");
  EXPECT_TRUE(python_ok(out)) << out << d.slurp("t.cif");
}

// Hydrogen atoms in the CIF (coreCIF's treatment codes and flags): refined
// freely they are "refall" with positions flagged "."; riding on their
// carriers (distance, angle and U ratio constraints) "constr" with
// positions flagged R, and the distances the constraints hold carry no s.u.
// in the bond and hydrogen-bond loops; not refined at all "noref" with the
// flags "." (nothing constrains them); refined under distance restraints
// "refall" with their positions flagged D (restrained), the displacements
// "." but U under rigid-bond restraints.
TEST(ExportsCif, RidingHydrogensAreConstrained) {
  const struct {
    const char* name;
    const char* constraints;
    const char* selection;
    const char* treatment;
    const char* posn;
    const char* adp;  // of the non-hydrogen atoms
    bool su;  // X-H distances with s.u.
  } cases[] = {
      {"free", "", "SELE SCA XYZ UIJ\n", "refall", ".", ".", true},
      {"riding", "FILE CONS CONSTRAIN.txt\nPREP CONS DIST\nPREP CONS ANGL\nPREP CONS URAT\nCONS ANGL\nCONS DIST\nCONS URAT\n",
       "SELE SCA XYZ UIJ\n", "constr", "R", ".", false},
      {"not refined", "", "SELE SCA XYZ UIJ NOH\n", "noref", ".", ".", false},
      {"restrained", "FILE REST RESTRAIN.txt\nPREP REST DIST\nPREP REST RIGB\n", "SELE SCA XYZ UIJ\n", "refall", "D", "U",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exporttest::ExportDir d;
    d.alanine();
    const auto r = d.run(std::string(c.constraints) + "SELE SCA\nREFI LS 2\n" + c.selection + "REFI LS 2\nWRIT CIF h.cif\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string(R"PY(
import gemmi
b = gemmi.cif.read('h.cif').sole_block()
bad = []
el = {r[0]: r[1] for r in b.find(['_atom_site_label', '_atom_site_type_symbol'])}
if b.find_value('_refine_ls_hydrogen_treatment') != ')PY") + c.treatment + R"PY(': bad.append(b.find_value('_refine_ls_hydrogen_treatment'))
for lab, posn, adp in b.find(['_atom_site_label', '_atom_site_refinement_flags_posn', '_atom_site_refinement_flags_adp']):
    if el[lab] == 'H':
        if posn != ')PY" + c.posn + R"PY(' or adp != '.': bad.append('flags %s %s %s' % (lab, posn, adp))
    elif adp != ')PY" + c.adp + R"PY(' or posn not in ('.', ')PY" + c.posn + R"PY('): bad.append('flags %s %s %s' % (lab, posn, adp))
su = )PY" + (c.su ? "True" : "False") + R"PY(
rows = list(b.find(['_geom_bond_atom_site_label_1', '_geom_bond_atom_site_label_2', '_geom_bond_distance']))
rows += [[r[0], r[1], r[2]] for r in b.find(['_geom_hbond_atom_site_label_D', '_geom_hbond_atom_site_label_H', '_geom_hbond_distance_DH'])]
xh = [r for r in rows if 'H' in (el[r[0]], el[r[1]])]
if not xh or any(('(' in r[2]) != su for r in xh): bad.append('X-H %s' % [list(r) for r in xh])
if any('(' not in r[2] for r in rows if 'H' not in (el[r[0]], el[r[1]])): bad.append('heavy-atom bonds without s.u.')
print('ALL OK' if not bad else bad)
)PY");
    EXPECT_TRUE(exporttest::python_ok(out)) << out;
  }
}

// Hydrogen atoms held at their X-H distances alone (CONDIS) and refined in
// the two directions left to them. A linear constraint can only shrink the
// variance of anything the model gives, so every angle and torsion through
// a hydrogen has an s.u. no larger than in the free refinement of the same
// data (a margin for the other cycles' point and goodness of fit, and one
// unit of the printed digit). The distance folds pin each hydrogen's
// variable across its bond: read as a coordinate, its inverse element gave
// s.u. of several degrees.
TEST(ExportsCif, AnglesThroughHydrogensHeldAtTheirDistances) {
  const char* runs[2][2] = {{"free.cif", ""}, {"held.cif", "FILE CONS CONSTRAIN.txt\nPREP CONS DIST\nCONS DIST\n"}};
  exporttest::ExportDir d;
  d.alanine();
  for (const auto& r : runs) {
    const auto res = d.run(std::string(r[1]) + "SELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\nREFI LS 3\nWRIT CIF " + r[0] + "\n");
    ASSERT_EQ(res.status, 0) << res.console;
  }
  const std::string out = d.python(R"PY(
import gemmi
def su(text):
    if '(' not in text: return None
    v, s = text.rstrip(')').split('(')
    return int(s) * 10.0 ** -(len(v.split('.')[1]) if '.' in v else 0), 10.0 ** -(len(v.split('.')[1]) if '.' in v else 0)
def rows(name):
    b = gemmi.cif.read(name).sole_block()
    el = {r[0]: r[1] for r in b.find(['_atom_site_label', '_atom_site_type_symbol'])}
    out = {}
    for r in b.find(['_geom_angle_atom_site_label_1', '_geom_angle_atom_site_label_2', '_geom_angle_atom_site_label_3', '_geom_angle']):
        out[('A',) + tuple(r[i] for i in range(3))] = r[3]
    for r in b.find(['_geom_torsion_atom_site_label_1', '_geom_torsion_atom_site_label_2', '_geom_torsion_atom_site_label_3',
                     '_geom_torsion_atom_site_label_4', '_geom_torsion']):
        out[('T',) + tuple(r[i] for i in range(4))] = r[4]
    return el, out
el, free = rows('free.cif')
_, held = rows('held.cif')
bad, n = [], 0
for key, text in held.items():
    if not any(el[l] == 'H' for l in key[1:]) or key not in free: continue
    s, f = su(text), su(free[key])
    if s is None or f is None: continue
    n += 1
    if s[0] > 1.5 * f[0] + s[1] + f[1]: bad.append((key, text, free[key]))
if n < 20: bad.append('only %d angles and torsions through hydrogen' % n)
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(exporttest::python_ok(out)) << out;
}

// Models of groups whose reflections the generation once listed more than
// once (P 63/m: each unique reflection up to three times) or listed beside
// the absences of the lattice (R -3: the R-centred absences with them):
// the completeness of the CIF and the missing reflections of WRIT MISS
// count the unique reflections of the group, as gemmi does.
const char* kBoricP63m = R"(CELL     4.9000   4.9000   6.4000  90.0000  90.0000 120.0000  0.71073
SYMM     6   P   CENTRO
 X , Y,  Z
 X-Y , X,  1/2+Z
 -Y , X-Y,  Z
 -X , -Y,  1/2+Z
 -X+Y , -X,  Z
 Y , -X+Y,  1/2+Z
EQUIV    56552  66503
SCALE  1   1.000000
KAPPA      3
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      3
ATOM     1  B1    MOL    1   0.333333   0.666667   0.250000  1.0000   6 B
 XY  O1_SYM66503 O1           OCT  K1      V0   M0   Q0
UANI  0.025300  0.025300  0.010450  0.012650  0.        0.
 3.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     2  O1    MOL    1   0.648953   0.872673   0.250000  1.0000   2 O
bXY  B1        H1           OCT  K2      V0   M0   Q0
UANI  0.013740  0.014160  0.006580  0.000280  0.        0.
 6.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     3  H1    MOL    1   0.704252   1.092401   0.250000  1.0000   2 H
 ZX  O1        B1           DIP  K3      V0   M0   Q0
UISO  0.025000
 1.00000  0.      0.     0.     0.
STOP
)";

const char* kTrichloroethaneR3 = R"(CELL     9.6000   9.6000  11.0000  90.0000  90.0000 120.0000  0.71073
SYMM     3   R   CENTRO
 X , Y,  Z
 -Y , X-Y,  Z
 -X+Y , -X,  Z
EQUIV    55502  55503
SCALE  1   1.000000
KAPPA      4
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      4
ATOM     1  C1    MOL    1   0.000000   0.000000   0.180000  1.0000   3 C
 ZX  C2        Cl1_SYM55503    OCT  K1      V0   M0   Q0
UANI  0.020590  0.020590  0.015070  0.010295  0.        0.
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     2  C2    MOL    1   0.000000   0.000000   0.319091  1.0000   3 C
 ZX  C1        H1           OCT  K2      V0   M0   Q0
UANI  0.016690  0.016690  0.013000  0.008345  0.        0.
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     3  Cl1   MOL    1   0.173832   0.000000   0.126367  1.0000   1 Cl
 ZX  C1        Cl1_SYM55503    HEX  K3      V0   M0   Q0
UANI  0.005620  0.011280  0.013740  -.000650  0.003160  0.000790
 7.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.
ATOM     4  H1    MOL    1   0.107049   0.107049   0.352119  1.0000   1 H
 ZX  C2        C1           DIP  K4      V0   M0   Q0
UISO  0.025000
 1.00000  0.      0.     0.     0.
STOP
)";

TEST(ExportsCif, CompletenessCountsTheUniqueReflectionsOfTrigonalAndHexagonalGroups) {
  struct Case {
    const char* name;
    const char* model;
    const char* group;
  };
  for (const Case& c : {Case{"P 63/m", kBoricP63m, "P 63/m"}, Case{"R -3", kTrichloroethaneR3, "R -3:H"}}) {
    SCOPED_TRACE(c.name);
    exporttest::ExportDir d;
    d.model(c.model);
    // Every fourth unique reflection to sin(theta)/lambda = 0.6 left out.
    const std::string made = d.python(std::string(kReadPar) + R"PY(
import gemmi
cell, cards, atoms = read_par('mol_01.par')
uc, sg = gemmi.UnitCell(*cell), gemmi.SpaceGroup(')PY" + c.group + R"PY(')
hkl = gemmi.make_miller_array(uc, sg, 0.5 / 0.6)
with open('data.hkl', 'w') as f:
    for i, h in enumerate(hkl):
        if i % 4 != 1:
            f.write('%4d%4d%4d%8.2f%8.2f\n' % (h[0], h[1], h[2], 100.0, 50.0))
print('ALL OK')
)PY");
    ASSERT_TRUE(python_ok(made)) << made;
    const auto r = d.run("DELF 1E9\nSELE SCA\nREFI LS 1\nWRIT CIF\nWRIT MISS\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string(kReadPar) + R"PY(
import gemmi
cell, cards, atoms = read_par('mol_01.par')
uc, sg = gemmi.UnitCell(*cell), gemmi.SpaceGroup(')PY" + c.group + R"PY(')
b = gemmi.cif.read('mol_02.CIF').sole_block()
lam = float(b.find_value('_diffrn_radiation_wavelength'))
s_full = math.sin(math.radians(float(b.find_value('_diffrn_reflns_theta_full')))) / lam
data = np.loadtxt('data.hkl', ndmin=2)
s_obs = np.array([0.5 / uc.calculate_d(list(map(int, r[:3]))) for r in data])
n_calc = len(gemmi.make_miller_array(uc, sg, 0.5 / s_full * (1 - 1e-7)))
n_obs = int((s_obs <= s_full * (1 + 1e-7)).sum())
frac = float(b.find_value('_diffrn_measured_fraction_theta_full'))
check(abs(frac - n_obs / n_calc) < 0.0015, 'completeness %s against %d/%d' % (frac, n_obs, n_calc))
missing = [list(map(int, l.split()[:3])) for l in open('missing.hkl') if l.split() and not l.startswith('!')]
check(len(missing) == len(gemmi.make_miller_array(uc, sg, 0.5 / 0.6)) - len(data), 'missing %d' % len(missing))
ops = sg.operations()
check(not any(ops.is_systematically_absent(h) for h in missing), 'absent reflections listed as missing')
finish()
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}


// A rock-salt-like P 2 3 cell of a = 7.02 A: data that end at h^2+k^2+l^2 =
// 196 end on two unequal sets of equal length, 14 0 0 and 12 6 4, and
// 2 s a = 14 there is an integer.
const char* kCubicP23 = R"(CELL     7.0200   7.0200   7.0200  90.0000  90.0000  90.0000  0.71073
SYMM    12   P
 X , Y,  Z
 -X , -Y,  Z
 -X , Y,  -Z
 X , -Y,  -Z
 Z , X,  Y
 Z , -X,  -Y
 -Z , -X,  Y
 -Z , X,  -Y
 Y , Z,  X
 -Y , Z,  -X
 Y , -Z,  -X
 -Y , -Z,  X
EQUIV    55505  56501
SCALE  1   1.000000
KAPPA      2
   1.000000   1.000000
   1.000000   1.000000
ATOMS      2
ATOM     1  Na1   MOL    1   0.000000   0.000000   0.000000  1.0000  12 Na
 ZX  Cl1       Cl1_SYM55505    DIP  K1      V0   M0   Q0
UISO  0.010000
 0.00000  0.      0.     0.     0.
ATOM     2  Cl1   MOL    1   0.500000   0.000000   0.000000  1.0000   4 Cl
 ZX  Na1       Na1_SYM56501    DIP  K2      V0   M0   Q0
UISO  0.012000
 8.00000  0.      0.     0.     0.
STOP
)";

// Data complete to the sinTheta/lambda of 14 0 0 and 12 6 4: every unique
// reflection gemmi lists to that limit is counted as calculated, and the
// completeness is one, not above.
TEST(ExportsCif, CompletenessCountsTheReflectionsAtTheDataLimit) {
  exporttest::ExportDir d;
  d.model(kCubicP23);
  const std::string made = d.python(R"PY(
import gemmi
uc, sg = gemmi.UnitCell(7.02, 7.02, 7.02, 90, 90, 90), gemmi.SpaceGroup('P 2 3')
hkl = gemmi.make_miller_array(uc, sg, 7.02 / 14 * (1 - 1e-6))
last = sorted(tuple(h) for h in hkl if h[0]**2 + h[1]**2 + h[2]**2 == 196)
assert [sorted(map(abs, h)) for h in last] == [[0, 0, 14], [4, 6, 12], [4, 6, 12]], last
assert max(h[0]**2 + h[1]**2 + h[2]**2 for h in hkl) == 196
with open('data.hkl', 'w') as f:
    for h in hkl:
        f.write('%4d%4d%4d%8.2f%8.2f\n' % (h[0], h[1], h[2], 100.0, 50.0))
print(len(hkl))
print('ALL OK')
)PY");
  ASSERT_TRUE(python_ok(made)) << made;
  const std::string n = made.substr(0, made.find('\n'));
  const auto r = d.run("DELF 1E9\nSELE SCA\nREFI LS 1\nWRIT CIF\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string listing = d.slurp("zerna.out");
  EXPECT_NE(listing.find("# unique calc reflections (extinct excluded) : " + n + "\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("completeness is larger than one"), std::string::npos) << listing;
  EXPECT_NE(d.slurp("mol_02.CIF").find("_diffrn_measured_fraction_theta_max     1.000\n"), std::string::npos);
}

// A hand-made bromoacetic acid in P 21 (polar axis b), Cu K-alpha.
const char* kBromoacetic = R"(CELL     7.0000   7.2000   8.1000  90.0000  98.0000  90.0000  1.54184
SYMM     2   P
 X , Y,  Z
 -X , 1/2+Y,  -Z
SCALE  1   1.000000
KAPPA      3
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      3
ATOM     1  Br1   MOL    1   0.219610   0.208330   0.299210  1.0000   1 Br
 ZX  C1        C2           HEX  K1      V0   M0   Q0
UANI  0.033000  0.027000  0.030000  0.001000  0.001500  -.000800
 7.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.
ATOM     2  C1    MOL    1   0.496760   0.208330   0.299210  1.0000   1 C
 ZX  Br1       C2           OCT  K2      V0   M0   Q0
UANI  0.022000  0.018000  0.020000  0.001000  0.001000  -.000800
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     3  C2    MOL    1   0.569610   0.405560   0.299210  1.0000   1 C
 XY  C1        Br1          OCT  K3      V0   M0   Q0
UANI  0.022000  0.018000  0.020000  0.001000  0.001000  -.000800
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
STOP
)";

// Data of a polar crystal keep each Friedel mate apart; the unique set may
// hold the mate of h k l as -h -k -l or as its equivalent h -k l. Either
// way the pair is one reflection of the completeness, and a pair of which
// one mate was measured is not missing.
TEST(ExportsCif, CompletenessAndMissingCountFriedelMatesOnceInEitherLayout) {
  for (const char* mate : {"(-h, -k, -l)", "(h, -k, l)"}) {
    SCOPED_TRACE(mate);
    exporttest::ExportDir d;
    d.model(kBromoacetic);
    // The unique reflections to sin(theta)/lambda = 0.6: every seventh left
    // out, of every third off the mirror plane the mate alone, of every
    // fifth both.
    const std::string made = d.python(std::string(R"PY(
import gemmi
uc, sg = gemmi.UnitCell(7.0, 7.2, 8.1, 90, 98, 90), gemmi.SpaceGroup('P 1 21 1')
with open('data.hkl', 'w') as f:
    for i, (h, k, l) in enumerate(gemmi.make_miller_array(uc, sg, 0.5 / 0.6)):
        if i % 7 == 3:
            continue
        if k == 0 or i % 3 != 0:
            f.write('%4d%4d%4d%8.2f%8.2f\n' % (h, k, l, 100.0, 5.0))
        if k != 0 and (i % 3 == 0 or i % 5 == 0):
            f.write('%4d%4d%4d%8.2f%8.2f\n' % ()PY") + mate + R"PY( + (90.0, 5.0)))
print('ALL OK')
)PY");
    ASSERT_TRUE(python_ok(made)) << made;
    const auto r = d.run("DELF 1E9\nSELE SCA\nREFI LS 1\nWRIT CIF\nWRIT MISS\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string(kReadPar) + R"PY(
import gemmi
uc, sg = gemmi.UnitCell(7.0, 7.2, 8.1, 90, 98, 90), gemmi.SpaceGroup('P 1 21 1')
ops = sg.operations()
def laue_class(h):
    # the reflection's images and their Friedel opposites
    images = [tuple(op.apply_to_hkl(h)) for op in ops.sym_ops]
    return min(images + [tuple(-x for x in m) for m in images])
data = [list(map(int, r[:3])) for r in np.loadtxt('data.hkl', ndmin=2)]
s_obs = [0.5 / uc.calculate_d(h) for h in data]
b = gemmi.cif.read('mol_02.CIF').sole_block()
lam = float(b.find_value('_diffrn_radiation_wavelength'))
s_full = math.sin(math.radians(float(b.find_value('_diffrn_reflns_theta_full')))) / lam
seen = set(laue_class(h) for h, s in zip(data, s_obs) if s <= s_full * (1 + 1e-7))
n_calc = len(gemmi.make_miller_array(uc, sg, 0.5 / s_full * (1 - 1e-7)))
frac = float(b.find_value('_diffrn_measured_fraction_theta_full'))
check(abs(frac - len(seen) / n_calc) < 0.0015, 'completeness %s against %d/%d' % (frac, len(seen), n_calc))
seen = set(laue_class(h) for h in data)
expected = set(laue_class(list(h)) for h in gemmi.make_miller_array(uc, sg, 0.5 / max(s_obs) * (1 - 1e-6))
               if 0.5 / uc.calculate_d(list(h)) >= min(s_obs) * (1 - 1e-6)) - seen
missing = [laue_class(list(map(int, l.split()[:3]))) for l in open('missing.hkl') if l.split() and not l.startswith('!')]
check(len(missing) == len(set(missing)), 'a pair listed twice')
check(set(missing) == expected, 'missing %d, of them not missing %d; expected %d' %
      (len(missing), len(set(missing) - expected), len(expected)))
finish()
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}
// Mg and Fe sharing the two metal sites of an olivine-like Pnma crystal,
// their occupancies changed after the read (SUMOCC through CONS OCC, ZERO
// OCC): the formula, its weight, the density and F(000) of the CIF, and the
// F(000) row of FCAL, are those of the atom loop gemmi reads from the same
// file, not those of the occupancies the model was read with.
TEST(ExportsCif, FormulaAndF000FollowOccupanciesChangedAfterTheRead) {
  struct Case {
    const char* commands;
    const char* formula;
  };
  const Case cases[] = {{"FILE CONS occ.cons\nCONS OCC\n", "Fe0.2 Mg1.8 O4 Si"}, {"ZERO OCC\n", "Fe2 Mg2 O4 Si"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    ExportDir d;
    d.model(testsupport::test_data_text("olivine-mixed.par"));
    d.write("occ.cons", "SUMOCC Mg1 1 Fe1 1\nSUMOCC Mg2 1 Fe2 1\n");
    const auto r = d.run(std::string(c.commands) + "WRIT CIF\nWRIT FCAL\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string cif = d.slurp("mol_02.CIF");
    EXPECT_NE(cif.find(std::string("_chemical_formula_sum      '") + c.formula + "'"), std::string::npos) << cif.substr(0, 400);
    const std::string out = d.python(R"PY(
import gemmi, glob
doc = gemmi.cif.read('mol_02.CIF').sole_block()
s = gemmi.make_small_structure_from_block(doc)
z = int(doc.find_value('_cell_formula_units_Z'))
cell_sites = s.get_all_unit_cell_sites()
f000 = sum(x.occ * x.element.atomic_number for x in cell_sites)
weight = sum(x.occ * x.element.weight for x in cell_sites) / z
density = weight * z / s.cell.volume * 1.66054
num = lambda tag: float(doc.find_value(tag).split('(')[0])
fcal = [l.split() for l in open(glob.glob('*.FCAL')[0]) if not l.startswith('!')]
row000 = [float(r[6]) for r in fcal if r[:3] == ['0', '0', '0']]
ok = abs(num('_exptl_crystal_F_000') - f000) < 0.05 and abs(num('_chemical_formula_weight') - weight) < 0.05
ok = ok and abs(num('_exptl_crystal_density_diffrn') - density) < 0.002
ok = ok and len(row000) == 1 and abs(row000[0] - f000) < 0.05
print('ALL OK' if ok else 'FAILED', f000, weight, density, row000, num('_exptl_crystal_F_000'),
      num('_chemical_formula_weight'), num('_exptl_crystal_density_diffrn'))
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// The olivine-like crystal with a second metal on the two shared sites
// whose symbol holds a small letter a..d (Ca, Nb, Cd): that letter is the
// element's, not a disorder part, so WRIT SHEL, CIF and PDB keep the names
// whole ("C 1" of Ca1 before) and put no atom in a part; a name that ends
// with its letter (Fe1a) is in a part.
TEST(ExportsCif, ElementLettersInNamesOfMixedSitesAreNoDisorderParts) {
  struct Case {
    const char* element;
    const char* name1;
    const char* name2;
    bool part;
  };
  const Case cases[] = {
      {"Ca", "Ca1", "Ca2", false}, {"Nb", "Nb1", "Nb2", false}, {"Cd", "Cd1", "Cd2", false}, {"Fe", "Fe1a", "Fe2a", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name1);
    std::string par = testsupport::test_data_text("olivine-mixed.par");
    par = std::regex_replace(par, std::regex("Fe1(?=[ _])"), c.name1);
    par = std::regex_replace(par, std::regex("Fe2(?=[ _])"), c.name2);
    par = std::regex_replace(par, std::regex(" Fe  \n"), std::string(" ") + c.element + "  \n");
    exporttest::ExportDir d;
    d.model(par);
    const auto r = d.run("WRIT SHEL\nWRIT CIF\nWRIT PDB\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string(R"PY(
import gemmi
name1, name2, part = ')PY") + c.name1 + "', '" + c.name2 + "', " + (c.part ? "True" : "False") + R"PY(
kept = lambda n: n[:-1] if part else n
ins = open('mol_01.ins').read().splitlines()
atoms = [l.split()[0] for l in ins if l[:1].isalpha() and len(l.split()) > 5 and l.split()[1].isdigit()]
parts = [l for l in ins if l.startswith('PART') and l.split()[1] != '0']
doc = gemmi.cif.read('mol_01.CIF').sole_block()
t = doc.find(['_atom_site_label', '_atom_site_disorder_group'])
groups = {r[0]: r[1] for r in t}
pdb = [l for l in open('mol_01.pdb') if l.startswith(('ATOM', 'HETATM'))]
alt = {l[12:16].strip(): l[16] for l in pdb}
ok = kept(name1) in atoms and kept(name2) in atoms and (len(parts) == 2) == part
ok = ok and name1 in groups and (groups[name1] == '1') == part and (groups[name1] in '.?') == (not part)
ok = ok and all((a != ' ') == part for n, a in alt.items() if n.startswith(kept(name1)[:2]))
print('ALL OK' if ok else 'FAILED', atoms, parts, groups, alt)
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// A chlorine split over two parts (Cl1a 0.7, Cl2b 0.3) at a nickel on the
// inversion centre: the CIF's angle loop never pairs the two alternative
// positions (they do not coexist), as WRIT ANGL leaves them out, and keeps
// every angle within a part.
TEST(ExportsCif, AngleLoopLeavesOutPairsOfTwoDisorderParts) {
  exporttest::ExportDir d;
  d.model(R"(CELL 6.2000 7.8000 8.4000 90.0 103.0 90.0 0.71073
SYMM 2 P CENTRO
 X,Y,Z
 -X,1/2+Y,1/2-Z
WSIG 1.0
SCALE 1 1.0
FMULT 1.0
UOVER 0.0 ISO
KAPPA 1
 1.0 1.0
EQUIV 55551
DUMMY 0
ATOMS 4
ATOM 1 Ni1 MOL 1 0.0 0.0 0.0 1.0 2 Ni
ZX Cl1a O1 MON K1
UANI 0.0132 0.0108 0.0120 0.0010 0.0030 -0.0005
10.0 0.0
ATOM 2 O1 MOL 1 0.288959 0.093477 -0.052055 1.0 1 O
ZX Ni1 Cl1a MON K1
UANI 0.022 0.018 0.020 0.001 0.005 -0.0005
6.0 0.0
ATOM 3 Cl1a MOL 1 0.181594 -0.022399 0.283418 0.7 1 Cl
ZX Ni1 O1 MON K1
UANI 0.0198 0.0162 0.0180 0.0010 0.0045 -0.0005
7.0 0.0
ATOM 4 Cl2b MOL 1 0.231594 0.007601 0.263418 0.3 1 Cl
ZX Ni1 O1 MON K1
UANI 0.0198 0.0162 0.0180 0.0010 0.0045 -0.0005
7.0 0.0
STOP
)");
  const auto r = d.run("WRIT CIF u.cif\nWRIT ANGL\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(R"PY(
import gemmi
b = gemmi.cif.read('u.cif').sole_block()
rows = [tuple(r) for r in b.find(['_geom_angle_atom_site_label_1', '_geom_angle_atom_site_label_2',
                                  '_geom_angle_atom_site_label_3'])]
lst = open('zerna.out').read()
listed = lst[lst.index('ANALYSIS OF  BOND  ANGLES'):].split('-' * 47)[0].count(' / ')
ends = [frozenset((r[0], r[2])) for r in rows]
bad = []
if frozenset(('Cl1a', 'Cl2b')) in ends: bad.append('Cl1a-Ni1-Cl2b listed')
for part in ('Cl1a', 'Cl2b'):
    if ends.count(frozenset((part, 'O1'))) != 4: bad.append('%s-Ni1-O1 rows %d' % (part, ends.count(frozenset((part, 'O1')))))
    if ends.count(frozenset((part,))) != 1: bad.append('%s-Ni1-%s rows' % (part, part))
if len(rows) != listed: bad.append('rows %d listing %d' % (len(rows), listed))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(exporttest::python_ok(out)) << out;
}

// S_all is the restrained goodness of fit of the model written, that of the
// sum the least squares minimise: on F^2 (HKLI I) the intensity residuals,
// sqrt((sum w (Io - Ic)^2 + restraint terms) / (N + R - P)) over the FCF's
// reflections; on F (the same data as amplitudes) that of the amplitudes.
// Without restraints it is the CIF's goodness of fit of the refined
// quantity. A step whose last shift is damped, left short of convergence or
// corrected after it (a hydrogen's negative Uiso set to 0) wrote a model
// other than the one the last cycle's sum predicts: S_all is still that of
// the model written, its distances recomputed from the parameter file.
TEST(ExportsCif, RestrainedGoodnessOfFitIsThatOfTheMinimisedSum) {
  const char* kDistances = "DISTAN O1 1 C3 1 1.20 0.0002\nDISTAN O2 1 C3 1 1.30 0.0002\n";
  const struct {
    const char* name;
    const char* start;
    const char* step;  // after the scale's own cycles
    const char* rest;
    bool amplitudes;
    char terms;  // restraint terms: 0 none, 'l' from the log, 'd' distances of the model written
  } cases[] = {
      {"F^2", "", "SELE SCA XYZ UIJ NOH\nREFI LS 6\n", "", false, 0},
      {"F", "HKLI F FORMAT (3I4,2F8.2)\nFILE DATA f.hkl\n", "SELE SCA XYZ UIJ NOH\nREFI LS 6\n", "", true, 0},
      {"F^2 with SIMUIJ and BIJMIN", "FILE REST r.txt\n", "SELE SCA XYZ UIJ NOH\nREFI LS 6\n",
       "SIMUIJ O1 1 O2 1 0.005\nBIJMIN N1 1 3.0 1.0\n", false, 'l'},
      {"F^2, hydrogens' negative Uiso set to 0", "", "SELE SCA XYZ UIJ\nREFI LS 6\n", "", false, 0},
      {"F^2, tight distances, one cycle", "FILE REST r.txt\n", "SELE SCA XYZ UIJ NOH\nREFI LS 1\n", kDistances,
       false, 'd'},
      {"F^2, tight distances, damped", "FILE REST r.txt\n", "SELE SCA XYZ UIJ NOH\nREFI LS 4 DAMP 0.5\n", kDistances,
       false, 'd'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exporttest::ExportDir d;
    d.alanine();
    d.write("r.txt", c.rest);
    // The positive intensities as amplitudes, sF = sI / 2F.
    const std::string made = d.python(R"PY(
out = []
for l in open('data.hkl'):
    if len(l) < 28: continue
    i, s = float(l[12:20]), float(l[20:28])
    if i > 0: out.append(l[:12] + '%8.2f%8.3f\n' % (i ** 0.5, s / (2 * i ** 0.5)))
open('f.hkl', 'w').write(''.join(out))
print(len(out))
)PY");
    const auto r = d.run(std::string(c.start) + "SELE SCA\nREFI LS 2\n" + c.step +
                             "WRIT CIF c.cif\nWRIT FCF c.fcf\nWRIT PARA w.par\n",
                         !c.amplitudes);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string("amplitudes, terms = ") + (c.amplitudes ? "True" : "False") + ", '" +
                                     (c.terms ? std::string(1, c.terms) : std::string()) + "'" + R"PY(
import gemmi, numpy as np, re
c = gemmi.cif.read('c.cif').sole_block()
s_all = float(c.find_value('_refine_ls_restrained_S_all'))
gof = float(c.find_value('_refine_ls_goodness_of_fit_ref'))
n, p = int(c.find_value('_refine_ls_number_reflns')), int(c.find_value('_refine_ls_number_parameters'))
nr = int(c.find_value('_refine_ls_number_restraints'))
bad = []
if not amplitudes:
    f = gemmi.cif.read('c.fcf').sole_block()
    a = np.array([[float(v) for v in r] for r in f.find(['_refln_F_squared_meas', '_refln_F_squared_sigma', '_refln_F_calc'])])
    q = (((a[:, 0] - a[:, 2] ** 2) / a[:, 1]) ** 2).sum()
    if len(a) != n: bad.append('N %d %d' % (len(a), n))
    # The goodness of fit is the reflections' own S: no restraint in it.
    if abs(gof - np.sqrt(q / (n - p))) > 6e-4: bad.append('gof %s, reflections %s' % (gof, np.sqrt(q / (n - p))))
    if terms == 'l':
        log = open('RESTRAIN.log').read().split('===> STEP_No')[-1]
        m = re.findall(r'Total Number of Restraints:\s+(\d+)\s+goodness of fit:\s+([\d.]+)', log)
        k, g = int(m[-1][0]), float(m[-1][1])
        # The terms the log lists: six DUIJ/SIG of the SIMUIJ pair, three of BIJMIN.
        r = [float(l[10 + 10 * j:20 + 10 * j]) for l in log.splitlines() if l.startswith('DUIJ/SIG=') for j in range(6)]
        b = [float(x) for x in re.findall(r'RESTRAIN BIJMIN:.*gof=\s*([\d.]+)', log)]
        terms_n = len(r) + 3 * len(b)
        if k != nr or k != terms_n or len(r) != 6 or len(b) != 1: bad.append('restraints %d %d %d' % (k, nr, terms_n))
        q += sum(x * x for x in r) + sum(3 * x * x for x in b)
    if terms == 'd':
        lines = open('w.par').read().splitlines()
        cell = gemmi.UnitCell(*[float(x) for x in next(l for l in lines if l.startswith('CELL')).split()[1:7]])
        xyz = {l.split()[2]: gemmi.Fractional(*[float(x) for x in l.split()[5:8]]) for l in lines if l.startswith('ATOM ')}
        r = []
        for l in open('r.txt'):
            w = l.split()
            dist = cell.orthogonalize(xyz[w[1]]).dist(cell.orthogonalize(xyz[w[3]]))
            r.append((dist - float(w[5])) / float(w[6]))
        if nr != len(r): bad.append('restraints %d %d' % (nr, len(r)))
        q += sum(x * x for x in r)
    want = np.sqrt(q / (n + nr - p))
    if abs(s_all / want - 1) > 0.001: bad.append('S_all %s recomputed %s' % (s_all, want))
if not terms and abs(s_all / gof - 1) > 0.001: bad.append('S_all %s gof %s' % (s_all, gof))
print('ALL OK' if not bad else bad)
)PY");
    EXPECT_TRUE(exporttest::python_ok(out)) << out << made;
  }
}

// The f'' multiplier eta refined from 0.5 against data simulated from the
// polar bromine model (eta 1): the next parameter file carries the value
// the listing ends with, and the CIF gives the Flack-type x = (1 - eta)/2
// of the model written, with s.u. su(eta)/2. A refinement that keeps eta
// fixed determines no absolute structure: "?" again, eta kept.
TEST(ExportsCif, RefinedEtaIsWrittenAndGivesTheFlackParameter) {
  exporttest::ExportDir d;
  std::string par = testsupport::test_data_text("p21-bromo.par");
  const size_t at = par.find("FMULT     1.00000");
  ASSERT_NE(at, std::string::npos);
  par.replace(at, 17, "FMULT 0.5");
  d.model(par);
  d.write("d.hkl", testsupport::test_data_text("p21-bromo-friedel.hkl"));
  const char* kCheck = R"PY(
import gemmi
bad = []
def check(ok, what):
    if not ok: bad.append(what)
def fmult(path):
    return [float(l.split()[1]) for l in open(path) if l.startswith('FMULT')]
def cif_value(text):
    v, s = text.split('(')
    unit = 10.0 ** -(len(v.split('.')[1]) if '.' in v else 0)
    return float(v), unit, int(s.rstrip(')')) * unit
written = fmult('mol_02.par')
if stage == 1:
    rows = [l.split() for l in open('zerna.out') if l.startswith('f" multiplier')]
    eta, su = float(rows[-1][4]), float(rows[-1][5])
    check(written == [round(eta, 5)], 'refined FMULT %s, listing %s' % (written, eta))
    check(abs(eta - 1) < 0.15 and su > 0, 'eta %s(%s) from 0.5 for data of eta 1' % (eta, su))
    b = gemmi.cif.read('eta.cif').sole_block()
    text = b.find_value('_refine_ls_abs_structure_Flack')
    check('(' in text, 'x with its s.u.: %s' % text)
    x, unit, sx = cif_value(text) if '(' in text else (9, 0, 9)
    check(abs(x - (1 - written[0]) / 2) <= unit / 2 + 1e-6, 'x %s for eta %s' % (x, written[0]))
    check(abs(sx - su / 2) <= unit + 1e-6, 'su(x) %s for su(eta) %s' % (sx, su))
    check('eta' in b.find_value('_refine_ls_abs_structure_details'), 'details')
else:
    check(written == fmult('mol_01.par'), 'FMULT after a refinement keeping it: %s' % written)
    b = gemmi.cif.read('fixed.cif').sole_block()
    check(b.find_value('_refine_ls_abs_structure_Flack') == '?', 'x without eta refined')
    check(b.find_value('_refine_ls_abs_structure_details') == '?', 'details without eta refined')
print('ALL OK' if not bad else bad)
)PY";
  const std::string data = "HKLI I\nFILE DATA d.hkl\n";
  auto r = d.run(data + "SELE SCA FMU\nREFI LS 3\nWRIT CIF eta.cif\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  std::string out = d.python("stage = 1\n" + std::string(kCheck));
  EXPECT_TRUE(exporttest::python_ok(out)) << out;
  // The refined model as the start of a refinement keeping eta fixed.
  d.write("mol_01.par", d.slurp("mol_02.par"));
  r = d.run(data + "SELE SCA\nREFI LS 1\nWRIT CIF fixed.cif\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  out = d.python("stage = 2\n" + std::string(kCheck));
  EXPECT_TRUE(exporttest::python_ok(out)) << out;
}

// Each Friedel pair of the P 1 21 1 data averaged into one record, as a
// reduction that merges the mates writes it: mates of h k l are -h -k -l
// and, through the 2-fold, h -k l.
std::string friedel_averaged(const std::string& text) {
  struct Rec {
    int h, k, l, n;
    double y, s2;
  };
  std::vector<Rec> recs;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Rec r{0, 0, 0, 1, 0.0, 0.0};
    double s = 0.0;
    std::istringstream w(line);
    if (!(w >> r.h >> r.k >> r.l >> r.y >> s)) continue;
    r.s2 = s * s;
    auto mate = std::find_if(recs.begin(), recs.end(), [&](const Rec& q) {
      return (q.h == -r.h && q.k == -r.k && q.l == -r.l) || (q.h == r.h && q.k == -r.k && q.l == r.l);
    });
    if (mate == recs.end()) {
      recs.push_back(r);
    } else {
      mate->y += r.y, mate->s2 += r.s2, ++mate->n;
    }
  }
  std::string out;
  char b[96];
  for (const Rec& r : recs) {
    std::snprintf(b, sizeof b, "%4d%4d%4d%12.3f%10.3f\n", r.h, r.k, r.l, r.y / r.n, std::sqrt(r.s2) / r.n);
    out += b;
  }
  return out;
}

// Eta refined where the data cannot determine it: a centrosymmetric
// crystal, or reflections whose Friedel mates were averaged. The run warns,
// and the CIF gives no Flack-type x, which would read as a determined
// absolute structure (or a racemic twin), but "?" as without eta refined.
TEST(ExportsCif, UndeterminedEtaGivesNoFlackParameter) {
  const std::string par = testsupport::test_data_text("p21-bromo.par");
  const std::string hkl = testsupport::test_data_text("p21-bromo-friedel.hkl");
  std::string centro = par;
  const size_t at = centro.find("SYMM     2   P   ");
  ASSERT_NE(at, std::string::npos);
  centro.replace(at, 17, "SYMM     2   P   CENTRO");
  struct Case {
    const char* name;
    std::string par, hkl;
    const char* why;
  };
  const Case cases[] = {
      {"centrosymmetric crystal", centro, hkl, "the crystal is centrosymmetric"},
      {"Friedel mates averaged", par, friedel_averaged(hkl), "the reflections hold no Friedel pair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exporttest::ExportDir d;
    d.model(c.par);
    d.write("d.hkl", c.hkl);
    const auto r = d.run("HKLI I\nFILE DATA d.hkl\nSELE SCA FMU\nREFI LS 3\nWRIT CIF eta.cif\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string listing = d.slurp("zerna.out");
    EXPECT_NE(listing.find(std::string("FMU: ETA (FMULT) refined but not determined: ") + c.why), std::string::npos)
        << listing;
    const std::string out = d.python(R"PY(
import gemmi
b = gemmi.cif.read('eta.cif').sole_block()
got = [b.find_value('_refine_ls_abs_structure_Flack'), b.find_value('_refine_ls_abs_structure_details')]
print('ALL OK' if got == ['?', '?'] else got)
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// REFI LS 0 runs no cycle: S_all is still that of the model written, the
// goodness of fit over the FCF's reflections, not 0.
TEST(ExportsCif, RestrainedGoodnessOfFitWithoutCycles) {
  exporttest::ExportDir d;
  d.alanine();
  const auto r = d.run("SELE SCA\nREFI LS 0\nWRIT CIF c.cif\nWRIT FCF c.fcf\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(R"PY(
import gemmi, numpy as np
c = gemmi.cif.read('c.cif').sole_block()
s_all = float(c.find_value('_refine_ls_restrained_S_all'))
gof = float(c.find_value('_refine_ls_goodness_of_fit_ref'))
n, p = int(c.find_value('_refine_ls_number_reflns')), int(c.find_value('_refine_ls_number_parameters'))
f = gemmi.cif.read('c.fcf').sole_block()
a = np.array([[float(v) for v in r] for r in f.find(['_refln_F_squared_meas', '_refln_F_squared_sigma', '_refln_F_calc'])])
want = np.sqrt((((a[:, 0] - a[:, 2] ** 2) / a[:, 1]) ** 2).sum() / (n - p))
bad = []
if len(a) != n: bad.append('N %d %d' % (len(a), n))
if not s_all > 0.1 or abs(s_all / gof - 1) > 0.001: bad.append('S_all %s gof %s' % (s_all, gof))
if abs(s_all / want - 1) > 0.002: bad.append('S_all %s recomputed %s' % (s_all, want))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(exporttest::python_ok(out)) << out;
}

// A run without REFI has no refined parameters: the parameter count and
// the figures built on it (goodness of fit, restrained S, shift/su) are
// unknown, also after a SELE; the agreement factors of the model are
// written, the same as those of a REFI LS 0 of it, which gives the lot.
TEST(ExportsCif, RefinementFiguresWithoutRefinementAreUnknown) {
  struct Case {
    const char* name;
    const char* commands;
    bool refined;
  };
  const Case cases[] = {
      {"no refinement", "", false},
      {"selection without refinement", "SELE SCA\n", false},
      {"REFI LS 0", "SELE SCA\nREFI LS 0\n", true},
  };
  std::vector<std::string> r_factors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exporttest::ExportDir d;
    d.alanine();
    const auto r = d.run(std::string(c.commands) + "WRIT CIF c.cif\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string("REFINED = ") + (c.refined ? "True" : "False") + R"PY(
import gemmi
b = gemmi.cif.read('c.cif').sole_block()
bad = []
for tag in ['number_parameters', 'goodness_of_fit_ref', 'restrained_S_all', 'shift/su_max', 'shift/su_mean']:
    v = b.find_value('_refine_ls_' + tag)
    if REFINED != (v != '?'): bad.append('%s %s' % (tag, v))
if REFINED and int(b.find_value('_refine_ls_number_parameters')) != 1: bad.append('parameters')
r = [b.find_value('_refine_ls_' + t) for t in ['R_factor_all', 'R_factor_gt', 'wR_factor_ref', 'wR_factor_gt']]
if not all(0.0 < float(x) < 1.0 for x in r): bad.append('R %s' % r)
print('R', ' '.join(r))
print('ALL OK' if not bad else bad)
)PY");
    EXPECT_TRUE(exporttest::python_ok(out)) << out;
    const size_t at = out.find("R ");
    r_factors.push_back(at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at));
  }
  for (const std::string& x : r_factors) EXPECT_EQ(x, r_factors.back());
}

}  // namespace
}  // namespace zerna
