// Special positions through the built Zerna: PREP CONS FIXY on one atom of
// every kind of site of 32 space groups (every crystal system, centred and
// rhombohedral cells, both origin choices where there are two, hexagonal
// and rhombohedral axes) writes the relations that gemmi's operators give
// (constraints_sites_reference.py), and the relations, applied to the atoms
// moved off their sites, bring them back onto them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "geometry_fixture.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

std::string reference(const TempDir& d, const std::string& what) {
  int status = 0;
  const std::string out = geomtest::python("constraints_sites_reference.py", what + " " + d.str(), status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

TEST(ConstraintsSites, FixyWritesTheRelationsOfEverySite) {
  TempDir d;
  std::istringstream groups(reference(d, "models"));
  int atoms = 0, ngroups = 0;
  for (std::string tag, name; groups >> tag >> name;) {
    int n = 0;
    ASSERT_TRUE(groups >> n);
    atoms += n;
    const std::string k = tag.substr(1);
    d.write("fixy.inp", "FILE PARA g" + k + ".par\nFILE CONS c" + k + ".txt\nPREP CONS FIXY\nEXIT\n");
    const RunResult fixy = testsupport::run_zerna(d, "fixy.inp");
    ASSERT_EQ(fixy.status, 0) << name << "\n" << fixy.console;
    // The written relations applied when the file is declared, on the
    // atoms moved off their sites.
    d.write("appl.inp", "FILE PARA g" + k + "_moved.par\nFILE CONS c" + k + ".txt\nWRIT PARA out" + k + ".par\nEXIT\n");
    const RunResult appl = testsupport::run_zerna(d, "appl.inp");
    ASSERT_EQ(appl.status, 0) << name << "\n" << appl.console;
    ++ngroups;
  }
  ASSERT_EQ(ngroups, 32);
  // Every atom's relations are those of its site: each holds on the site,
  // none is missing or doubled, none for the atom on a general position.
  EXPECT_EQ(reference(d, "relations"), "checked " + std::to_string(atoms) + "\n");
  // Moved by up to hundredths of an angstrom, the atoms are back on their
  // sites (within the parameter file's six decimals) and their tensors obey
  // the site (within its five).
  std::istringstream on(reference(d, "onsite"));
  double moved = 0, x_dev = 1, u_dev = 1;
  ASSERT_TRUE(on >> moved >> x_dev >> u_dev);
  EXPECT_GT(moved, 0.01);
  EXPECT_LT(x_dev, 3e-5);
  EXPECT_LT(u_dev, 2e-5);
}

}  // namespace
}  // namespace zerna
