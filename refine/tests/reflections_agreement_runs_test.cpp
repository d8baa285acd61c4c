// Agreement figures of whole Zerna runs recomputed by numpy from the files
// the same run writes: the goodness of fit in the header of the parameter
// file.
// Data: the first-run example's reflections (simulated from true.par) with
// extra noise drawn by numpy, refined from the true model.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;
using exporttest::python_ok;

// alanine.hkl -> noisy.hkl: each intensity gets normal noise of standard
// deviation sqrt(extra_sig^2 sigma^2 + extra_abs^2 + (extra_rel I)^2); the
// sigma written is the true one of the noise when `true_sigma`, else the
// file's own (so the data then scatter more than their sigmas say).
std::string noisy_data_script(double extra_sig, double extra_abs, double extra_rel, bool true_sigma) {
  return "import numpy as np\n"
         "rng = np.random.default_rng(7)\n"
         "out = []\n"
         "for l in open('alanine.hkl'):\n"
         "    w = l.split(); h, k, m = map(int, w[:3]); I, s = float(w[3]), float(w[4])\n"
         "    e = np.sqrt((" + std::to_string(extra_sig) + " * s) ** 2 + " + std::to_string(extra_abs) +
         " ** 2 + (" + std::to_string(extra_rel) + " * max(I, 0)) ** 2)\n"
         "    sw = np.sqrt(s * s + e * e) if " + (true_sigma ? "True" : "False") + " else s\n"
         "    out.append('%4d%4d%4d%12.3f%10.3f\\n' % (h, k, m, I + e * rng.standard_normal(), sw))\n"
         "open('noisy.hkl', 'w').writelines(out)\n"
         "print('ALL OK')\n";
}

void first_run_files(ExportDir& d) {
  d.model(testsupport::slurp_file(exporttest::source("examples/first-run/true.par")));
  d.write("alanine.hkl", testsupport::slurp_file(exporttest::source("examples/first-run/alanine.hkl")));
}

// The header's "g.o.f.(F**p)" is the goodness of fit of the refined
// quantity, sqrt(sum w (Yo - Yc)^2 / (n - p)) with w = 1/sigmaw^2 of F
// (p = 1) or of F^2 (p = 2): recomputed from the weighted FCF (F^2) and the
// FOUR file (F, with wsigFo) of the model the file holds (REFI LAST). Weak
// data make the two differ by several units of the last digit written.
TEST(AgreementRuns, HeaderGoodnessOfFitIsThatOfTheRefinedQuantity) {
  struct Case {
    const char* what;
    const char* mode;
    int power;
  };
  const Case cases[] = {{"refined on F^2", "", 2}, {"refined on F", "HKLR F\n", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExportDir d;
    first_run_files(d);
    ASSERT_TRUE(python_ok(d.python(noisy_data_script(0.0, 3.0, 0.0, true))));
    const auto r = d.run(std::string(c.mode) +
                             "HKLI I\nFILE DATA noisy.hkl\nSELE SCA XYZ\nREFI LS 2 LAST\n"
                             "WRIT FOUR f.four\nWRIT FCFW w.fcf\n",
                         false);
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_TRUE(d.exists("mol_02.par"));
    const std::string out = d.python(std::string(R"PY(
import gemmi, re
import numpy as np
power = )PY") + std::to_string(c.power) + R"PY(
head = open('mol_02.par').read()
m = re.search(r'! g\.o\.f\.\(F\*\*(\d)\) =\s*(\S+) Nvar=\s*(\d+)\s+Nref=\s*(\d+)', head)
if not m:
    print('FAILED: no goodness-of-fit line'); raise SystemExit
label, gof, nvar, nref = int(m.group(1)), float(m.group(2)), int(m.group(3)), int(m.group(4))
four = np.array([[float(v) for v in l.split()[3:14]] for l in open('f.four')
                 if l.strip() and not l.startswith('!') and l.split()[:3] != ['0', '0', '0']])
fo, fc, wsf = four[:, 4], four[:, 5], four[:, 8]
b = gemmi.cif.read('w.fcf').sole_block()
t = np.array([[float(v) for v in row] for row in b.find(['_refln_F_squared_calc', '_refln_F_squared_meas',
                                                        '_refln_F_squared_sigma'])])
ic, io, swi = t.T
bad = []
if len(fo) != nref or len(io) != nref:
    bad.append('reflections: header %d, FOUR %d, FCFW %d' % (nref, len(fo), len(io)))
g_f = np.sqrt(np.sum(((fo - fc) / wsf) ** 2) / (nref - nvar))
g_i = np.sqrt(np.sum(((io - ic) / swi) ** 2) / (nref - nvar))
want, other = (g_i, g_f) if power == 2 else (g_f, g_i)
if label != power: bad.append('label F**%d' % label)
if abs(other - want) < 0.01: bad.append('fixture: the two agree (%.4f %.4f)' % (g_f, g_i))
if abs(gof - want) > 0.002: bad.append('header %.3f, numpy %.4f (the other quantity %.4f)' % (gof, want, other))
print('ALL OK' if not bad else 'FAILED: %s' % bad)
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// Weights on F for a refinement on F^2 (UNIT, EBS2) give an intensity at
// or below 0 the floor's weight, thousands of times the others': the run
// counts such reflections in a warning; kept out by SIGC 0, or refined on
// F, they are not warned of.
TEST(AgreementRuns, WeightsOnFWarnOfIntensitiesAtOrBelowZero) {
  ExportDir d;
  first_run_files(d);
  ASSERT_TRUE(python_ok(d.python(noisy_data_script(0.0, 3.0, 0.0, true))));
  int negatives = 0;
  {
    std::istringstream in(d.slurp("noisy.hkl"));
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      int h = 0, k = 0, m = 0;
      double i = 0.0;
      if (w >> h >> k >> m >> i && i <= 1e-5) ++negatives;
    }
  }
  ASSERT_GT(negatives, 0);
  struct Case {
    const char* lines;
    int warned;  // reflections the warning counts, 0 for none
  };
  const Case cases[] = {{"SIGC -99\nWSIG UNIT\n", negatives}, {"SIGC -99\nWSIG EBS2 2.0\n", negatives},
                        {"WSIG UNIT\n", 0}, {"SIGC -99\nHKLR F\nWSIG UNIT\n", 0}, {"SIGC -99\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const auto r = d.run(std::string(c.lines) + "HKLI I\nFILE DATA noisy.hkl\nSELE SCA\nREFI LS 1\n", false);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const std::string want = std::to_string(c.warned) + " reflections with Io <= 0 weigh as Io = 1e-5 would";
    if (c.warned > 0)
      EXPECT_EQ(testsupport::count_of(lst, want), 1) << lst;
    else
      EXPECT_EQ(lst.find("reflections with Io <= 0 weigh"), std::string::npos);
  }
}

}  // namespace
}  // namespace zerna
