// The critical-point record and the measurement markers: what the view
// relies on when it shows, compares and labels them.
#include <gtest/gtest.h>

#include <cmath>

#include "molecule/Criticalpoint.h"
#include "molecule/GeometricObject.h"

namespace {

// The numbers fit a (3,-1) point: of -0.9, -0.8 and 0.2 two are negative, and they add up to the
// -1.5 passed before them. Only path1 varies between callers.
Criticalpoint makePoint(QList<arma::fvec3> path1) {
  return Criticalpoint(kCpBond, "bcp1", "CP 1", {1, 2, 3}, path1, {}, "(3,-1)", 4, 7, true, true, Qt::red,
                       Qt::blue, 0.2f, -1.5f, -0.9f, -0.8f, 0.2f, 0.125f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 55601,
                       true, true);
}

}  // namespace

TEST(ModelRecords, CriticalPointFieldsAndCopies) {
  Criticalpoint cp = makePoint({{0, 0, 0}, {0.5f, 0, 0}});
  EXPECT_EQ(cp.name, "bcp1");
  EXPECT_EQ(cp.title, "CP 1");
  // All four flags passed by makePoint are true, yet areaShown starts false.
  EXPECT_FALSE(cp.areaShown);
  EXPECT_EQ(cp.ortep2, 55501);
  EXPECT_EQ(cp.ortep1, 55601);
  // Widened from the float handed in, not the decimal.
  EXPECT_EQ(cp.rho, static_cast<double>(0.2f));
  // 0.2f widens to about 0.200000003, so a comparison with the plain decimal has to fail.
  EXPECT_NE(cp.rho, 0.2);
  Criticalpoint copy(cp);
  // The copy must own its path: appending to it gives three points there and leaves two in the
  // original.
  copy.path1.append({1, 0, 0});
  copy.title = "Cp2";
  EXPECT_EQ(cp.path1.size(), 2);
  EXPECT_EQ(cp.title, "CP 1");
  EXPECT_EQ(copy.path1.size(), 3);
}

TEST(ModelRecords, MeasurementIdsCompareInAnyOrder) {
  GeometricObject a(QList<arma::fvec3>{{0, 0, 0}, {2, 0, 0}}, Distance, 2.0f, Qt::white, 0, 5, 2, -1, -1);
  // The ids were passed as 5, 2, -1, -1. getId returns them in ascending order, with the unused
  // places (-1) first.
  EXPECT_EQ(a.getId(), (QList<int>{-1, -1, 2, 5}));
  GeometricObject b(QList<arma::fvec3>{{0, 0, 0}, {2, 0, 0}}, RigidBond, 0.001f, Qt::white, 0, 2, 5, -1, -1);
  // Equality looks at the ids, not at the type or the value: a distance of 2.0 equals a rigid-bond
  // marker of 0.001 on the same two atoms.
  EXPECT_TRUE(a == b);
  GeometricObject c(QList<arma::fvec3>{{0, 0, 0}, {2, 0, 0}}, Distance, 2.0f, Qt::white, 0, 2, 6, -1, -1);
  EXPECT_FALSE(a == c);
}

TEST(ModelRecords, MeasurementLabels) {
  GeometricObject d(QList<arma::fvec3>{{0, 0, 0}, {2, 0, 0}}, Distance, 2.0f, Qt::white, 0, 1, 2, -1, -1);
  EXPECT_LT(arma::norm(d.getValuepos() - arma::fvec3{1, 0, 0}), 1e-6f);
  EXPECT_EQ(d.label(), "2.000 A");
  GeometricObject rb(QList<arma::fvec3>{{0, 0, 0}, {2, 0, 0}}, RigidBond, 0.00123f, Qt::white, 0, 1, 2, -1, -1);
  // A rigid-bond value gets five decimals, where a distance gets three, since such values are in
  // the thousandths.
  EXPECT_EQ(rb.label(), QString::fromUtf8("0.00123 A\u00b2"));
  // Angle label midway between the points 1 A along each arm.
  GeometricObject an(QList<arma::fvec3>{{3, 0, 0}, {0, 0, 0}, {0, 2, 0}}, Angle, 90.0f, Qt::white, 0, 1, 2, 3, -1);
  // The arms are 3 and 2 long, but the label uses (1,0,0) and (0,1,0), whose midpoint is
  // (0.5,0.5,0). Arm length thus has no effect.
  EXPECT_LT(arma::norm(an.getValuepos() - arma::fvec3{0.5f, 0.5f, 0}), 1e-6f);
  EXPECT_EQ(an.label(), QString::fromUtf8("90.00 \u00b0"));
}

TEST(ModelRecords, TorsionMarkerPoints) {
  GeometricObject t(QList<arma::fvec3>{{1, 1, 0}, {0, 0, 0}, {0, 0, 1.5f}, {1, -1, 1.5f}}, TorsionAngle, 90.0f,
                    Qt::white, 0, 1, 2, 3, 4);
  const arma::fvec3 m{0, 0, 0.75f};
  // The arc points lie 0.8 from the middle of the central bond, in the directions of the outer
  // atoms. Along a diagonal that is 0.8/1.414, about 0.566, in x and in y.
  const float s = 0.8f / std::sqrt(2.0f);
  EXPECT_LT(arma::norm(t.getArcPoint1() - (m + arma::fvec3{s, s, 0})), 1e-5f);
  EXPECT_LT(arma::norm(t.getArcPoint2() - (m + arma::fvec3{s, -s, 0})), 1e-5f);
  // The label stands midway between the two arc points: the y parts s and -s cancel and x stays s.
  EXPECT_LT(arma::norm(t.getValuepos() - (m + arma::fvec3{s, 0, 0})), 1e-5f);
}
