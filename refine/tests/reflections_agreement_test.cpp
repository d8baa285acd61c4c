// Agreement factors, weights, goodness of fit, weight fitting, the Wilson fit
// and the free-R set, on the urea data with a fixed set of calculated values,
// against numpy re-computations of the same numbers.
#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "core/run_threads.h"
#include "reflections_fixture.h"

namespace zerna::testing {
namespace {

// Urea read on F (fpower 1) or F^2 (fpower 2) with calculated values that
// differ from the observed ones by a few percent and a fraction of sigma.
void load_urea(ReflDir& d, int fpower) {
  d.crystal_from_cif(kUreaCif);
  ZernaState& st = d.st();
  // Both options go in before the reflections are read, so that the reading already works with the
  // chosen power.
  st.options.NHKLR = 1;
  st.options.NREFMODE = fpower;
  d.declare(kUreaHkl);
  ASSERT_EQ(d.run([&] { readdata_zer(st); }), "");
  int i = 0;
  for (Reflection& r : st.data.refl) {
    ++i;
    // The index i counts from 1 and only drives the two waves, so the values are the same in every
    // run. With i = 1, yobs = 100 and sigma 2 the result is 100 * 1.0515 - 0.79 = 104.36. The
    // absolute value keeps ycalc from going negative where yobs is at or below zero.
    r.ycalc = std::fabs(r.yobs * (1.0f + 0.08f * std::sin(0.7f * i)) + 0.4f * r.sigma_obs * std::cos(3.0f * i));
    r.scale_k = 1.0f;
  }
  st.runstatus.LOOPMODE = 3;
  // A cut-off this wide rejects no reflection; the tests rely on it when they expect nref + nfree
  // to equal nobs.
  st.options.DELFCUT = 1e9f;
}

std::string table(ReflDir& d) {
  // The columns are a snapshot of the reflections at the time of the call, so sigma_w and the free
  // flags must be final before it. The stream is closed on return, which completes the file before
  // the caller hands its path to reference(). A second call on the same ReflDir overwrites the
  // file.
  std::ofstream f(d.path("table.txt"));
  for (const Reflection& r : d.st().data.refl)
    f << fio::free_line({r.yobs, r.ycalc, r.sigma_w, r.sigma_obs, r.sint, r.free}) << '\n';
  return d.path("table.txt");
}

double num(const std::vector<std::vector<std::string>>& ref, const std::string& key) {
  // Token 1 of the line is the value; std::stod throws when it is not a number, which fails the
  // test.
  return std::stod(ref_line(ref, key)[1]);
}

struct StatsCase {
  int fpower;
  int free_every;  // 0: no free set
};

class Agreement : public ::testing::TestWithParam<StatsCase> {};

TEST_P(Agreement, RFactorsWeightedRAndGoodnessOfFitMatchNumpy) {
  const StatsCase c = GetParam();
  ReflDir d;
  load_urea(d, c.fpower);
  ZernaState& st = d.st();
  // The free set is chosen before rfactorw and table(), so that the program and numpy split the
  // reflections in the same way.
  if (c.free_every > 0) genfreehkl(st, "FREE HKL " + std::to_string(c.free_every), std::string(20, ' '), 0);
  // The same 7 is passed to the reference and to getgof below; the three must change together, as
  // the goodness of fit divides by the number of reflections less the number of parameters.
  st.refinement.NVAR = 7;
  rfactorw(st, 1);
  const auto ref = reference("stats " + table(d) + " " + std::to_string(c.fpower) + " 7");
  const Stats& s = st.stats;
  EXPECT_NEAR(s.r_f, num(ref, "RF"), 2e-5);
  EXPECT_NEAR(s.r_i, num(ref, "RI"), 2e-5);
  EXPECT_NEAR(s.wr2_f, num(ref, "WR2F"), 2e-5);
  EXPECT_NEAR(s.wr2_i, num(ref, "WR2I"), 2e-5);
  // The tolerance is relative here because a goodness of fit, unlike the R factors, has no natural
  // scale near or below 1.
  EXPECT_NEAR(s.gof, num(ref, "GOF"), 1e-4 * num(ref, "GOF"));
  // The free R factors are compared without a free set too, so both sides must give the same
  // number for an empty set.
  EXPECT_NEAR(s.r_f_free, num(ref, "RFFREE"), 2e-5);
  EXPECT_NEAR(s.wr2_f_free, num(ref, "WR2FFREE"), 2e-5);
  if (c.free_every > 0) {
    EXPECT_NEAR(s.gof_free, num(ref, "GOFFREE"), 1e-4 * num(ref, "GOFFREE"));
  }
  EXPECT_EQ(st.data.nref + st.data.nfree, st.data.nobs);
  // Services with their own cut-offs and parameter counts.
  EXPECT_NEAR(getgof(st, 7), num(ref, "GETGOF"), 1e-4 * num(ref, "GETGOF"));
  float wr_all = 0, wr_obs = 0;
  get_wrfactor(st, 2.0f, wr_all, wr_obs);
  EXPECT_NEAR(wr_all, num(ref, "WRALL"), 1e-5);
  EXPECT_NEAR(wr_obs, num(ref, "WROBS"), 1e-5);
  // Limits this wide must leave the selection as it was: the R factors of the main path come back,
  // with the working reflections in counts[0] and the free ones in counts[1].
  const CustomRfac cr = rfactorw_custom(st, 1e9f, -1e9f);
  EXPECT_NEAR(cr.rf, num(ref, "RF"), 2e-5);
  EXPECT_NEAR(cr.wrf, num(ref, "WR2F"), 2e-5);
  EXPECT_EQ(cr.counts[0], st.data.nref);
  EXPECT_EQ(cr.counts[1], st.data.nfree);
  // The shell table sums to the whole set.
  const std::string lst = d.listing();
  EXPECT_NE(lst.find("---> Analysis in sinTheta/Lambda shells (A^-1)"), std::string::npos);
  EXPECT_NE(lst.find("---> Analysis in shells of increasing Intensity"), std::string::npos);
  // The listing gives R in percent: r_f = 0.05 is printed as ">>>  5.000".
  EXPECT_NE(lst.find(fio::fmt("(A3,F7.3)", {">>>", 100.0f * s.r_f})), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Urea, Agreement,
                         ::testing::Values(StatsCase{2, 0}, StatsCase{1, 0}, StatsCase{2, 10}, StatsCase{1, 7}));

TEST(Agreement, ShellCountsAddUpAndOneShellEqualsTheWholeSet) {
  ReflDir d;
  load_urea(d, 2);
  ZernaState& st = d.st();
  st.options.NSHELL = 0;  // raised to one shell
  rfactorw_bin(st);
  EXPECT_EQ(st.options.NSHELL, 1);
  // The steps are called one by one here instead of through rfactorw, so the test sets the shell
  // edges first and clears the sums itself.
  st.stats.term.fill(0.0f);
  rfactorw_hkl(st, 1);
  rfactorw_reso(st, 1);
  rfactorw_int(st);
  EXPECT_EQ(st.stats.nb[0], st.data.nobs);
  EXPECT_EQ(st.stats.nbf[0], st.data.nobs);
  // With a single shell, the resolution and the intensity tables must both reproduce the overall
  // figures in their first entry.
  EXPECT_NEAR(st.stats.r_shf[0].r_f, st.stats.r_f, 1e-6);
  EXPECT_NEAR(st.stats.r_sh[0].wr2_f, st.stats.wr2_f, 1e-6);
  st.options.NSHELL = 7;
  rfactorw_bin(st);
  st.stats.term.fill(0.0f);
  // The reflections are about to be counted a second time, so the count of the first pass is
  // cleared along with the sums.
  st.data.nref = 0;
  rfactorw_hkl(st, 1);
  int sum = 0, sumf = 0;
  for (int i = 0; i < 7; ++i) {
    sum += st.stats.nb[static_cast<size_t>(i)];
    sumf += st.stats.nbf[static_cast<size_t>(i)];
    // Equal volumes of reciprocal space between the data limits.
    const float b0 = st.stats.bins[static_cast<size_t>(i)], b1 = st.stats.bins[static_cast<size_t>(i + 1)];
    // Volume grows with the cube of the edge. For limits 0 and 0.7 each of the 7 shells takes
    // 0.343 / 7 = 0.049, so the first edge lies at 0.366 and the later ones crowd together. Seven
    // shells need eight edges, hence the index i + 1.
    EXPECT_NEAR(b1 * b1 * b1 - b0 * b0 * b0,
                (std::pow(st.data.smax_used, 3.0f) - std::pow(st.data.smin_used, 3.0f)) / 7.0f, 1e-5);
  }
  // Equality shows that no reflection falls between two shells or is lost at the outer limits,
  // where the smallest and largest values sit right on an edge.
  EXPECT_EQ(sum, st.data.nobs);
  EXPECT_EQ(sumf, st.data.nobs);
}

// Several pieces of reflections with a free set: the sums are the same on
// any number of threads and close to the double-precision sums.
TEST(Agreement, SumsOverSeveralPiecesDoNotDependOnTheThreadCount) {
  // The members stand in the order of the braced list pushed below; a new member has to be added
  // at the same place in both.
  struct Result {
    std::array<float, 14> term;
    std::vector<std::array<float, 19>> sterm;
    std::vector<std::array<float, 18>> fterm;
    std::vector<int32_t> nb, nbfree;
    int nref, nfree;
  };
  std::vector<Result> runs;
  for (int threads : {1, 3, 8}) {
    ReflDir d;
    load_urea(d, 2);
    ZernaState& st = d.st();
    // Urea four times over, each copy with its own calculated values.
    const std::vector<Reflection> one = st.data.refl;
    // The loop reads from the copy `one`, because push_back may reallocate the vector it extends.
    for (int c = 1; c < 4; ++c)
      for (size_t i = 0; i < one.size(); ++i) {
        Reflection r = one[i];
        r.ycalc = std::fabs(r.yobs * (1.0f + 0.05f * std::cos(0.3f * static_cast<float>(i + c))));
        st.data.refl.push_back(r);
      }
    // The added reflections did not come through the reader, so the count has to be brought up to
    // date by hand.
    st.data.nobs = static_cast<int32_t>(st.data.refl.size());
    ASSERT_GT(st.data.nobs, 3 * 1024);
    for (size_t i = 0; i < st.data.refl.size(); i += 9) st.data.refl[i].free = 1;
    set_run_threads(st, threads);
    st.options.NSHELL = 6;
    rfactorw_bin(st);
    st.stats.term.fill(0.0f);
    st.data.nref = st.data.nfree = 0;
    rfactorw_hkl(st, 1);
    const Stats& s = st.stats;
    runs.push_back({s.term, s.sterm, s.fterm, s.nb, s.nbfree, st.data.nref, st.data.nfree});
    if (threads == 1) {
      // |dF| and rF^2 of the working set, and |Fo| of the free set.
      double dF = 0, rF2 = 0, Fo_free = 0;
      for (size_t i = 0; i < st.data.refl.size(); ++i) {
        // In hkl_terms, entry 0 holds rF^2, entry 1 |dF| and entry 2 |Fo|; hkl_kind is 1 for the
        // working set and 2 for the free set. Adding them in double gives a yardstick for the
        // rounding of the float sums in term.
        const std::array<float, 8>& v = s.hkl_terms[i];
        if (s.hkl_kind[i] == 1) {
          dF += v[1];
          rF2 += v[0];
        } else if (s.hkl_kind[i] == 2) {
          Fo_free += v[2];
        }
      }
      EXPECT_NEAR(s.term[6], dF, 1e-5 * dF);
      EXPECT_NEAR(s.term[5], rF2, 1e-5 * rF2);
      EXPECT_NEAR(s.term[2], Fo_free, 1e-5 * Fo_free);
      EXPECT_EQ(st.data.nref + st.data.nfree, st.data.nobs);
      EXPECT_GT(st.data.nfree, 400);
    }
  }
  for (size_t k = 1; k < runs.size(); ++k) {
    // The comparison is exact on purpose. Float addition depends on the order of the terms, so
    // equal bits require that the division into pieces and the order of joining them do not follow
    // the number of threads.
    EXPECT_EQ(runs[k].term, runs[0].term);
    EXPECT_EQ(runs[k].sterm, runs[0].sterm);
    EXPECT_EQ(runs[k].fterm, runs[0].fterm);
    EXPECT_EQ(runs[k].nb, runs[0].nb);
    EXPECT_EQ(runs[k].nbfree, runs[0].nbfree);
    EXPECT_EQ(runs[k].nref, runs[0].nref);
    EXPECT_EQ(runs[k].nfree, runs[0].nfree);
  }
}

struct WeightCase {
  const char* line;
  int fpower;
};

class Weights : public ::testing::TestWithParam<WeightCase> {};

// sigma_w of every reflection against the scheme's closed form.
TEST_P(Weights, SchemesGiveTheirClosedForm) {
  const WeightCase c = GetParam();
  ReflDir d;
  load_urea(d, c.fpower);
  ZernaState& st = d.st();
  weight_read(st, c.line);
  // Reading a scheme only marks the weights as not set; weight_set then computes sigma_w and
  // raises the flag.
  EXPECT_EQ(st.wsig.weights_set, 0);
  weight_set(st);
  EXPECT_EQ(st.wsig.weights_set, 1);
  const WsigOptions& o = st.wsig;
  const double S = st.symmmodule.LATMULT;
  for (const Reflection& r : st.data.refl) {
    const double yo = r.yobs, yc = r.ycalc, sg = r.sigma_obs, s = r.sint;
    double expect = 0.0;
    if (o.wsig_scheme == "UNIT") {
      // On F^2 a unit sigma of F becomes 2 F, as d(F^2) = 2 F dF: yo = 25 gives 10. The floor of
      // 1e-5 keeps the root real and sigma_w above zero for yo <= 0, where it gives 0.0063.
      expect = c.fpower == 1 ? 1.0 : 2.0 * std::sqrt(std::max(yo, 1e-5));
    } else if (o.wsig_scheme == "EBS2") {
      const double e = std::exp(o.wsig_bdw * s * s);
      expect = c.fpower == 1 ? e : 2.0 * std::sqrt(std::max(yo, 1e-5)) * e;
    } else {
      // The remaining schemes are defined on intensities, so amplitudes are squared first and the
      // sigma is turned back to F at the end.
      const double Io = c.fpower == 2 ? yo : yo * yo, Ic = c.fpower == 2 ? yc : yc * yc;
      // For weak amplitudes sigma stands in for |F|, so that sI does not vanish with F: F = 0.5
      // with sigma 2 gives 8 instead of 2.
      const double sI = c.fpower == 2 ? sg : 2.0 * sg * std::max(std::fabs(yo), sg);
      double swI;
      if (o.wsig_scheme == "SHEL") {
        const double P = S * S * (std::max(Io, 0.0) + 2 * Ic) / 3.0;
        // Dividing by S^2 cancels the lattice factor in the sigma and shel_a terms, so only the
        // shel_b term depends on it. With S = 1, Io = 90, Ic = 105, sI = 3, a = 0.1 and b = 0.2, P
        // is 100 and swI = sqrt(9 + 100 + 20) = 11.36.
        swI = std::sqrt(std::pow(sI * S * S, 2) + std::pow(o.shel_a * P, 2) + o.shel_b * P) / (S * S);
      } else {
        // The resolution factor is 1 at s = 0.5 and, for a positive wsig_c, raises sigma at lower
        // s. With 0.5 0.02 1.5, sI = 4 and Io = 100, swI is 14.42 at s = 0.5 and 24.26 at s =
        // 0.25. The floor on s prevents a division by zero.
        swI = std::sqrt((o.wsig_a * sI * sI + o.wsig_b * Io * Io) * std::pow(0.5 / std::max(s, 0.001), o.wsig_c));
      }
      // On F, sigma is the width in F of an interval swI wide around Io: Io = 100 and swI = 20
      // give sqrt(110) - sqrt(90) = 1.001, close to swI / (2 F). That form needs Io >= swI / 2, so
      // a reflection with swI > Io takes the other one, which gives 1 for Io = 0 and swI = 3.
      if (c.fpower == 2)
        expect = swI;
      else if (swI > Io)
        expect = std::sqrt(swI / (3.0 - Io / swI));
      else
        expect = std::sqrt(Io + swI / 2) - std::sqrt(Io - swI / 2);
    }
    ASSERT_NEAR(r.sigma_w, expect, 2e-3 * expect + 1e-6) << c.line << " " << r.h << " " << r.k << " " << r.l;
  }
}

INSTANTIATE_TEST_SUITE_P(Urea, Weights,
                         ::testing::Values(WeightCase{"WSIG 0.5 0.02 1.5", 2}, WeightCase{"WSIG 0.5 0.02 1.5", 1},
                                           WeightCase{"WSIG UNIT", 1}, WeightCase{"WSIG UNIT", 2},
                                           WeightCase{"WSIG EBS2 2.0", 1}, WeightCase{"WSIG EBS2 2.0", 2},
                                           WeightCase{"WSIG SHEL 0.1 0.2", 2}, WeightCase{"WSIG SHEL 0.1 0.2", 1}));

// The SHELXL-style scheme never weights a reflection above 1/sigma^2: a
// negative intensity enters P as 0, so that b P cannot lower sigma_w.
TEST(Weights, ShelxlSchemeNeverWeightsAboveOneOverSigmaSquared) {
  ReflDir d;
  load_urea(d, 2);
  ZernaState& st = d.st();
  ASSERT_GE(st.data.refl.size(), 3u);
  // Weak reflections measured below zero, as counting noise gives them.
  for (size_t i = 0; i < 3; ++i) {
    Reflection& r = st.data.refl[i];
    // The value is chosen so that Io + 2 Ic is negative, not just Io. With sigma 1 and ycalc 10
    // the first yobs is -22: unclamped, P would be -0.67 and would lower sigma_w, while with Io
    // taken as 0 it is 6.67.
    r.yobs = -(2.0f + static_cast<float>(i)) * r.sigma_obs - 2.0f * r.ycalc;
  }
  weight_read(st, "WSIG SHEL 0.05 2.0");
  weight_set(st);
  const double S = st.symmmodule.LATMULT;
  for (const Reflection& r : st.data.refl) {
    // The factor just below 1 leaves room for float rounding only.
    ASSERT_GE(r.sigma_w, r.sigma_obs * (1.0f - 1e-5f)) << r.h << " " << r.k << " " << r.l;
    if (r.yobs >= 0.0f) continue;
    const double P = S * S * 2.0 * r.ycalc / 3.0;
    const double expect = std::sqrt(std::pow(r.sigma_obs * S * S, 2) + std::pow(0.05 * P, 2) + 2.0 * P) / (S * S);
    EXPECT_NEAR(r.sigma_w, expect, 2e-3 * expect) << r.h << " " << r.k << " " << r.l;
  }
}

TEST(Weights, ReaderGrammar) {
  ReflDir d;
  ZernaState& st = d.st();
  weight_read(st, "WSIG 0.5 0.02");
  EXPECT_EQ(st.wsig.wsig_scheme, "FIXD");
  EXPECT_FLOAT_EQ(st.wsig.wsig_a, 0.5f);
  EXPECT_FLOAT_EQ(st.wsig.wsig_b, 0.02f);
  EXPECT_FLOAT_EQ(st.wsig.wsig_c, 0.0f);
  weight_read(st, "WSIG gof2");  // lower case is no scheme word
  EXPECT_EQ(st.wsig.wsig_scheme, "FIXD");
  EXPECT_FLOAT_EQ(st.wsig.wsig_a, 1.0f);
  weight_read(st, "WSIG SHEL 0.1");
  EXPECT_FLOAT_EQ(st.wsig.shel_a, 0.1f);
  EXPECT_FLOAT_EQ(st.wsig.shel_b, 0.0f);
  // A WSIG without arguments is reported in the listing but must leave the declaration count as it
  // was.
  const int decl = st.wsig.wsig_decl;
  weight_read(st, "WSIG");
  EXPECT_EQ(st.wsig.wsig_decl, decl);
  EXPECT_NE(d.listing().find("PREMATURE END OF COMMAND WSIG"), std::string::npos);
  // EBS2 has no default for its parameter, so leaving it out is an error that ends the command,
  // unlike the missing second value of SHEL above.
  EXPECT_NE(d.run([&] { weight_read(st, "WSIG EBS2"); }).find("Error in reading weighting scheme"), std::string::npos);
  weight_set(st);  // no reflection file declared: nothing happens
  EXPECT_EQ(st.wsig.weights_set, 0);
}

TEST(WeightFit, Gof2MovesThreeQuartersTowardsTheLeastSquaresFit) {
  for (int fp : {2, 1}) {
    ReflDir d;
    load_urea(d, fp);
    ZernaState& st = d.st();
    weight_read(st, "WSIG GOF2");
    weight_set(st);
    const auto ref = reference("gof_fit " + table(d) + " " + std::to_string(fp));
    const auto fit = ref_line(ref, "FIT");
    // The reference returns the bare least-squares fit; the program's limits, 0.5 to 100 for a and
    // -1e-4 to 0.1 for b, are applied here before comparing.
    const double a = std::min(std::max(std::stod(fit[1]), 0.5), 100.0);
    const double b = std::min(std::max(std::stod(fit[2]), -1e-4), 0.1);
    // weight_calc overwrites both values, and the blend expected below needs the old ones.
    const float a0 = st.wsig.wsig_a, b0 = st.wsig.wsig_b;
    weight_calc(st);
    // Three parts of the fit are mixed with one part of the old value: a fit of 2 from a start of
    // 1 gives 1.75.
    EXPECT_NEAR(st.wsig.wsig_a, (3 * a + a0) / 4, 1e-3 * std::fabs(a) + 1e-6) << fp;
    EXPECT_NEAR(st.wsig.wsig_b, (3 * b + b0) / 4, 1e-3 * std::fabs(b) + 1e-7) << fp;
    EXPECT_EQ(st.wsig.wsig_c, 0.0f);
  }
}

TEST(Wilson, SlopeMatchesAWeightedLineThroughTheShellMeans) {
  for (int fp : {2, 1}) {
    ReflDir d;
    load_urea(d, fp);
    ZernaState& st = d.st();
    std::ofstream f(d.path("ys.txt"));
    for (const Reflection& r : st.data.refl) f << fio::free_line({r.yobs, r.sint}) << '\n';
    // Closing flushes the file, which the reference reads while f is still in scope.
    f.close();
    writwilson(st);
    const std::string lst = d.listing();
    const std::string key = " Wilson Plot  <Y> = exp(-2B.s^2)   B=";
    const size_t p = lst.find(key);
    ASSERT_NE(p, std::string::npos);
    const double B = std::stod(lst.substr(p + key.size(), 9));
    // The 10 is the number of shells and has to match the number the program uses for its plot, or
    // the two lines are fitted through different means.
    const auto ref = reference("wilson " + d.path("ys.txt") + " 10 " + std::to_string(fp));
    EXPECT_NEAR(B, num(ref, "B"), 2e-3 + 1e-3 * std::fabs(num(ref, "B"))) << fp;
    // Plot geometry of ten shells: "mean" from column 39, "max" from column 53.
    const size_t h = lst.find(" <s^2>   s   reso  log<Y>   min ");
    ASSERT_NE(h, std::string::npos);
    EXPECT_EQ(lst.substr(h + 38, 4), "mean");
    EXPECT_EQ(lst.substr(h + 52, 3), "max");
  }
}

TEST(FreeSet, SelectionsOfTheFreeCommand) {
  struct Case {
    const char* line;
    int repeat;
    std::vector<int> first;  // first free reflections (1-based)
    int nfree;
  };
  // A fraction is turned into a step, 0.05 into every 20th, and the sign of the step is ignored. A
  // start beyond the step is carried back to the front of the list: step 25 from 30 picks 5, 30,
  // 55 and 80. With LOOP# the repeat number is the start, so 3 gives 3, 13, up to 93.
  const Case cases[] = {
      {"FREE HKL 20", 0, {20, 40, 60}, 5},
      {"FREE HKL 0.05", 0, {20, 40, 60}, 5},
      {"FREE HKL -20", 0, {20, 40, 60}, 5},
      {"FREE HKL 25 30", 0, {5, 30, 55}, 4},
      {"FREE HKL 10 LOOP#", 3, {3, 13, 23}, 10},
      {"FREE HKL 10 LOOP# L1", 3, {}, 0},  // applied at the next reading: 10, 20, ...
      {"FREE HKL 0", 0, {}, 0},
  };
  for (const Case& c : cases) {
    ReflDir d;
    d.crystal("100.0 100.0 100.0 90.0 90.0 90.0 0.71073", "P", false, {"X,Y,Z"});
    ZernaState& st = d.st();
    std::string text;
    // All 100 index triples differ, so each line stays a reflection of its own and its position in
    // the table equals i. The trailing F flags every one as free, which lets the test see that the
    // command clears old flags as well as setting new ones.
    for (int i = 1; i <= 100; ++i) text += std::to_string(i % 50 + 1) + " " + std::to_string(i / 50) + " 1 10 1 F\n";
    ASSERT_EQ(d.read_text(text), "");
    EXPECT_EQ(st.data.nfree, 100);  // flagged in the file
    genfreehkl(st, c.line, std::string(20, ' '), c.repeat);
    std::vector<int> got;
    for (int i = 0; i < st.data.nobs; ++i)
      if (st.data.refl[static_cast<size_t>(i)].free == 1) got.push_back(i + 1);
    if (std::string(c.line).find("L1") != std::string::npos) {
      EXPECT_EQ(got.size(), 100u);  // nothing applied by the command itself
      readdata_zer(st);
      got.clear();
      for (int i = 0; i < st.data.nobs; ++i)
        if (st.data.refl[static_cast<size_t>(i)].free == 1) got.push_back(i + 1);
      ASSERT_EQ(got.size(), 10u);
      EXPECT_EQ(got[0], 10);
      continue;
    }
    EXPECT_EQ(static_cast<int>(got.size()), c.nfree) << c.line;
    EXPECT_EQ(st.data.nref, st.data.nobs - st.data.nfree) << c.line;
    for (size_t k = 0; k < c.first.size(); ++k) {
      ASSERT_LT(k, got.size()) << c.line;
      EXPECT_EQ(got[k], c.first[k]) << c.line;
    }
  }
}

TEST(FreeSet, RecordingOutsideTheTableWarnsInsteadOfWritingPastIt) {
  ReflDir d;
  load_urea(d, 2);
  ZernaState& st = d.st();
  genfreehkl(st, "FREE HKL 10 150", std::string(20, ' '), 0);
  EXPECT_EQ(st.data.free_start, 150);
  // This is a copy taken before the call, so any entry that rfactorw changes shows up in the
  // comparison.
  const auto before = st.data.freetab_rf;
  rfactorw(st, 2);
  EXPECT_EQ(st.data.freetab_rf, before);
  EXPECT_NE(d.listing().find("free R factors not recorded: free-set start #150"), std::string::npos);
  genfreehkl(st, "FREE HKL 10 3", std::string(20, ' '), 0);
  rfactorw(st, 2);
  // The start counts from 1 and the table from 0, so start 3 is recorded at index 2, in percent.
  EXPECT_NEAR(st.data.freetab_rf[2], 100.0f * st.stats.r_f, 1e-4);
  EXPECT_NEAR(st.data.freetab_rf_free[2], 100.0f * st.stats.r_f_free, 1e-4);
  write_free_rfac(st);
  EXPECT_NE(d.listing().find("MEAN FREE_RF="), std::string::npos);
}

TEST(YoYc, FewerReflectionsThanBinsKeepEveryEdgeInsideTheData) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  ASSERT_EQ(d.read_text("1 0 0 10 1\n2 0 0 20 1\n3 0 0 30 2\n"), "");
  for (Reflection& r : st.data.refl) r.ycalc = r.yobs;
  st.runstatus.LOOPMODE = 3;
  // Twenty shells for three reflections force most bin edges to fall on the same few ratios.
  st.options.NSHELL = 20;
  rfactorw(st, 1);
  const std::string lst = d.listing();
  EXPECT_NE(lst.find("Statistics in shells of Yobs/sigmaw"), std::string::npos);
  // Every bin edge is one of the three ratios 10, 20 and 15.
  size_t p = lst.find("Statistics in shells of Yobs/sigmaw");
  // Asterisks are what a Fortran numeric field prints when a value does not fit, as a wild edge
  // would; the search begins at the table so that earlier output does not count.
  EXPECT_EQ(lst.find("*****", p), std::string::npos);
  EXPECT_NEAR(st.stats.r_f, 0.0f, 1e-7);
}

TEST(Disagreeable, HundredListedThenTheRestOnTheCheckFile) {
  ReflDir d;
  d.crystal("100.0 100.0 100.0 90.0 90.0 90.0 0.71073", "P", false, {"X,Y,Z"});
  ZernaState& st = d.st();
  std::string text;
  for (int i = 1; i <= 120; ++i) text += std::to_string(i % 60 + 1) + " " + std::to_string(i / 60) + " 1 100 1\n";
  ASSERT_EQ(d.read_text(text), "");
  for (Reflection& r : st.data.refl) r.ycalc = 50.0f;  // every reflection 50 sigma off
  // This reflection agrees exactly, which supplies the minimum of 0.0000 expected below, while the
  // others give (100 - 50) / 1 = 50.
  st.data.refl[7].ycalc = 100.0f;
  st.data.refl[7].extinction_y = 0.5f;  // listed for its extinction only, not counted
  st.runstatus.LOOPMODE = 3;
  rfactorw(st, 0);
  const std::string lst = d.listing(), chk = d.check();
  EXPECT_NE(lst.find("There are more than 100 printed reflections"), std::string::npos);
  EXPECT_NE(chk.find("Disagreable reflections 101 ... "), std::string::npos);
  EXPECT_NE(lst.find("Minimal & Maximal  (Io-k*Ic)/wsigY :                  0.0000   50.0000"), std::string::npos);
  EXPECT_EQ(st.data.delf_list_on, 0);  // listed once; again only after VERB DELF
  // The listing only grows, so searching from its present length looks at the output of the second
  // call alone.
  const size_t n = d.listing().size();
  rfactorw(st, 0);
  EXPECT_EQ(d.listing().find("disagreable  reflections", n), std::string::npos);
}

TEST(IorF, IntensitiesDeclaredAsAmplitudesAreNamed) {
  ReflDir d;
  load_urea(d, 1);
  ZernaState& st = d.st();
  st.options.OBSLETTER = 'F';
  // The calculated amplitudes follow the root of the observed values, the pattern that intensities
  // read as F would show. The factor 1.3 adds a scale that the check has to see through, and the
  // clamp keeps the root real for negative values.
  for (Reflection& r : st.data.refl) r.ycalc = std::sqrt(std::max(r.yobs, 0.0f)) * 1.3f;
  rfactorw_i_or_f(st);
  EXPECT_NE(d.listing().find("hkl data are not Fhkl structure factors"), std::string::npos);
  const std::string before = d.listing();
  rfactorw_i_or_f(st);  // once per run
  EXPECT_EQ(d.listing(), before);
}

}  // namespace
}  // namespace zerna::testing
