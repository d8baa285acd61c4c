// The local symmetry of an atom made to hold its crystallographic site, on
// the made-up structures of tests/data/special-positions: a nickel atom on
// the inversion centre of P 21/c and atoms on the mirror y = 1/4 of P n m a,
// each in the axes it carries. A proposal that lacks an operator of the
// site becomes the keyword that holds it and keeps what the proposal
// forbids; a proposal that holds it, or an atom on a general position, is
// left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constraints/site_local_symmetry.h"
#include "model/axes_view.h"
#include "model_fixture.h"

namespace zerna {
namespace {

using testing::ModelDir;

std::string model(const std::string& name) {
  return testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/tests/data/special-positions/" + name + "_true.par");
}

struct SiteCase {
  const char* structure;
  int atom;
  const char* proposal;
  const char* label;
  int order;
};

TEST(SiteLocalSymmetry, ProposalsGainTheSiteOperators) {
  const std::vector<SiteCase> cases = {
      // Ni1 on the inversion centre, axes ZX Cl1 O2.
      {"p21c", 1, "3m", "3min", 2},
      {"p21c", 1, "1", "in", 2},
      {"p21c", 1, "4m", "4mmz", 2},
      {"p21c", 1, "mz", "mz2z", 2},
      {"p21c", 1, "mmm", "mmm", 2},
      // Cl1 on a general position.
      {"p21c", 2, "3m", "3m", 1},
      // H1 on the mirror, axes ZX N1 C1: the mirror is normal to y.
      {"pnma", 5, "1", "my", 2},
      {"pnma", 5, "mz", "mymz", 2},
      {"pnma", 5, "my", "my", 2},
      // O1, axes XY C1 N1: the mirror is the xy plane.
      {"pnma", 1, "1", "mz", 2},
      {"pnma", 1, "mymz", "mymz", 2},
  };
  for (const char* structure : {"p21c", "pnma"}) {
    ModelDir d;
    ASSERT_EQ(d.read_text(model(structure)), "") << structure;
    ZernaAxes ax(d.st());
    for (const SiteCase& c : cases) {
      if (std::string(c.structure) != structure) continue;
      SCOPED_TRACE(std::string(structure) + " atom " + std::to_string(c.atom) + " " + c.proposal);
      const SiteLocalSymmetry s = site_local_symmetry_own_axes(d.st(), ax.cx(), c.atom, c.proposal);
      EXPECT_EQ(s.label, c.label);
      EXPECT_EQ(s.changed, std::string(c.label) != c.proposal);
      EXPECT_TRUE(s.expressible);
      EXPECT_EQ(s.site_order, c.order);
    }
  }
}

}  // namespace
}  // namespace zerna
