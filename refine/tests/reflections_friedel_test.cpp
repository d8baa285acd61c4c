// Friedel pairs and the Flack parameter scan, and the bulk-solvent file and
// grid search.
#include <cmath>
#include <sstream>

#include "Lib/fortran_io.h"
#include "model/param_reader.h"
#include "model_fixture.h"
#include "reflections_fixture.h"
#include "sfloops/sfloops.h"

namespace zerna::testing {
namespace {

std::string rtrim_copy(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// Calculated values already current: the command must not prepare or
// recompute anything.
void calculated_current(ZernaState& st) {
  st.runstatus.IREFI = 1;
  st.runstatus.LOOPMODE = 3;
}

TEST(Flack, ScanFindsTheTwinFractionOfTheData) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  st.options.OBSLETTER = 'F';
  std::string text;
  const int hk[][3] = {{1, 2, 3}, {2, 1, 1}, {3, 1, 2}, {1, 3, 1}, {2, 2, 3}, {1, 1, 4}, {3, 2, 1}, {2, 3, 2}};
  for (const auto& h : hk) {
    text += fio::free_line({h[0], h[1], h[2], 10.0f, 1.0f}) + "\n";
    text += fio::free_line({-h[0], -h[1], -h[2], 10.0f, 1.0f}) + "\n";
  }
  ASSERT_EQ(d.read_text(text), "");
  calculated_current(st);
  // Anomalous pairs: |F(h)| != |F(-h)|; the data are the x = 0.3 twin.
  const double x0 = 0.3;
  for (int p = 0; p < 8; ++p) {
    Reflection& a = st.data.refl[static_cast<size_t>(2 * p)];
    Reflection& b = st.data.refl[static_cast<size_t>(2 * p + 1)];
    a.ycalc = 20.0f + 3.0f * p;
    b.ycalc = 20.0f + 3.0f * p + 4.0f * std::sin(1.3f * p + 0.2f);
    const float pa = 0.4f + 0.7f * p, pb = -0.4f - 0.7f * p + 0.3f * std::cos(2.1f * p);
    a.noanom_a = std::cos(pa);
    a.noanom_b = std::sin(pa);
    b.noanom_a = std::cos(pb);
    b.noanom_b = std::sin(pb);
    auto twin = [&](const Reflection& f, const Reflection& m) {
      const float pf = noanom_phase(f), pm = noanom_phase(m);
      const double A = (1 - x0) * f.ycalc * std::cos(pf) + x0 * m.ycalc * std::cos(pm);
      const double B = (1 - x0) * f.ycalc * std::sin(pf) - x0 * m.ycalc * std::sin(pm);
      return static_cast<float>(std::sqrt(A * A + B * B));
    };
    a.yobs = twin(a, b);
    b.yobs = twin(b, a);
  }
  ASSERT_EQ(d.run([&] { rfactorw_flack(st); }), "");
  const std::string lst = d.listing();
  EXPECT_NE(lst.find("Number of Friedel pairs :      8*2 =     16 /     16 reflections "), std::string::npos);
  const std::string key = "minimum wR2_Friedel(F) for X=";
  const size_t p = lst.find(key);
  ASSERT_NE(p, std::string::npos);
  EXPECT_EQ(lst.substr(p + key.size(), 5), " 0.30");
  EXPECT_NEAR(std::stod(lst.substr(p + key.size() + 5, 12)), 0.0, 1e-5);
}

TEST(Flack, NoAcceptedPairEndsWithoutDividingZeroByZero) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  ASSERT_EQ(d.read_text("1 2 3 10 1\n-1 5 2 10 1\n"), "");
  calculated_current(st);
  ASSERT_EQ(d.run([&] { rfactorw_flack(st); }), "");
  const std::string lst = d.listing();
  EXPECT_NE(lst.find("No Friedel pairs found"), std::string::npos);
  EXPECT_EQ(lst.find("nan"), std::string::npos);
  EXPECT_EQ(lst.find("NaN"), std::string::npos);
  EXPECT_EQ(lst.find("wR2_Friedel"), std::string::npos);
}

TEST(Flack, RepeatedMeasurementsGiveMorePairsThanHalfTheData) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  ASSERT_EQ(d.read_text("1 2 3 10 1\n1 2 3 11 1\n-1 -2 -3 12 1\n"), "");
  calculated_current(st);
  for (Reflection& r : st.data.refl) r.ycalc = 10.0f;
  ASSERT_EQ(d.run([&] { rfactorw_flack(st); }), "");
  EXPECT_NE(d.listing().find("Number of Friedel pairs :      2*2 =      4 /      3 reflections "), std::string::npos);
}

// Three spherical atoms in P 21 (non-centrosymmetric; h0l centric).
const char* kFlackP21Model =
    "! hand-made model\nCELL 6.10 7.20 8.30 90.0 90.0 90.0 0.71073\nSYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\n"
    "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 2\n 1.00 1.00\n 1.00 1.00\nATOMS 3\n"
    "ATOM 1 BR1 MOL 1 0.11 0.23 0.31 1.0 1 Br\nZX 2 3 MON K1 V0 M0 Q0\nUISO 0.012\n7.0 0.0\n"
    "ATOM 2 C1 MOL 1 0.27 0.41 0.12 1.0 1 C\nZX 1 3 MON K2 V0 M0 Q0\nUISO 0.015\n4.0 0.0\n"
    "ATOM 3 N1 MOL 1 0.35 0.12 0.44 1.0 1 N\nZX 2 1 MON K2 V0 M0 Q0\nUISO 0.013\n5.0 0.0\nSTOP\n";

// The same invented intensities, Friedel mates apart, h0l centric ones
// among them.
std::string flack_block() {
  std::string t;
  for (int h = 0; h <= 3; ++h)
    for (int k = -3; k <= 3; ++k)
      for (int l = 0; l <= 3; ++l) {
        if ((h == 0 && l == 0) || (k == 0 && h == 0)) continue;
        const double y = 400.0 / (1.0 + h * h + k * k + l * l) + 2.0 * (((h + 2 * k + 3 * l) % 5 + 5) % 5);
        t += fio::free_line({h, k, l, static_cast<float>(y), static_cast<float>(0.5 + 0.02 * y)}) + "\n";
      }
  return t;
}

struct FlackRun {
  int npairs = -1;
  std::string internal_r, minimum;  // internal R(Obs1,Obs2); X and wR2 at the scan's minimum
  std::string lst;
};

// WRIT FLAC by Zerna on the data; `before` comes ahead of FILE PARA, and an
// empty anomalous table "none.dat" is at hand.
FlackRun flack_of(const std::string& hkl, const std::string& model = kFlackP21Model, const std::string& before = "") {
  testsupport::TempDir d("zerna_flack_");
  d.write("m_00.par", model);
  d.write("data.hkl", hkl);
  d.write("none.dat", "");
  const std::string data = ZERNA_DATA_DIR;
  d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\n" + before +
                         "FILE PARA m_00.par\nHKLI I\nFILE DATA data.hkl\nWRIT FLAC\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(r.status, 0) << lst;
  FlackRun out;
  const std::string count = "Number of Friedel pairs :", rint = "factor Obs1,Obs2 between Friedel pairs:";
  const std::string xmin = "minimum wR2_Friedel(I) for X=";
  const size_t p = lst.find(count), q = lst.find(rint), m = lst.find(xmin);
  if (m != std::string::npos) out.minimum = lst.substr(m + xmin.size(), 17);
  if (p != std::string::npos) out.npairs = std::stoi(lst.substr(p + count.size(), 7));
  if (q != std::string::npos) out.internal_r = lst.substr(q + rint.size(), 12);
  out.lst = lst;
  return out;
}

// Data whose every reflection is followed by its image under the
// 2-fold axis (-h, k, -l): unmerged equivalents.
std::string with_screw_images(const std::string& hkl) {
  std::istringstream in(hkl);
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    int h = 0, k = 0, l = 0;
    w >> h >> k >> l;
    std::string rest;
    std::getline(w, rest);
    out += line + "\n" + fio::free_line({-h, k, -l}) + rest + "\n";
  }
  return out;
}

// Centric pairs only: h 0 l and its mate, equal values and uncertainties.
std::string centric_block() {
  std::string t;
  for (int h = 1; h <= 4; ++h)
    for (int l = -3; l <= 3; ++l) {
      const float y = static_cast<float>(300.0 / (h * h + l * l) + 3.0 * h), s = 0.5f + 0.02f * y;
      t += fio::free_line({h, 0, l, y, s}) + "\n" + fio::free_line({-h, 0, -l, y, s}) + "\n";
    }
  return t;
}

// With no observation that tells h from -h the scan of X is flat but for
// rounding or moves with the weights alone: WRIT FLAC says the absolute
// structure cannot be determined, with the reason FMU gives, and names no
// minimum. The same scan with a bromine's f'' has its minimum.
TEST(Flack, NoMinimumWhereTheDataCannotTellTheAbsoluteStructure) {
  std::string centro = kFlackP21Model;
  const std::string from = "SYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\n";
  ASSERT_NE(centro.find(from), std::string::npos);
  centro.replace(centro.find(from), from.size(), "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n");
  const struct {
    const char* name;
    std::string model, hkl, before;
    const char* why;  // "" when the minimum is reported
  } cases[] = {
      {"anomalous scatterer", kFlackP21Model, flack_block(), "", ""},
      {"centrosymmetric", centro, flack_block(), "", "the crystal is centrosymmetric"},
      {"neutron", kFlackP21Model, flack_block(), "RADI NEUT\n", "neutron data"},
      {"every f'' 0", kFlackP21Model, flack_block(), "FILE ANOM none.dat\n", "every f'' of the atom types is 0"},
      {"centric pairs only", kFlackP21Model, centric_block(), "",
       "wR2_Friedel(I) is the same for every X to the printed precision"},
  };
  const std::string cannot = "the absolute structure cannot be determined from these data:";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FlackRun r = flack_of(c.hkl, c.model, c.before);
    ASSERT_GT(r.npairs, 10) << r.lst;
    // The scan itself is listed in every case.
    EXPECT_NE(r.lst.find("\n    1.00 "), std::string::npos);
    if (!*c.why) {
      EXPECT_FALSE(r.minimum.empty());
      EXPECT_EQ(r.lst.find(cannot), std::string::npos);
      continue;
    }
    EXPECT_EQ(r.minimum, "");
    EXPECT_NE(r.lst.find(cannot + " " + c.why), std::string::npos) << r.lst;
  }
}

// A reflection paired twice means equivalents that were not merged: the
// listing says so and how many reflections. Merged data keep silent.
TEST(Flack, ReflectionsInTwoPairsAreTold) {
  const std::string merged = flack_block(), unmerged = with_screw_images(merged);
  int acentric = 0;  // lines of the unmerged file with k != 0
  {
    std::istringstream in(unmerged);
    std::string line;
    while (std::getline(in, line)) {
      int h = 0, k = 0;
      std::istringstream(line) >> h >> k;
      acentric += k != 0 ? 1 : 0;
    }
  }
  const std::string told = " reflection(s) enter more than one Friedel pair: equivalent reflections are not merged";
  const struct {
    const char* name;
    std::string hkl;
    int multiple;
  } cases[] = {{"merged", merged, 0}, {"equivalents kept", unmerged, acentric}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FlackRun r = flack_of(c.hkl);
    ASSERT_GT(r.npairs, 10);
    if (c.multiple == 0) {
      EXPECT_EQ(r.lst.find(told), std::string::npos);
      continue;
    }
    EXPECT_NE(r.lst.find("\n " + std::to_string(c.multiple) + told), std::string::npos) << r.lst;
  }
}

// Mates pair only within one wavelength: a file of two WAVL blocks counts
// the pairs of each block, and a centric reflection measured at both is no
// pair. With the same intensities in both blocks the agreement of the pairs
// is that of one block, and at the same wavelength so is the scan of X.
TEST(Flack, PairsStayWithinTheirWavelength) {
  const FlackRun one = flack_of(flack_block());
  ASSERT_GT(one.npairs, 10);
  ASSERT_FALSE(one.internal_r.empty());
  ASSERT_FALSE(one.minimum.empty());
  const struct {
    const char* name;
    const char* wavl;
    bool same_scan;
  } cases[] = {{"another wavelength", "WAVL 1.54184\n", false}, {"the cell's wavelength again", "WAVL 0.71073\n", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FlackRun both = flack_of(flack_block() + c.wavl + flack_block());
    EXPECT_EQ(both.npairs, 2 * one.npairs);
    EXPECT_EQ(both.internal_r, one.internal_r);
    if (c.same_scan) {
      EXPECT_EQ(both.minimum, one.minimum);
    }
  }
}

TEST(Flack, RFactorOfPairsWithoutAnomalousSignalIsFlat) {
  const float fo[4] = {10, 12, 11, 12.5f}, fc[4] = {10.5f, 12, 10.5f, 12}, sg[4] = {1, 1, 1, 1};
  const float ph[4] = {0.3f, 1.1f, -0.3f, -1.1f};
  const float w0 = rfacfried(2, fo, fc, sg, ph, 0.0f);
  for (float x : {0.25f, 0.5f, 1.0f}) EXPECT_NEAR(rfacfried(2, fo, fc, sg, ph, x), w0, 1e-6);
  EXPECT_EQ(rfacfried(0, fo, fc, sg, ph, 0.5f), 0.0f);
}

TEST(SolventFile, MatchesIndicesAndSkipsEmptyLines) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  ASSERT_EQ(d.read_text("1 0 0 10 1\n2 0 0 10 1\n3 0 0 10 1\n"), "");
  d.write("solv.fcal", "! solvent envelope\n\n 1 0 0 2.0 90.0\n 2 0 0 0.0 10.0\n 3 0 0 4.0 180.0" +
                           std::string(40, ' ') + "junk\n 1 0 0 9.0 0.0\n");
  st.runfiles.SOLVFILE = d.path("solv.fcal");
  st.currentstatus.NSOLVFILE = 1;
  ASSERT_EQ(d.run([&] { readsdat(st); }), "");
  const auto& r = st.data.refl;
  EXPECT_NEAR(r[0].fsolv_a, 0.0f, 1e-6);
  EXPECT_NEAR(r[0].fsolv_b, 2.0f, 1e-6);  // first entry of the file wins
  EXPECT_EQ(r[1].fsolv_a, 0.0f);          // F = 0 is not stored
  EXPECT_NEAR(r[2].fsolv_a, -4.0f, 1e-5);
  EXPECT_FLOAT_EQ(st.solvant.fsolv_smin, r[0].sint);
  EXPECT_FLOAT_EQ(st.solvant.fsolv_smax, r[2].sint);
}

TEST(SolventFile, ShortLineIsAReadError) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  ASSERT_EQ(d.read_text("1 0 0 10 1\n"), "");
  d.write("solv.fcal", " 1 0 0 2.0 90.0\n 2 0 0 3.0\n");
  st.runfiles.SOLVFILE = d.path("solv.fcal");
  EXPECT_NE(d.run([&] { readsdat(st); }).find("READ ERROR IN SOLVENT PARAMETER FILE EXPECTING H K L Fc PHIc"),
            std::string::npos);
}

TEST(SolventGrid, FindsTheSolventParametersOfTheDataAndRewritesTheModel) {
  ModelDir m;
  ASSERT_EQ(m.read_text(kBaseModel), "");
  ZernaState& st = m.st();
  st.checkpars.SBULK = 1;
  st.params.KSOL = 0.3f;
  st.params.BSOL = 45.0f;
  std::string text;
  for (int h = -3; h <= 3; ++h)
    for (int k = 0; k <= 3; ++k)
      for (int l = 1; l <= 4; ++l) text += fio::free_line({h, k, l, 10.0f, 1.0f}) + "\n";
  m.write("data.hkl", text);
  st.runfiles.DATAFILE = m.dir().string() + "/data.hkl";
  st.runstatus.NDATAFILE = 1;
  st.options.OBSLETTER = 'F';
  st.currentstatus.NTABREAD = 1;
  readdata_zer(st);
  std::string solv;
  for (const Reflection& r : st.data.refl)
    solv += fio::free_line({static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l),
                            5.0f + r.h, 30.0f * r.k + 17.0f * r.l}) + "\n";
  m.write("solv.fcal", solv);
  st.runfiles.SOLVFILE = m.dir().string() + "/solv.fcal";
  st.currentstatus.NSOLVFILE = 1;
  prepdata(st);
  st.runstatus.IREFI = 1;
  // Observations made with Ksol = 0.35 and Bsol = 50 from a fixed model.
  const Params& p = st.params;
  const int n = st.data.nobs;
  st.solvant.fmodel.assign(static_cast<size_t>(2 * n), 0.0f);
  for (int i = 0; i < n; ++i) {
    Reflection& r = st.data.refl[static_cast<size_t>(i)];
    const float A = 8.0f * std::cos(1.7f * i), B = 8.0f * std::sin(0.9f * i);
    st.solvant.fmodel[static_cast<size_t>(2 * i)] = A;
    st.solvant.fmodel[static_cast<size_t>(2 * i + 1)] = B;
    const double e = 0.35 * std::exp(-50.0 * r.sint * r.sint);
    double ks = 0.0, pw = 1.0;
    for (int q = 0; q < p.NSCALE - 1; ++q) {
      ks += p.SCALEF[static_cast<size_t>(q)] * pw;
      pw *= r.sint;
    }
    // The envelope's transform is the whole cell's: on the listed operators'
    // scale it counts once per lattice point.
    const double m = st.symmmodule.LATMULT;
    r.yobs = static_cast<float>(std::hypot(A + e * r.fsolv_a / m, B + e * r.fsolv_b / m) * ks * m);
    r.sigma_obs = r.sigma_w = 0.01f * r.yobs + 0.1f;
  }
  std::string err;
  try {
    solgrid(st, "GRID SOLV", true);
  } catch (const ZernaError& e) {
    err = e.what();
  }
  ASSERT_EQ(err, "");
  EXPECT_NEAR(st.params.KSOL, 0.35f, 1e-4);
  EXPECT_NEAR(st.params.BSOL, 50.0f, 1e-3);
  EXPECT_NEAR(st.stats.wr2_f, 0.0f, 1e-5);
  const std::string lst = m.listing();
  EXPECT_NE(lst.find(" Ksol initial & final =     0.100    0.800"), std::string::npos);
  EXPECT_NE(lst.find(" Bsol initial & final =     0.000   85.000"), std::string::npos);
  EXPECT_NE(lst.find(" For agreement factor :    wR2(F)"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(rtrim_copy(st.filenames.PARNEXT))) << st.filenames.PARNEXT;
}

}  // namespace
}  // namespace zerna::testing
