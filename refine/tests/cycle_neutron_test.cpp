// Neutron refinement of a hand-made P 21 21 21 crystal (methanol-hydrate-
// hd.par: anisotropic hydrogen, the hydroxyl site shared by H4 0.6 and D4
// 0.4, isotropic extinction 30) against intensities simulated from it
// (methanol-hydrate-hd.hkl, SHELX HKLF 4, by scripts/simulate_reflections.cpp
// with "neutron", seed 11, to 0.8 A^-1), run by the built Zerna.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "exports_fixture.h"

namespace zerna::exporttest {
namespace {

// The true model with its coordinates moved by up to 0.02 A, its Uij of all
// but the shared site made 25 % larger and H4/D4 at 0.5/0.5, from a fixed
// seed; EXTIN set as asked.
const char* kStart = R"PY(
import re, sys
rng = np.random.default_rng(5)
L = open('true.par').read().split('\n')
out, i = [], 0
while i < len(L):
    l = L[i]
    w = l.split()
    if l.startswith('ATOM ') and len(w) > 10:
        mixed = w[2] in ('H4', 'D4')
        p = l.index(w[5])
        x = [float(v) + (0 if mixed else rng.normal() * 0.002) for v in w[5:8]]
        rest = l[l.index(w[8], p) + len(w[8]):]
        out.append(l[:p] + '%8.6f   %8.6f   %8.6f  %6.4f' % (x[0], x[1], x[2], 0.5 if mixed else float(w[8])) + rest)
        out.append(L[i + 1])
        f = 1.0 if mixed else 1.25
        u = [float(v) * f for v in L[i + 2].split()[1:]]
        out.append('UANI  ' + '  '.join('%8.6f' % v if v >= 0 else '-' + ('%.6f' % -v)[1:] for v in u))
        i += 3
        continue
    if l.startswith('EXTIN'):
        l = re.sub(r'EXTIN +[0-9.]+', 'EXTIN  %s' % EXT, l)
    out.append(l)
    i += 1
open('mol_01.par', 'w').write('\n'.join(out))
print('ALL OK')
)PY";

class NeutronRefinement : public ::testing::Test {
 protected:
  void start(const std::string& ext) {
    dir_.write("true.par", testsupport::test_data_text("methanol-hydrate-hd.par"));
    dir_.write("data.hkl", testsupport::test_data_text("methanol-hydrate-hd.hkl"));
    dir_.write("occ.cons", "SUMOCC H4 1 D4 1\n");
    const std::string out = dir_.python(std::string(kReadPar) + "EXT = '" + ext + "'\n" + kStart);
    ASSERT_TRUE(python_ok(out)) << out;
  }
  RunResult run(const std::string& commands) {
    dir_.write("zerna.inp", "RADI NEUT\nFILE PARA mol_01.par\nHKLI I\nFILE DATA data.hkl\n" + commands + "EXIT\n");
    return testsupport::run_zerna(dir_.dir(), "zerna.inp");
  }
  ExportDir dir_;
};

// Scale and extinction first, then the occupancy of the shared site with
// the coordinates and Uij of the others: the true model comes back, every
// hydrogen tensor positive definite, C-H at 1.090 A with its s.u., and the
// CIF says the data are neutron data.
TEST_F(NeutronRefinement, RecoversTheModelFromHklf4Intensities) {
  start("0.00000");
  const RunResult r = run("FILE CONS occ.cons\nSELE SCA EXT\nREFI LS 3\nCONS\nSELE SCA OCC EXT + XYZ UIJ NOD\n"
                          "REFI LS 8\nWRIT CIF n.cif\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = dir_.python(std::string(kReadPar) + R"PY(
import gemmi, glob
_, _, truth = read_par('true.par')
cell, _, fit = read_par(sorted(glob.glob('mol_0*.par'))[-1])
M = orth(cell)
for t, a in zip(truth, fit):
    d = np.linalg.norm(M @ (np.array(a['xyz']) - np.array(t['xyz'])))
    check(d < 0.003, '%s %.4f A from the true position' % (a['name'], d))
    du = np.max(np.abs(np.array(a['u']) - np.array(t['u'])))
    check(du < 0.0015, '%s Uij %.5f from the true ones' % (a['name'], du))
    if a['el'] in ('H', 'D'):
        check(np.linalg.eigvalsh(u_cart(cell, a['u'])).min() > 0, '%s U not positive definite' % a['name'])
occ = {a['name']: a['occ'] for a in fit}
check(abs(occ['H4'] - 0.6) < 0.01 and abs(occ['H4'] + occ['D4'] - 1) < 1e-4, 'H4 %.4f D4 %.4f' % (occ['H4'], occ['D4']))
ext = [float(l.split()[1]) for l in open(sorted(glob.glob('mol_0*.par'))[-1]) if l.startswith('EXTIN')][0]
check(abs(ext - 30) < 1, 'extinction %.5f' % ext)
b = gemmi.cif.read('n.cif').sole_block()
check(b.find_value('_diffrn_radiation_probe') == 'neutron', 'probe %s' % b.find_value('_diffrn_radiation_probe'))
gof = float(b.find_value('_refine_ls_goodness_of_fit_ref'))
check(0.8 < gof < 1.2, 'goodness of fit %.3f' % gof)
bonds = {(r[0], r[1]): r[2] for r in b.find('_geom_bond_', ['atom_site_label_1', 'atom_site_label_2', 'distance'])}
for h in ('H1', 'H2', 'H3'):
    v = bonds.get(('C1', h), '?')
    check('(' in v and abs(float(v.split('(')[0]) - 1.09) < 0.002, 'C1-%s %s' % (h, v))
finish()
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// A start far above the crystal's extinction takes the strong low-angle
// reflections past the pole of the primary Gaussian fit (1 + Bx = 0 for
// B < 0): their y was NaN, every R factor NaN and the least squares stopped
// on a "singular" matrix. Damped cycles now bring 4000 down to the true 30.
TEST_F(NeutronRefinement, StrongExtinctionStartStaysFinite) {
  std::string par = testsupport::test_data_text("methanol-hydrate-hd.par");
  const size_t e = par.find("EXTIN 30.00000");
  ASSERT_NE(e, std::string::npos);
  par.replace(e, 14, "EXTIN 4000.000");
  dir_.write("mol_01.par", par);
  dir_.write("data.hkl", testsupport::test_data_text("methanol-hydrate-hd.hkl"));
  const RunResult r = run("WRIT RFAC\nSELE SCA EXT\nREFI LS 20 DAMP 0.1\nREFI LS 5\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = dir_.slurp("zerna.out");
  EXPECT_EQ(lst.find("NaN"), std::string::npos);
  const std::string out = dir_.python(std::string(kReadPar) + R"PY(
import glob
ext = [float(l.split()[1]) for l in open(sorted(glob.glob('mol_0*.par'))[-1]) if l.startswith('EXTIN')][0]
check(abs(ext - 30) < 1, 'extinction %.5f' % ext)
finish()
)PY");
  EXPECT_TRUE(python_ok(out)) << out;
}

// The atom words took only type H for hydrogen: NOH refined D4 with the
// carbon and oxygens (in the X-ray step after the neutron one it moved off
// H4's site and the multipoles diverged), HYD and the hydrogen's bond
// dipole of PLM left it out. O1, C1, O2 and seven hydrogen sites.
TEST(DeuteriumSelection, AtomWordsTakeDeuteriumForHydrogen) {
  struct Case {
    const char* sele;
    const char* count;
  };
  const Case cases[] = {{"XYZ NOH", "XYZ: refining  9 "},
                        {"XYZ HYD", "XYZ: refining  21 "},
                        {"UIJ NOH", "UIJ: refining  18 "},
                        {"PLM HYD", "PLM: refining  7 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sele);
    ExportDir d;
    d.model(testsupport::test_data_text("methanol-hydrate-hd.par"));
    d.write("data.hkl", testsupport::test_data_text("methanol-hydrate-hd.hkl"));
    const RunResult r = d.run(std::string("SELE ") + c.sele + "\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    EXPECT_NE(lst.find(c.count), std::string::npos) << lst.substr(lst.find("SELEction of Refined"), 300);
  }
}

// Nuclear scattering lengths are real: |F(h)| = |F(-h)| whatever ETA, and
// no observation depends on it. SELE FMU under RADI NEUT leaves ETA out of
// the refinement and says why, with the Friedel mates apart or merged and
// with RADI NEUT before SELE or after it: the cycles are those of the same
// selection without FMU (same number of variables, same model) and the CIF
// gives no Flack parameter. Before, ETA took a shift of 2 sigma in every
// cycle and moved the Uij.
TEST(NeutronEta, LeftOutOfTheRefinementWithItsReason) {
  const std::string merged = testsupport::test_data_text("methanol-hydrate-hd.hkl");
  std::string apart;  // every record followed by its Friedel mate
  {
    std::istringstream in(merged);
    std::string l;
    while (std::getline(in, l)) {
      int h = 0, k = 0, m = 0;
      if (l.size() < 12 || std::sscanf(l.substr(0, 12).c_str(), "%4d%4d%4d", &h, &k, &m) != 3) continue;
      char mate[40];
      std::snprintf(mate, sizeof mate, "%4d%4d%4d", -h, -k, -m);
      apart += l + "\n" + mate + l.substr(12) + "\n";
    }
  }
  const struct {
    const char* name;
    const std::string& hkl;
    bool radi_after_sele;
  } cases[] = {{"FriedelApart", apart, false}, {"FriedelMerged", merged, false}, {"RadiAfterSele", apart, true}};
  const std::string why = "cannot be determined: neutron data (real scattering lengths";
  const std::string done = "ETA left out of the refinement";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDir with_eta, without;
    for (ExportDir* d : {&with_eta, &without}) {
      d->model(testsupport::test_data_text("methanol-hydrate-hd.par"));
      d->write("data.hkl", c.hkl);
      const std::string sele = std::string("SELE SCA XYZ UIJ NOD") + (d == &with_eta ? " FMU" : "") + "\n";
      const RunResult r = d->run(c.radi_after_sele ? sele + "RADI NEUT\nREFI LS 3\nWRIT CIF n.cif\n"
                                                   : "RADI NEUT\n" + sele + "REFI LS 3\nWRIT CIF n.cif\n");
      ASSERT_EQ(r.status, 0) << r.console;
      d->write("console.txt", r.console);
      const int told = d == &with_eta ? 1 : 0;
      // The console's closing summary repeats it on one line.
      EXPECT_EQ(testsupport::count_of(r.console, "\n " + done), told) << r.console;
      const std::string lst = d->slurp("zerna.out");
      EXPECT_EQ(testsupport::count_of(lst, done), told);
      EXPECT_EQ(lst.find(why) != std::string::npos, told == 1);
      // The selection's own line calls ETA refined only when SELE came
      // before the data were known to be neutron data.
      EXPECT_EQ(lst.find("FMU: refining ETA") != std::string::npos, told == 1 && c.radi_after_sele);
      EXPECT_EQ(lst.find("FMU: ETA (Flack,Acta Cryst A39,1983) not refined") != std::string::npos,
                told == 1 && !c.radi_after_sele);
    }
    const std::string out = with_eta.python(std::string(kReadPar) + "OTHER = '" + without.str() + "'\n" + R"PY(
import gemmi, re
def nvar(path):
    rows = [l.split() for l in open(path) if re.match(r'\s*\d+/\s*\d+\s+\d+/\s*\d+\s', l)]
    return [int(w[6]) for w in rows]
def fmult(path):
    return [l.split()[1] for l in open(path) if l.startswith('FMULT')]
_, _, a = read_par('mol_02.par')
_, _, b = read_par(OTHER + '/mol_02.par')
check(len(a) == len(b), 'atoms %d %d' % (len(a), len(b)))
d = max(abs(x - y) for p, q in zip(a, b) for x, y in zip(p['xyz'] + p['u'], q['xyz'] + q['u']))
check(d < 2e-6, 'the model differs by %.2g from the one refined without FMU' % d)
check(fmult('mol_02.par') == fmult('mol_01.par'), 'FMULT %s' % fmult('mol_02.par'))
n, m = nvar('console.txt'), nvar(OTHER + '/console.txt')
check(n and n == m, 'variables %s, without FMU %s' % (n, m))
x = gemmi.cif.read('n.cif').sole_block().find_value('_refine_ls_abs_structure_Flack')
check(x == '?', 'Flack %s' % x)
finish()
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

}  // namespace
}  // namespace zerna::exporttest
