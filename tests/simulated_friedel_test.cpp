// Friedel mates written by the simulator of scripts/ with "friedel": the
// mate of every acentric reflection, and none of a centric one. Under
// CENTRO the SYMM cards hold half the group, and the inversion makes every
// reflection centric: the file is then the unique set alone. gemmi's group
// tells the centric reflections and the classes of equivalents.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_tools.h"

namespace simulated_friedel {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::run_python;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

std::string model(const char* symm) {
  return std::string("CELL 5.8 7.2 11.5 90 100 90 0.71073\n") + symm +
         "SCALE 1 10.0\nFMULT 1.0\nUOVER 0.0 ISO\nDUMMY 0\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
         "ATOM 1 BR1 MOL 1 0.110000 0.230000 0.310000 1.0 1 Br\n ZX 1 2 MON K1 V0 M0 Q0\nUISO 0.01\n7.0 0.0\n"
         "ATOM 2 C1 MOL 1 0.270000 0.410000 0.120000 1.0 1 C\n ZX 1 2 MON K1 V0 M0 Q0\nUISO 0.01\n4.0 0.0\n"
         "STOP\n";
}

TEST(SimulatedFriedel, MatesOfAcentricReflectionsOnly) {
  const struct {
    const char* name;
    const char* symm;
    const char* group;  // gemmi's name of the same group
  } cases[] = {
      {"P21", "SYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\n", "P 1 21 1"},
      {"P21/c declared CENTRO", "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n", "P 1 21/c 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    for (const char* t : {"zerna.tab", "WAVEF", "asf_Kissel.dat"})
      d.write(t, slurp_file(fs::path(ZERNA_DATA_DIR) / t));
    d.write("m.par", model(c.symm));
    std::string out;
    int status = 0;
    capture("cd '" + d.str() + "' && '" + ZERNA_SIMULATE + "' . m.par 0.5 5 friedel > m.hkl 2> sim.err", out, status);
    ASSERT_EQ(status, 0) << d.slurp("sim.err");
    const std::string py = run_python("import os\nos.chdir('" + d.str() + "')\nGROUP = '" + c.group + "'\n" + R"PY(
import gemmi
from collections import Counter
cell, sg = gemmi.UnitCell(5.8, 7.2, 11.5, 90, 100, 90), gemmi.SpaceGroup(GROUP)
ops, asu = sg.operations(), gemmi.ReciprocalAsu(sg)
got = [tuple(int(v) for v in l.split()[:3]) for l in open('m.hkl')]
want = [tuple(h) for h in gemmi.make_miller_array(cell, sg, 1.0 * (1 - 1e-6))]
# The asu of the Laue class: a reflection and its mate share a key.
key = lambda h: tuple(asu.to_asu(list(h), ops)[0])
per = Counter(map(key, got))
bad = []
if len(set(got)) != len(got): bad.append('a line written twice')
if set(per) != set(map(key, want)): bad.append('classes differ from the unique set')
for k, n in per.items():
    expected = 1 if ops.is_reflection_centric(list(k)) else 2
    if n != expected:
        bad.append('%s written %d times, centric %s' % (k, n, ops.is_reflection_centric(list(k))))
        break
print('ALL OK %d %d' % (len(got), len(per)) if not bad else bad)
)PY",
                                      fs::path(d.str()));
    EXPECT_NE(py.find("ALL OK"), std::string::npos) << py;
  }
}

}  // namespace
}  // namespace simulated_friedel
