// Analytic derivatives of the calculated observable against central finite
// differences, class by class, for the loops with derivatives, on small
// models in a centrosymmetric (P 21/c) and a non-centrosymmetric
// (P 21 21 21) space group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "model/neighbour_services.h"
#include "sfloops/normal_accum.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using sftest::LoopDir;
using sftest::model_text;
using sftest::ModelOptions;
using sftest::strong_anomalous;

// A loaded model with reflections observed as calculated.
void setup(LoopDir& d, const ModelOptions& o, int refmode) {
  ASSERT_EQ(d.model(model_text(o)), "");
  strong_anomalous(d.st());
  d.st().options.NREFMODE = refmode;
  d.reflection_sphere(3, 0.55f);
  ASSERT_GT(d.st().data.nobs, 20);
  d.observed(1.0f, 1.0f);
}

using Pass = std::function<void(ZernaState&)>;

// One derivative position to check: its step and how to take it.
struct Check {
  std::string name;
  int pos;
  float delta;
  bool occupancy = false;
  bool overall_reset = false;
  // The radial tables are interpolated by parabolas through three points,
  // whose slope jumps at the table points: differences across such a point
  // see the mean slope of two pieces.
  float tol = 0.0f;
};

// Runs the pass with the positions refined, then compares each variable's
// derivative of every accepted reflection with the central difference of
// Y; tolerance relative to the largest derivative of that variable.
void compare(LoopDir& d, const Pass& pass, const std::vector<Check>& checks, float tol = 3e-3f) {
  ZernaState& st = d.st();
  std::vector<int> pos;
  for (const Check& c : checks) pos.push_back(c.pos);
  d.select(pos);
  st.loofmodule.keep_rows = true;
  pass(st);
  const std::vector<float> rows = st.loofmodule.kept_rows;
  const int nvar = st.refinement.NVAR;
  const int nacc = nvar > 0 ? static_cast<int>(rows.size()) / nvar : 0;
  ASSERT_EQ(nacc, st.data.nobs) << "every reflection should be accepted";
  st.loofmodule.keep_rows = false;
  auto run = [&]() { pass(st); };
  for (const Check& c : checks) {
    const int v = st.refinement.KIREF[static_cast<size_t>(c.pos - 1)];
    ASSERT_GT(v, 0);
    const std::function<void()> after = c.overall_reset ? std::function<void()>([&st]() { boverallreset(st); })
                                                        : std::function<void()>();
    const std::vector<float> fd = d.numeric(c.pos, c.delta, run, c.occupancy, after);
    float dmax = 0.0f;
    for (int r = 0; r < nacc; ++r) dmax = std::max(dmax, std::fabs(rows[static_cast<size_t>(r) * nvar + v - 1]));
    EXPECT_GT(dmax, 0.0f) << c.name << ": derivative identically 0";
    int bad = 0;
    for (int r = 0; r < nacc && bad < 3; ++r) {
      const float an = rows[static_cast<size_t>(r) * nvar + v - 1];
      const float t = c.tol > 0.0f ? c.tol : tol;
      if (std::fabs(an - fd[static_cast<size_t>(r)]) > t * dmax + 1e-5f) {
        ++bad;
        ADD_FAILURE() << c.name << " (position " << c.pos << ") reflection " << r << ": analytic " << an
                      << " numeric " << fd[static_cast<size_t>(r)] << " max " << dmax;
      }
    }
  }
}

constexpr float kKnotTol = 2e-2f;

// Positions of the atom, kappa and overall classes of the test model.
std::vector<Check> atom_checks(const ZernaState& st, bool with_anh) {
  const Indices& x = st.indices;
  const int p1 = x.xyz[0], p2 = x.xyz[3], p3 = x.xyz[6];
  std::vector<Check> c = {
      {"x O1", p1, 1e-4f}, {"y O1", p1 + 1, 1e-4f}, {"z C1", p2 + 2, 1e-4f}, {"x H1", p3, 1e-4f},
      {"occ O1", p1 + 3, 1e-3f, true}, {"occ C1", p2 + 3, 1e-3f, true},
      {"U11 O1", p1 + 4, 2e-4f}, {"U22 O1", p1 + 5, 2e-4f}, {"U12 O1", p1 + 7, 2e-4f}, {"U23 O1", p1 + 9, 2e-4f},
      {"Uiso C1", p2 + 4, 2e-2f}, {"Uiso H1", p3 + 4, 2e-2f},
      {"Pval O1", p1 + 10, 1e-2f}, {"P00 O1", p1 + 11, 1e-2f}, {"dipole O1", p1 + 13, 1e-2f},
      {"quadrupole O1", p1 + 17, 1e-2f}, {"Pval C1", p2 + 10, 1e-2f}, {"octupole C1", p2 + 22, 1e-2f},
      {"hexadecapole C1", p2 + 30, 1e-2f}, {"Pval H1", p3 + 10, 1e-2f}, {"P00 H1", p3 + 11, 1e-2f},
      {"kappa set 1", x.p_kappa1[0], 5e-3f, false, false, kKnotTol},
      {"kappa set 2", x.p_kappa1[1], 5e-3f, false, false, kKnotTol},
      {"kappa' set 1", x.p_kappa2[0], 5e-3f, false, false, kKnotTol},
      {"scale 1", x.scale[0], 1e-3f}, {"scale 2", x.scale[1], 1e-3f}, {"FMULT", x.fmult[0], 0.05f},
      {"B overall", x.boverall[0], 1e-3f, false, true},
  };
  if (x.p_kappa2.size() > 3) {
    // LEVEL: P00 and each order have their own kappa'.
    c.push_back({"kappa' P00 set 2", x.p_kappa2[7], 5e-3f, false, false, kKnotTol});
    c.push_back({"kappa' dipoles set 1", x.p_kappa2[1], 5e-3f, false, false, kKnotTol});
    c.push_back({"kappa' hexadecapoles set 2", x.p_kappa2[7 + 4], 5e-3f, false, false, kKnotTol});
  }
  if (with_anh) {
    c.push_back({"GC 111", x.anhar[0], 2e-5f});
    c.push_back({"GC 123", x.anhar[9], 2e-5f});
    c.push_back({"GC 1111", x.anhar[10], 2e-5f});
    c.push_back({"GC 2233", x.anhar[23], 2e-5f});
  }
  return c;
}

using sftest::LoopCase;

// Every loop form with spherical kappa sets and with elliptical sets on O1
// (anisotropic displacement) and C1 (with Gram-Charlier terms), whose
// valence factor changes with every operator: then also the six
// components of each set's inverse tensor.
class SfloopsDerivatives : public ::testing::TestWithParam<std::tuple<LoopCase, bool>> {};

TEST_P(SfloopsDerivatives, EveryClassAgreesWithFiniteDifferences) {
  const LoopCase& lc = std::get<0>(GetParam());
  const bool elliptical = std::get<1>(GetParam());
  LoopDir d;
  ModelOptions o;
  o.centro = lc.centro;
  o.level = lc.level;
  o.anharmonic = true;
  o.elliptical = elliptical;
  ASSERT_NO_FATAL_FAILURE(setup(d, o, lc.refmode));
  ASSERT_EQ(d.st().params.KAPEL[0] == 'E' && d.st().params.KAPEL[1] == 'E', elliptical);
  const Pass pass = lc.centro ? Pass([](ZernaState& s) { loof_cent(s); }) : Pass([](ZernaState& s) { loof(s); });
  std::vector<Check> checks = atom_checks(d.st(), true);
  const char* comp[6] = {"11", "22", "33", "12", "13", "23"};
  for (int set = 0; elliptical && set < 2; ++set)
    for (int c = 1; c < 6; ++c)
      checks.push_back({"set " + std::to_string(set + 1) + " M" + comp[c],
                        d.st().indices.p_kappa1[static_cast<size_t>(set)] + c, 5e-3f, false, false, kKnotTol});
  compare(d, pass, checks);
}

INSTANTIATE_TEST_SUITE_P(Loops, SfloopsDerivatives,
                         ::testing::Combine(::testing::ValuesIn(sftest::kLoopCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<LoopCase, bool>>& i) {
                           return std::string(std::get<0>(i.param).name) +
                                  (std::get<1>(i.param) ? "_elliptical" : "_spherical");
                         });

// Kappa and kappa' derivatives of reflections that sit on a table point of
// their radial factors. The calculated value has a corner there: the two
// parabolas that meet at the point have slopes that differ by half the
// third difference of the table. A derivative that is the slope of one side
// let least squares jump from side to side in a two-cycle; it is to follow
// the central difference of the values across the point, the mean of the
// two slopes.
class SfloopsTablePoint : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SfloopsTablePoint, KappaDerivativesTakeTheMeanSlopeAcrossATablePoint) {
  const LoopCase& lc = GetParam();
  LoopDir d;
  ModelOptions o;
  o.centro = lc.centro;
  o.level = lc.level;
  ASSERT_NO_FATAL_FAILURE(setup(d, o, lc.refmode));
  ZernaState& st = d.st();
  const Indices& x = st.indices;
  const Pass pass = lc.centro ? Pass([](ZernaState& s) { loof_cent(s); }) : Pass([](ZernaState& s) { loof(s); });
  // Set 2 (C1, to the hexadecapoles): kappa, and kappa' of every level or,
  // in LEVEL mode, of P00 and of the quadrupoles.
  std::vector<std::pair<std::string, int>> targets = {{"kappa set 2", x.p_kappa1[1]}};
  if (lc.level) {
    targets.push_back({"kappa' P00 set 2", x.p_kappa2[7]});
    targets.push_back({"kappa' quadrupoles set 2", x.p_kappa2[7 + 2]});
  } else {
    targets.push_back({"kappa' set 2", x.p_kappa2[1]});
  }
  const std::vector<Reflection>& refl = st.data.refl;
  const auto run = [&]() { pass(st); };
  const float delta = 4e-3f;  // the values two steps away still on the same side
  for (const auto& [name, pos] : targets) {
    sbtoparm(st);
    const std::vector<float> start = st.refinement.PARM;
    const float k0 = start[static_cast<size_t>(pos - 1)];
    d.select({pos});
    st.loofmodule.keep_rows = true;
    pass(st);
    ASSERT_EQ(st.loofmodule.kept_rows.size(), refl.size());
    // Reflections between s = 0.3 and 0.55 by the size of their derivative.
    std::vector<size_t> order;
    for (size_t r = 0; r < refl.size(); ++r)
      if (refl[r].sint >= 0.3f && refl[r].sint <= 0.55f) order.push_back(r);
    const std::vector<float> d0 = st.loofmodule.kept_rows;
    std::sort(order.begin(), order.end(), [&d0](size_t a, size_t b) { return std::fabs(d0[a]) > std::fabs(d0[b]); });
    // The first of them whose table point, reached with the nearest kappa,
    // shows a corner well above the differences' own precision (the
    // corners of the levels can cancel).
    int checked = 0;
    for (size_t c = 0; c < std::min<size_t>(order.size(), 8) && checked == 0; ++c) {
      const float point = std::round(20.0f * refl[order[c]].sint / k0 + 1.0f);
      const float k = 20.0f * refl[order[c]].sint / (point - 1.0f);
      st.refinement.PARM = start;
      st.refinement.PARM[static_cast<size_t>(pos - 1)] = k;
      parmtosb(st);
      st.loofmodule.keep_rows = true;
      pass(st);
      const std::vector<float> an = st.loofmodule.kept_rows;
      st.loofmodule.keep_rows = false;
      const std::vector<float> central = d.numeric(pos, delta, run);
      // The slopes on either side, from values on that side only.
      std::vector<std::vector<float>> y;
      for (float step : {-2.0f * delta, -delta, 0.0f, delta, 2.0f * delta}) {
        sbtoparm(st);
        st.refinement.PARM[static_cast<size_t>(pos - 1)] = k + step;
        parmtosb(st);
        y.push_back(d.ycalc(run));
      }
      for (size_t r = 0; r < refl.size(); ++r) {
        if (std::fabs(20.0f * refl[r].sint / k + 1.0f - point) > 1e-3f) continue;
        const double below = (3.0 * y[2][r] - 4.0 * y[1][r] + y[0][r]) / (2.0 * delta);
        const double above = (-3.0 * y[2][r] + 4.0 * y[3][r] - y[4][r]) / (2.0 * delta);
        const double corner = std::fabs(above - below);
        if (corner < 0.03 * std::fabs(central[r])) continue;
        EXPECT_NEAR(an[r], central[r], 0.25 * corner)
            << name << " reflection " << r << " at table point " << point << ": slopes " << below << " below, "
            << above << " above";
        ++checked;
      }
    }
    EXPECT_GT(checked, 0) << name << ": no reflection on a table point with a corner";
    st.refinement.PARM = start;
    parmtosb(st);
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, SfloopsTablePoint, ::testing::ValuesIn(sftest::kLoopCases), sftest::loop_case_name);

// Bulk solvent (both models), extinction and the exponential scale model,
// each with a coordinate so that the chain through dY/dA is checked too.
struct OverallCase {
  const char* name;
  bool centro;
  std::string extra;
  std::string scale;
  bool mask;
  bool extinction;
  bool aniso_overall = false;
};

class SfloopsOverall : public ::testing::TestWithParam<OverallCase> {};

TEST_P(SfloopsOverall, SolventExtinctionAndScaleAgreeWithFiniteDifferences) {
  const OverallCase& oc = GetParam();
  LoopDir d;
  ModelOptions o;
  o.centro = oc.centro;
  o.extra = oc.extra;
  o.scale = oc.scale;
  std::string text = model_text(o);
  if (oc.aniso_overall) {
    // The anisotropic overall factor is distributed exactly over
    // anisotropic atoms only (isotropic ones take its equivalent B).
    text = model_text(o);
    text.replace(text.find("BOVER 0.0 ISO"), 13, "BOVER 0.0 0.0 0.0 0.0 0.0 0.0 ANIS");
    for (const char* u : {"UISO 0.015", "UISO 0.03"}) {
      const std::string v = std::string(u).substr(5);
      text.replace(text.find(u), std::string(u).size(), "UANI " + v + " " + v + " " + v + " 0.0 0.0 0.0");
    }
  }
  ASSERT_EQ(d.model(text), "");
  ZernaState& st = d.st();
  strong_anomalous(st);
  st.options.NREFMODE = 2;
  d.reflection_sphere(3, 0.55f);
  if (oc.mask) {
    st.checkpars.SBULK = 1;
    st.checkpars.SOLVT = 0;
    st.params.KSOL = 0.35f;
    st.params.BSOL = 45.0f;
    int i = 0;
    for (Reflection& r : st.data.refl) {
      r.fsolv_a = 3.0f * std::cos(0.7f * static_cast<float>(i));
      r.fsolv_b = oc.centro ? 0.0f : 2.0f * std::sin(1.3f * static_cast<float>(i));
      ++i;
    }
  }
  d.observed(1.0f, 1.0f);
  const Indices& x = st.indices;
  std::vector<Check> c = {{"x O1", x.xyz[0], 1e-4f}, {"scale 1", x.scale[0], 1e-3f}};
  if (x.scale.size() > 2) c.push_back({"scale 3", x.scale[2], 1e-3f});
  if (oc.aniso_overall) {
    ASSERT_EQ(st.params.UOVERMODE, 2);
    // Components the Laue symmetry allows (the others vanish by symmetry).
    c = {{"B11 overall", x.boverall[0], 1e-2f, false, true},
         {"B22 overall", x.boverall[1], 1e-2f, false, true},
         {"B33 overall", x.boverall[2], 1e-2f, false, true}};
    if (oc.centro) c.push_back({"B13 overall", x.boverall[4], 1e-2f, false, true});
  } else if (oc.extinction) {
    // The model's derivatives go through the slope of the correction, the
    // scale's through y alone (the correction is that of the absolute
    // intensity).
    c = {{"x O1", x.xyz[0], 1e-4f},
         {"scale 1", x.scale[0], 1e-3f},
         {"extinction", x.extinct[0], 2e-3f},
         {"B overall", x.boverall[0], 1e-2f, false, true}};
    if (!oc.extra.empty() && oc.extra.find("SOLVT") != std::string::npos) {
      c.push_back({"Ksol", x.solvt[0], 1e-3f});
      c.push_back({"Bsol", x.solvt[1], 0.5f});
    }
  } else if (oc.mask || !oc.extra.empty()) {
    c.push_back({"Ksol", x.solvt[0], 1e-3f});
    c.push_back({"Bsol", x.solvt[1], 0.5f});
  }
  const Pass pass = oc.centro ? Pass([](ZernaState& s) { loof_cent(s); }) : Pass([](ZernaState& s) { loof(s); });
  compare(d, pass, c);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, SfloopsOverall,
    ::testing::Values(OverallCase{"exp_solvent_general", false, "SOLVT 0.45 35.0\n", "SCALE 2 0.9 0.05", false, false},
                      OverallCase{"exp_solvent_centro", true, "SOLVT 0.45 35.0\n", "SCALE 2 0.9 0.05", false, false},
                      OverallCase{"mask_solvent_general", false, "", "SCALE 2 0.9 0.05", true, false},
                      OverallCase{"mask_solvent_centro", true, "", "SCALE 2 0.9 0.05", true, false},
                      OverallCase{"extinction_general", false, "EXTIN 0.2\n", "SCALE 2 0.9 0.05", false, true},
                      OverallCase{"extinction_centro", true, "EXTIN 0.2\n", "SCALE 2 0.9 0.05", false, true},
                      OverallCase{"extinction_exp_solvent", false, "SOLVT 0.45 35.0\nEXTIN 0.2\n", "SCALE 2 0.9 0.05", false,
                                  true},
                      OverallCase{"exp_scale", false, "", "SCALE 3 0.8 0.3 2.0 EXP", false, false},
                      OverallCase{"aniso_overall_general", false, "", "SCALE 2 0.9 0.05", false, false, true},
                      OverallCase{"aniso_overall_centro", true, "", "SCALE 2 0.9 0.05", false, false, true}),
    [](const ::testing::TestParamInfo<OverallCase>& i) { return std::string(i.param.name); });

// The spherical-atom loops with derivatives: Gaussian X-ray scatterers and
// neutron scattering lengths.
struct SphCase {
  const char* name;
  bool centro;
  bool neutron;
  int refmode;
};

class SfloopsSpherical : public ::testing::TestWithParam<SphCase> {};

TEST_P(SfloopsSpherical, EveryClassAgreesWithFiniteDifferences) {
  const SphCase& sc = GetParam();
  LoopDir d;
  ModelOptions o;
  o.centro = sc.centro;
  o.anharmonic = true;
  o.extra = "SOLVT 0.45 35.0\n";
  ZernaState& st = d.st();
  if (sc.neutron) st.options.NEUTRON = 1;
  ASSERT_EQ(d.model(model_text(o)), "");
  if (!sc.neutron) strong_anomalous(st);
  st.options.NREFMODE = sc.refmode;
  d.reflection_sphere(3, 0.55f);
  d.observed(1.0f, 1.0f);
  const Pass pass = sc.neutron ? Pass([](ZernaState& s) { loof_neutron(s); })
                               : Pass([](ZernaState& s) { loof_gausph(s); });
  // Observed values of the spherical model itself.
  pass(st);
  for (Reflection& r : st.data.refl) r.yobs = r.ycalc;
  const Indices& x = st.indices;
  const int p1 = x.xyz[0], p2 = x.xyz[3], p3 = x.xyz[6];
  std::vector<Check> c = {
      {"x O1", p1, 1e-4f}, {"z C1", p2 + 2, 1e-4f}, {"y H1", p3 + 1, 1e-4f},
      {"occ O1", p1 + 3, 1e-3f}, {"occ C1", p2 + 3, 1e-3f},
      {"U11 O1", p1 + 4, 2e-4f}, {"U13 O1", p1 + 8, 2e-4f}, {"Uiso C1", p2 + 4, 2e-2f},
      {"GC 112", x.anhar[3], 2e-5f}, {"GC 1123", x.anhar[16], 2e-5f},
      {"scale 1", x.scale[0], 1e-3f}, {"B overall", x.boverall[0], 1e-3f, false, true},
      {"Ksol", x.solvt[0], 1e-3f}, {"Bsol", x.solvt[1], 0.5f},
  };
  if (!sc.neutron) c.push_back({"FMULT", x.fmult[0], 0.2f});
  compare(d, pass, c);
  if (sc.neutron) {
    // eta has the fixed derivative 10000 against neutron data.
    d.select({x.fmult[0]});
    st.loofmodule.keep_rows = true;
    pass(st);
    ASSERT_FALSE(st.loofmodule.kept_rows.empty());
    for (float v : st.loofmodule.kept_rows) EXPECT_FLOAT_EQ(v, 10000.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, SfloopsSpherical,
                         ::testing::Values(SphCase{"gauss_general_F", false, false, 1},
                                           SphCase{"gauss_centro_F2", true, false, 2},
                                           SphCase{"neutron_general_F2", false, true, 2},
                                           SphCase{"neutron_centro_F", true, true, 1}),
                         [](const ::testing::TestParamInfo<SphCase>& i) { return std::string(i.param.name); });

// One centrosymmetric structure described twice: half the operators with
// the centre (centrosymmetric loop) and all of them without (general loop).
// Calculated values, derivatives and normal equations agree, and the normal
// equations are the double-precision sums of the derivative vectors.
TEST(SfloopsCentroGeneral, BothLoopsAgreeOnACentrosymmetricStructure) {
  LoopDir dc, dg;
  ModelOptions oc, og;
  oc.centro = true;
  oc.anharmonic = og.anharmonic = true;
  og.expanded = true;
  ASSERT_NO_FATAL_FAILURE(setup(dc, oc, 2));
  ASSERT_EQ(dg.model(model_text(og)), "");
  strong_anomalous(dg.st());
  dg.st().options.NREFMODE = 2;
  dg.reflection_sphere(3, 0.55f);
  ASSERT_EQ(dg.st().data.nobs, dc.st().data.nobs);
  EXPECT_FLOAT_EQ(dc.st().symmmodule.LATMULT, 2.0f);
  EXPECT_FLOAT_EQ(dg.st().symmmodule.LATMULT, 1.0f);
  for (int i = 0; i < dc.st().data.nobs; ++i) {
    Reflection& r = dg.st().data.refl[static_cast<size_t>(i)];
    r.yobs = dc.st().data.refl[static_cast<size_t>(i)].yobs * (1.0f + 0.01f * static_cast<float>(i % 5));
    r.sigma_w = r.sigma_obs = 1.0f + 0.1f * static_cast<float>(i % 3);
    dc.st().data.refl[static_cast<size_t>(i)].yobs = r.yobs;
    dc.st().data.refl[static_cast<size_t>(i)].sigma_w = r.sigma_w;
  }
  std::vector<int> pos;
  for (const Check& c : atom_checks(dc.st(), true)) pos.push_back(c.pos);
  pos.push_back(dc.st().indices.xyz[4]);
  dc.select(pos);
  dg.select(pos);
  dc.st().loofmodule.keep_rows = dg.st().loofmodule.keep_rows = true;
  loof_cent(dc.st());
  loof(dg.st());
  const ZernaState& a = dc.st();
  const ZernaState& b = dg.st();
  for (int i = 0; i < a.data.nobs; ++i)
    EXPECT_NEAR(a.data.refl[static_cast<size_t>(i)].ycalc, b.data.refl[static_cast<size_t>(i)].ycalc,
                2e-5f * std::fabs(a.data.refl[static_cast<size_t>(i)].ycalc) + 1e-3f);
  const int nvar = a.refinement.NVAR;
  ASSERT_EQ(a.loofmodule.kept_rows.size(), b.loofmodule.kept_rows.size());
  const size_t nacc = a.loofmodule.kept_residuals.size();
  ASSERT_EQ(nacc, static_cast<size_t>(a.data.nobs));
  for (int v = 0; v < nvar; ++v) {
    float dmax = 0.0f;
    for (size_t r = 0; r < nacc; ++r) dmax = std::max(dmax, std::fabs(a.loofmodule.kept_rows[r * nvar + v]));
    for (size_t r = 0; r < nacc; ++r)
      ASSERT_NEAR(a.loofmodule.kept_rows[r * nvar + v], b.loofmodule.kept_rows[r * nvar + v], 1e-4f * dmax + 1e-6f)
          << "variable " << v + 1 << " position " << a.refvars.IKREF[static_cast<size_t>(v)] << " reflection " << r;
  }
  // Normal equations against double sums of the same vectors.
  for (const ZernaState* s : {&a, &b}) {
    const auto& rows = s->loofmodule.kept_rows;
    const auto& res = s->loofmodule.kept_residuals;
    double vmax = 0.0, mmax = 0.0;
    std::vector<double> v(static_cast<size_t>(nvar), 0.0), m(static_cast<size_t>(nvar) * (nvar + 1) / 2, 0.0);
    for (size_t r = 0; r < nacc; ++r)
      for (int i = 0; i < nvar; ++i) {
        const double bi = rows[r * nvar + i];
        v[static_cast<size_t>(i)] += res[r] * bi;
        for (int j = i; j < nvar; ++j) m[static_cast<size_t>(packed_index(nvar, i, j))] += bi * rows[r * nvar + j];
      }
    for (double x : v) vmax = std::max(vmax, std::fabs(x));
    for (double x : m) mmax = std::max(mmax, std::fabs(x));
    for (int i = 0; i < nvar; ++i)
      EXPECT_NEAR(s->normal_matrix.VDFOC[static_cast<size_t>(i)], v[static_cast<size_t>(i)], 1e-5 * vmax);
    for (size_t k = 0; k < m.size(); ++k)
      ASSERT_NEAR(s->normal_matrix.CGAM[k], m[k], 2e-6 * mmax + 1e-4 * std::fabs(m[k])) << k;
  }
  for (size_t k = 0; k < a.normal_matrix.CGAM.size(); ++k)
    EXPECT_NEAR(a.normal_matrix.CGAM[k], b.normal_matrix.CGAM[k],
                1e-4f * std::fabs(a.normal_matrix.CGAM[k]) + 1e-6f * std::fabs(a.normal_matrix.CGAM[0]));
}

// A pass after one over another selection, of more or of fewer variables,
// gives bit for bit the sums of the same pass on a fresh state: nothing a
// pass keeps for the next (layout, work spaces, per-reflection and
// per-part arrays) carries over. By parts and, with the rows kept, by
// chunks.
struct ReuseCase {
  const char* name;
  bool shrink;     // every position first, then a few
  bool keep_rows;  // the chunked pass
};

class SfloopsPassReuse : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(SfloopsPassReuse, ASecondSelectionSumsAsOnAFreshState) {
  const ReuseCase c = GetParam();
  ModelOptions o;
  LoopDir used, fresh;
  for (LoopDir* d : {&used, &fresh}) {
    ASSERT_EQ(d->model(model_text(o)), "");
    strong_anomalous(d->st());
    d->st().options.NREFMODE = 2;
    d->reflection_sphere(9, 0.72f);
    d->observed(1.03f, 1.0f);
    d->st().loofmodule.keep_rows = c.keep_rows;
  }
  // Enough reflections for the pass in parts.
  ASSERT_GT(used.st().data.nobs, 2000);
  // Every atom parameter and kappa, or a few of them.
  std::vector<int> every, few;
  const Indices& x = used.st().indices;
  for (const std::vector<int32_t>* list : {&x.xyz, &x.occ, &x.uij, &x.ind_plm, &x.p_kappa1, &x.p_kappa2})
    for (int32_t p : *list)
      if (p >= 1 && p <= used.st().param_ref.NPAR) every.push_back(p);
  for (const Check& k : atom_checks(used.st(), false))
    if (few.size() < 9) few.push_back(k.pos);
  used.select(c.shrink ? every : few);
  loof(used.st());
  const std::vector<int>& second = c.shrink ? few : every;
  used.select(second);
  fresh.select(second);
  used.st().loofmodule.kept_rows.clear();
  used.st().loofmodule.kept_residuals.clear();
  loof(used.st());
  loof(fresh.st());
  const ZernaState& a = used.st();
  const ZernaState& b = fresh.st();
  ASSERT_GT(every.size(), 2 * few.size());
  ASSERT_EQ(a.refinement.NVAR, b.refinement.NVAR);
  EXPECT_EQ(a.normal_matrix.VDFOC, b.normal_matrix.VDFOC);
  EXPECT_EQ(a.normal_matrix.CGAM, b.normal_matrix.CGAM);
  EXPECT_EQ(a.derivmodule.dv, b.derivmodule.dv);
  EXPECT_EQ(a.loofmodule.kept_rows, b.loofmodule.kept_rows);
  EXPECT_EQ(a.loofmodule.kept_residuals, b.loofmodule.kept_residuals);
  for (int i = 0; i < a.data.nobs; ++i)
    ASSERT_EQ(a.data.refl[static_cast<size_t>(i)].ycalc, b.data.refl[static_cast<size_t>(i)].ycalc) << i;
  double sum = 0.0;
  for (float v : a.normal_matrix.VDFOC) sum += std::fabs(v);
  EXPECT_GT(sum, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Selections, SfloopsPassReuse,
                         ::testing::Values(ReuseCase{"shrink_parts", true, false}, ReuseCase{"grow_parts", false, false},
                                           ReuseCase{"shrink_chunks", true, true},
                                           ReuseCase{"grow_chunks", false, true}),
                         [](const ::testing::TestParamInfo<ReuseCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zerna
