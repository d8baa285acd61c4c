// Extinction: y and the corrected observable against an independent
// double-precision implementation of the Becker-Coppens formulas, and the
// parameter derivatives against finite differences of that implementation.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "scattering/extinction.h"
#include "scattering_fixture.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using scattest::ScatDir;

struct Model {
  int m = 1;           // 1 iso, 2 aniso type 1, 3 aniso type 2, 4 aniso general
  int t = 1;           // 1 mosaic, 2 particle size, 3 both
  bool lorentz = false;
  bool nelmes = false;  // anisotropy after Nelmes-Thornley
  bool neutron = false;
  double p[7] = {};
  double lambda = 0.71073, V = 520.0;
};

// (1 + C x + A x^2/(1 + B x))^(-1/2).
double bc(double x, double A, double B, double C) { return 1.0 / std::sqrt(1.0 + C * x + A * x * x / (1.0 + B * x)); }

// Corrected observable of one reflection; y through *yout.
double corrected(const Model& M, double s, double k, int obs, double Tbar, const double* dirs, double Fc,
                 double* yout = nullptr) {
  // F as a length: its unit in 1e-12 cm, the electron radius (CODATA 2018,
  // 2.8179403262e-15 m) for X-rays, 1 fm for neutron scattering lengths.
  const double unit = M.neutron ? 0.1 : 0.28179403262;
  const double x0 = 1e-4 * M.V * M.V / (unit * unit);
  const double st = std::max(M.lambda * s, 1e-8);
  const double c2 = 1.0 - 2.0 * st * st;               // cos 2 theta
  const double s2 = 2.0 * st * std::sqrt(1.0 - st * st);  // sin 2 theta
  const double T = (Tbar <= 0 ? 0.02 : Tbar) * std::pow(M.lambda, 3) / x0;
  const double cII = 1.5e-4 * std::pow(M.lambda, 4) / x0;
  const double P = (obs == 2 ? Fc : Fc * Fc) / (k * k);

  double g = M.p[0], r = M.t == 3 ? M.p[1] : M.p[0];
  if (M.m >= 2) {
    const double* u = M.m == 3 ? dirs + 3 : dirs;
    const double Z[3][3] = {{M.p[0], M.p[3], M.p[4]}, {M.p[3], M.p[1], M.p[5]}, {M.p[4], M.p[5], M.p[2]}};
    double S = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) S += u[i] * Z[i][j] * u[j];
    const double eff = (M.m == 3 || M.nelmes) ? 1.0 / std::sqrt(S) : std::sqrt(S);
    g = eff;
    r = M.m == 4 ? M.p[6] : eff;
  }
  // Coefficients: particle size (type II) and the primary function.
  const double AII = 0.20 + 0.45 * c2, BII = 0.22 - 0.12 * (0.5 - c2) * (0.5 - c2);
  double A1, B1, C1;
  if (M.t == 2) {
    A1 = AII, B1 = BII, C1 = 2.0;
  } else if (!M.lorentz) {
    A1 = 0.58 + 0.48 * c2 + 0.24 * c2 * c2, B1 = 0.02 - 0.025 * c2, C1 = 2.12;
  } else {
    A1 = 0.025 + 0.285 * c2, C1 = 2.0;
    B1 = c2 >= 0 ? 0.15 - 0.2 * (0.75 - c2) * (0.75 - c2) : -0.45 * c2;
  }
  // Effective domain size of the general case.
  double mu;
  if (M.t == 1) {
    mu = g / s2;
  } else if (M.t == 2) {
    mu = r;
  } else {
    const double q = r * s2 / g;
    mu = M.lorentz ? r / (1 + q) : r / std::sqrt(1 + q * q);
  }
  // One polarisation component with intensity factor K.
  auto comp = [&](double K) {
    const double xII = M.t == 3 ? K * cII * r * r * P : 0.0;
    const double yII = bc(xII, AII, BII, 2.0);
    const double yI = bc(K * mu * T * P * yII, A1, B1, C1);
    return yI * yII;
  };
  double y;
  if (M.neutron) {
    y = comp(1.0);
  } else {
    const double K = c2 * c2;
    y = (comp(1.0) + K * comp(K)) / (1.0 + K);
  }
  if (yout) *yout = y;
  return Fc * (obs == 2 ? y : std::sqrt(y));
}

struct Case {
  const char* what;
  Model M;
  int obs;
};

class Ext {
 public:
  ScatDir d;
  void set(const Model& M) {
    ZernaState& st = d.st();
    st.cellmodule.VOLUME = static_cast<float>(M.V);
    st.cellmodule.WAVELENGTH = static_cast<float>(M.lambda);
    st.cellmodule.COSABG = {0.0f, -0.2f, 0.0f};
    st.options.NEUTRON = M.neutron ? 1 : 0;
    st.params.EXTTYPE = M.t;
    st.params.EXTDIST = M.lorentz ? 2 : 1;
    st.params.EXTFORM = M.nelmes ? 1 : 0;
    for (int i = 0; i < 7; ++i) st.params.EXTINC[i] = static_cast<float>(M.p[i]);
    st.neighbours.extinmodule.CODE = M.m;
    extin_settings(st);
  }
};

TEST(ScatteringExtinction, ClampedExponentialAndRationalFunctions) {
  EXPECT_FLOAT_EQ(explim(-100.0f), std::exp(-40.0f));
  EXPECT_FLOAT_EQ(explim(41.0f), std::exp(40.0f));
  EXPECT_FLOAT_EQ(explim(1.5f), std::exp(1.5f));
  EXPECT_EQ(yy(0.3f, 0.1f, 2.0f, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(zz(0.3f, 0.1f, 2.12f, 0.0f), -1.06f);
  // zz is d ln(yy)/dx.
  const float x = 0.7f, e = 1e-3f;
  EXPECT_NEAR(zz(0.5f, 0.03f, 2.12f, x),
              (std::log(yy(0.5f, 0.03f, 2.12f, x + e)) - std::log(yy(0.5f, 0.03f, 2.12f, x - e))) / (2 * e), 1e-3);
}

TEST(ScatteringExtinction, AgreesWithBeckerCoppensAndDerivativesWithFiniteDifferences) {
  const double dirs[6] = {0.48, -0.6, 0.64, -0.8, 0.36, 0.48};
  auto iso = [](int t, bool lor, bool neu, double p1, double p2 = 0) {
    Model M;
    M.m = 1, M.t = t, M.lorentz = lor, M.neutron = neu;
    M.p[0] = p1, M.p[1] = p2;
    return M;
  };
  auto aniso = [](int m, bool lor, bool nt, double z, bool neu = false, double r = 20.0) {
    Model M;
    M.m = m, M.t = m - 1, M.lorentz = lor, M.nelmes = nt, M.neutron = neu;
    const double Z[6] = {1.0, 0.8, 1.2, 0.1, -0.05, 0.07};
    for (int i = 0; i < 6; ++i) M.p[i] = z * Z[i];
    M.p[6] = r;
    return M;
  };
  // Neutron F of 3500 fm^2 is a weaker scatterer than X-ray F of 3500
  // electrons^2 (r_e = 2.82 fm): its parameters are larger for a like y.
  const Case cases[] = {
      {"type 1 Gaussian X-ray F2", iso(1, false, false, 30.0), 2},
      {"type 1 Lorentzian X-ray F", iso(1, true, false, 30.0), 1},
      {"type 1 Gaussian neutron F2", iso(1, false, true, 300.0), 2},
      {"type 2 X-ray F2", iso(2, false, false, 40.0), 2},
      {"type 2 neutron F", iso(2, false, true, 400.0), 1},
      {"general Gaussian X-ray F2", iso(3, false, false, 30.0, 20.0), 2},
      {"general Lorentzian neutron F2", iso(3, true, true, 300.0, 200.0), 2},
      {"aniso type 1 Coppens-Hamilton", aniso(2, false, false, 900.0), 2},
      {"aniso type 1 Nelmes-Thornley", aniso(2, false, true, 1.0e-3), 1},
      {"aniso type 2", aniso(3, false, false, 1.0e-3), 2},
      {"aniso general", aniso(4, true, false, 900.0), 2},
      {"aniso type 1 Coppens-Hamilton neutron", aniso(2, false, false, 6.0e4, true), 2},
      {"aniso type 1 Nelmes-Thornley neutron", aniso(2, false, true, 1.6e-5, true), 1},
      {"aniso type 2 neutron", aniso(3, false, false, 1.6e-5, true), 2},
      {"aniso general Gaussian neutron", aniso(4, false, false, 6.0e4, true, 200.0), 2},
  };
  const double s = 0.35, k = 1.7, Tbar = 0.015, Fc0 = 3500.0;
  for (const Case& c : cases) {
    Ext E;
    E.set(c.M);
    const double F = c.obs == 2 ? Fc0 : std::sqrt(Fc0);
    double yref;
    const double ref = corrected(c.M, s, k, c.obs, Tbar, dirs, F, &yref);
    float T = static_cast<float>(Tbar), y = 0, D1 = 0, Fc = static_cast<float>(F), G = 2.0f;
    float dext[7] = {};
    const float fd[6] = {0.48f, -0.6f, 0.64f, -0.8f, 0.36f, 0.48f};
    ext_philip(E.d.st(), static_cast<float>(s), static_cast<float>(k), c.obs, T, fd, y, D1, dext, Fc, G);
    EXPECT_GT(yref, 0.2) << c.what;  // a case with real extinction
    EXPECT_LT(yref, 0.97) << c.what;
    EXPECT_NEAR(y, yref, 2e-5) << c.what;
    EXPECT_NEAR(Fc, ref, 2e-5 * ref) << c.what;
    EXPECT_NEAR(G, 2.0 * (c.obs == 2 ? yref : std::sqrt(yref)), 1e-5) << c.what;
    // D1, the slope of the corrected intensity against the uncorrected one
    // that every model derivative takes.
    const double dF = 1e-4 * Fc0;
    const double d1ref =
        (corrected(c.M, s, k, 2, Tbar, dirs, Fc0 + dF) - corrected(c.M, s, k, 2, Tbar, dirs, Fc0 - dF)) / (2 * dF);
    EXPECT_NEAR(D1, d1ref, 1e-3 * d1ref + 1e-5) << c.what;
    const int ne = E.d.st().extinmodule.NEXT;
    EXPECT_EQ(ne, c.M.m == 1 ? (c.M.t == 3 ? 2 : 1) : (c.M.m == 4 ? 7 : 6)) << c.what;
    for (int i = 0; i < ne; ++i) {
      Model P = c.M, Q = c.M;
      const double h = 1e-4 * std::fabs(c.M.p[i]) + 1e-12;
      P.p[i] += h;
      Q.p[i] -= h;
      const double dref = (corrected(P, s, k, c.obs, Tbar, dirs, F) - corrected(Q, s, k, c.obs, Tbar, dirs, F)) / (2 * h);
      EXPECT_NEAR(dext[i], dref, 2e-3 * std::fabs(dref) + 1e-9 * ref / std::fabs(c.M.p[i] + 1e-30))
          << c.what << " parameter " << i + 1;
    }
  }
}

TEST(ScatteringExtinction, EdgeCases) {
  Model M;
  M.m = 1, M.t = 1, M.p[0] = 30.0;
  Ext E;
  E.set(M);
  const float dirs[6] = {1, 0, 0, 0, 1, 0};
  // Fc <= 0: nothing changes.
  float T = 0.01f, y = -1, D1 = -1, Fc = 0.0f, G = 5.0f, dext[7] = {-1, -1, -1, -1, -1, -1, -1};
  ext_philip(E.d.st(), 0.3f, 1.0f, 2, T, dirs, y, D1, dext, Fc, G);
  EXPECT_EQ(y, -1.0f);
  EXPECT_EQ(G, 5.0f);
  EXPECT_EQ(dext[0], -1.0f);
  EXPECT_EQ(T, 0.01f);
  // T = 0 is taken as 0.02 (and replaced by the reduced path length).
  const double d6[6] = {1, 0, 0, 0, 1, 0};
  double yref;
  corrected(M, 0.3, 1.0, 2, 0.02, d6, 100.0, &yref);
  T = 0.0f, Fc = 100.0f;
  ext_philip(E.d.st(), 0.3f, 1.0f, 2, T, dirs, y, D1, dext, Fc, G);
  EXPECT_NEAR(y, yref, 1e-5);
  const double Tred = 0.02 * std::pow(0.71073, 3) / (1e-4 * 520.0 * 520.0 * 12.593);
  EXPECT_NEAR(T, Tred, 1e-6 * Tred);
  // A vanishing sin(theta) is held at 1e-8: finite results (Lorentzian
  // mosaic, whose rational function stays defined for any x).
  E.d.st().params.EXTDIST = 2;
  T = 0.01f, Fc = 100.0f;
  ext_philip(E.d.st(), 0.0f, 1.0f, 2, T, dirs, y, D1, dext, Fc, G);
  EXPECT_TRUE(std::isfinite(y));
  EXPECT_TRUE(std::isfinite(dext[0]));
}

TEST(ScatteringExtinction, SettingsListingAndDerivedQuantities) {
  Model M;
  M.m = -2, M.t = 1, M.nelmes = false, M.p[0] = 4.7;
  Ext E;
  E.set(M);
  const auto& p = E.d.st().params.EXTINC;
  EXPECT_FLOAT_EQ(p[0], 4.7f * 4.7f);  // Coppens-Hamilton: p1 squared
  EXPECT_FLOAT_EQ(p[1], p[0]);
  EXPECT_FLOAT_EQ(p[4], p[0] * -0.2f);
  EXPECT_EQ(E.d.st().params.EXTTYPE, 1);
  const std::string chk = E.d.check();
  EXPECT_NE(chk.find("      Anisotropic Extinction Type 1"), std::string::npos);
  EXPECT_NE(chk.find("Anisotropy of Mosaic Spread according to Coppens and Hamilton"), std::string::npos);

  Model N;
  N.m = -3, N.p[0] = 5.9;
  Ext F;
  F.set(N);
  EXPECT_FLOAT_EQ(F.d.st().params.EXTINC[0], 1.0f / 25.0f);  // 1/int(p1), squared

  ExtinModule& ex = F.d.st().extinmodule;
  ex.SHIFTFLAG = 1;
  ex.SHIFTPARAM = 1;
  extin_philis(F.d.st(), 4.0f);
  EXPECT_EQ(ex.DOMAIN_TEXT.size(), 20u);
  EXPECT_NEAR(std::stof(ex.DOMAIN_TEXT), 0.71073 * 1e-4 / 2.0, 1e-6);
  ex.SHIFTPARAM = 5;
  extin_philis(F.d.st(), 4.0f);
  EXPECT_EQ(ex.DOMAIN_TEXT, std::string(20, ' '));
}

// The isotropic models through the program: reflections made from the
// closed form with the true parameters, a refinement of the scale and
// the extinction parameter from a start value, then the value found, the
// factors the listing prints for the start model, the written EXTIN line
// and the CIF's extinction items.
struct RunCase {
  const char* what;
  const char* truth;  // EXTIN line of the true model (written back like this)
  const char* start;  // EXTIN line of the start model
  Model M;            // the true parameters; the start value replaces p[0]
  double p0;          // start value of the first parameter
  const char* method;
};

// The FILE lines of a command file naming the suite's tables.
std::string table_lines() {
  const std::string data = ZERNA_DATA_DIR;
  return "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data + "/asf_Kissel.dat\n";
}

// The loop test model on one scale factor with extinction off, and its
// intensities (r.ycalc) over a sphere of reflections.
void intensities_without_extinction(sftest::LoopDir& d, sftest::ModelOptions& o) {
  ZernaState& st = d.st();
  o.scale = "SCALE 1 1.0";
  o.extra = "EXTIN 0.0\n";
  ASSERT_EQ(d.model(sftest::model_text(o)), "");
  st.options.NREFMODE = 2;
  d.reflection_sphere(5, 0.7f);
  l_loof(st);
}

// Newest parameter file written by the run other than start.par.
std::string newest_par(const std::filesystem::path& dir) {
  std::string newest;
  std::filesystem::file_time_type when{};
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".par" || e.path().filename() == "start.par") continue;
    if (newest.empty() || e.last_write_time() > when) {
      newest = e.path().filename().string();
      when = e.last_write_time();
    }
  }
  return newest;
}

TEST(ScatteringExtinction, IsotropicModelsRefinedThroughZernaComeBackToTheClosedForm) {
  auto model = [](double g, double r, int t, bool lorentz) {
    Model M;
    M.t = t, M.lorentz = lorentz, M.p[0] = g, M.p[1] = r;
    return M;
  };
  const RunCase cases[] = {
      {"type 1 Gaussian", "EXTIN 2.0", "EXTIN 0.5", model(2.0, 0, 1, false), 0.5, "'Isotropic Gaussian'"},
      {"type 1 Lorentzian", "EXTIN 2.0 LOREN", "EXTIN 0.5 LOREN", model(2.0, 0, 1, true), 0.5,
       "'Isotropic Lorentzian'"},
      {"type 2", "EXTIN 12.0 TYP2", "EXTIN 4.0 TYP2", model(12.0, 12.0, 2, false), 4.0, "'Isotropic type 2'"},
      {"types 1 and 2", "EXTIN 2.0 12.0 T1+2", "EXTIN 1.0 12.0 T1+2", model(2.0, 12.0, 3, false), 1.0,
       "'Isotropic Gaussian type 1+2'"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    sftest::LoopDir d;
    ZernaState& st = d.st();
    sftest::ModelOptions o;
    intensities_without_extinction(d, o);
    Model M = c.M;
    M.V = st.cellmodule.VOLUME;
    const double dirs[6] = {};
    std::map<std::array<int, 3>, double> y_start;
    double ymin = 1.0;
    {
      std::ofstream f(d.dir() / "data.hkl");
      Model S = M;
      S.p[0] = c.p0;
      for (const Reflection& r : st.data.refl) {
        double y;
        const double yo = corrected(M, r.sint, 1.0, 2, 0.02, dirs, r.ycalc, &y);
        ymin = std::min(ymin, y);
        corrected(S, r.sint, 1.0, 2, 0.02, dirs, r.ycalc, &y);
        y_start[{static_cast<int>(r.h), static_cast<int>(r.k), static_cast<int>(r.l)}] = y;
        char line[80];
        std::snprintf(line, sizeof line, "%4d%4d%4d%14.5f%12.5f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                      static_cast<int>(r.l), yo, 0.01 * yo + 0.1);
        f << line;
      }
    }
    ASSERT_LT(ymin, 0.9) << "too little extinction to show anything";
    std::string start = sftest::model_text(o);
    start.replace(start.find("EXTIN 0.0"), 9, c.start);
    d.write("start.par", start);
    d.write("run.inp", table_lines() +
                           "FILE PARA start.par\nHKLI I\nFILE DATA data.hkl\nVERB EXT 0.999\n"
                           "SELE SCA EXT\nREFI LS 10 CONV 0.0001\nWRIT CIF\nEXIT\n");
    const int rc = testsupport::zerna_status(d.dir().string(), "run.inp", "/dev/null", "console.txt");
    ASSERT_TRUE(WIFEXITED(rc));
    ASSERT_EQ(WEXITSTATUS(rc), 0) << d.slurp("console.txt");

    // The refined parameter, and the second value of the general case kept.
    const std::string par = newest_par(d.dir());
    ASSERT_FALSE(par.empty());
    std::smatch m;
    const std::string text = d.slurp(par);
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\nEXTIN\s+(\S+)\s+(\S+))"))) << text;
    EXPECT_NEAR(std::stod(m[1].str()), M.p[0], 1e-3 * M.p[0]);
    if (M.t == 3) {
      EXPECT_NEAR(std::stod(m[2].str()), M.p[1], 1e-5);
    }

    // The shift listing names the units: the default path length is
    // 0.02 cm (it once said "(mm)" for a TBAR of 0.2, which is taken as cm).
    const std::string listing = d.slurp("zerna.out");
    EXPECT_NE(listing.find("Tbar =  0.0200  (cm)  optical path (default value)"), std::string::npos);
    EXPECT_NE(listing.find(" Extinction Parameter =  G times 1.E-04 "), std::string::npos);

    // The factors of the start model, one column apart from the deviation.
    std::istringstream lst(listing);
    std::string line;
    bool in_table = false;
    int compared = 0;
    while (std::getline(lst, line)) {
      if (line.rfind("   h   k   l     Io", 0) == 0) in_table = true;
      if (!in_table) continue;
      if (line.rfind("Minimal", 0) == 0) break;
      if (line.size() < 79 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
      const std::array<int, 3> hkl = {std::stoi(line.substr(0, 4)), std::stoi(line.substr(4, 4)),
                                      std::stoi(line.substr(8, 4))};
      ASSERT_EQ(line.substr(72, 2), "  ") << line;
      const std::string y = line.substr(74, 5);
      if (y == "     ") {
        EXPECT_GE(y_start.at(hkl), 0.999 - 1e-4) << line;
        continue;
      }
      EXPECT_NEAR(std::stod(y), y_start.at(hkl), 1.5e-3) << line;
      ++compared;
    }
    EXPECT_GT(compared, 3);

    const std::string cif = d.slurp(par.substr(0, par.size() - 4) + ".CIF");
    EXPECT_NE(cif.find("_refine_ls_extinction_method        " + std::string(c.method)), std::string::npos) << cif;
    ASSERT_TRUE(std::regex_search(cif, m, std::regex(R"(_refine_ls_extinction_coef\s+(\S+))")));
    EXPECT_NEAR(std::stod(m[1].str()), M.p[0], 1e-3 * M.p[0]);
  }
}

// chi^2 = sum ((Fo^2 - Fc^2) / sigma)^2 of a WRIT FCF4 file, and its rows.
double fcf4_chi2(const std::string& text, int& rows) {
  std::istringstream in(text);
  double chi2 = 0.0;
  rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    int h, k, l;
    double fc2, fo2, sg;
    std::string flag;
    if (!(w >> h >> k >> l >> fc2 >> fo2 >> sg >> flag) || flag != "o") continue;
    chi2 += (fo2 - fc2) * (fo2 - fc2) / (sg * sg);
    ++rows;
  }
  return chi2;
}

// Strong extinction (y down to 0.07) refined together with the
// displacements: the refinement ends at the least-squares minimum, and a
// displacement moved by its s.u. raises chi^2 by at least the GoF^2 (the
// s.u. of one parameter alone, the others held, cannot be larger). Zerna
// itself gives chi^2 of each displaced model through its FCF, the data
// come from the closed form above. Derivatives that left out the
// correction's slope stopped the fit short of the minimum (chi^2 rose by
// 2.0 one way and 0.4 the other) with an s.u. a third too small; the
// refined coefficient, above 100, also ran into its keyword in the
// parameter file, which could then not be read back.
TEST(ScatteringExtinction, StrongExtinctionWithDisplacementsEndsAtTheLeastSquaresMinimum) {
  sftest::LoopDir d;
  ZernaState& st = d.st();
  sftest::ModelOptions o;
  intensities_without_extinction(d, o);
  Model M;
  M.t = 1, M.p[0] = 150.0;
  M.V = st.cellmodule.VOLUME;
  const double dirs[6] = {};
  double ymin = 1.0;
  {
    std::ofstream f(d.dir() / "data.hkl");
    int i = 0;
    for (const Reflection& r : st.data.refl) {
      double y;
      const double yc = corrected(M, r.sint, 1.0, 2, 0.02, dirs, r.ycalc, &y);
      ymin = std::min(ymin, y);
      // Deterministic errors of about one sigma.
      const double sg = 0.02 * yc + 0.1, yo = yc + sg * std::sin(7.31 * ++i + 0.4) * 1.4;
      char line[80];
      std::snprintf(line, sizeof line, "%4d%4d%4d%14.5f%12.5f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                    static_cast<int>(r.l), yo, sg);
      f << line;
    }
  }
  ASSERT_LT(ymin, 0.3) << "too little extinction to show anything";
  std::string start = sftest::model_text(o);
  start.replace(start.find("EXTIN 0.0"), 9, "EXTIN 10.0");
  d.write("start.par", start);
  const std::string head = table_lines();
  d.write("run.inp",
          head + "FILE PARA start.par\nHKLI I\nFILE DATA data.hkl\nSELE SCA UIJ EXT\nREFI LS 12 CONV 0.00001\nEXIT\n");
  int rc = testsupport::zerna_status(d.dir().string(), "run.inp", "/dev/null", "console.txt");
  ASSERT_TRUE(WIFEXITED(rc));
  ASSERT_EQ(WEXITSTATUS(rc), 0) << d.slurp("console.txt");
  const std::string par = newest_par(d.dir());
  ASSERT_FALSE(par.empty());
  const std::string refined = d.slurp(par);
  const std::string listing = d.slurp("zerna.out");
  // The s.u. of C1's Uiso (its last line in the listing).
  std::smatch m;
  double su = 0.0;
  const std::regex su_line(R"(\nUiso +1 MOL C1 +\S+ +\S+ +\S+ +(\S+))");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), su_line); it != std::sregex_iterator(); ++it)
    su = std::stod((*it)[1].str());
  ASSERT_GT(su, 0.0) << listing;
  // The scale, O1's six Uij, the Uiso of C1 and H1, and the extinction.
  const int nvar = 10;

  // chi^2 of the refined model and of C1's Uiso moved by -su and +su.
  const size_t at = refined.find(" C1 ");
  ASSERT_NE(at, std::string::npos);
  const size_t u = refined.find("UISO", at);
  ASSERT_NE(u, std::string::npos);
  const size_t v0 = refined.find_first_not_of(' ', u + 4), v1 = refined.find_first_of(" \n", v0);
  const double uiso = std::stod(refined.substr(v0, v1 - v0));
  double chi2[3];
  int rows = 0;
  for (int k = 0; k < 3; ++k) {
    char val[32];
    std::snprintf(val, sizeof val, "%.7f", uiso + (k - 1) * su);
    std::string p = refined;
    p.replace(v0, v1 - v0, val);
    d.write("eval.par", p);
    d.write("eval.inp", head + "FILE PARA eval.par\nHKLI I\nFILE DATA data.hkl\nWRIT FCF4 eval.fcf\nEXIT\n");
    rc = testsupport::zerna_status(d.dir().string(), "eval.inp", "/dev/null", "console.txt");
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << d.slurp("console.txt");
    chi2[k] = fcf4_chi2(d.slurp("eval.fcf"), rows);
  }
  ASSERT_GT(rows, nvar);
  const double gof2 = chi2[1] / (rows - nvar);
  const double down = chi2[0] - chi2[1], up = chi2[2] - chi2[1];
  EXPECT_GT(down, 0.0);
  EXPECT_GT(up, 0.0);
  EXPECT_LT(std::fabs(up - down), 0.1 * (up + down)) << "not at the minimum: " << down << " " << up;
  EXPECT_GT(0.5 * (up + down), 0.9 * gof2) << "s.u. too small: " << down << " " << up << " GoF^2 " << gof2;
}

// Anisotropic extinction reads the beam direction of every reflection,
// which no reflection file gives: the run stops saying so instead of
// refining NaN; an isotropic general line without its domain size says
// that r stays 0.
TEST(ScatteringExtinction, ModelsTheDataCannotCarryAreReportedThroughZerna) {
  const struct {
    const char* line;
    bool fatal;
    const char* text;
  } cases[] = {
      {"EXTIN 0.5 0.5 0.5 0.0 0.0 0.0 0.0 ANIS TYP1", true,
       "ANISOTROPIC EXTINCTION NEEDS THE BEAM DIRECTIONS OF EVERY REFLECTION"},
      {"EXTIN 0.5 0.5 0.5 0.0 0.0 0.0 0.3 GENE", true,
       "ANISOTROPIC EXTINCTION NEEDS THE BEAM DIRECTIONS OF EVERY REFLECTION"},
      {"EXTIN 0.5 T1+2", false, "T1+2 : expecting 2 extinction_coefficients (g and r)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    sftest::LoopDir d;
    sftest::ModelOptions o;
    o.extra = std::string(c.line) + "\n";
    ASSERT_EQ(d.model(sftest::model_text(o)), "");
    d.write("start.par", sftest::model_text(o));
    d.write("data.hkl", "   1   0   0      100.0     1.0\n   0   1   1       50.0     1.0\n   1   1   1       80.0     1.0\n");
    d.write("run.inp", table_lines() + "FILE PARA start.par\nHKLI I\nFILE DATA data.hkl\nWRIT RFAC\nEXIT\n");
    const int rc = testsupport::zerna_status(d.dir().string(), "run.inp", "/dev/null", "console.txt");
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc) != 0, c.fatal) << d.slurp("console.txt");
    EXPECT_NE(d.slurp("zerna.out").find(c.text), std::string::npos);
    EXPECT_EQ(d.slurp("zerna.out").find("NaN"), std::string::npos);
  }
}

}  // namespace
}  // namespace zerna
