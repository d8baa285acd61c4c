// Extinction of one crystal, rutile TiO2 (tests/data/rutile), seen by
// X-rays and by neutrons through the built programs: the CIF imported by
// Import2Zerna, each isotropic model with the same EXTIN parameters for both
// radiations, and Zerna's extinction factor y (the ratio of its Fc^2 with
// and without the correction, WRIT FCF4) against the Becker-Coppens closed
// form in numpy. There the structure factor is a length (the electron
// radius of CODATA for X-rays, the scattering lengths in fm for neutrons),
// the parameter is G times 1e-4 and the path length TBAR is in cm: one
// parameter means one crystal whatever the radiation. The neutron lengths,
// taken as 1e-12 cm, once made neutron extinction 100 times too strong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_tools.h"

namespace rutile {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::build_dir;
using zerna::testsupport::capture;
using zerna::testsupport::run_in;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

struct Model {
  const char* name;   // file stem
  const char* extin;  // the EXTIN line
};

// Type 1 both distributions, type 2, and the general case with primary
// extinction, each giving y well below 1 for both radiations.
const Model kModels[] = {
    {"none", "EXTIN 0.0"},
    {"t1g", "EXTIN 0.1"},
    {"t1l", "EXTIN 0.1 LOREN"},
    {"t2", "EXTIN 0.5 TYP2"},
    {"t12g", "EXTIN 0.1 5.0 T1+2"},
    {"t12l", "EXTIN 0.1 5.0 T1+2 LOREN"},
};

// The parameter files of every model and radiation (X-rays at 0.71073 A,
// neutrons at 1.0 A) from the imported one, and the unique reflections to
// sin(theta)/lambda = 0.6 with a mean path length of 0.05 cm. The observed
// values do not matter: a sigma so large that none is taken as an outlier.
const char* kMake = R"PY(
import sys, gemmi
par = open('rutile_00.par').read().splitlines()
models = [w.split('=', 1) for w in sys.argv[1:]]
for rad, lam in (('x', '0.71073'), ('n', '1.00000')):
    for name, extin in models:
        out = []
        for l in par:
            w = l.split()
            if w and w[0] == 'CELL':
                l = 'CELL ' + ' '.join(w[1:7]) + '  ' + lam
            if w and w[0] == 'EXTIN':
                l = extin
            out.append(l)
        open('%s_%s.par' % (rad, name), 'w').write('\n'.join(out) + '\n')
cell = gemmi.UnitCell(4.5937, 4.5937, 2.9587, 90, 90, 90)
sg = gemmi.find_spacegroup_by_name('P 42/m n m')
with open('grid.hkl', 'w') as f:
    f.write('TBAR 0.05\n')
    for h in gemmi.make_miller_array(cell, sg, 1 / 1.2, 0, unique=True):
        f.write('%4d%4d%4d %10.3f %12.1f\n' % (h[0], h[1], h[2], 1.0, 1.0e5))
print('MADE')
)PY";

// y of every reflection from Zerna's FCF4 files against the closed form;
// the neutron Fc^2 without extinction against the structure factor of the
// whole cell from the scattering lengths (Sears, Neutron News 3 (1992) 26:
// Ti -3.438 fm, O 5.803 fm), so that the F the correction takes is the
// length the closed form assumes.
const char* kCheck = R"PY(
import sys, gemmi, numpy as np
bad = []
def check(ok, what):
    if not ok: bad.append(what)
def fcf(name):
    rows = {}
    for l in open(name):
        # 3I4, then Fc^2, Fo^2 and sigma in 12 columns each, and the status
        if len(l) > 49 and l[49] == 'o':
            rows[(int(l[0:4]), int(l[4:8]), int(l[8:12]))] = float(l[12:24])
    return rows

RE = 2.8179403262e-13   # electron radius, cm (CODATA 2018)
FM = 1.0e-13            # cm
def bc(x, A, B, C):
    return 1.0 / np.sqrt(1.0 + C * x + A * x * x / (1.0 + B * x))
def closed(kind, lor, p, F2, s, lam, V, T, unit, neutron):
    lam_cm, V_cm = lam * 1e-8, V * 1e-24
    K3 = lam_cm ** 3 * F2 * unit ** 2 / V_cm ** 2      # Q sin(2theta), cm^-1
    st = lam * s
    s2 = 2 * st * np.sqrt(1 - st * st)
    c = 1 - 2 * st * st
    II = (0.20 + 0.45 * c, 0.22 - 0.12 * (0.5 - c) ** 2, 2.0)
    if kind == 2:
        prim = II
    elif not lor:
        prim = (0.58 + 0.48 * c + 0.24 * c * c, 0.02 - 0.025 * c, 2.12)
    else:
        prim = (0.025 + 0.285 * c, 0.15 - 0.2 * (0.75 - c) ** 2 if c >= 0 else -0.45 * c, 2.0)
    g = p[0] * 1e4
    rho = (p[1] if kind == 3 else p[0]) * 1e4           # domain radius over lambda
    if kind == 1:
        xI, xII = g * T * K3 / s2, 0.0
    elif kind == 2:
        xI, xII = rho * T * K3, 0.0
    else:
        q = rho * s2 / g
        rs = rho / (1 + q) if lor else rho / np.sqrt(1 + q * q)
        xI = rs * T * K3
        # primary extinction of a domain of radius rho lambda
        xII = 1.5 * (rho * lam_cm * lam_cm * np.sqrt(F2) * unit / V_cm) ** 2
    def comp(K):
        yII = bc(K * xII, *II)
        return bc(K * xI * yII, *prim) * yII
    if neutron:
        return comp(1.0)
    K = c * c
    return (comp(1.0) + K * comp(K)) / (1 + K)

cell = gemmi.UnitCell(4.5937, 4.5937, 2.9587, 90, 90, 90)
sg = gemmi.find_spacegroup_by_name('P 42/m n m')
V = cell.volume
models = [w.split('=', 1) for w in sys.argv[1:]]
for rad, lam in (('x', 0.71073), ('n', 1.0)):
    neutron = rad == 'n'
    base = fcf('%s_none.fcf' % rad)
    check(len(base) > 30, '%s: %d reflections' % (rad, len(base)))
    if neutron:
        st = gemmi.read_small_structure('rutile.cif')
        astar = np.diag([1 / cell.a, 1 / cell.b, 1 / cell.c])
        worst = 0.0
        for h, f2 in base.items():
            hv = np.array(h, float)
            F = 0.0
            for site in st.sites:
                bl = {'Ti': -3.438, 'O': 5.803}[site.type_symbol]
                a = site.aniso
                U = np.array([[a.u11, a.u12, a.u13], [a.u12, a.u22, a.u23], [a.u13, a.u23, a.u33]])
                Ustar = astar @ U @ astar
                x = np.array(site.fract.tolist())
                seen = []
                for op in sg.operations():
                    R = np.array(op.rot, float) / op.DEN
                    xs = (R @ x + np.array(op.tran, float) / op.DEN) % 1.0
                    if any(np.abs((xs - y + 0.5) % 1.0 - 0.5).max() < 1e-6 for y in seen): continue
                    seen.append(xs)
                    F += bl * np.exp(-2 * np.pi ** 2 * hv @ R @ Ustar @ R.T @ hv) * np.exp(2j * np.pi * hv @ xs)
            if f2 > 10:
                worst = max(worst, abs(abs(F) ** 2 - f2) / f2)
        check(worst < 2e-3, 'neutron Fc^2 %.2e off the cell sum of scattering lengths' % worst)
    for name, extin in models:
        if name == 'none': continue
        w = extin.split()
        p = [float(v) for v in w[1:] if v[0].isdigit()] + [0.0]
        kind = 3 if 'T1+2' in w else 2 if 'TYP2' in w else 1
        lor = 'LOREN' in w
        rows = fcf('%s_%s.fcf' % (rad, name))
        ymin, worst, n = 1.0, 0.0, 0
        for h, f2 in base.items():
            if f2 < 10: continue
            s = 0.5 / cell.calculate_d(list(h))
            y = rows[h] / f2
            yc = closed(kind, lor, p, f2, s, lam, V, 0.05, FM if neutron else RE, neutron)
            ymin = min(ymin, yc)
            worst = max(worst, abs(y - yc))
            n += 1
        print(rad, name, 'reflections', n, 'smallest y %.3f' % ymin, 'largest |y - closed form| %.5f' % worst)
        check(n > 20, '%s %s: %d reflections compared' % (rad, name, n))
        check(0.1 < ymin < 0.9, '%s %s: smallest y %.3f shows no real extinction' % (rad, name, ymin))
        check(worst < 1e-3, '%s %s: y %.5f off the closed form' % (rad, name, worst))
print('BAD' if bad else 'ALL OK')
for b in bad: print('BAD', b)
)PY";

std::string data(const std::string& name) { return slurp_file(fs::path(ZERNA_SOURCE_DIR) / "tests/data/rutile" / name); }

std::string python(const TempDir& d, const std::string& script, const std::string& args) {
  d.write("check.py", script);
  std::string out;
  int status = 0;
  capture("cd '" + d.str() + "' && " + std::string(ZERNA_PYTHON) + " check.py " + args + " 2>&1", out, status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

TEST(RutileExtinction, XrayAndNeutronDataOfOneCrystalFollowTheClosedFormWithFAsALength) {
  TempDir d;
  d.write("rutile.cif", data("rutile.cif"));
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "rutile.cif C rutile_00.par", console))
      << console;
  std::string args;
  for (const Model& m : kModels) args += std::string(" '") + m.name + "=" + m.extin + "'";
  ASSERT_NE(python(d, kMake, args).find("MADE"), std::string::npos);
  // Each model and radiation in a program of its own.
  for (const char* rad : {"x", "n"})
    for (const Model& m : kModels) {
      const std::string stem = std::string(rad) + "_" + m.name;
      SCOPED_TRACE(stem);
      d.write(stem + ".inp", std::string(rad[0] == 'n' ? "RADI NEUT\n" : "") + "FILE PARA " + stem +
                                 ".par\nHKLI I\nFILE DATA grid.hkl\nWRIT FCF4 " + stem + ".fcf\nEXIT\n");
      ASSERT_TRUE(run_in(d, ZERNA_EXE, stem + ".inp", console)) << console;
    }
  const std::string out = python(d, kCheck, args);
  EXPECT_NE(out.find("ALL OK"), std::string::npos) << out;
}

}  // namespace
}  // namespace rutile
