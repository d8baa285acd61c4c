// AUTO REFI run by the built Zerna on imidazolium chloride in C2, against
// data simulated from the model: the atoms on the twofold axis stay on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "commands_fixture.h"
#include "c2_intensities.h"
#include "sfloops_fixture.h"
#include "test_support.h"

namespace zerna {
namespace {

using cmdtest::run_zerna;
using cmdtest::RunResult;
using cmdtest::TempDir;

std::string model() { return testsupport::test_data_text("imidazolium_c2.par"); }

// Intensities of the model to sin(theta)/lambda 0.85 (C-centred: h + k
// even), 1 % + 0.5 noise.
std::string simulated_data() { return sftest::c2_intensities(model(), 7); }

struct SiteAtom {
  double x = 1, z = 1, u12 = 1, u23 = 1;
  bool found = false;
};

// Coordinates and Uij of atom `name` in a parameter file's text.
SiteAtom atom_of(const std::string& par, const std::string& name) {
  std::istringstream in(par);
  SiteAtom a;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string kw, n, nm, res;
    double x = 0, y = 0, z = 0;
    if (!(w >> kw >> n >> nm >> res >> n >> x >> y >> z) || kw != "ATOM" || nm != name) continue;
    a.x = x;
    a.z = z;
    a.found = true;
    std::string axes, u;
    std::getline(in, axes);
    std::getline(in, u);
    std::istringstream uw(u);
    double u11 = 0, u22 = 0, u33 = 0, u13 = 0;
    if (uw >> kw && kw == "UANI") uw >> u11 >> u22 >> u33 >> a.u12 >> u13 >> a.u23;
    else a.u12 = a.u23 = 0;
    break;
  }
  return a;
}

// The generated similarity restraints tie distances of C2 to distances
// elsewhere that its twofold does not map onto each other: the script has
// to hold the axis atoms by their site relations, as SELE would warn.
TEST(CycleAutoSites, AutomaticRefinementKeepsAtomsOnTheTwofoldAxis) {
  TempDir d;
  d.write("imid_00.par", model());
  d.write("imid.hkl", simulated_data());
  const std::string dir = ZERNA_DATA_DIR;
  d.write("run.inp", "FILE TABL " + dir + "/zerna.tab\nFILE WAVE " + dir + "/WAVEF\nFILE ANOM " + dir +
                         "/asf_Kissel.dat\nFILE PARA imid_00.par\nHKLI I\nFILE DATA imid.hkl\n"
                         "FILE CONS CONSTRAIN\nFILE REST RESTRAIN\nAUTO REFI\nEXIT\n");
  const RunResult r = run_zerna(d, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  std::string last;
  for (int k = 1; k < 100; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "imid_%02d.par", k);
    if (d.exists(name)) last = name;
  }
  ASSERT_FALSE(last.empty());
  const std::string par = d.slurp(last);
  const struct {
    const char* name;
    double z;
    bool aniso;
  } axis[] = {{"C2", 0.0, true}, {"H2", 0.0, false}, {"Cl1", 0.5, true}};
  for (const auto& c : axis) {
    SCOPED_TRACE(c.name);
    const SiteAtom a = atom_of(par, c.name);
    ASSERT_TRUE(a.found) << par;
    EXPECT_EQ(a.x, 0.0);
    EXPECT_EQ(a.z, c.z);
    if (c.aniso) {
      EXPECT_EQ(a.u12, 0.0);
      EXPECT_EQ(a.u23, 0.0);
    }
  }
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("atoms on special positions without their site relations"), std::string::npos);
  EXPECT_EQ(lst.find(" atoms on special positions refined without their site relations (POINTS):"), std::string::npos);
}

}  // namespace
}  // namespace zerna
