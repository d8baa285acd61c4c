// Data of several wavelengths (WAVL blocks) in the CIF and the Wilson plot:
// the wavelength item or loop read by gemmi, the theta range, theta_full and
// the 2theta of the Wilson shells against numpy with each reflection's own
// wavelength; one wavelength written as before.
#include <gtest/gtest.h>

#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;
using exporttest::kReadPar;
using exporttest::python_ok;

// A hand-made P 21 21 21 crystal of Br, I and Cu, CELL wavelength 0.41 A.
const char* kHeavyP212121 = R"(! hand-made P212121 model
CELL 6.50 8.20 11.30 90.0 90.0 90.0 0.41000
SYMM 4 P
 X, Y, Z
 1/2-X, -Y, 1/2+Z
 -X, 1/2+Y, 1/2-Z
 1/2+X, 1/2-Y, -Z
SCALE 1 1.00000
FMULT 1.0
BOVER 0.0 ISO
KAPPA 3
 1.0 1.0
 1.0 1.0
 1.0 1.0
DUMMY 0
ATOMS 3
ATOM 1 BR1 MOL 1 0.11 0.23 0.31 1.0 1 Br
ZX I1 CU1 MON K1
UISO 0.01000
7.000
ATOM 2 I1 MOL 1 0.27 0.41 0.12 1.0 1 I
ZX BR1 CU1 MON K2
UISO 0.01000
7.000
ATOM 3 CU1 MOL 1 0.62 0.05 0.21 1.0 1 Cu
ZX BR1 I1 MON K3
UISO 0.01000
11.000
STOP
)";

// Writes data.hkl: blocks of (wavelength or None for the cell's, s_lo, s_hi
// [, n]) with the unique reflections of s_lo < s <= s_hi (every n-th only),
// a WAVL line before each block of its own wavelength; and blocks.txt with
// wavelength, h, k, l.
const char* kMakeData = R"PY(
import gemmi
uc, sg = gemmi.UnitCell(6.5, 8.2, 11.3, 90, 90, 90), gemmi.SpaceGroup('P 21 21 21')
hkl = gemmi.make_miller_array(uc, sg, 0.5 / 0.6 * (1 - 1e-9))
with open('data.hkl', 'w') as f, open('blocks.txt', 'w') as g:
    for blk in BLOCKS:
        lam, lo, hi = blk[:3]
        every = blk[3] if len(blk) > 3 else 1
        if lam is not None:
            f.write('WAVL %.5f\n' % lam)
        for i, h in enumerate(hkl):
            s = 0.5 / uc.calculate_d(list(h))
            if lo < s <= hi and i % every == 0:
                f.write('%4d%4d%4d%8.2f%8.2f\n' % (h[0], h[1], h[2], 100.0, 10.0))
                g.write('%.5f %d %d %d\n' % (lam if lam is not None else 0.41, h[0], h[1], h[2]))
print('ALL OK')
)PY";

const char* kWavelengthCheck = R"PY(
import gemmi
uc = gemmi.UnitCell(6.5, 8.2, 11.3, 90, 90, 90)
rows = [l.split() for l in open('blocks.txt')]
lam = np.array([float(r[0]) for r in rows])
s = np.array([0.5 / uc.calculate_d([int(x) for x in r[1:]]) for r in rows])
theta = np.degrees(np.arcsin(lam * s))
b = gemmi.cif.read('out.cif').sole_block()
# Wavelengths: one item, or the loop of ids and values.
listed = sorted(set(lam.tolist()), key=lambda w: list(lam).index(w))
if len(listed) == 1:
    check(b.find_value('_diffrn_radiation_wavelength') is not None and
          abs(float(b.find_value('_diffrn_radiation_wavelength')) - listed[0]) < 1e-5, 'one wavelength item')
else:
    t = b.find(['_diffrn_radiation_wavelength_id', '_diffrn_radiation_wavelength'])
    got = [(r[0], float(r[1])) for r in t]
    check([g[0] for g in got] == [str(i + 1) for i in range(len(listed))], 'wavelength ids %s' % got)
    check(all(abs(g[1] - w) < 1e-5 for g, w in zip(got, listed)) and len(got) == len(listed),
          'wavelengths %s against %s' % (got, listed))
# Theta range, each reflection at its own wavelength.
for tag, want in (('_diffrn_reflns_theta_min', theta.min()), ('_diffrn_reflns_theta_max', theta.max())):
    v = float(b.find_value(tag))
    check(abs(v - want) < 0.006, '%s %s against %.3f' % (tag, v, want))
# The data are complete to their largest s (the search for theta_full ends
# there): theta_full is the angle there of the longest wavelength that
# reaches it.
frac = float(b.find_value('_diffrn_measured_fraction_theta_full'))
check(frac > 0.98, 'fraction_theta_full %s' % frac)
smax = s.max()
reach = lam[s >= smax * (1 - 1e-6)].max()
want = math.degrees(math.asin(reach * smax))
v = float(b.find_value('_diffrn_reflns_theta_full'))
check(abs(v - want) < 0.006, 'theta_full %s against %.3f' % (v, want))
# Wilson plot: shells of equal width in s^2; 2theta at the shell's rms sin(theta).
out = open('zerna.out').read().splitlines()
at = [i for i, l in enumerate(out) if l.startswith(' <s^2>  2Theta <Yo>/Yfit')][-1]
listed2t = []
for l in out[at + 1:]:
    w = l.split()
    if len(w) < 4 or not w[0][0].isdigit():
        break
    listed2t.append(float(w[1]))
N = len(listed2t)
check(N == 10, 'Wilson shells %d' % N)
e = np.sqrt(s.min() ** 2 + np.arange(N + 1) * (s.max() ** 2 - s.min() ** 2) / N)
check(min(np.abs(s[:, None] - e[None, 1:N]).min(), 1) > 1e-5, 'a reflection on a shell edge')
k = np.clip(np.searchsorted(e[1:], s, side='left'), 0, N - 1)
for q in range(N):
    m = k == q
    want = 2 * math.degrees(math.asin(min(math.sqrt(np.mean((lam[m] * s[m]) ** 2)), 1.0))) if m.any() else 0.0
    check(abs(listed2t[q] - want) < 0.002, 'Wilson shell %d: 2theta %s against %.4f' % (q + 1, listed2t[q], want))
finish()
)PY";

// Cell wavelength 0.41 A; blocks at Cu K-alpha (1.54184 A). Every case is
// complete to s = 0.6 without a reflection measured twice.
TEST(ExportsWavelengths, CifAndWilsonPlotTakeEachReflectionsOwnWavelength) {
  struct Case {
    const char* name;
    const char* blocks;
  };
  const Case cases[] = {
      {"the cell's wavelength alone", "[(None, 0.0, 0.6)]"},
      {"a middle shell at the cell's wavelength, the rest at Cu K-alpha",
       "[(None, 0.2, 0.3), (1.54184, 0.0, 0.2), (1.54184, 0.3, 0.6)]"},
      {"a WAVL block alone", "[(1.54184, 0.0, 0.6)]"},
      {"a WAVL line repeating the cell's wavelength", "[(None, 0.0, 0.3), (0.41, 0.3, 0.6)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportDir d;
    d.model(kHeavyP212121);
    const std::string made = d.python(std::string("BLOCKS = ") + c.blocks + "\n" + kMakeData);
    ASSERT_TRUE(python_ok(made)) << made;
    const auto r = d.run("DELF 1E9\nWRIT CIF out.cif\nWRIT WILS\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(std::string(kReadPar) + kWavelengthCheck);
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

// A reflection measured at two wavelengths is one reflection of the
// completeness: the CIF's measured fractions are those of the same
// reflections at one wavelength (theta_full is the other wavelength's
// angle), and no completeness above one is reported. The reflection list
// holds it at each wavelength: so does the total.
TEST(ExportsWavelengths, CompletenessCountsAReflectionOfTwoWavelengthsOnce) {
  auto counts = [](const char* blocks, std::string& listing) {
    ExportDir d;
    d.model(kHeavyP212121);
    const std::string made = d.python(std::string("BLOCKS = ") + blocks + "\n" + kMakeData);
    EXPECT_TRUE(python_ok(made)) << made;
    const auto r = d.run("DELF 1E9\nWRIT CIF out.cif\n");
    EXPECT_EQ(r.status, 0) << r.console;
    listing = d.slurp("zerna.out");
    return d.python(R"PY(
import gemmi
b = gemmi.cif.read('out.cif').sole_block()
n = sum(1 for l in open('data.hkl') if not l.startswith('WAVL'))
print(int(b.find_value('_reflns_number_total')) == n, ' '.join(b.find_value(t) for t in (
    '_diffrn_measured_fraction_theta_max', '_diffrn_measured_fraction_theta_full')))
)PY");
  };
  std::string listing;
  // Every third reflection left out: the search for theta_full goes on.
  const std::string alone = counts("[(None, 0.0, 0.6, 1)]", listing);
  const std::string some = counts("[(None, 0.0, 0.5, 3)]", listing);
  struct Case {
    const char* name;
    const char* blocks;
    const std::string& like;
  };
  const Case cases[] = {
      {"the same reflections at both", "[(None, 0.0, 0.6), (1.54184, 0.0, 0.6)]", alone},
      {"a third at the first, all at the second", "[(None, 0.0, 0.6, 3), (1.54184, 0.0, 0.6)]", alone},
      {"a third at both, one range further at the first", "[(None, 0.0, 0.5, 3), (1.54184, 0.0, 0.4, 3)]", some},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(counts(c.blocks, listing), c.like);
    EXPECT_EQ(listing.find("completeness is larger than one"), std::string::npos);
  }
}

// The reflection counts of the CIF count the same reflections: every one
// of every wavelength block, as the refinement does, against the file
// itself (all in range; those of I >= 2 sigma(I), DELF keeping all).
TEST(ExportsWavelengths, ReflectionCountsOfTheCifCountEveryBlock) {
  const char* cases[] = {"[(None, 0.0, 0.6)]", "[(None, 0.0, 0.6), (1.54184, 0.0, 0.6)]",
                         "[(None, 0.0, 0.6, 3), (1.54184, 0.0, 0.5), (0.71073, 0.2, 0.6, 2)]"};
  for (const char* blocks : cases) {
    SCOPED_TRACE(blocks);
    ExportDir d;
    d.model(kHeavyP212121);
    const std::string made = d.python(std::string("BLOCKS = ") + blocks + "\n" + kMakeData + R"PY(
# Every third reflection weak: below 2 sigma(I).
out = []
for i, l in enumerate(open('data.hkl')):
    out.append(l if l.startswith('WAVL') or i % 3 else l[:12] + '%8.2f%8.2f\n' % (15.0, 10.0))
open('data.hkl', 'w').write(''.join(out))
)PY");
    ASSERT_TRUE(python_ok(made)) << made;
    const auto r = d.run("DELF 1E9\nSIGC -99\nSELE SCA\nREFI LS 1\nWRIT CIF out.cif\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.python(R"PY(
import gemmi
b = gemmi.cif.read('out.cif').sole_block()
rows = [l for l in open('data.hkl') if not l.startswith('WAVL')]
n = len(rows)
gt = sum(1 for l in rows if float(l[12:20]) >= 2 * float(l[20:28]))
got = [int(b.find_value(t)) for t in ('_reflns_number_total', '_reflns_number_gt', '_refine_ls_number_reflns')]
print('ALL OK' if got == [n, gt, n] and 0 < gt < n else 'counts %s against %s' % (got, [n, gt, n]))
)PY");
    EXPECT_TRUE(python_ok(out)) << out;
  }
}

}  // namespace
}  // namespace zerna
