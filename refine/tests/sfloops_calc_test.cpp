// Passes without derivatives, the loop selection, the refusals of the
// spherical loops, and the mended behaviours: table positions past the
// end, anharmonic atom numbering, zero occupancy, the free-atom terms of the
// component loop, and the scale fit in the exponent of the passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sfloops/atom_sum.h"
#include "sfloops/pass_model.h"
#include "sfloops_fixture.h"
#include "sfloops/sfloops.h"

namespace zerna {
namespace {

using sftest::LoopDir;
using sftest::model_text;
using sftest::ModelOptions;

std::vector<float> column(const ZernaState& st, float Reflection::*f) {
  std::vector<float> v;
  for (const Reflection& r : st.data.refl) v.push_back(r.*f);
  return v;
}

// ---- loop selection

struct SelectCase {
  const char* name;
  bool centro, neutron, last;
  int gauss;
  const char* entry;  // check-file line of the loop that ran
  int mode;           // loop mode afterwards
};

class SfloopsSelect : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SfloopsSelect, RunsTheLoopOfTheSwitchesAndRecordsTheKindOfPass) {
  const SelectCase& c = GetParam();
  LoopDir d;
  ModelOptions o;
  o.centro = c.centro;
  ZernaState& st = d.st();
  if (c.neutron) st.options.NEUTRON = 1;
  ASSERT_EQ(d.model(model_text(o)), "");
  d.reflections({{1, 0, 0}, {0, 1, 1}, {1, 2, 3}});
  d.select({});
  st.options.THREADS = 3;
  EXPECT_EQ(select_loof(st, c.centro, c.gauss, c.neutron, c.last), 0);
  EXPECT_EQ(st.runstatus.LOOPMODE, c.mode);
  const std::string chk = d.check();
  EXPECT_NE(chk.find(c.entry), std::string::npos) << chk.substr(0, 2000);
  // The pass is parallel: the check file says with how many threads.
  EXPECT_NE(chk.find("threads of the pass: 3"), std::string::npos);
  EXPECT_EQ(chk.find("non parallel"), std::string::npos);
  EXPECT_EQ(chk.find("done  select_loof") != std::string::npos, !c.neutron);
  for (const Reflection& r : st.data.refl) EXPECT_GT(r.ycalc, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SfloopsSelect,
    ::testing::Values(SelectCase{"calc", false, false, true, 0, "Entering L_LOOF : compute Fcalc's", 3},
                      SelectCase{"calc_gauss", false, false, true, 1, "Entering L_LOOF_GAUSPH:", 3},
                      SelectCase{"gauss", true, false, false, 1, "Entering LOOF_GAUSPH:", 2},
                      SelectCase{"centro", true, false, false, 0, "Entering LOOF_CENT", 2},
                      SelectCase{"general", false, false, false, 0, "Entering LOOF ", 2},
                      SelectCase{"neutron_derivatives", false, true, false, 0, "Entering LOOF_NEUTRON", 3},
                      SelectCase{"neutron_calc", true, true, true, 1, "Entering LOOF_NEUTRON", 3}),
    [](const ::testing::TestParamInfo<SelectCase>& i) { return std::string(i.param.name); });

TEST(SfloopsSelectFailures, GaussianPassWithoutCoefficientsStopsAndFieldDataIsAnnounced) {
  LoopDir d;
  ZernaState& st = d.st();
  ASSERT_EQ(d.model(model_text(ModelOptions{})), "");
  d.reflections({{1, 1, 1}});
  d.select({});
  st.options.DELY = 1;
  st.runstatus.GAUSSMISSING = "Xq";
  // Calculated values only: the same test (the type would scatter nothing).
  EXPECT_NE(d.fatal([&] { select_loof(st, false, 1, false, true); })
                .find("Xq    Gaussian Scatterer is NOT defined within program"),
            std::string::npos);
  EXPECT_NE(d.listing().find("Yobs data are actually (Yop-Yom)/(Yop+Yom)+1."), std::string::npos);
  const std::string msg = d.fatal([&] { select_loof(st, false, 1, false, false); });
  EXPECT_NE(msg.find("Xq    Gaussian Scatterer is NOT defined within program"), std::string::npos) << msg;
  EXPECT_NE(msg.find("CANNOT run  GAUSS  option"), std::string::npos);
  EXPECT_NE(d.listing().find("list of GAUSS elements coded within the program:"), std::string::npos);
}

TEST(SfloopsSelectFailures, SphericalLoopsRefuseMultipolarAndAnisotropicOverallClasses) {
  LoopDir d;
  ZernaState& st = d.st();
  ASSERT_EQ(d.model(model_text(ModelOptions{})), "");
  d.reflections({{1, 1, 1}, {2, 0, 1}});
  d.select({st.indices.ind_pval[0]});
  EXPECT_NE(d.fatal([&] { loof_gausph(st); }).find("Multipolar parameters shouldn't be refined here"),
            std::string::npos);
  EXPECT_NE(d.fatal([&] { loof_neutron(st); }).find("Multipoles, Valence Populations & KAPPAS  cannot be refined"),
            std::string::npos);
  d.select({st.indices.boverall[1]});
  EXPECT_NE(d.fatal([&] { loof_gausph(st); }).find("is not yet implemented with GAUSS option"), std::string::npos);
  d.select({st.indices.boverall[0]});
  EXPECT_EQ(d.fatal([&] { loof_gausph(st); }), "");
}

// ---- calculated-values pass

TEST(SfloopsCalc, MatchesTheDerivativeLoopsAndCountsCutOffs) {
  for (bool centro : {false, true}) {
    LoopDir d;
    ModelOptions o;
    o.centro = centro;
    o.anharmonic = true;
    ZernaState& st = d.st();
    ASSERT_EQ(d.model(model_text(o)), "");
    sftest::strong_anomalous(st);
    st.options.NREFMODE = 2;
    d.reflection_sphere(3, 0.6f);
    l_loof(st);
    const std::vector<float> y = column(st, &Reflection::ycalc);
    const std::vector<float> y0 = column(st, &Reflection::ycalc_noanom);
    std::vector<float> ph0;
    for (const Reflection& r : st.data.refl) ph0.push_back(noanom_phase(r));
    d.select({st.indices.xyz[0]});
    for (Reflection& r : st.data.refl) r.yobs = r.ycalc;
    if (centro)
      loof_cent(st);
    else
      loof(st);
    bool differs = false;
    for (size_t i = 0; i < y.size(); ++i) {
      EXPECT_NEAR(st.data.refl[i].ycalc, y[i], 1e-5f * y[i] + 1e-4f) << i;
      differs = differs || std::fabs(y0[i] - y[i]) > 1e-3f * y[i];
      // Without dispersion a centrosymmetric structure factor is real.
      if (centro) {
        EXPECT_TRUE(std::fabs(ph0[i]) < 1e-6f || std::fabs(ph0[i] - 3.1415927f) < 1e-6f) << ph0[i];
      }
    }
    EXPECT_TRUE(differs) << "strong anomalous terms change the calculated values";
    // Cut-off counts of the calculated-values pass.
    st.options.DELFCUT = 2.0f;
    st.options.YCALC_MIN = 1e9f;
    for (size_t i = 0; i < st.data.refl.size(); ++i) st.data.refl[i].yobs = y[i] + (i % 2 ? 3.0f : 1.0f);
    l_loof(st);
    EXPECT_EQ(st.data.noutlier, static_cast<int>(st.data.refl.size() / 2));
    EXPECT_EQ(st.data.nycalc_low, st.data.nobs);
  }
}

// Extinction changes the observable by sqrt(y) against F and y against F^2;
// the factor is stored, and a non-positive observable is left alone.
TEST(SfloopsCalc, ExtinctionFactorIsStored) {
  LoopDir d;
  ModelOptions o;
  o.extra = "EXTIN 0.5\n";
  ZernaState& st = d.st();
  ASSERT_EQ(d.model(model_text(o)), "");
  d.reflection_sphere(2, 0.5f);
  for (int n : {1, 2}) {
    st.options.NREFMODE = n;
    l_loof(st);
    const std::vector<float> with = column(st, &Reflection::ycalc);
    const std::vector<float> y = column(st, &Reflection::extinction_y);
    st.params.EXTINC[0] = 0.0f;
    l_loof(st);
    const std::vector<float> without = column(st, &Reflection::ycalc);
    st.params.EXTINC[0] = 0.5f;
    EXPECT_LT(*std::min_element(y.begin(), y.end()), 0.99f);
    for (size_t i = 0; i < y.size(); ++i) {
      EXPECT_LE(y[i], 1.0f);
      EXPECT_NEAR(with[i], without[i] * (n == 2 ? y[i] : std::sqrt(y[i])), 1e-4f * without[i]);
    }
  }
}

// ---- mended behaviours

// Positions past the 90-point tables hold the last point: a tiny kappa'
// sends every deformation level far past the table.
TEST(SfloopsMended, TablePositionsPastTheEndHoldTheLastPoint) {
  LoopDir d;
  ZernaState& st = d.st();
  ASSERT_EQ(d.model(model_text(ModelOptions{})), "");
  st.params.KAPA2[1][0] = 0.02f;
  sf::Model m;
  sf::build_model(st, sf::BuildRules{}, m);
  sf::Radial r;
  r.size_for(m);
  const float s = 0.5f;
  sf::reflection_radial(m, st.scafacts, s, 20.0f * s + 1.0f, 1, true, r);
  const int t = m.set_type[1];
  ASSERT_EQ(m.set_L[1], 7);  // C1 to the hexadecapoles: the levels the set needs
  for (int lev = 3; lev <= m.set_L[1]; ++lev) {
    const int l = lev - 3;
    const float last = st.scafacts.fz_row(t, lev - 2)[89] / std::pow(0.02f, static_cast<float>(l));
    EXPECT_FLOAT_EQ(r.R[8 + lev - 1], last) << lev;
    EXPECT_FLOAT_EQ(r.dR[8 + lev - 1], -(static_cast<float>(l) / 0.02f) * last) << lev;
  }
  const float* T = st.scafacts.fz_row(t, 0);
  EXPECT_FLOAT_EQ(sf::table_value(T, 95.0f), T[89]);
  EXPECT_FLOAT_EQ(sf::table_value(T, 90.0f), T[89]);
  EXPECT_FLOAT_EQ(sf::table_value(T, 89.0f), T[88]);
  d.reflections({{1, 2, 3}, {4, 5, 6}});
  l_loof(st);
  for (const Reflection& x : st.data.refl) EXPECT_TRUE(std::isfinite(x.ycalc));
}

// Each anharmonic atom keeps its own coefficients whatever order the ANHAR
// section lists the atoms in and whatever order the loops meet them.
TEST(SfloopsMended, AnharmonicCoefficientsStayWithTheirAtoms) {
  const std::string c1 =
      " 1.50E-01 -2.0E-01  1.0E-01  3.0E-01 -1.0E-01  2.0E-01  1.0E-01 -3.0E-01\n 2.0E-01 -1.0E-01\n";
  const std::string c3 =
      " -4.0E-01  1.0E-01  2.0E-01 -1.0E-01  3.0E-01 -2.0E-01  1.0E-01  1.0E-01\n -2.0E-01  3.0E-01\n";
  // Atom 3 (H1) and atom 2 (C1) are anharmonic; the type order of the
  // model meets C1 (type 2) before H1 (type 3).
  const std::string in_order = "ANHAR 2 3\n2  ! C1\n" + c1 + "3  ! H1\n" + c3;
  const std::string reversed = "ANHAR 2 3\n3  ! H1\n" + c3 + "2  ! C1\n" + c1;
  std::vector<std::vector<float>> results;
  for (const std::string* block : {&in_order, &reversed}) {
    LoopDir d;
    ZernaState& st = d.st();
    std::string text = model_text(ModelOptions{});
    text.replace(text.find("STOP\n"), 5, *block + "STOP\n");
    ASSERT_EQ(d.model(text), "");
    ASSERT_EQ(st.param_anh.NANH, 2);
    d.reflection_sphere(3, 0.5f);
    d.select({});
    std::vector<float> all;
    for (auto pass : {l_loof, l_loof_gausph, loof_gausph, loof, loof_cent}) {
      pass(st);
      for (const Reflection& r : st.data.refl) all.push_back(r.ycalc);
    }
    st.options.NEUTRON = 1;
    loof_neutron(st);
    for (const Reflection& r : st.data.refl) all.push_back(r.ycalc);
    results.push_back(all);
  }
  ASSERT_EQ(results[0].size(), results[1].size());
  for (size_t i = 0; i < results[0].size(); ++i) EXPECT_FLOAT_EQ(results[0][i], results[1][i]) << i;
}

// A refined occupancy of 0 in the spherical loops: the magnitude is held at
// 1e-5 for the weight and the divisor, so the derivative is finite and is
// the slope of Y at zero occupancy.
TEST(SfloopsMended, ZeroOccupancyDerivativeOfTheSphericalLoops) {
  for (bool neutron : {false, true}) {
    LoopDir d;
    ZernaState& st = d.st();
    if (neutron) st.options.NEUTRON = 1;
    std::string text = model_text(ModelOptions{});
    text.replace(text.find("0.27 0.41 0.12 0.9"), 18, "0.27 0.41 0.12 0.0");
    ASSERT_EQ(d.model(text), "");
    st.options.NREFMODE = 2;
    d.reflection_sphere(3, 0.5f);
    auto pass = [&]() {
      if (neutron)
        loof_neutron(st);
      else
        loof_gausph(st);
    };
    pass();
    for (Reflection& r : st.data.refl) r.yobs = r.ycalc;
    const int p = st.indices.occ[1];
    d.select({p});
    st.loofmodule.keep_rows = true;
    pass();
    st.loofmodule.keep_rows = false;
    const std::vector<float> an = st.loofmodule.kept_rows;
    ASSERT_EQ(an.size(), st.data.refl.size());
    const std::vector<float> fd = d.numeric(p, 1e-3f, pass);
    float dmax = 0.0f;
    for (float v : an) dmax = std::max(dmax, std::fabs(v));
    EXPECT_GT(dmax, 0.0f);
    for (size_t i = 0; i < an.size(); ++i) {
      ASSERT_TRUE(std::isfinite(an[i]));
      EXPECT_NEAR(an[i], fd[i], 3e-3f * dmax) << i;
    }
  }
}

// Components for Fourier and CIF files: the independent atom and the free
// valence shell it subtracts carry occupancy/multiplicity like the
// populations, so a half-occupied atom whose valence is its free-atom count
// at kappa 1 has no spherical deformation, and its independent-atom term
// is half that of the full atom.
TEST(SfloopsMended, ComponentLoopWeightsTheIndependentAtom) {
  std::vector<std::vector<float>> iam;
  for (float occ : {1.0f, 0.5f}) {
    LoopDir d;
    ZernaState& st = d.st();
    const std::string text =
        "CELL 6.0 7.0 8.0 90.0 90.0 90.0 0.71073\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n -X, 1/2+Y, 1/2-Z\n"
        " 1/2+X, 1/2-Y, -Z\nSCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 1\n 1.0 1.0\nATOMS 1\n"
        "ATOM 1 C1 MOL 1 0.11 0.23 0.31 " + std::to_string(occ) + " 1 C\nZX 1 1 MON K1 V0 M0 Q0\nUISO 0.02\n"
        "4.0 0.0\nSTOP\n";
    ASSERT_EQ(d.model(text), "");
    ASSERT_NEAR(st.param_ref.PARZ[0][0], 4.0f, 1e-6f);
    st.data.gen_refl.clear();
    for (int h = 0; h <= 3; ++h)
      for (int k = 0; k <= 3; ++k) {
        GenRefl g;
        g.gen_h = h;
        g.gen_k = k;
        g.gen_l = 1;
        g.gen_sint = refl::sint_of(st.cellmodule, static_cast<float>(h), static_cast<float>(k), 1.0f);
        st.data.gen_refl.push_back(g);
      }
    st.data.ngen = static_cast<int32_t>(st.data.gen_refl.size());
    for (int stat : {0, 1}) {
      l_loof_fdef(st, stat);
      std::vector<float> a;
      for (const GenRefl& g : st.data.gen_refl) {
        EXPECT_NEAR(g.gen_a1, 0.0f, 1e-5f) << "spherical deformation";
        EXPECT_NEAR(g.gen_b1, 0.0f, 1e-5f);
        EXPECT_EQ(g.gen_a2, 0.0f);
        a.push_back(std::hypot(g.gen_a3, g.gen_b3));
      }
      if (stat == 0) iam.push_back(a);
    }
    EXPECT_NE(d.check().find("... Done L_LOOF_FDEF"), std::string::npos);
  }
  ASSERT_EQ(iam.size(), 2u);
  for (size_t i = 0; i < iam[0].size(); ++i) EXPECT_NEAR(iam[1][i], 0.5f * iam[0][i], 1e-5f * iam[0][i] + 1e-6f);
}

// GRID SCAL fits the correction in the exponent the passes use. The
// product polynomial is cut after the degree of the old one, so the fit is
// repeated; it settles on the polynomial of the observations for every
// combination of scale model and observable, and a pass then reproduces
// them.
struct FitCase {
  const char* name;
  const char* model;  // "POLF" or "POLI"
  int refmode;
};

class SfloopsScaleFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(SfloopsScaleFit, RecoversThePolynomialOfTheObservations) {
  const FitCase& fc = GetParam();
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.scale = std::string("SCALE 2 0.9 0.05 ") + fc.model;
  ASSERT_EQ(d.model(model_text(o)), "");
  st.options.NREFMODE = fc.refmode;
  st.runstatus.NDATAFILE = 1;
  st.runstatus.LOOPMODE = 2;
  d.reflection_sphere(3, 0.6f);
  d.observed(1.0f, 1.0f);
  for (Reflection& r : st.data.refl) r.sigma_w = r.sigma_obs = 0.01f * r.yobs + 0.1f;
  st.params.SCALEF[0] = 0.75f;
  st.params.SCALEF[1] = 0.2f;
  for (int it = 0; it < 8; ++it) l_loof_scale_min(st);
  EXPECT_NEAR(st.params.SCALEF[0], 0.9f, 2e-4f);
  EXPECT_NEAR(st.params.SCALEF[1], 0.05f, 5e-4f);
  EXPECT_EQ(st.runstatus.LOOPMODE, 1);
  EXPECT_EQ(st.runstatus.ISHIFTED, 1);
  l_loof(st);
  for (const Reflection& r : st.data.refl) EXPECT_NEAR(r.ycalc, r.yobs, 1e-3f * r.yobs);
  const std::string lst = d.listing();
  for (const char* l : {"number of scale factors:", "matrix to invert:", "The inverted matrix is:",
                        "scale factors modifs to apply:", "new scale factors:"})
    EXPECT_NE(lst.find(l), std::string::npos) << l;
}

INSTANTIATE_TEST_SUITE_P(Models, SfloopsScaleFit,
                         ::testing::Values(FitCase{"POLF_F", "POLF", 1}, FitCase{"POLF_F2", "POLF", 2},
                                           FitCase{"POLI_F", "POLI", 1}, FitCase{"POLI_F2", "POLI", 2}),
                         [](const ::testing::TestParamInfo<FitCase>& i) { return std::string(i.param.name); });

TEST(SfloopsScaleFitLimits, SingularSystemAndExponentialModelLeaveTheScaleAlone) {
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.scale = "SCALE 2 0.9 0.05";
  ASSERT_EQ(d.model(model_text(o)), "");
  st.runstatus.NDATAFILE = 1;
  st.runstatus.LOOPMODE = 2;
  // One reflection: two coefficients cannot be told apart.
  d.reflections({{1, 2, 3}});
  d.observed(1.2f, 1.0f);
  l_loof_scale_min(st);
  EXPECT_FLOAT_EQ(st.params.SCALEF[0], 0.9f);
  EXPECT_NE(d.listing().find("ZERO DETERMINANT, CANNOT SOLVE LINEAR SYSTEM"), std::string::npos);
  EXPECT_EQ(st.runstatus.LOOPMODE, 2);
  st.params.SCALEMODE = "EXP";
  l_loof_scale_min(st);
  EXPECT_FLOAT_EQ(st.params.SCALEF[0], 0.9f);
  // Missing prerequisites.
  LoopDir e;
  EXPECT_NE(e.fatal([&] { l_loof_scale_min(e.st()); }), "");
}

// ---- molecular structure factors of the bulk-solvent grid

TEST(SfloopsGrid, MolecularStructureFactorsUpToTheSolventRange) {
  for (bool centro : {false, true}) {
    LoopDir d;
    ModelOptions o;
    o.centro = centro;
    ZernaState& st = d.st();
    ASSERT_EQ(d.model(model_text(o)), "");
    st.options.NREFMODE = 1;
    d.reflection_sphere(3, 0.6f);
    l_loof(st);
    const int n = st.data.nobs;
    st.solvant.fsolv_smax = 0.25f;
    std::vector<float> fmol(static_cast<size_t>(2 * n), -7.0f);
    l_loof_grid(st, n, fmol);
    int skipped = 0;
    for (int i = 0; i < n; ++i) {
      const Reflection& r = st.data.refl[static_cast<size_t>(i)];
      const float A = fmol[static_cast<size_t>(2 * i)], B = fmol[static_cast<size_t>(2 * i + 1)];
      if (r.sint > 0.25f) {
        EXPECT_EQ(A, -7.0f);
        EXPECT_EQ(B, -7.0f);
        ++skipped;
        continue;
      }
      EXPECT_NEAR(r.scale_k * std::hypot(A, B), r.ycalc, 1e-4f * r.ycalc + 1e-4f) << i;
    }
    EXPECT_GT(skipped, 0);
    EXPECT_NE(d.check().find("entering l_loof_grid   NOOBS="), std::string::npos);
  }
}

// ---- derivative record

TEST(SfloopsDerivRecord, ArraysFollowTheModelSize) {
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.level = true;
  ASSERT_EQ(d.model(model_text(o)), "");
  alloc_deriv(st);
  const DerivModule& m = st.derivmodule;
  EXPECT_EQ(m.d_kappa2.size(), 7u * 3u);
  EXPECT_EQ(m.dA_kappa.size(), 3u);
  EXPECT_EQ(m.d_xyz.size(), 9u);
  EXPECT_EQ(m.d_multipole.size(), 37u * 3u);
  EXPECT_EQ(m.d_anh.size(), 0u);
  EXPECT_EQ(m.anh_terms.size(), 10u);
  EXPECT_EQ(m.dc.size(), static_cast<size_t>(st.param_ref.NPAR));
  st.derivmodule.d_xyz[4] = 3.0f;
  st.params.NATOM = 2;
  st.params.NKAPPA = 1;
  st.params.NKP2 = 1;
  alloc_deriv(st);
  EXPECT_EQ(m.d_xyz.size(), 6u);
  EXPECT_EQ(m.d_kappa2.size(), 1u);
  for (float v : m.d_xyz) EXPECT_EQ(v, 0.0f);
}

// GRAMC relations fold the derivative of a source coefficient into its
// target in every loop with derivatives; a later parameter file without a
// GRAMC block leaves none of them behind.
TEST(SfloopsMended, GramCharlierRelationsFoldIntoTheNormalEquations) {
  const std::string gramc = "GRAMC 1\n    1\n    1  2.  2\n    0\n    0\n    0\n    0\n";
  ModelOptions o;
  o.anharmonic = true;
  const std::string plain = model_text(o);
  std::string tied = plain;
  tied.replace(tied.find("STOP\n"), 5, gramc + "STOP\n");
  using Loop = void (*)(ZernaState&);
  for (Loop pass : {static_cast<Loop>(loof), static_cast<Loop>(loof_cent), static_cast<Loop>(loof_gausph)}) {
    std::vector<std::vector<float>> rows;
    for (const std::string* text : std::vector<const std::string*>{&plain, &tied}) {
      LoopDir d;
      ZernaState& st = d.st();
      ASSERT_EQ(d.model(*text), "");
      d.reflection_sphere(3, 0.5f);
      d.observed(1.0f, 1.0f);
      d.select({st.indices.anhar[0], st.indices.anhar[1]});
      st.loofmodule.keep_rows = true;
      pass(st);
      rows.push_back(st.loofmodule.kept_rows);
      if (text == &tied) {
        EXPECT_EQ(st.pointsym_anh.NSYMANH, 1);
        ASSERT_EQ(d.model(model_text(ModelOptions{})), "");
        EXPECT_EQ(st.pointsym_anh.NSYMANH, 0);
        d.reflection_sphere(3, 0.5f);
        d.select({st.indices.xyz[0]});
        EXPECT_EQ(d.fatal([&] { pass(st); }), "");
      }
    }
    ASSERT_EQ(rows[0].size(), rows[1].size());
    ASSERT_FALSE(rows[0].empty());
    for (size_t r = 0; r + 1 < rows[0].size(); r += 2) {
      EXPECT_NEAR(rows[1][r], rows[0][r] + 0.5f * rows[0][r + 1], 1e-4f * (std::fabs(rows[0][r]) + 1.0f));
      EXPECT_FLOAT_EQ(rows[1][r + 1], rows[0][r + 1]);
    }
  }
}

TEST(SfloopsKernel, MonomialsUpToAnOrderAreThoseOfTheAngularFunctions) {
  float ref[55];
  fcalc_prepoh(0.3f, -1.7f, 2.2f, ref);
  for (int lmax = 1; lmax <= 5; ++lmax) {
    float m[55];
    sf::monomials(0.3f, -1.7f, 2.2f, lmax, m);
    const int n = sf::kMonoStart[lmax] + sf::kMonoCount[lmax];
    for (int k = 0; k < n; ++k) EXPECT_FLOAT_EQ(m[k], ref[k]) << lmax << " " << k;
  }
}

}  // namespace
}  // namespace zerna
