// The bulk-solvent envelope through Zerna: GRID SOLV must choose the Ksol
// the refinement keeps (the envelope's transform is the whole cell's, in a
// centred or centrosymmetric cell too), and a solvent file in another
// layout is refused. A refinement after the grid starts from its pair.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

struct SolventCase {
  const char* name;
  const char* symm;
  bool centro;
  bool glide;  // h0l with l odd absent
};

const SolventCase kSolventCases[] = {
    {"P 2", "SYMM 2 P\n X, Y, Z\n -X, Y, -Z\n", false, false},
    {"C 2", "SYMM 2 C\n X, Y, Z\n -X, Y, -Z\n", false, false},
    {"C 2/c", "SYMM 2 C CENTRO\n X, Y, Z\n -X, Y, 1/2-Z\n", true, true},
};

const char* kCell = "11.0 13.0 9.5 90.0 95.0 90.0";

// Four spherical atoms in general positions, with an envelope solvent term.
std::string model(const SolventCase& c, float ksol, float bsol) {
  std::ostringstream s;
  s << "! solvent model\nCELL " << kCell << " 0.71073\n"
    << c.symm << "SCALE 2 1.0 0.0\nFMULT 1.0\nBOVER 0.0 ISO\nSOLVT FILE " << ksol << " " << bsol
    << "\nKAPPA 2\n 1.00 1.00\n 1.00 1.00\nATOMS 4\n"
       "ATOM 1 O1 MOL 1 0.11 0.23 0.31 1.0 1 O\nZX 2 3 MON K1 V0 M0 Q0\nUISO 0.012\n6.0 0.0\n"
       "ATOM 2 C1 MOL 1 0.27 0.41 0.12 1.0 1 C\nZX 1 3 MON K2 V0 M0 Q0\nUISO 0.015\n4.0 0.0\n"
       "ATOM 3 N1 MOL 1 0.35 0.12 0.44 1.0 1 N\nZX 2 1 MON K2 V0 M0 Q0\nUISO 0.013\n5.0 0.0\n"
       "ATOM 4 C2 MOL 1 0.06 0.37 0.21 1.0 1 C\nZX 1 2 MON K2 V0 M0 Q0\nUISO 0.014\n4.0 0.0\nSTOP\n";
  return s.str();
}

double hash(int h, int k, int l, double seed) {
  const double x = std::sin(h * 12.9898 + k * 78.233 + l * 37.719 + seed) * 43758.5453;
  return x - std::floor(x);
}

struct Hkl {
  int h, k, l;
  double s;
};

// The reflections the cell allows, l >= 0, to sin(theta)/lambda 0.35.
std::vector<Hkl> reflections(const SolventCase& c) {
  const double a = 11.0, b = 13.0, cc = 9.5, beta = 95.0 * M_PI / 180.0;
  const double sb = std::sin(beta), cb = std::cos(beta);
  std::vector<Hkl> out;
  for (int h = -8; h <= 8; ++h)
    for (int k = -10; k <= 10; ++k)
      for (int l = 0; l <= 7; ++l) {
        if ((h == 0 && k == 0 && l == 0) || (std::string(c.symm).find(" C") != std::string::npos && (h + k) % 2 != 0))
          continue;
        if (c.glide && k == 0 && l % 2 != 0) continue;
        if (l == 0 && (h < 0 || (h == 0 && k < 0))) continue;
        const double d2 = (h * h / (a * a) + l * l / (cc * cc) - 2.0 * h * l * cb / (a * cc)) / (sb * sb) + k * k / (b * b);
        const double s = 0.5 * std::sqrt(d2);
        if (s <= 0.35) out.push_back({h, k, l, s});
      }
  return out;
}

// An envelope transform that falls off with s; real in a centrosymmetric cell.
std::string solvent_file(const SolventCase& c, const std::vector<Hkl>& refl) {
  std::ostringstream f;
  f.setf(std::ios::fixed);
  f.precision(4);
  for (const Hkl& r : refl) {
    const double amp = 300.0 * std::exp(-20.0 * r.s * r.s) * (0.6 + 0.8 * hash(r.h, r.k, r.l, 0.0));
    const double phi = c.centro ? (hash(r.h, r.k, r.l, 1.0) < 0.5 ? 0.0 : 180.0) : 360.0 * hash(r.h, r.k, r.l, 2.0);
    f << r.h << ' ' << r.k << ' ' << r.l << ' ' << amp << ' ' << phi << '\n';
  }
  return f.str();
}

std::string header() {
  const std::string data = ZERNA_DATA_DIR;
  return "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data + "/asf_Kissel.dat\n";
}

std::string four_file(const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".FOUR") return e.path().filename().string();
  return "";
}

// Intensities of the true model (Ksol 0.35, Bsol 50), its solvent included,
// from the Fc column of its Fourier file.
void simulate(TempDir& dir, const SolventCase& c) {
  const std::vector<Hkl> refl = reflections(c);
  dir.write("solv.fhkl", solvent_file(c, refl));
  std::ostringstream idx;
  for (const Hkl& r : refl) idx << r.h << ' ' << r.k << ' ' << r.l << " 100.0 1000.0\n";
  dir.write("idx.hkl", idx.str());
  dir.write("true_01.par", model(c, 0.35f, 50.0f));
  dir.write("sim.inp", header() + "FILE PARA true_01.par\nHKLI I\nFILE DATA idx.hkl\nFILE SOLV solv.fhkl\nWRIT FOUR\nEXIT\n");
  const RunResult r = testsupport::run_zerna(dir, "sim.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string four = four_file(dir);
  ASSERT_FALSE(four.empty()) << r.console;
  std::istringstream in(dir.slurp(four));
  std::ostringstream data;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    int h = 0, k = 0, l = 0;
    if (line.empty() || line[0] == '!' || !(w >> h >> k >> l) || (h == 0 && k == 0 && l == 0) || line.size() < 68)
      continue;
    const double fc = std::stod(line.substr(58, 10));
    const double I = fc * fc;
    data << h << ' ' << k << ' ' << l << ' ' << I << ' ' << 0.01 * I + 1.0 << '\n';
    ++n;
  }
  ASSERT_EQ(n, static_cast<int>(refl.size()));
  dir.write("data.hkl", data.str());
  std::filesystem::remove(dir.path() / four);
}

// Ksol of the SOLVT FILE record of a parameter file.
double ksol_of(const std::string& par) {
  std::istringstream in(par);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string key, word;
    double k = 0.0;
    if (w >> key >> word >> k && key == "SOLVT" && word == "FILE") return k;
  }
  return -1.0;
}

// The ">>>" line of the last WRIT RFAC: R(F) in percent.
double last_rfac(const std::string& listing) {
  const size_t p = listing.rfind("\n>>> ");
  if (p == std::string::npos) return -1.0;
  return std::stod(listing.substr(p + 5, 10));
}

class SolventGridCase : public ::testing::TestWithParam<SolventCase> {};

// Data made with Ksol 0.35 by the refinement's loops: the grid chooses that
// Ksol whatever the lattice multiplicity, and WRIT RFAC after the grid
// reports the model it chose, not the last node searched.
TEST_P(SolventGridCase, GridChoosesTheKsolTheRefinementKeeps) {
  const SolventCase& c = GetParam();
  TempDir dir("zerna_solvent_");
  simulate(dir, c);
  if (HasFatalFailure()) return;
  dir.write("m_01.par", model(c, 0.1f, 30.0f));
  dir.write("run.inp", header() +
                           "FILE PARA m_01.par\nHKLI I\nFILE DATA data.hkl\nFILE SOLV solv.fhkl\n"
                           "GRID SOL 0 0.6 0.025 20 80 5\nWRIT RFAC\nEXIT\n");
  const RunResult r = testsupport::run_zerna(dir, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(dir.exists("m_02.par")) << r.console;
  // The data's Ksol and Bsol are those of the refinement's own loops (the
  // Fourier file): the grid's node at them fits exactly.
  EXPECT_NEAR(ksol_of(dir.slurp("m_02.par")), 0.35, 0.001);
  const std::string listing = dir.slurp("zerna.out");
  EXPECT_NE(listing.find("Selected Ksol & Bsol :  0.35000 50.00000"), std::string::npos);
  EXPECT_LT(last_rfac(listing), 0.05) << "WRIT RFAC after GRID SOL";
}

// wR2(I) of every refinement cycle: the ">>" lines of the cycle headers.
std::vector<double> cycle_wr2i(const std::string& listing) {
  std::vector<double> out;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(">>  ", 0) != 0) continue;
    std::istringstream w(line.substr(2));
    double rf = 0.0, wr2f = 0.0, ri = 0.0, wr2i = 0.0;
    if (w >> rf >> wr2f >> ri >> wr2i) out.push_back(wr2i);
  }
  return out;
}

// Ksol and Bsol of the SOLVT FILE record of a parameter file.
std::pair<double, double> solvent_of(const std::string& par) {
  std::istringstream in(par);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string key, word;
    double k = 0.0, b = 0.0;
    if (w >> key >> word >> k >> b && key == "SOLVT" && word == "FILE") return {k, b};
  }
  return {-1.0, -1.0};
}

// Refining scale and solvent right after the grid has found the exact pair:
// the refinement starts from the grid's pair, not from the one the
// parameter file was read with, and stays at the exact fit.
TEST_P(SolventGridCase, RefinementAfterTheGridStartsFromItsPair) {
  const SolventCase& c = GetParam();
  TempDir dir("zerna_solvent_");
  simulate(dir, c);
  if (HasFatalFailure()) return;
  dir.write("m_01.par", model(c, 0.1f, 30.0f));
  dir.write("run.inp", header() +
                           "FILE PARA m_01.par\nHKLI I\nFILE DATA data.hkl\nFILE SOLV solv.fhkl\n"
                           "GRID SOL 0 0.6 0.025 20 80 5\nSELE SCA SOL\nREFI LS 4\nEXIT\n");
  const RunResult r = testsupport::run_zerna(dir, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string listing = dir.slurp("zerna.out");
  const std::vector<double> wr2 = cycle_wr2i(listing);
  ASSERT_EQ(wr2.size(), 4u) << listing;
  for (size_t i = 0; i < wr2.size(); ++i) EXPECT_LT(wr2[i], 0.05) << "cycle " << i + 1;
  EXPECT_EQ(listing.find("DIVERGED"), std::string::npos);
  const auto [k, b] = solvent_of(dir.slurp("m_02.par"));
  EXPECT_NEAR(k, 0.35, 0.001);
  EXPECT_NEAR(b, 50.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Lattices, SolventGridCase, ::testing::ValuesIn(kSolventCases),
                         [](const ::testing::TestParamInfo<SolventCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                           return n;
                         });

// VZerna's GRID FFT file (FS: h k l |F| 1. 0 s phi; FP: h k l s A B |F| phi)
// read as h k l F phi would take the sigma or A for the phase: refused.
TEST(SolventFileLayout, GridFftFilesAreRefusedNotMisread) {
  const SolventCase& c = kSolventCases[0];
  struct Case {
    const char* name;
    const char* line;  // printf layout of one reflection
  } cases[] = {
      {"FS", "%5d%5d%5d%12.5f 1. 0%8.3f%9.3f\n"},
      {"FP", "%5d%5d%5d%8.2f%12.5f%12.5f%12.5f%9.3f\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir("zerna_solvent_");
    simulate(dir, c);
    if (HasFatalFailure()) return;
    std::string text = "! VZerna   GRID FFT\n! FFT(grid on unit cell volume)\n";
    for (const Hkl& r : reflections(c)) {
      const double amp = 100.0 * std::exp(-20.0 * r.s * r.s) + 1.0, phi = 360.0 * hash(r.h, r.k, r.l, 2.0) - 90.0;
      char buf[160];
      if (std::string(k.name) == "FS")
        std::snprintf(buf, sizeof buf, k.line, r.h, r.k, r.l, amp, r.s, phi);
      else
        std::snprintf(buf, sizeof buf, k.line, r.h, r.k, r.l, r.s, amp * std::cos(phi * M_PI / 180.0),
                      amp * std::sin(phi * M_PI / 180.0), amp, phi);
      text += buf;
    }
    dir.write("fft.hkl", text);
    dir.write("m_01.par", model(c, 0.3f, 50.0f));
    dir.write("run.inp", header() + "FILE PARA m_01.par\nHKLI I\nFILE DATA data.hkl\nFILE SOLV fft.hkl\n"
                                    "GRID SOL 0 0.6 0.05 0 80 10\nEXIT\n");
    const RunResult r = testsupport::run_zerna(dir, "run.inp");
    EXPECT_NE(r.status, 0) << r.console;
    EXPECT_NE(r.console.find(std::string("SOLVENT FILE IN THE ") + k.name + " LAYOUT OF VZERNA GRID FFT"),
              std::string::npos)
        << r.console;
    EXPECT_FALSE(dir.exists("m_02.par"));
  }
}

}  // namespace
}  // namespace zerna
