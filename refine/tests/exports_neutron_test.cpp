// Neutron files of a hand-made C 2/c model (Ni and Cl on the two-fold axis,
// a half-occupied water oxygen on it, a water disordered over two parts,
// anisotropic hydrogen): the calculated structure factors and F(000) of
// FCAL, FOUR and FCF against a numpy sum over the unit cell, the agreement
// after the reflection writers, and the uncertainties of the distances once
// a values-only pass has run after the refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "exports_fixture.h"

namespace zerna::exporttest {
namespace {

// Noise-free intensities I = |F|^2, sigma^2 = 1 + (0.02 I)^2, of the model
// to sin(theta)/lambda 0.6 (data.hkl), and the amplitudes (truth.txt).
// Lengths (fm) of Sears (1992), as the program's table holds them.
const char* kTruth = R"PY(
import gemmi
B = {'H': -3.739, 'O': 5.803, 'Ni': 10.3, 'Cl': 9.577}
cell, cards, atoms = read_par('mol_01.par')
uc = gemmi.UnitCell(*cell)
ops = list(gemmi.SpaceGroup('C 1 2/c 1').operations())
Nst = np.diag([uc.reciprocal().a, uc.reciprocal().b, uc.reciprocal().c])

def fcalc(hkl):
    H = np.array(hkl, float)
    F = np.zeros(len(H), complex)
    for a in atoms:
        x = np.array(a['xyz'])
        u = a['u']
        U = np.array([[u[0], u[3], u[4]], [u[3], u[1], u[5]], [u[4], u[5], u[2]]])
        Us = Nst @ U @ Nst
        seen = []
        for op in ops:
            R = np.array(op.rot, float) / op.DEN
            y = R @ x + np.array(op.tran, float) / op.DEN
            if any(np.allclose((y - z + 0.5) % 1 - 0.5, 0, atol=1e-5) for z in seen):
                continue
            seen.append(y)
            T = np.exp(-2 * np.pi**2 * np.einsum('ni,ij,nj->n', H, R @ Us @ R.T, H))
            F += a['occ'] * B[a['el']] * T * np.exp(2j * np.pi * H @ y)
    return F
)PY";

class NeutronFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.model(testsupport::test_data_text("nickel-aqua-neutron.par"));
    const std::string out = dir_.python(std::string(kReadPar) + kTruth + R"PY(
hkl = [tuple(int(v) for v in h) for h in gemmi.make_miller_array(uc, gemmi.SpaceGroup('C 1 2/c 1'), 1 / 1.2)]
F = fcalc(hkl)
with open('data.hkl', 'w') as f:
    for h, v in zip(hkl, F):
        i = abs(v)**2
        f.write('%4d%4d%4d %14.4f %12.4f\n' % (h + (i, math.sqrt(1 + (0.02 * i)**2))))
print('ALL OK', len(hkl))
)PY");
    ASSERT_TRUE(python_ok(out)) << out;
  }
  RunResult run(const std::string& commands) {
    dir_.write("zerna.inp", "RADI NEUT\nFILE PARA mol_01.par\nHKLI I\nFILE DATA data.hkl\n" + commands + "EXIT\n");
    return testsupport::run_zerna(dir_.dir(), "zerna.inp");
  }
  // The ">>>" lines of the listing: R1(F) first.
  std::vector<double> r1_lines() {
    std::vector<double> r;
    std::istringstream in(dir_.slurp("zerna.out"));
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 4, ">>> ") == 0) {
        double v = -1.0;
        std::istringstream(l.substr(4)) >> v;
        r.push_back(v);
      }
    return r;
  }
  ExportDir dir_;
};

// The (0,0,0) row of FCAL and FOUR is the sum of the cell's scattering
// lengths (fm), as every other row of them; the electrons of the cell
// (440) were written instead.
TEST_F(NeutronFiles, FcalcAndF000AgreeWithTheSumOverTheCell) {
  const RunResult r = run("WRIT FCAL DYNA fc.fcal\nWRIT FOUR fo.four\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = dir_.python(std::string(kReadPar) + kTruth + R"PY(
f000 = sum(a['occ'] * B[a['el']] * 8 / a['mult'] for a in atoms)
rows = [l.split() for l in open('fc.fcal') if l.strip() and not l.startswith('!')]
hkl = [tuple(int(v) for v in r[:3]) for r in rows]
zc = np.array([float(r[4]) + 1j * float(r[5]) for r in rows])
F = fcalc(hkl)
check(hkl[0] == (0, 0, 0) and abs(zc[0].real - f000) < 2e-3, 'FCAL F(000) %s, sum of lengths %.4f' % (rows[0], f000))
# 8 (Ni/2 + 2 O + Cl/2 + O3/4 + O4) + 52 H = 230.386 - 52 * 3.739 fm
check(abs(f000 - 35.958) < 1e-3, 'sum of lengths %.4f' % f000)
d = np.abs(zc[1:] - F[1:])
check(len(rows) > 30000 and d.max() < 2e-3, 'FCAL rows %d, largest difference %.5f' % (len(rows), d.max()))
four = [l.split() for l in open('fo.four') if l.strip() and not l.startswith('!')]
check(four[0][:3] == ['0', '0', '0'] and abs(float(four[0][4]) - f000) < 2e-3, 'FOUR F(000) %s' % four[0])
finish()
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
  // The map of these coefficients is a nuclear density: its error estimate
  // is in fm/A^3, and the file says where its numbers come from for the
  // programs that draw the map.
  const std::string lst = dir_.slurp("zerna.out");
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(\n sigma\(delta_rho\) = +[0-9.]+ +fm/A3\n)"))) << lst;
  EXPECT_EQ(lst.find("e/A3"), std::string::npos);
  const std::string four = dir_.slurp("fo.four");
  const size_t said = four.find("\n!  Fo and Fc from neutron diffraction (scattering lengths in fm)\n");
  EXPECT_NE(said, std::string::npos);
  EXPECT_LT(said, four.find("\n  0   0   0"));
}

// The agreement report of the FCF writer recomputed the calculated values
// with the X-ray loop: the FCF held Fc = 0, later agreement factors were
// 99.99 % and the CIF's R(gt) and wR2 were 1.
TEST_F(NeutronFiles, ReflectionWritersKeepTheNeutronValues) {
  const RunResult r = run("WRIT FCF n.fcf\nWRIT RFAC\nWRIT CIF n.cif\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<double> r1 = r1_lines();
  ASSERT_GE(r1.size(), 2u);
  for (double v : r1) EXPECT_LT(v, 0.05);
  const std::string cif = dir_.slurp("n.cif");
  auto item = [&](const std::string& name) {
    const size_t p = cif.find(name + " ");
    EXPECT_NE(p, std::string::npos) << name;
    return p == std::string::npos ? -1.0 : std::stod(cif.substr(p + name.size()));
  };
  EXPECT_LT(item("_refine_ls_R_factor_gt"), 0.001);
  EXPECT_LT(item("_refine_ls_wR_factor_ref"), 0.001);
  const std::string out = dir_.python(std::string(kReadPar) + kTruth + R"PY(
doc = gemmi.cif.read('n.fcf')
b = doc.sole_block()
t = b.find('_refln_', ['index_h', 'index_k', 'index_l', 'F_calc'])
hkl = [(int(r[0]), int(r[1]), int(r[2])) for r in t]
fc = np.array([float(r[3]) for r in t])
F = np.abs(fcalc(hkl))
check(len(hkl) > 1000 and np.max(np.abs(fc - F)) < 2e-3, 'FCF F_calc, largest difference %.4f' % np.max(np.abs(fc - F)))
obs = [l.split() for l in open('data.hkl')]
gt = sum(1 for o in obs if float(o[3]) > 2 * float(o[4]))
n = int(gemmi.cif.read('n.cif').sole_block().find_value('_reflns_number_gt'))
check(n == gt, '_reflns_number_gt %d, I > 2 sigma(I) %d' % (n, gt))
finish()
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// The CIF of a neutron refinement named the X-ray wave functions as the
// scattering source and held no scattering length; the CIF and the FCF gave
// the cell's electrons as F(000), not the sum of lengths FOUR and FCAL hold.
TEST_F(NeutronFiles, CifAndFcfRecordTheNeutronScattering) {
  const RunResult r = run("WRIT FCF n.fcf\nWRIT CIF n.cif\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = dir_.python(std::string(kReadPar) + kTruth + R"PY(
f000 = sum(a['occ'] * B[a['el']] * 8 / a['mult'] for a in atoms)
b = gemmi.cif.read('n.cif').sole_block()
rows = {gemmi.cif.as_string(r[0]): r for r in b.find('_atom_type_', ['symbol', 'scat_length_neutron', 'scat_source'])}
check(sorted(rows) == sorted(B), 'atom types %s' % sorted(rows))
for el, v in B.items():
    if el in rows:
        check(abs(float(rows[el][1]) - v) < 1e-4, '%s length %s, table %.3f' % (el, rows[el][1], v))
        check('neutron' in rows[el][2] and 'Koga' not in rows[el][2], '%s source %s' % (el, rows[el][2]))
check(abs(float(b.find_value('_exptl_crystal_F_000')) - f000) < 0.01, 'CIF F000 %s, sum %.3f' % (b.find_value('_exptl_crystal_F_000'), f000))
fcf = gemmi.cif.read('n.fcf').sole_block()
check(abs(float(fcf.find_value('_exptl_crystal_F_000')) - f000) < 0.01, 'FCF F000 %s' % fcf.find_value('_exptl_crystal_F_000'))
finish()
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// A values-only neutron pass (WRIT RFAC, the R factors of WRIT CIF) built
// the normal equations over the inverse of the last refinement: the
// distances then had uncertainties of thousands of angstroms. With
// noise-free data the cell term alone remains: Ni1-Cl1 lies along b, so
// su(d) = d su(b) / b = 2.4 * 0.001 / 8.
TEST_F(NeutronFiles, DistanceUncertaintiesAfterAValuesOnlyPass) {
  dir_.write("CONSTRAIN", "");
  const RunResult r = run("FILE CONS CONSTRAIN\nPREP CONS FIXY\nPREP CONS OCC\nSELE SCA XYZ UIJ OCC\nREFI LS 3\n"
                          "WRIT RFAC\nWRIT DIST\nWRIT CIF n.cif\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = dir_.slurp("zerna.out");
  const size_t p = lst.find("Ni1   MOL    1  --  Cl1   MOL    1 ");
  ASSERT_NE(p, std::string::npos) << lst;
  std::istringstream row(lst.substr(p + 36, 60));
  double d = 0.0, su = 0.0;
  row >> d >> su;
  EXPECT_NEAR(d, 2.4, 1e-4);
  EXPECT_NEAR(su, 2.4 * 0.001 / 8.0, 2e-5);
  const std::string cif = dir_.slurp("n.cif");
  EXPECT_NE(cif.find("Ni1    Cl1    2.4000(3)"), std::string::npos) << cif.substr(cif.find("_geom_bond_distance"), 600);
  // A bond of a disordered part: its su is the cell's, below 0.0002.
  const size_t q = cif.find("\nO4Aa   H4A1a  ");
  ASSERT_NE(q, std::string::npos);
  std::istringstream bond(cif.substr(q + 15, 20));
  std::string text;
  bond >> text;
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(0\.9[67]\d*\(1?\d\))"))) << text;
}

// The water's parts refined against data of a 0.6317/0.3683 split, from the
// model's 0.6/0.4, its occupancies tied by the PREP CONS OCC lines: the CIF
// wrote two decimals and no s.u., and 0.6317 came back 0.63 through
// Import2Zerna. Now a refined occupancy has its
// s.u., the tied ones their reference's (the same for Q and 1 - Q), the
// fixed ones their held value; gemmi and Import2Zerna read back the model's.
TEST_F(NeutronFiles, CifOccupanciesCarryTheirUncertainties) {
  const std::string data = dir_.python(std::string(kReadPar) + kTruth + R"PY(
for a in atoms:
    if a['name'][-1] in 'ab' and a['name'][:2] in ('O4', 'H4'):
        a['occ'] = 0.6317 if a['name'][-1] == 'a' else 0.3683
hkl = [tuple(int(v) for v in h) for h in gemmi.make_miller_array(uc, gemmi.SpaceGroup('C 1 2/c 1'), 1 / 1.2)]
with open('data.hkl', 'w') as f:
    for h, v in zip(hkl, fcalc(hkl)):
        i = abs(v)**2
        f.write('%4d%4d%4d %14.4f %12.4f\n' % (h + (i, math.sqrt(1 + (0.02 * i)**2))))
print('ALL OK')
)PY");
  ASSERT_TRUE(python_ok(data)) << data;
  dir_.write("CONSTRAIN", "");
  const RunResult r =
      run("FILE CONS CONSTRAIN\nPREP CONS FIXY\nPREP CONS OCC\nCONS OCC\nSELE SCA XYZ UIJ OCC\nREFI LS 6\n"
          "WRIT CIF n.cif\n");
  ASSERT_EQ(r.status, 0) << r.console;
  std::string console;
  ASSERT_TRUE(testsupport::run_in(dir_.dir(), testsupport::build_dir() + "/import/Import2Zerna",
                                  dir_.str() + "n.cif C back.par", console))
      << console;
  const std::string out = dir_.python(std::string(kReadPar) + R"PY(
import gemmi, glob, re
_, _, fit = read_par(sorted(glob.glob('mol_0*.par'))[-1])
_, _, rt = read_par('back.par')
b = gemmi.cif.read('n.cif').sole_block()
text = dict(zip(b.find_values('_atom_site_label'), b.find_values('_atom_site_occupancy')))
site = {s.label: s.occ for s in gemmi.read_small_structure('n.cif').sites}
def su(t):
    m = re.fullmatch(r'(\d\.(\d+))\((\d+)\)', t)
    return m and int(m.group(3)) * 10.0**-len(m.group(2))
qa = text['O4Aa']
check(su(qa) and 0 < su(qa) < 0.01, 'O4Aa occupancy %s without its s.u.' % qa)
check(abs(float(qa.split('(')[0]) - 0.6317) < 3 * (su(qa) or 0) + 1e-3, 'O4Aa occupancy %s, data of 0.6317' % qa)
for n in ('H4A1a', 'H4A2a'):
    check(text[n] == qa, '%s occupancy %s, tied to O4Aa %s' % (n, text[n], qa))
for n in ('O4Bb', 'H4B1b', 'H4B2b'):
    q = text[n]
    check(su(q) == su(qa), '%s occupancy %s, its s.u. not O4Aa %s' % (n, q, qa))
    check(abs(float(q.split('(')[0]) + float(qa.split('(')[0]) - 1) < 1.5e-4, '%s %s + O4Aa %s' % (n, q, qa))
check(text['Ni1'] == '1', 'Ni1 occupancy %s' % text['Ni1'])
occ = {a['name']: a['occ'] for a in fit}
for a in rt:
    check(abs(a['occ'] - occ[a['name']]) < 1.5e-4, '%s: %.4f after the round trip, %.4f refined' % (a['name'], a['occ'], occ[a['name']]))
for n, q in site.items():
    if '(' in text[n]:
        check(abs(q - float(text[n].split('(')[0])) < 1e-9, '%s: gemmi reads %g from %s' % (n, q, text[n]))
finish()
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// Caesium chloride of ions (types Cs+ and Cl-, the caesium ion the one
// species beyond xenon with a built-in length) in a P 1 cell of 4.123 A.
// The CIF's atom-type loop held no row, as neither name is an element
// symbol: a loop without values is no CIF, and the lengths the refinement
// took were lost. The lengths are checked against gemmi's (Sears 1992).
const char* kCsClIons = R"PAR(WSIG      1.00000   ! weighting scheme
CELL     4.1230   4.1230   4.1230  90.0000  90.0000  90.0000  1.00000
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000
SYMM     1   P
 X , Y,  Z
SCALE  1   1.000000
FMULT     1.00000
UOVER     0.00000   ISO
EXTIN  0.00000   GAUSSIAN      ISOT   TYP1      !  G*10^4
DUMMY      0
KAPPA      2
   1.000000   1.000000        !  #   1       1 MOL Cs1       1x
   1.000000   1.000000        !  #   2       1 MOL Cl1       1x
ATOMS      2
ATOM     1  Cs1   MOL    1   0.000000   0.000000   0.000000  1.0000   1 Cs+
 ZX  Cl1       Cl1_SYM44501    HEX  K1      V0   M0   Q0
UISO  0.020000
 9.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.
ATOM     2  Cl1   MOL    1   0.500000   0.500000   0.500000  1.0000   1 Cl-
 ZX  Cs1       Cs1_SYM55601    HEX  K2      V0   M0   Q0
UISO  0.020000
 7.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.
ANHAR    0    3    ! number_of_anharmonic_atoms  max_order
STOP
)PAR";

TEST(NeutronIons, CifAtomTypesOfAModelOfIons) {
  ExportDir dir;
  dir.model(kCsClIons);
  const std::string made = dir.python(R"PY(
import math, gemmi
b = {'Cs': gemmi.Element('Cs').neutron92.get_coefs()[0], 'Cl': gemmi.Element('Cl').neutron92.get_coefs()[0]}
with open('data.hkl', 'w') as f:
    for h in range(-4, 5):
        for k in range(-4, 5):
            for l in range(0, 5):
                s = math.sqrt(h * h + k * k + l * l) / (2 * 4.123)
                if s == 0 or s > 0.5 or (l == 0 and (k < 0 or (k == 0 and h < 0))):
                    continue
                F = (b['Cs'] + b['Cl'] * (-1) ** (h + k + l)) * math.exp(-8 * math.pi ** 2 * 0.02 * s * s)
                f.write('%4d%4d%4d %14.4f %12.4f\n' % (h, k, l, F * F, math.sqrt(1 + (0.02 * F * F) ** 2)))
print('ALL OK')
)PY");
  ASSERT_TRUE(python_ok(made)) << made;
  dir.write("zerna.inp", "RADI NEUT\nFILE PARA mol_01.par\nHKLI I\nFILE DATA data.hkl\nWRIT CIF n.cif\nEXIT\n");
  const RunResult r = testsupport::run_zerna(dir.dir(), "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = dir.python(R"PY(
import gemmi
bad = []
b = {'Cs': gemmi.Element('Cs').neutron92.get_coefs()[0], 'Cl': gemmi.Element('Cl').neutron92.get_coefs()[0]}
blk = gemmi.cif.read('n.cif').sole_block()
rows = {gemmi.cif.as_string(r[0]): r for r in blk.find('_atom_type_', ['symbol', 'scat_length_neutron'])}
if sorted(rows) != ['Cl', 'Cs']:
    bad.append('atom types %s' % sorted(rows))
for el, v in b.items():
    if el in rows and abs(float(rows[el][1]) - v) > 0.005:
        bad.append('%s length %s, gemmi %.3f' % (el, rows[el][1], v))
f000 = float(blk.find_value('_exptl_crystal_F_000'))
if abs(f000 - sum(b.values())) > 0.01:
    bad.append('F000 %.3f, sum %.3f' % (f000, sum(b.values())))
print('ALL OK' if not bad else bad)
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
  // Every loop of the file holds values.
  const std::string cif = dir.slurp("n.cif");
  const size_t loop = cif.find("_atom_type_scat_source");
  ASSERT_NE(loop, std::string::npos);
  EXPECT_NE(cif.substr(loop, 120).find("'Cl' 'Cl'"), std::string::npos) << cif.substr(loop, 300);
}

}  // namespace
}  // namespace zerna::exporttest
