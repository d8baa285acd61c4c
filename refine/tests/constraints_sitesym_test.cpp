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

// Silicon of alpha-quartz (P 31 2 1) in a bisector frame on two oxygens its
// two-fold axis does not exchange: no keyword holds the site, and the
// tetrahedron's -43m, which would also fix multipoles the site allows,
// gives way to one that fixes nothing the site allows.
TEST(SiteLocalSymmetry, NoKeywordHoldingTheSiteFixesNothingItAllows) {
  const std::string par = R"(WSIG      1.00000   ! weighting scheme 
 
CELL     4.9160   4.9160   5.4054  90.0000  90.0000 120.0000  1.54178                               
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000                                        

SYMM     6   P         
 X , Y,  Z                                                            
 -Y , X-Y,  1/3+Z                                                     
 Y , X,  -Z                                                           
 -X+Y , -X,  2/3+Z                                                    
 -X , -X+Y,  1/3-Z                                                    
 X-Y , -Y,  2/3-Z                                                     

EQUIV    55506  65502  65505  66404  

SCALE  1   1.000000

FMULT     1.00000

UOVER     0.00000   ISO 

EXTIN  0.00000   GAUSSIAN      ISOT   TYP1      !  G*10^4


DUMMY      0

KAPPA      2
   1.000000   1.000000        !  #   1       1 MOL Si1       1x
   1.000000   1.000000        !  #   2       1 MOL O1        1x

ATOMS      2

ATOM     1  Si1   MOL    1   0.469700   0.000000   0.333333  1.0000   2 Si  
bZX  O1        O1_SYM65505    HEX  K1      V0   M0   Q0
UISO  0.006600                                                                                      
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.                              
  0.     0.     0.     0.     0.     0.     0.                                                      
  0.     0.     0.     0.     0.     0.     0.     0.     0.                                        

ATOM     2  O1    MOL    1   0.413500   0.266900   0.214233  1.0000   1 O   
bXY  Si1       Si1_SYM66404    OCT  K2      V0   M0   Q0
UISO  0.012700                                                                                      
 6.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.                              
  0.     0.     0.     0.     0.     0.     0.                                                      

ANHAR    0    3    ! number_of_anharmonic_atoms  max_order 


STOP 
)";
  ModelDir d;
  ASSERT_EQ(d.read_text(par), "");
  ZernaAxes ax(d.st());
  const SiteLocalSymmetry s = site_local_symmetry_own_axes(d.st(), ax.cx(), 1, "-43m");
  EXPECT_FALSE(s.expressible);
  EXPECT_EQ(s.label, "1");
  EXPECT_EQ(s.site_order, 2);
}

}  // namespace
}  // namespace zerna
