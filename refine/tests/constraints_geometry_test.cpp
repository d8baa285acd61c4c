// Geometric constraints applied by the built Zerna to L-alanine, checked by
// numpy on the parameter files with gemmi's orthogonalisation: every
// CONANG code keeps the X-H distances and sets its angles, COLINR puts the
// atom on the line by the shortest way, CONPLA projects onto the weighted
// least-squares plane (weighted SVD), CONDIS sets the distance along the
// bond; an AXHH line applied twice leaves each hydrogen on its side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

const char* kCheck = R"PY(
import sys, math, numpy as np, gemmi
def model(path):
    lines = open(path).read().splitlines(); cell = None; at = {}
    for l in lines:
        w = l.split()
        if w and w[0] == 'CELL': cell = gemmi.UnitCell(*map(float, w[1:7]))
        if w and w[0] == 'ATOM': at[w[2]] = np.array(list(map(float, w[5:8])))
    O = np.array(cell.orthogonalization_matrix.tolist())
    return {k: O @ v for k, v in at.items()}
old, new = model(sys.argv[1]), model(sys.argv[2]); case = sys.argv[3]
bad = []
def d(m, a, b): return np.linalg.norm(m[a] - m[b])
def ang(m, a, b, c):
    u, v = m[a] - m[b], m[c] - m[b]
    return math.degrees(math.acos(np.clip(u @ v / np.linalg.norm(u) / np.linalg.norm(v), -1, 1)))
def near(x, y, tol, what):
    if abs(x - y) > tol: bad.append('%s: %.6f vs %.6f' % (what, x, y))
def kept(a, hs):
    for h in hs: near(d(new, a, h), d(old, a, h), 1e-4, 'd(%s,%s)' % (a, h))
def unmoved(names):
    for n in names: near(np.linalg.norm(new[n] - old[n]), 0, 2e-5, n + ' moved')
def plane(m, names):
    w = np.array([0.2 if n.startswith('H') else 1.0 for n in names])
    X = np.array([m[n] for n in names]); c = (w[:, None] * X).sum(0) / w.sum()
    n = np.linalg.svd(w[:, None] * (X - c))[2][2]
    return c, n
if case == 'axhhh':
    kept('N1', ['H1', 'H2', 'H3']); unmoved(['N1', 'C1'])
    ax = new['C1'] - new['N1']; ax /= np.linalg.norm(ax)
    p = []
    for h in ['H1', 'H2', 'H3']:
        near(ang(new, 'C1', 'N1', h), 109.47, 0.01, 'C1-N1-' + h)
        v = new[h] - new['N1']; v -= (v @ ax) * ax; p.append(v / np.linalg.norm(v))
    for i, j in [(0, 1), (0, 2), (1, 2)]:
        near(math.degrees(math.acos(np.clip(p[i] @ p[j], -1, 1))), 120.0, 0.01, 'azimuth %d%d' % (i, j))
elif case == 'axyzh':
    kept('C1', ['H4']); a = [ang(new, x, 'C1', 'H4') for x in ['N1', 'C2', 'C3']]
    near(a[0], a[1], 0.01, 'N1/C2'); near(a[0], a[2], 0.01, 'N1/C3')
    if a[0] < 90: bad.append('H4 on the bonds side')
elif case == 'axhh':
    kept('C2', ['H5', 'H6']); near(ang(new, 'H5', 'C2', 'H6'), 118.0, 0.01, 'H5-C2-H6')
    near(ang(new, 'C1', 'C2', 'H5'), 121.0, 0.01, 'C1-C2-H5'); near(ang(new, 'C1', 'C2', 'H6'), 121.0, 0.01, 'C1-C2-H6')
    twice = model(sys.argv[4])
    for h in ['H5', 'H6']: near(np.linalg.norm(twice[h] - new[h]), 0, 2e-5, h + ' swapped')
elif case == 'axyh':
    kept('C1', ['H4']); near(ang(new, 'N1', 'C1', 'H4'), ang(new, 'C2', 'C1', 'H4'), 0.01, 'bisector')
    near(ang(new, 'N1', 'C1', 'H4') + ang(new, 'C2', 'C1', 'H4') + ang(new, 'N1', 'C1', 'C2'), 360.0, 0.01, 'in plane')
elif case == 'axyhh':
    kept('C1', ['H4', 'H7']); near(ang(new, 'H4', 'C1', 'H7'), 109.47, 0.01, 'H4-C1-H7')
    near(ang(new, 'N1', 'C1', 'H4'), ang(new, 'N1', 'C1', 'H7'), 0.01, 'N1 sym')
    near(ang(new, 'C3', 'C1', 'H4'), ang(new, 'C3', 'C1', 'H7'), 0.01, 'C3 sym')
    if np.cross(new['N1'] - new['C1'], new['C3'] - new['C1']) @ (new['H4'] - new['C1']) <= 0: bad.append('H4 side')
elif case == 'ahh':
    kept('N1', ['H1', 'H2']); near(ang(new, 'H1', 'N1', 'H2'), 104.5, 0.01, 'H1-N1-H2')
elif case == 'axh':
    kept('N1', ['H1']); near(ang(new, 'C1', 'N1', 'H1'), 100.0, 0.01, 'C1-N1-H1')
    nrm = np.cross(old['C1'] - old['N1'], old['H1'] - old['N1']); nrm /= np.linalg.norm(nrm)
    near(nrm @ (new['H1'] - new['N1']), 0, 1e-4, 'H1 out of its plane')
elif case == 'condis':
    unmoved(['N1']); near(d(new, 'N1', 'H1'), 1.033, 1e-4, 'N1-H1')
    u, v = old['H1'] - old['N1'], new['H1'] - new['N1']
    near(u @ v / np.linalg.norm(u) / np.linalg.norm(v), 1.0, 1e-8, 'direction')
elif case == 'colinr':
    unmoved(['C1', 'C2']); e = new['C2'] - new['C1']; e /= np.linalg.norm(e)
    w = new['H5'] - new['C1']; near(np.linalg.norm(w - (w @ e) * e), 0, 1e-4, 'off the line')
    near(w @ e, (old['H5'] - old['C1']) @ e, 1e-4, 'abscissa')
elif case in ('conpla', 'conpla_all'):
    names = ['O1', 'O2', 'C3', 'C1', 'H4']; c, n = plane(old, names)
    for k in names:
        moves = case == 'conpla_all' or k == 'H4'
        want = old[k] - ((old[k] - c) @ n) * n if moves else old[k]
        near(np.linalg.norm(new[k] - want), 0, 1e-4, k + ' projection')
elif case == 'none':
    unmoved(list(old))
print('OK' if not bad else '; '.join(bad))
)PY";

struct Case {
  const char* name;
  const char* lines;   // constraints file
  const char* before;  // commands before FILE CONS
  const char* after;   // commands after FILE CONS
};

const Case kCases[] = {
    {"axhhh", "CONANG AXHHH 1 N1 C1 H1 H2 H3\n", "", ""},
    {"axyzh", "CONANG AXYZH 1 C1 N1 C2 C3 H4\n", "", ""},
    {"axhh", "CONANG AXHH 1 C2 C1 H5 H6 118.\n", "", "CONS ANGL\nWRIT PARA twice.par\n"},
    {"axyh", "CONANG AXYH 1 C1 N1 C2 H4\n", "", ""},
    {"axyhh", "CONANG AXYHH 1 C1 N1 C3 H4 H7\n", "", ""},
    {"ahh", "CONANG AHH 1 N1 H1 H2\n", "", ""},
    {"axh", "conang AXH 1 H1 N1 C1 100.\n", "", ""},
    {"condis", "CONDIS H1 1 N1 1 1.033\n", "", ""},
    {"colinr", "COLINR C1 1 C2 1 H5 1\n", "", ""},
    {"conpla", "CONPLA 5 O1 1 O2 1 C3 1 C1 1 H4 1\n", "", ""},
    {"conpla_all", "CONPLA 5 O1 1 O2 1 C3 1 C1 1 H4 1\n", "CONS PLAN\n", ""},
};

TEST(ConstraintsGeometry, EveryKindAgainstNumpy) {
  for (const Case& c : kCases) {
    TempDir d;
    d.write("ala_01.par", testsupport::test_data_text("l-alanine.par"));
    d.write("CONSTRAIN.txt", c.lines);
    d.write("zerna.inp", std::string("FILE PARA ala_01.par\n") + c.before + "FILE CONS CONSTRAIN.txt\nWRIT PARA once.par\n" +
                             c.after + "EXIT\n");
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << c.name << r.console;
    d.write("check.py", kCheck);
    std::string out;
    int rc = 0;
    testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "check.py " + d.str() + "ala_01.par " + d.str() +
                             "once.par " + c.name + " " + d.str() + "twice.par 2>&1",
                         out, rc);
    EXPECT_EQ(out, "OK\n") << c.name << "\n" << d.slurp("CONSTRAIN.log");
  }
}

// Lines that cannot be applied are refused with a warning and move nothing:
// a CONANG set without hydrogen, a plane of three atoms; lines naming an
// atom with a leading '-' (CONANG, CONURA) find no atom.
TEST(ConstraintsGeometry, RefusedLinesMoveNothing) {
  TempDir d;
  d.write("ala_01.par", testsupport::test_data_text("l-alanine.par"));
  d.write("CONSTRAIN.txt", "CONANG AXH 1 C1 C3 C2\nCONANG AXH -C1 1 N1 1 H4 1\nCONURA -N1 1 H1 1 1.5\nCONPLA 3 O1 1 O2 1 C3 1\n");
  d.write("zerna.inp", "FILE PARA ala_01.par\nFILE CONS CONSTRAIN.txt\nWRIT PARA once.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("CONSTRAIN.log");
  EXPECT_NE(log.find(" NO HYDROGEN ATOM AMONG C1    C3    C2"), std::string::npos) << log;
  const std::string check = d.slurp("zerna.check");
  EXPECT_NE(check.find(std::string("CONANG AXH -C1 1 N1 1 H4 1") + std::string(32, ' ') + "atoms not found"),
            std::string::npos)
      << check;
  EXPECT_NE(log.find("EXPECTING AT LEAST 4 ATOMS TO DEFINE PLANE CONSTRAINt"), std::string::npos) << log;
  d.write("check.py", kCheck);
  std::string out;
  int rc = 0;
  testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "check.py " + d.str() + "ala_01.par " + d.str() +
                           "once.par none 2>&1",
                       out, rc);
  EXPECT_EQ(out, "OK\n");
}


// A methyl carbon on the mirror y = 1/4 of P 1 21/m 1 with one hydrogen on
// the mirror and one off it, whose image is the third: PREP CONS names the
// image with SYM, and CONS ANGL places all three about C1 while H2 stays
// on its site (the image was read as H3 itself: H2 was pushed off the
// mirror and H3 placed twice).
const char* kMirrorMethyl = R"(! methyl on a mirror, hydrogens pushed off their places
CELL 10.0 7.0 9.0 90.0 100.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, -Z
EQUIV 55552
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 1.0 1.0
 1.0 1.0
DUMMY 0
ATOMS 5
ATOM 1 C1 MOL 1 0.285265 0.250000 0.225650 1.0 2 C
ZX 1_C2 1_H2 MON K1
UANI 0.016 0.020 0.014 0.0 0.003 0.0
4.0 0.0
ATOM 2 C2 MOL 1 0.435265 0.250000 0.225650 1.0 2 C
XY 1_O1 1_C1 MON K1
UANI 0.013 0.016 0.012 0.0 0.002 0.0
4.0 0.0
ATOM 3 O1 MOL 1 0.483273 0.250000 0.111156 1.0 2 O
XY 1_C2 1_C1 MON K1
UANI 0.015 0.022 0.016 0.0 0.004 0.0
6.0 0.0
ATOM 4 H2 MOL 1 0.282053 0.250000 0.361596 1.0 2 H
ZX 1_C1 1_C2 MON K2
UISO 0.025
1.0 0.0
ATOM 5 H3 MOL 1 0.219872 0.392140 0.177677 1.0 1 H
ZX 1_C1 1_C2 MON K2
UISO 0.025
1.0 0.0
STOP
)";

const char* kMirrorCheck = R"PY(
import sys, math, numpy as np, gemmi
def model(path):
    cell = None; at = {}
    for l in open(path).read().splitlines():
        w = l.split()
        if w and w[0] == 'CELL': cell = gemmi.UnitCell(*map(float, w[1:7]))
        if w and w[0] == 'ATOM': at[w[2]] = np.array(list(map(float, w[5:8])))
    return cell, at
cell, old = model(sys.argv[1]); _, new = model(sys.argv[2])
new['H3m'] = np.array([1, -1, 1]) * new['H3'] + [0, 0.5, 0]
O = np.array(cell.orthogonalization_matrix.tolist())
c = {k: O @ v for k, v in new.items()}; o = {k: O @ v for k, v in old.items()}
bad = []
def near(x, y, tol, what):
    if abs(x - y) > tol: bad.append('%s: %.6f vs %.6f' % (what, x, y))
def ang(a, b, d):
    u, v = c[a] - c[b], c[d] - c[b]
    return math.degrees(math.acos(np.clip(u @ v / np.linalg.norm(u) / np.linalg.norm(v), -1, 1)))
near(new['H2'][1], 0.25, 1e-6, 'y(H2)')
for h in ['H2', 'H3']:
    near(np.linalg.norm(c[h] - c['C1']), np.linalg.norm(o[h] - o['C1']), 1e-4, 'd(C1,%s)' % h)
for h in ['H2', 'H3', 'H3m']: near(ang('C2', 'C1', h), 109.47, 0.01, 'C2-C1-' + h)
for a, b in [('H2', 'H3'), ('H2', 'H3m'), ('H3', 'H3m')]: near(ang(a, 'C1', b), 109.47, 0.05, a + '-C1-' + b)
for k in ['C1', 'C2', 'O1']: near(np.linalg.norm(new[k] - old[k]), 0, 1e-6, k + ' moved')
print('OK' if not bad else '; '.join(bad))
)PY";

TEST(ConstraintsGeometry, MethylOnAMirrorThroughTheImageOfItsHydrogen) {
  TempDir d;
  d.write("m_01.par", kMirrorMethyl);
  d.write("zerna.inp",
          "FILE PARA m_01.par\nFILE CONS cons.txt\nPREP CONS FIXY\nPREP CONS ANGL\nCONS ANGL\nWRIT PARA once.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("cons.txt");
  // The image stands among the hydrogens, its code after its name.
  ASSERT_NE(cons.find("CONANG AXHHH 1 C1 C2 H3 H3 SYM 55552 H2"), std::string::npos) << cons;
  const std::string log = d.slurp("CONSTRAIN.log");
  EXPECT_EQ(log.find("NOT RESPECTED"), std::string::npos) << log;
  d.write("check.py", kMirrorCheck);
  std::string out;
  int rc = 0;
  testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "check.py " + d.str() + "m_01.par " + d.str() +
                           "once.par 2>&1",
                       out, rc);
  EXPECT_EQ(out, "OK\n") << log;
}

}  // namespace
}  // namespace zerna
