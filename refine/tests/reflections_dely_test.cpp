// Delta-Y (electric-field) refinement: the pseudo-observations of RADI DELY
// against the calculated-values pass with its scale taken out, the
// centrosymmetric form against the acentric sum over the whole group, the
// per-cycle report against a second pass on the shifted model, the split of
// the long tables between listing and check file, the floors of the report,
// a repeated RADI DELY, and a whole piezo refinement run by the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "commands/services.h"
#include "reflections/delta_y.h"
#include "sfloops_fixture.h"
#include "sfloops/sfloops.h"

namespace zerna {
namespace {

using sftest::LoopDir;
using sftest::model_text;
using sftest::ModelOptions;

float dely_of(int i) { return 1.0f + 0.04f * std::sin(0.7f * static_cast<float>(i)); }
float sd_of(int i) { return 0.002f * static_cast<float>(1 + i % 3); }

// Calculated values of the calculated-values pass with its scale taken out
// (the test models carry no extinction).
struct Bare {
  std::vector<float> y, ph, y0, ph0;
};
Bare bare_pass(ZernaState& st) {
  l_loof(st);
  Bare b;
  for (const Reflection& r : st.data.refl) {
    EXPECT_EQ(r.extinction_y, 1.0f);
    b.y.push_back(r.ycalc / r.scale_k);
    b.ph.push_back(calc_phase(r));
    b.y0.push_back(r.ycalc_noanom / r.scale_k);
    b.ph0.push_back(noanom_phase(r));
  }
  return b;
}

// Model with strong dispersion and reflections up to s = 0.6; the records
// stand for prepared data (no reflection file behind them).
void setup(LoopDir& d, const ModelOptions& o, int nrefmode) {
  ASSERT_EQ(d.model(model_text(o)), "");
  sftest::strong_anomalous(d.st());
  d.st().options.NREFMODE = nrefmode;
  d.reflection_sphere(3, 0.6f);
  d.st().runstatus.IREFI = 1;
}

void set_dely(ZernaState& st) {
  for (size_t i = 0; i < st.data.refl.size(); ++i) {
    Reflection& r = st.data.refl[i];
    r.yobs = dely_of(static_cast<int>(i));
    r.sigma_w = sd_of(static_cast<int>(i));
    r.sigma_obs = 99.0f;
  }
}

// Table rows: three I4 index fields, real fields of the given widths, I3.
// Fields come back trimmed, in order.
std::vector<std::vector<std::string>> table_rows(const std::string& text, const std::vector<int>& widths) {
  size_t len = 12 + 3;
  for (int w : widths) len += static_cast<size_t>(w);
  static const std::regex integer(R"(^-?\d+$)");
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() != len) continue;
    std::vector<std::string> f;
    size_t pos = 0;
    auto take = [&](size_t w) {
      std::string s = line.substr(pos, w);
      pos += w;
      const size_t a = s.find_first_not_of(' ');
      f.push_back(a == std::string::npos ? "" : s.substr(a));
    };
    for (int i = 0; i < 3; ++i) take(4);
    for (int w : widths) take(static_cast<size_t>(w));
    take(3);
    bool ok = true;
    for (size_t i : {size_t{0}, size_t{1}, size_t{2}, f.size() - 1}) ok = ok && std::regex_match(f[i], integer);
    if (ok) out.push_back(f);
  }
  return out;
}
const std::vector<int> kPrepRow = {12, 9, 12, 9};
const std::vector<int> kPrintRow = {12, 12, 9, 9, 10};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

double average_line(const std::string& listing) {
  const std::string key = "average|Yo-Yc|/average(sigma)=";
  const size_t p = listing.rfind(key);
  if (p == std::string::npos) return NAN;
  return std::stod(listing.substr(p + key.size(), 10));
}

struct PrepCase {
  const char* name;
  bool centro;
  bool anharmonic;
  int nrefmode;
};

class DelyModels : public ::testing::TestWithParam<PrepCase> {};

TEST_P(DelyModels, PseudoObservationsAreTheUnscaledCalculatedValuesTimesDelY) {
  const PrepCase& c = GetParam();
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.centro = c.centro;
  o.anharmonic = c.anharmonic;
  o.scale = "SCALE 1 1.0";
  ASSERT_NO_FATAL_FAILURE(setup(d, o, c.nrefmode));
  ASSERT_FLOAT_EQ(st.params.SCALEF[0], 1.0f);
  const Bare ref = bare_pass(st);
  // The pass's own scale is the symmetry multiplier for these models: it
  // is what the preparation leaves out.
  EXPECT_FLOAT_EQ(st.data.refl[0].scale_k, std::pow(c.centro ? 2.0f : 1.0f, static_cast<float>(c.nrefmode)));
  set_dely(st);
  const int warnings = st.warnmodule.listing;
  hkl_dely(st);
  EXPECT_EQ(st.warnmodule.listing, warnings);
  for (size_t i = 0; i < ref.y.size(); ++i) {
    const Reflection& r = st.data.refl[i];
    const float dely = dely_of(static_cast<int>(i)), sd = sd_of(static_cast<int>(i));
    const float tol = 2e-6f * ref.y[i] + 1e-6f;
    ASSERT_NEAR(r.ycalc, ref.y[i], tol) << i;
    EXPECT_NEAR(r.yobs, ref.y[i] * dely, tol * 1.1f) << i;
    EXPECT_NEAR(r.sigma_w, ref.y[i] * sd, 1e-5f * r.sigma_w + 1e-9f) << i;
    EXPECT_EQ(r.sigma_obs, r.sigma_w) << i;
    EXPECT_NEAR(r.ycalc_noanom, ref.y0[i], 2e-6f * ref.y0[i] + 1e-6f) << i;
    EXPECT_NEAR(calc_phase(r), ref.ph[i], 2e-5f) << i;
    EXPECT_NEAR(noanom_phase(r), ref.ph0[i], 2e-5f) << i;
    EXPECT_EQ(r.scale_k, 1.0f);
    EXPECT_EQ(r.extinction_y, 1.0f);
  }
  // The unperturbed model is kept whole.
  ASSERT_EQ(st.run.ATOME_INIT.size(), st.params.ATOME.size());
  for (size_t a = 0; a < st.params.ATOME.size(); ++a) {
    EXPECT_EQ(st.run.ATOME_INIT[a].NAME, st.params.ATOME[a].NAME);
    EXPECT_EQ(st.run.ATOME_INIT[a].XYZ, st.params.ATOME[a].XYZ);
    EXPECT_EQ(st.run.ATOME_INIT[a].UIJ, st.params.ATOME[a].UIJ);
  }
  // One reflection line checked field by field.
  const auto rows = table_rows(d.listing(), kPrepRow);
  ASSERT_FALSE(rows.empty());
  const Reflection& r0 = st.data.refl[0];
  EXPECT_EQ(rows[0][0], std::to_string(static_cast<int>(r0.h)));
  EXPECT_EQ(rows[0][2], std::to_string(static_cast<int>(r0.l)));
  EXPECT_NEAR(std::stod(rows[0][3]), r0.yobs, 1e-4 + 2e-6 * r0.yobs);
  EXPECT_NEAR(std::stod(rows[0][4]), r0.sigma_w, 1e-4);
  EXPECT_NEAR(std::stod(rows[0][5]), r0.ycalc, 1e-4 + 2e-6 * r0.ycalc);
  EXPECT_NEAR(std::stod(rows[0][6]), dely_of(0), 6e-6);
  EXPECT_EQ(rows[0][7], "1");
  const std::string lst = d.listing();
  for (const char* l : {"\n for piezoelectric refinement of structure\n", "\n  input h k l  delY  sig(delY)\n",
                        "\nSig(Yobs) is replaced by  Ycalc * SigYo \n",
                        "\nYobs derived from delY values   Yobs=(1+delY/Y)*Ycalc\n",
                        "\n   h   k   l      Yobs      sigYo      Ycalc     1+delY/Y  N_lambda\n"})
    EXPECT_NE(lst.find(l), std::string::npos) << l;
  const std::string chk = d.check();
  EXPECT_LT(chk.find("Entering HKL_DELY: compute Fcalc's and derive Yobs"),
            chk.find("done HKL_DELY (piezo preparation)"));
  EXPECT_EQ(chk.find("IREFI == 0"), std::string::npos);  // a step had already run
}

INSTANTIATE_TEST_SUITE_P(Models, DelyModels,
                         ::testing::Values(PrepCase{"acentric_anharmonic_F2", false, true, 2},
                                           PrepCase{"acentric_F", false, false, 1},
                                           PrepCase{"centrosymmetric_F2", true, false, 2}),
                         [](const ::testing::TestParamInfo<PrepCase>& i) { return std::string(i.param.name); });

// With the inversion implied (two listed operators, CENTRO) the structure
// factor is the real-part sum; the acentric sum over all four operators of
// the same group must give exactly twice it, dispersion included. delY = 1
// makes the pseudo-observations the calculated values themselves.
TEST(DelyPreparation, CentrosymmetricFormIsHalfTheAcentricSumOverTheWholeGroup) {
  std::vector<float> y[2], y0[2], yo[2];
  for (int k = 0; k < 2; ++k) {
    LoopDir d;
    ZernaState& st = d.st();
    ModelOptions o;
    o.centro = k == 0;
    o.expanded = k == 1;
    o.scale = "SCALE 1 1.0";
    ASSERT_NO_FATAL_FAILURE(setup(d, o, 1));
    if (k == 1) {
      st.symmmodule.CENTRO = 0;
      st.symmmodule.ISCENTRO = 0;  // the general sum over the four listed operators
    }
    for (Reflection& r : st.data.refl) {
      r.yobs = 1.0f;
      r.sigma_w = 0.01f;
    }
    hkl_dely(st);
    for (const Reflection& r : st.data.refl) {
      y[k].push_back(r.ycalc);
      y0[k].push_back(r.ycalc_noanom);
      yo[k].push_back(r.yobs);
    }
  }
  ASSERT_EQ(y[0].size(), y[1].size());
  ASSERT_GT(y[0].size(), 50u);
  for (size_t i = 0; i < y[0].size(); ++i) {
    EXPECT_NEAR(y[1][i], 2.0f * y[0][i], 1e-5f * y[1][i] + 2e-5f) << i;
    EXPECT_NEAR(y0[1][i], 2.0f * y0[0][i], 1e-5f * y0[1][i] + 2e-5f) << i;
    EXPECT_EQ(yo[0][i], y[0][i]);
    EXPECT_EQ(yo[1][i], y[1][i]);
  }
}

// Without dispersion an acentric structure obeys Friedel's law; the strong
// f'' of the test model breaks it, but not for the values without
// dispersion.
TEST(DelyPreparation, FriedelMatesDifferOnlyThroughDispersion) {
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.scale = "SCALE 1 1.0";
  ASSERT_EQ(d.model(model_text(o)), "");
  sftest::strong_anomalous(st);
  st.options.NREFMODE = 2;
  st.runstatus.IREFI = 1;
  d.reflections({{1, 2, 3}, {-1, -2, -3}, {2, 1, 1}, {-2, -1, -1}, {3, 1, 2}, {-3, -1, -2}});
  for (Reflection& r : st.data.refl) r.yobs = r.sigma_w = 1.0f;
  hkl_dely(st);
  float most = 0.0f;
  for (size_t i = 0; i < 6; i += 2) {
    const Reflection &a = st.data.refl[i], &b = st.data.refl[i + 1];
    EXPECT_NEAR(a.ycalc_noanom, b.ycalc_noanom, 1e-5f * a.ycalc_noanom);
    most = std::max(most, std::fabs(a.ycalc - b.ycalc) / a.ycalc);
  }
  EXPECT_GT(most, 1e-3f);
}

TEST(DelyPreparation, FirstScaleFactorOtherThanOneIsWarnedAndLeftOut) {
  LoopDir d;
  ZernaState& st = d.st();
  ASSERT_NO_FATAL_FAILURE(setup(d, ModelOptions{}, 2));  // SCALE 0.9 + 0.05 s
  const Bare ref = bare_pass(st);
  set_dely(st);
  const int warnings = st.warnmodule.listing;
  hkl_dely(st);
  EXPECT_EQ(st.warnmodule.listing, warnings + 1);
  const std::string lst = d.listing();
  EXPECT_NE(lst.find("RADI DELY requires Scale factor = 1. in molecular file"), std::string::npos);
  EXPECT_NE(lst.find("\nscale factor =    0.9000\n"), std::string::npos);
  for (size_t i = 0; i < ref.y.size(); ++i)
    ASSERT_NEAR(st.data.refl[i].yobs, ref.y[i] * dely_of(static_cast<int>(i)), 3e-6f * ref.y[i] + 1e-6f) << i;
}

// The report after a shift: Yobs from the unperturbed model, Ycalc from a
// second calculated-values pass on the shifted model; every column and the
// average follow from those two passes.
TEST(DelyReport, DelYOfTheShiftedModelFollowsFromTwoPasses) {
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.anharmonic = true;
  o.scale = "SCALE 1 1.0";
  ASSERT_NO_FATAL_FAILURE(setup(d, o, 2));
  const Bare before = bare_pass(st);
  set_dely(st);
  hkl_dely(st);
  const std::vector<Reflection> prepared = st.data.refl;
  st.params.ATOME[0].XYZ[0] += 0.004f;
  st.params.ATOME[1].XYZ[2] -= 0.003f;
  st.params.ATOME[1].UIJ[0] *= 1.1f;
  hkl_print_dely(st);
  // The report changes no reflection field.
  ASSERT_EQ(st.data.refl.size(), prepared.size());
  EXPECT_EQ(std::memcmp(st.data.refl.data(), prepared.data(), prepared.size() * sizeof(Reflection)), 0);
  const Bare after = bare_pass(st);

  auto rows = table_rows(d.listing(), kPrintRow);
  const auto more = table_rows(d.check(), kPrintRow);
  rows.insert(rows.end(), more.begin(), more.end());
  ASSERT_EQ(rows.size(), prepared.size());
  double sum_diff = 0.0, sum_sig = 0.0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Reflection& r = prepared[i];
    const double yo = static_cast<double>(before.y[i]) * dely_of(static_cast<int>(i));
    const double sg = static_cast<double>(before.y[i]) * sd_of(static_cast<int>(i));
    const double yc = after.y[i];
    ASSERT_EQ(std::stoi(rows[i][0]), static_cast<int>(r.h)) << i;
    ASSERT_EQ(std::stoi(rows[i][2]), static_cast<int>(r.l)) << i;
    EXPECT_NEAR(std::stod(rows[i][3]), yo, 1e-4 + 2e-6 * yo) << i;
    EXPECT_NEAR(std::stod(rows[i][4]), yc, 1e-4 + 2e-6 * yc) << i;
    EXPECT_NEAR(std::stod(rows[i][5]), sg, 1e-4 + 2e-6 * sg) << i;
    // Systematic absences have Ycalc near 0: the floors decide there.
    EXPECT_NEAR(std::stod(rows[i][6]), (yo - yc) / std::max(yo, 1e-4) + 1.0, 2e-5) << i;
    EXPECT_NEAR(std::stod(rows[i][7]), (yo - yc) / std::max(sg, 1e-6), 2e-3) << i;
    EXPECT_EQ(rows[i][8], "1");
    sum_diff += std::fabs(yo - yc);
    sum_sig += sg;
  }
  EXPECT_GT(sum_diff / sum_sig, 1.0);  // the shift is visible
  EXPECT_NEAR(average_line(d.listing()), sum_diff / sum_sig, 1e-4 * sum_diff / sum_sig + 1e-4);
  const std::string lst = d.listing();
  for (const char* l : {"\nYobs was derived from delY values  Yobs = delY*Ycalc_initial\n",
                        "\ndelY_calc = (Yobs - Ycalc_current)/Yobs + 1. \n",
                        "\n   h   k   l     Yobs        Ycalc     sigYo    delY    (Yo-Yc)/sig  N_lambda\n"})
    EXPECT_NE(lst.find(l), std::string::npos) << l;
  EXPECT_NE(d.check().find("done HKL_PRINT_DELY (piezo print)"), std::string::npos);
}

// Rows 1-49 on the listing; from row 50 a notice there and the rest on the
// check file, whose heading needs more than 50 reflections. Each call starts
// on the listing again.
TEST(DelyReport, LongTablesContinueOnTheCheckFile) {
  LoopDir probe;
  ModelOptions o;
  o.scale = "SCALE 1 1.0";
  ASSERT_EQ(probe.model(model_text(o), false), "");
  probe.reflection_sphere(3, 0.6f);
  std::vector<std::array<int, 3>> all;
  for (const Reflection& r : probe.st().data.refl)
    all.push_back({static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)});
  ASSERT_GT(all.size(), 51u);
  for (int n : {1, 49, 50, 51}) {
    SCOPED_TRACE(n);
    LoopDir d;
    ZernaState& st = d.st();
    ASSERT_EQ(d.model(model_text(o)), "");
    st.runstatus.IREFI = 1;
    d.reflections(std::vector<std::array<int, 3>>(all.begin(), all.begin() + n));
    set_dely(st);
    hkl_dely(st);
    hkl_print_dely(st);
    const std::string lst = d.listing(), chk = d.check();
    const size_t on_listing = static_cast<size_t>(std::min(n, 49)), on_check = static_cast<size_t>(std::max(0, n - 49));
    EXPECT_EQ(table_rows(lst, kPrepRow).size(), on_listing);
    EXPECT_EQ(table_rows(lst, kPrintRow).size(), on_listing);
    EXPECT_EQ(table_rows(chk, kPrepRow).size(), on_check);
    EXPECT_EQ(table_rows(chk, kPrintRow).size(), on_check);
    EXPECT_EQ(count_of(lst, "other reflections are printed in zerna.check"), n >= 50 ? 2u : 0u);
    EXPECT_EQ(count_of(chk, "Yobs derived from delY values  Yobs=delY*Ycalc"), n > 50 ? 1u : 0u);
    EXPECT_EQ(count_of(chk, "    Ycalc     sigYo    delY   (Yo-Yc)/sig  N_lambda"), n > 50 ? 1u : 0u);
    if (n == 51) {
      // Row 50 is the first on the check file, after the headings.
      const auto rows = table_rows(chk, kPrepRow);
      EXPECT_EQ(rows[0][0], std::to_string(all[49][0]));
      EXPECT_EQ(rows[0][2], std::to_string(all[49][2]));
      EXPECT_LT(chk.find("1+delY/Y  N_lambda"), chk.find("done HKL_DELY"));
    }
  }
}

// Zero pseudo-observations and zero sigmas reach the listing as overflowing
// fields, never as infinities; an unchanged model reproduces delY_calc = 1.
TEST(DelyReport, FlooredDenominatorsKeepTheListingFinite) {
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.scale = "SCALE 1 1.0";
  ASSERT_NO_FATAL_FAILURE(setup(d, o, 2));
  d.reflections({{1, 2, 3}, {2, 1, 1}, {3, 1, 2}});
  const float dely[3] = {1.0f, 0.0f, 1.02f}, sd[3] = {0.01f, 0.01f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    st.data.refl[static_cast<size_t>(i)].yobs = dely[i];
    st.data.refl[static_cast<size_t>(i)].sigma_w = sd[i];
  }
  hkl_dely(st);
  std::vector<float> yc;
  for (const Reflection& r : st.data.refl) yc.push_back(r.ycalc);
  hkl_print_dely(st);
  const std::string lst = d.listing();
  const auto rows = table_rows(lst, kPrintRow);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][6], "1.00000");
  EXPECT_EQ(rows[0][7], "0.0000");
  EXPECT_EQ(rows[1][3], "0.0000");
  EXPECT_EQ(rows[1][6], "*********");  // -Ycalc / 0.0001 + 1
  EXPECT_EQ(rows[1][7], "-100.0000");  // sigma = 0.01 Ycalc
  EXPECT_EQ(rows[2][5], "0.0000");
  EXPECT_EQ(rows[2][7], "**********");  // 0.02 Ycalc / 1e-6
  for (const char* bad : {"NaN", "nan", "Inf", "inf"}) EXPECT_EQ(lst.find(bad), std::string::npos) << bad;
  const double expect = (yc[1] + 0.02 * yc[2]) / (0.01 * (yc[0] + yc[1]));
  EXPECT_NEAR(average_line(lst), expect, 1e-4 * expect);
  // Every sigma zero: the total is floored too.
  for (Reflection& r : st.data.refl) r.sigma_w = 0.0f;
  hkl_print_dely(st);
  EXPECT_NE(d.listing().find("average|Yo-Yc|/average(sigma)=**********"), std::string::npos);
}

// RADI DELY through the service table on a declared delY file: the data
// preparation runs first when no step has run; a second RADI DELY on the same
// data is refused; after FILE DATA again the file is read and prepared anew.
TEST(DelyPreparation, ServiceReadsTheFileOnceAndRefusesToPrepareTwice) {
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.scale = "SCALE 1 1.0";
  ASSERT_EQ(d.model(model_text(o)), "");
  d.reflection_sphere(2, 0.5f);
  std::string text;
  for (size_t i = 0; i < st.data.refl.size(); ++i) {
    const Reflection& r = st.data.refl[i];
    text += fio::free_line({static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l),
                            dely_of(static_cast<int>(i)), sd_of(static_cast<int>(i))}) +
            "\n";
  }
  const size_t n = st.data.refl.size();
  st.data = Data{};
  d.write("dely.hkl", text);
  auto declare = [&] {
    st.runfiles.DATAFILE = (d.dir() / "dely.hkl").string();
    st.runstatus.NDATAFILE += 1;
    st.runstatus.LOOPMODE = 0;
  };
  declare();
  ASSERT_TRUE(service_available("hkl_dely"));
  ASSERT_TRUE(service_available("hkl_print_dely"));
  ASSERT_EQ(d.fatal([&] { call_service(st, "hkl_dely", ServiceArgs{"RADI DELY", "", 0}); }), "");
  EXPECT_NE(d.check().find("IREFI == 0   ==> PREPDATA  "), std::string::npos);
  EXPECT_EQ(st.runstatus.IREFI, 1);
  ASSERT_EQ(static_cast<size_t>(st.data.nobs), n);
  std::vector<float> yobs;
  for (const Reflection& r : st.data.refl) yobs.push_back(r.yobs);
  const Bare first = bare_pass(st);
  for (size_t i = 0; i < n; ++i)
    ASSERT_NEAR(yobs[i], first.y[i] * dely_of(static_cast<int>(i)), 3e-6f * first.y[i] + 1e-6f) << i;

  // Same data again: refused, nothing changes.
  const std::vector<AtomRec> init = st.run.ATOME_INIT;
  st.params.ATOME[0].XYZ[0] += 0.01f;
  const int warnings = st.warnmodule.listing;
  call_service(st, "hkl_dely", ServiceArgs{"RADI DELY", "", 0});
  EXPECT_EQ(st.warnmodule.listing, warnings + 1);
  EXPECT_NE(d.listing().find("RADI DELY: the reflections already hold the pseudo-observations"), std::string::npos);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(st.data.refl[i].yobs, yobs[i]) << i;
  EXPECT_EQ(st.run.ATOME_INIT[0].XYZ, init[0].XYZ);

  // FILE DATA again: read and prepared with the current model.
  declare();
  call_service(st, "hkl_dely", ServiceArgs{"RADI DELY", "", 0});
  EXPECT_EQ(st.run.ATOME_INIT[0].XYZ, st.params.ATOME[0].XYZ);
  std::vector<float> again;
  for (const Reflection& r : st.data.refl) again.push_back(r.yobs);
  const Bare second = bare_pass(st);
  for (size_t i = 0; i < n; ++i)
    ASSERT_NEAR(again[i], second.y[i] * dely_of(static_cast<int>(i)), 3e-6f * second.y[i] + 1e-6f) << i;
}

// A whole piezo refinement by the program: delY data made from a perturbed
// copy of the model, the unperturbed model as the starting parameter file.
// The cycles must recover the perturbation, report each cycle, and list the
// shift at the end of the run.
TEST(DelyProgram, PiezoRefinementRecoversTheFieldInducedShift) {
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  o.scale = "SCALE 1 1.0";
  const std::string start = model_text(o);
  std::string moved = start;
  const std::string from = "ATOM 1 O1 MOL 1 0.11 ";
  moved.replace(moved.find(from), from.size(), "ATOM 1 O1 MOL 1 0.113 ");
  Bare perturbed;
  {
    LoopDir p;
    ASSERT_EQ(p.model(moved), "");
    p.st().options.NREFMODE = 2;
    p.reflection_sphere(4, 0.6f);
    perturbed = bare_pass(p.st());
  }
  ASSERT_EQ(d.model(start), "");
  st.options.NREFMODE = 2;
  d.reflection_sphere(4, 0.6f);
  const Bare unperturbed = bare_pass(st);
  ASSERT_EQ(perturbed.y.size(), unperturbed.y.size());
  std::string text;
  for (size_t i = 0; i < st.data.refl.size(); ++i) {
    const Reflection& r = st.data.refl[i];
    text += fio::free_line({static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l),
                            perturbed.y[i] / unperturbed.y[i], 0.001f}) +
            "\n";
  }
  d.write("dely.hkl", text);
  d.write("start.par", start);
  const std::string data = ZERNA_DATA_DIR;
  d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                         "/asf_Kissel.dat\nFILE PARA start.par\nFILE DATA dely.hkl\nRADI DELY\nSELE XYZ\n"
                         "REFI LS 4\nEXIT\n");
  const std::string cmd = "cd '" + d.dir().string() + "' && HOME='" + d.dir().string() + "' '" + ZERNA_EXE +
                          "' run.inp < /dev/null > console.txt 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  ASSERT_EQ(WEXITSTATUS(rc), 0) << d.slurp("console.txt");
  const std::string lst = d.slurp("zerna.out"), chk = d.slurp("zerna.check");
  EXPECT_NE(chk.find("done HKL_DELY (piezo preparation)"), std::string::npos);
  const size_t cycles = count_of(chk, "Entering HKL_PRINT_DELY");
  EXPECT_GE(cycles, 1u);
  EXPECT_EQ(count_of(lst, "average|Yo-Yc|/average(sigma)="), cycles);
  // Once the cycles reach the data to float rounding, the next shifts are
  // rounding noise of a few hundredths of a sigma (weak reflections come
  // and go with the cut-off): the best cycle shows the fit.
  double best = 1e30;
  const std::string key = "average|Yo-Yc|/average(sigma)=";
  for (size_t p = lst.find(key); p != std::string::npos; p = lst.find(key, p + 1))
    best = std::min(best, std::stod(lst.substr(p + key.size(), 10)));
  EXPECT_LT(best, 0.05);
  EXPECT_NE(lst.find("Yobs data are actually (Yop-Yom)/(Yop+Yom)+1."), std::string::npos);
  // The shift table of the orderly stop: O1 X from 0.11 to 0.113.
  const size_t table = lst.find("Parameter shifts upon PIEZO refinement");
  ASSERT_NE(table, std::string::npos) << lst.substr(lst.size() > 3000 ? lst.size() - 3000 : 0);
  const std::regex row(R"(O1 +X +(-?[0-9.]+) +(-?[0-9.]+) +(-?[0-9.]+))");
  std::smatch m;
  const std::string tail = lst.substr(table);
  ASSERT_TRUE(std::regex_search(tail, m, row)) << tail.substr(0, 1500);
  EXPECT_NEAR(std::stod(m[1].str()), 0.11, 1e-6);
  EXPECT_NEAR(std::stod(m[2].str()), 0.113, 2e-5);
  EXPECT_NEAR(std::stod(m[3].str()), 0.003, 2e-5);
}

}  // namespace
}  // namespace zerna
