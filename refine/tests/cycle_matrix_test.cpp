// Arrays of a refinement step, the merge of restraint elements into the
// stored pairs, and the full-matrix inversion's report of a matrix that is
// not positive definite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "cycle/cycle.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {
namespace {

// A state with nvar variables in full storage and the step's arrays.
void full_storage(ZernaState& st, int nvar) {
  st.refinement.NVAR = nvar;
  sparse_all(st);
  alloc_normal_matrix(st);
}

TEST(CycleMatrix, StepArrays) {
  ZernaState st;
  full_storage(st, 3);
  const NormalMatrix& nm = st.normal_matrix;
  EXPECT_EQ(nm.NSPA, 6);
  EXPECT_EQ(nm.COL, (std::vector<int32_t>{1, 1, 1, 2, 2, 3}));
  EXPECT_EQ(nm.LIN, (std::vector<int32_t>{1, 2, 3, 2, 3, 3}));
  EXPECT_EQ(nm.CGAM.size(), 6u);
  EXPECT_EQ(nm.DIAG.size(), 3u);
  EXPECT_EQ(nm.VDFOC.size(), 3u);
  EXPECT_EQ(st.cycle.RFILT_PTS, (std::vector<float>{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(st.cycle.NFILT_PTS, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(st.cycle.NRIDEVAR.size(), 3u);
}

// Ten stored pairs and three restraint pairs without a place: the three are
// appended in their order and found among the stored pairs afterwards.
TEST(CycleMatrix, RestraintElementsMerged) {
  ZernaState st;
  st.refinement.NVAR = 6;
  NormalMatrix& nm = st.normal_matrix;
  nm.COL.clear();
  nm.LIN.clear();
  for (int v = 1; v <= 6; ++v) {
    nm.COL.push_back(v);
    nm.LIN.push_back(v);
  }
  for (int v = 1; v <= 4; ++v) {
    nm.COL.push_back(v);
    nm.LIN.push_back(v + 1);
  }
  nm.NSPA = 10;
  nm.index.set_layout(PairIndex::Layout::listed, 6, 0);
  for (int k = 0; k < 10; ++k) nm.index.insert(nm.LIN[static_cast<size_t>(k)], nm.COL[static_cast<size_t>(k)], k + 1);
  alloc_normal_matrix(st);
  for (int k = 0; k < 10; ++k) nm.CGAM[static_cast<size_t>(k)] = 1.0f + static_cast<float>(k);

  modcgam(st);  // nothing collected: nothing changes
  EXPECT_EQ(nm.NSPA, 10);

  nm.CGSP = {0.5f, 0.25f, 0.125f};
  nm.LINSP = {6, 5, 4};
  nm.COLSP = {1, 2, 1};
  nm.Nsupl = 4;
  modcgam(st);
  EXPECT_EQ(nm.NSPA, 13);
  ASSERT_EQ(nm.CGAM.size(), 13u);
  EXPECT_EQ(nm.CGAM[9], 10.0f);
  EXPECT_EQ(nm.CGAM[10], 0.5f);
  EXPECT_EQ(nm.CGAM[12], 0.125f);
  EXPECT_EQ(nm.LIN[11], 5);
  EXPECT_EQ(nm.COL[11], 2);
  EXPECT_EQ(nm.index.find(6, 1), 11);
  EXPECT_EQ(nm.index.find(4, 1), 13);
  EXPECT_EQ(nm.Nsupl, 1);
  EXPECT_TRUE(nm.CGSP.empty());
}

// Two proportional variables: the run stops with the advice, naming the
// most correlated pair; a pair correlated below 0.2 is not named.
TEST(CycleMatrix, SingularMatrixStops) {
  struct Case {
    std::vector<float> packed;  // 3 x 3, column order
    bool named;
  };
  const std::vector<Case> cases = {
      {{1.0f, 2.0f, 0.1f, 4.0f, 0.2f, 1.0f}, true},    // variable 2 = 2 x variable 1
      {{1.0f, 0.1f, 0.1f, 1.0f, 0.1f, 0.0f}, false},   // zero diagonal, weak correlations
  };
  for (const Case& c : cases) {
    ZernaState st;
    const std::string dir = ::testing::TempDir();
    st.io.listing.open(dir + "cycle_matrix.out");
    std::ostringstream console;
    st.io.console = &console;
    full_storage(st, 3);
    st.normal_matrix.CGAM = c.packed;
    st.labelref.KILAB = {"        ", "SCA   1 ", "SCA   2 ", "FMU     "};
    st.refvars.IKREF = {1, 2, 3};
    st.refvars.KIATO.assign(3, 0);
    std::string msg;
    try {
      mat_inv(st);
    } catch (const ZernaError& e) {
      msg = e.what();
    }
    EXPECT_NE(msg.find("Singular normal matrix !!"), std::string::npos);
    st.io.listing.close();
    std::ifstream f(dir + "cycle_matrix.out");
    const std::string l((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(l.find("Try 'REFI CG' (conjugate gradient) "), std::string::npos);
    EXPECT_NE(l.find("try FILT option: filters out binary correlated parameters"), std::string::npos);
    EXPECT_EQ(l.find("pair of highest binary correlation of variables: r= 1.000000") != std::string::npos, c.named);
    EXPECT_EQ(st.normal_matrix.CGAM, c.packed);
  }
}

}  // namespace
}  // namespace zerna
