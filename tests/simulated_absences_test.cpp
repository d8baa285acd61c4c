// Which reflections the simulator of scripts/ writes: in P 1 c 1 two
// carbon atoms half a cell apart along a, but for 1e-5 of it, leave the
// reflections of odd h about 1e-8 of the strongest, yet present; the
// glide forbids h 0 l with odd l. The file holds every unique reflection up
// to the limit that gemmi's space group does not call absent, and no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_tools.h"

namespace simulated_absences {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::run_python;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

const char* kModel =
    "CELL 4.0 5.0 6.0 90 100 90 0.71073\nSYMM 2 P\n X, Y, Z\n X, -Y, 1/2+Z\nSCALE 1 10.0\nFMULT 1.0\n"
    "UOVER 0.0 ISO\nDUMMY 0\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
    "ATOM 1 C1 MOL 1 0.100000 0.200000 0.300000 1.0 1 C\n ZX 1 1 MON K1 V0 M0 Q0\nUISO 0.01\n4.0 0.0\n"
    "ATOM 2 C2 MOL 1 0.600010 0.200000 0.300000 1.0 1 C\n ZX 2 2 MON K1 V0 M0 Q0\nUISO 0.01\n4.0 0.0\n"
    "STOP\n";

TEST(SimulatedAbsences, WeakReflectionsStayAndAbsentOnesGo) {
  TempDir d;
  for (const char* t : {"zerna.tab", "WAVEF", "asf_Kissel.dat"})
    d.write(t, slurp_file(fs::path(ZERNA_DATA_DIR) / t));
  d.write("pc.par", kModel);
  std::string out;
  int status = 0;
  capture("cd '" + d.str() + "' && '" + ZERNA_SIMULATE + "' . pc.par 0.58 7 > pc.hkl 2> sim.err", out, status);
  ASSERT_EQ(status, 0) << d.slurp("sim.err");
  const std::string py = run_python("import os\nos.chdir('" + d.str() + "')\n" + R"PY(
import gemmi
cell, sg = gemmi.UnitCell(4.0, 5.0, 6.0, 90, 100, 90), gemmi.SpaceGroup('P 1 c 1')
ops, asu = sg.operations(), gemmi.ReciprocalAsu(sg)
rows = [l.split() for l in open('pc.hkl')]
got = [tuple(int(v) for v in r[:3]) for r in rows]
want = [tuple(h) for h in gemmi.make_miller_array(cell, sg, 0.5 / 0.58 * (1 - 1e-6))]
key = lambda h: tuple(asu.to_asu(list(h), ops)[0])
bad = []
absent = [h for h in got if ops.is_systematically_absent(list(h))]
if absent: bad.append('absent written: %s' % absent[:5])
if len(set(map(key, got))) != len(got): bad.append('a reflection written twice')
missing = sorted(set(map(key, want)) - set(map(key, got)))
extra = sorted(set(map(key, got)) - set(map(key, want)))
if missing: bad.append('%d missing, first %s' % (len(missing), missing[:5]))
if extra: bad.append('%d beyond the set, first %s' % (len(extra), extra[:5]))
odd = [float(r[3]) for r, h in zip(rows, got) if h[0] % 2]
top = max(float(r[3]) for r in rows)
if len(odd) < 50 or max(abs(v) for v in odd) > 1e-3 * top: bad.append('odd h: %d lines' % len(odd))
print('ALL OK %d' % len(got) if not bad else bad)
)PY",
                                    fs::path(d.str()));
  EXPECT_NE(py.find("ALL OK"), std::string::npos) << py;
}

}  // namespace
}  // namespace simulated_absences
