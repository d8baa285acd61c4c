// Kappa sets: elliptical sets keep one stored form through every update and
// through the parameter vector and back; atoms per set; set merging.
#include <gtest/gtest.h>

#include <cmath>

#include "constraints/cons_kappa.h"
#include "model/kappa.h"
#include "model/model_services.h"
#include "model/neighbour_services.h"
#include "model_fixture.h"

namespace zerna {
namespace {

using testing::kBaseModel;
using testing::ModelDir;
using testing::replaced;

// Elliptical set 3 with a general tensor.
std::string elliptical_model() {
  return replaced(kBaseModel, "E 1.1 1.1 1.1 0.0 0.0 0.0 0.9", "E 1.2 1.05 0.95 0.04 -0.03 0.02 0.9");
}

TEST(ModelKappa, EllipticalUpdateIsIdempotent) {
  ModelDir d;
  ASSERT_EQ(d.read_text(elliptical_model()), "");
  ZernaState& st = d.st();
  const std::array<float, 6> read = st.params.KAPA1[2];
  EXPECT_FLOAT_EQ(read[0], 1.2f);
  EXPECT_FLOAT_EQ(read[5], 0.02f);
  for (int call = 0; call < 3; ++call) {
    update_kapel(st);
    for (size_t c = 0; c < 6; ++c) EXPECT_FLOAT_EQ(st.params.KAPA1[2][c], read[c]) << call;
  }
  // RKPEL is the inverse of KPEL and KPEL holds the stored components.
  const Mat3f& K = st.param_ref.KPEL[2];
  const Mat3f& R = st.param_ref.RKPEL[2];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += K[i][k] * R[k][j];
      EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-6);
    }
  EXPECT_FLOAT_EQ(K[0][1], 0.04f);
  EXPECT_FLOAT_EQ(K[1][2], 0.02f);
  // Plain sets keep kappa alone.
  EXPECT_EQ(st.params.KAPA1[0][1], 0.0f);
}

TEST(ModelKappa, VectorRoundTripKeepsTheTensor) {
  ModelDir d;
  ASSERT_EQ(d.read_text(elliptical_model()), "");
  ZernaState& st = d.st();
  const std::array<float, 6> read = st.params.KAPA1[2];
  // Model -> vector -> model, twice, as a cycle without shifts would do.
  for (int pass = 0; pass < 2; ++pass) {
    update_kapel(st);
    const std::array<float, 6> v = kapel_to_vector(st, 3);
    kapel_from_vector(st, 3, v);
    for (size_t c = 0; c < 6; ++c) EXPECT_NEAR(st.params.KAPA1[2][c], read[c], 2e-6) << pass;
  }
  // The vector carries the inverse tensor: for K = 2 I it is I / 2.
  st.params.KAPA1[2] = {2, 2, 2, 0, 0, 0};
  update_kapel(st);
  const std::array<float, 6> v = kapel_to_vector(st, 3);
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  EXPECT_FLOAT_EQ(v[3], 0.0f);
  // KRK = RKPEL G* RKPEL = G* / 4.
  EXPECT_NEAR(st.param_ref.KRK[2][0][0], st.cellmodule.GRECIP[0][0] / 4.0f, 1e-8);
  EXPECT_NEAR(st.param_ref.KRK[2][0][2], st.cellmodule.GRECIP[0][2] / 4.0f, 1e-8);
  // The parameter vector's copy of the model uses the same form.
  sbtoparm(st);
  bool found = false;
  for (size_t p = 0; p + 5 < st.refinement.PARM.size() && !found; ++p)
    found = st.refinement.PARM[p] == 0.5f && st.refinement.PARM[p + 1] == 0.5f &&
            st.refinement.PARM[p + 2] == 0.5f;
  EXPECT_TRUE(found);
}

TEST(ModelKappa, SingularEllipticalSetWarns) {
  ModelDir d;
  ASSERT_EQ(d.read_text(replaced(kBaseModel, "E 1.1 1.1 1.1 0.0 0.0 0.0 0.9", "E 0 0 0 0 0 0 0.9")), "");
  EXPECT_NE(d.listing().find("elliptical kappa inversion"), std::string::npos);
  EXPECT_EQ(d.st().param_ref.RKPEL[2][0][0], 0.0f);
}

TEST(ModelKappa, AtomsPerSetAndFirstAtom) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  ZernaState& st = d.st();
  EXPECT_EQ(findkatom(st, 2), 2);
  EXPECT_EQ(findkatom(st, 3), 3);
  EXPECT_EQ(findkatom(st, 7), 0);
  katomsub(st);
  EXPECT_EQ(st.params.KATOMS, (std::vector<int32_t>{1, 2, 1}));
  st.params.ATOME[0].KAPSET = 9;
  try {
    katomsub(st);
    ADD_FAILURE();
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("INVALID KAPPA NUMBER"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("MOL O1"), std::string::npos);
  }
}

// The copy back after shifts: six vector values that make a singular
// inverse tensor warn and leave the adjugate over 1e-20.
TEST(ModelKappa, SingularVectorValuesWarnOnTheCopyBack) {
  ModelDir d;
  ASSERT_EQ(d.read_text(elliptical_model()), "");
  ZernaState& st = d.st();
  EXPECT_EQ(d.listing().find("invert elliptical kappa"), std::string::npos);
  kapel_from_vector(st, 3, {0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_NE(d.listing().find("invert elliptical kappa"), std::string::npos);
  EXPECT_NE(d.listing().find("DET3=0"), std::string::npos);
  for (float v : st.params.KAPA1[2]) EXPECT_TRUE(std::isfinite(v));
  kapel_from_vector(st, 3, {0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(st.params.KAPA1[2][0], 2.0f);
  EXPECT_FLOAT_EQ(st.params.KAPA1[2][3], 0.0f);
}

// Merging a set before an elliptical one and splitting every set: the
// elliptical set keeps its tensor and its derived matrices under its new
// numbers.
TEST(ModelKappa, MergingAndSplittingCarryTheTensors) {
  ModelDir d;
  ASSERT_EQ(d.read_text(elliptical_model()), "");
  ZernaState& st = d.st();
  const std::array<float, 6> k1 = st.params.KAPA1[2];
  const Mat3f rk = st.param_ref.RKPEL[2], krk = st.param_ref.KRK[2];
  std::vector<int> kapsave;
  for (const AtomRec& a : st.params.ATOME) kapsave.push_back(a.KAPSET);
  int nnew = 0;
  conkap(st, 1, 4, nnew, kapsave);  // set 2 goes: set 3 becomes set 2
  ASSERT_EQ(st.params.NKAPPA, 2);
  EXPECT_EQ(st.params.KAPEL[1], 'E');
  EXPECT_EQ(st.params.KAPA1[1], k1);
  EXPECT_EQ(st.param_ref.RKPEL[1], rk);
  EXPECT_EQ(st.param_ref.KRK[1], krk);
  deconkap(st, "CONS NO KAP");
  ASSERT_EQ(st.params.NKAPPA, st.params.NATOM);
  const int c1 = st.params.ATOME[2].KAPSET;  // C1 used the elliptical set
  EXPECT_EQ(st.params.KAPEL[static_cast<size_t>(c1 - 1)], 'E');
  EXPECT_EQ(st.params.KAPA1[static_cast<size_t>(c1 - 1)], k1);
  EXPECT_EQ(st.param_ref.RKPEL[static_cast<size_t>(c1 - 1)], rk);
  EXPECT_EQ(st.param_ref.KRK[static_cast<size_t>(c1 - 1)], krk);
}

TEST(ModelKappa, MergingSets) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  ZernaState& st = d.st();
  // Atom 4 (set 2) takes atom 1's set 1; sets above 2 move down.
  std::vector<int> kapsave;
  for (const AtomRec& a : st.params.ATOME) kapsave.push_back(a.KAPSET);
  int nnew = 0;
  conkap(st, 1, 4, nnew, kapsave);
  EXPECT_EQ(nnew, 1);
  EXPECT_EQ(st.params.NKAPPA, 2);
  EXPECT_EQ(st.params.ATOME[3].KAPSET, 1);
  EXPECT_EQ(st.params.ATOME[1].KAPSET, 1);
  EXPECT_EQ(st.params.ATOME[2].KAPSET, 2);
  EXPECT_EQ(st.params.KAPEL[1], 'E');
  conkap(st, 1, 99, nnew, kapsave);
  EXPECT_EQ(nnew, 1);
  EXPECT_NE(d.listing().find("CONKAP   Invalid ATOM Number"), std::string::npos);
}

}  // namespace
}  // namespace zerna
