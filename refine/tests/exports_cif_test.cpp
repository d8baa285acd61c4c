// The CIF of a refined model read back by gemmi: cell, operators, labels,
// positions, occupancies and Uij of the parameter file to printed
// precision, index limits and completeness against numpy and gemmi, the
// multipole and local-axes loops of WRIT CIFM against the parameter file,
// CIFs after a conjugate-gradient refinement and with a SYM transformation;
// the summary file and the matrix listing.
#include <gtest/gtest.h>

#include <regex>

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
ops = sorted(gemmi.Op(v.strip("'")).wrap().triplet() for v in b.find_values('_symmetry_equiv_pos_as_xyz'))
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

TEST(ExportsCif, ConjugateGradientAndUreaFilesParse) {
  ExportDir d;
  d.urea();
  const auto r = d.run("SELE SCA\nREFI CG 1\nWRIT CIF\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cif = d.slurp("mol_02.CIF");
  EXPECT_EQ(cif.substr(0, 36), "# for CIF use LS refinement, not CG\n");
  EXPECT_NE(cif.find("_atom_site_symmetry_multiplicity"), std::string::npos);
  const std::string out = d.python(R"PY(
import gemmi
s = gemmi.read_small_structure('mol_02.CIF')
ok = s.spacegroup_hm.replace(' ', '') == 'P-421m' and len(s.sites) == 5 and all(x.occ == 1.0 for x in s.sites)
ok = ok and len(s.get_all_unit_cell_sites()) == 16
print('ALL OK' if ok else 'FAILED %s %d' % (s.spacegroup_hm, len(s.get_all_unit_cell_sites())))
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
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

// Hydrogen atoms in the CIF: refined freely they are "refall" with
// positions flagged "."; riding on their carriers (distance, angle and U
// ratio constraints) "constr" with positions flagged R, and the distances
// the constraints hold carry no s.u. in the bond and hydrogen-bond loops.
TEST(ExportsCif, RidingHydrogensAreConstrained) {
  const struct {
    const char* name;
    const char* constraints;
    const char* treatment;
    const char* posn;
    bool su;  // X-H distances with s.u.
  } cases[] = {
      {"free", "", "refall", ".", true},
      {"riding", "FILE CONS CONSTRAIN.txt\nPREP CONS DIST\nPREP CONS ANGL\nPREP CONS URAT\nCONS ANGL\nCONS DIST\nCONS URAT\n",
       "constr", "R", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exporttest::ExportDir d;
    d.alanine();
    const auto r = d.run(std::string(c.constraints) + "SELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\nREFI LS 2\nWRIT CIF h.cif\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string(R"PY(
import gemmi
b = gemmi.cif.read('h.cif').sole_block()
bad = []
el = {r[0]: r[1] for r in b.find(['_atom_site_label', '_atom_site_type_symbol'])}
if b.find_value('_refine_ls_hydrogen_treatment') != ')PY") + c.treatment + R"PY(': bad.append(b.find_value('_refine_ls_hydrogen_treatment'))
for lab, posn in b.find(['_atom_site_label', '_atom_site_refinement_flags_posn']):
    want = ')PY" + c.posn + R"PY(' if el[lab] == 'H' else '.'
    if posn != want: bad.append('posn %s %s' % (lab, posn))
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

}  // namespace
}  // namespace zerna
