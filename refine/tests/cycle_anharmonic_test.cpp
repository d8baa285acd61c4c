// Gram-Charlier terms refined by the built Zerna: an iodine atom of its own
// in P 21/c with third- and fourth-order coefficients. The "observed"
// amplitudes are Zerna's own structure factors of the true model (WRIT
// FCAL in a first run); a second run refines the coefficients from half
// their values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "commands_fixture.h"

namespace zerna {
namespace {

using cmdtest::run_zerna;
using cmdtest::RunResult;
using cmdtest::TempDir;
using testsupport::count_of;

// Printed coefficients (10^3 and 10^4 times the dimensionless values).
const std::vector<double> kTrue3 = {0.010, -0.020, 0.015, 0.008, -0.012, 0.006, 0.011, -0.009, 0.007, -0.013};
const std::vector<double> kTrue4 = {0.0010, 0.0020, -0.0015, 0.0008, 0.0006,  -0.0012, 0.0009, 0.0011,
                                    -0.0007, 0.0005, 0.0010, -0.0006, 0.0008, 0.0012, -0.0009};

std::string coefficient_lines(const std::vector<double>& v) {
  std::string out;
  char b[16];
  for (size_t i = 0; i < v.size(); ++i) {
    std::snprintf(b, sizeof b, "%9.2E", v[i]);
    out += b;
    if (i % 8 == 7 || i + 1 == v.size()) out += "\n";
  }
  return out;
}

// The true model (f = 1) or a start at a fraction f of its coefficients.
std::string iodine_model(double f) {
  std::vector<double> c3 = kTrue3, c4 = kTrue4;
  for (double& c : c3) c *= f;
  for (double& c : c4) c *= f;
  return "! one iodine atom with Gram-Charlier terms\n"
         "CELL 7.10 8.30 9.20 90.0 101.5 90.0 0.71000\n"
         "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n"
         "SCALE 1 1.0\nFMULT 1.0\nUOVER 0.0 ISO\nEXTIN 0.0 GAUSSIAN ISOT TYP1\nDUMMY 0\nKAPPA 1\n 1.0 1.0\nATOMS 1\n"
         "ATOM 1 I1 MOL 1 0.210000 0.330000 0.140000 1.0 1 I\n ZX 1 1 MON K1 V0 M0 Q0\n"
         "UANI 0.01200 0.01800 0.02500 0.00200 -0.00100 0.00300\n7.0 0.0\n"
         "\nANHAR 1 4\n1  ! I1\n" +
         coefficient_lines(c3) + coefficient_lines(c4) + "\nSTOP\n";
}

// h k l F^2 sigma from the fixed columns of an FCAL file (I4,2I5,F7.3,3F10.4).
std::string amplitudes(const std::string& fcal) {
  std::istringstream in(fcal);
  std::string l, out;
  while (std::getline(in, l)) {
    if (l.size() < 51 || l.find('!') != std::string::npos) continue;
    const int h = std::stoi(l.substr(0, 4)), k = std::stoi(l.substr(4, 5)), m = std::stoi(l.substr(9, 5));
    const double F = std::stod(l.substr(41, 10));
    if ((h == 0 && k == 0 && m == 0) || F < 1.0) continue;
    // Errors of one s.u. or less in a fixed pattern: a fit with a goodness
    // of fit near 1, not an exact one.
    const double sigma = 0.02 * F * F + 1.0;
    const double u = static_cast<double>(((h * 73 + k * 37 + m * 11) % 17 + 17) % 17) / 8.0 - 1.0;
    out += std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(m) + " " +
           std::to_string(F * F + u * sigma) + " " + std::to_string(sigma) + "\n";
  }
  return out;
}

// The true model, the data Zerna computes from it (WRIT FCAL, which leaves
// the dispersion out) and a table without dispersion, so that the
// refinement leaves it out too (a wavelength off Mo K-alpha, for which the
// built-in values would be taken).
void write_true_data(TempDir& d, const std::string& truth, const std::string& sint_max) {
  d.write("true_01.par", truth);
  d.write("zerna.inp", "FILE PARA true_01.par\nSINT 0.0 " + sint_max + "\nWRIT FCAL\nEXIT\n");
  const RunResult r1 = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r1.status, 0) << r1.console;
  d.write("data.hkl", amplitudes(d.slurp("true_02_DYNA.FCAL")));
  d.write("nodisp.dat", "#S  53 I   iodine\n#N 5\n#L E(keV)  -f''  Z+f'  f'  f''\n"
                        "   2.00000    0.00000   53.00000    0.00000    0.00000\n"
                        " 120.00000    0.00000   53.00000    0.00000    0.00000\n");
}

// The coefficients of the ANHAR section of a parameter file, printed scale.
std::vector<double> anhar_values(const std::string& par) {
  const size_t a = par.find("\nANHAR");
  std::vector<double> v;
  if (a == std::string::npos) return v;
  std::istringstream in(par.substr(a + 1));
  std::string l;
  std::getline(in, l);  // header
  std::getline(in, l);  // atom number
  while (v.size() < 25 && std::getline(in, l))
    for (size_t c = 0; c < l.size(); c += 9) v.push_back(std::stod(l.substr(c, 9)));
  return v;
}

// The convergence test of a refinement of Gram-Charlier terms: nothing but
// the shifts moves them, so the net change over a cycle is the shift
// itself, and a converged model stops the cycles.
TEST(CycleAnharmonic, RefinedGramCharlierTermsConverge) {
  TempDir d;
  ASSERT_NO_FATAL_FAILURE(write_true_data(d, iodine_model(1.0), "0.65"));
  d.write("start_01.par", iodine_model(0.5));
  d.write("zerna.inp",
          "FILE ANOM nodisp.dat\nFILE PARA start_01.par\nHKLI I\nFILE DATA data.hkl\nSELE SCA ANH\n"
          "REFI LS 8 CONV 0.05\nEXIT\n");
  const RunResult r2 = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r2.status, 0) << r2.console;
  const std::string listing = d.slurp("zerna.out");
  EXPECT_NE(listing.find("converged: current refinement"), std::string::npos) << r2.console;
  EXPECT_EQ(listing.find("parameters set again after their shift"), std::string::npos) << r2.console;
  EXPECT_EQ(r2.console.find("(net change)"), std::string::npos) << r2.console;

  const std::vector<double> got = anhar_values(d.slurp("start_02.par"));
  ASSERT_EQ(got.size(), 25u) << d.slurp("start_02.par");
  for (size_t i = 0; i < 25; ++i) {
    const double want = i < 10 ? kTrue3[i] : kTrue4[i - 10];
    // Within the scatter of the data (about a tenth of the terms' sizes).
    EXPECT_NEAR(got[i], want, i < 10 ? 5e-4 : 3e-4) << "coefficient " << i + 1;
  }
}

// Iodine atoms of their own in P 4/m (a = 6.2, c = 5.1 A): I1 on the
// four-fold axis (0,0,z), I2 on the two-fold axis (0,1/2,z), I3 on the
// mirror z = 0. `anh` lists the atoms (1-3) given Gram-Charlier terms, all
// with the coefficients c3, c4.
std::string p4m_model(const std::vector<int>& anh, const std::vector<double>& c3, const std::vector<double>& c4) {
  std::string t = "! iodine atoms on special positions of P 4/m\n"
                  "CELL 6.20 6.20 5.10 90.0 90.0 90.0 0.71000\n"
                  "SYMM 4 P CENTRO\n X, Y, Z\n -Y, X, Z\n -X, -Y, Z\n Y, -X, Z\n"
                  "SCALE 1 1.0\nFMULT 1.0\nUOVER 0.0 ISO\nEXTIN 0.0 GAUSSIAN ISOT TYP1\nDUMMY 0\nKAPPA 1\n 1.0 1.0\n"
                  "ATOMS 3\n"
                  "ATOM 1 I1 MOL 1 0.000000 0.000000 0.230000 0.25 1 I\n ZX 1 1 MON K1 V0 M0 Q0\n"
                  "UANI 0.01500 0.01500 0.02200 0.00000 0.00000 0.00000\n7.0 0.0\n"
                  "ATOM 2 I2 MOL 1 0.000000 0.500000 0.310000 0.5 1 I\n ZX 2 2 MON K1 V0 M0 Q0\n"
                  "UANI 0.01600 0.01300 0.02000 0.00000 0.00000 0.00000\n7.0 0.0\n"
                  "ATOM 3 I3 MOL 1 0.210000 0.370000 0.000000 0.5 1 I\n ZX 3 3 MON K1 V0 M0 Q0\n"
                  "UANI 0.01400 0.01900 0.02300 0.00300 0.00000 0.00000\n7.0 0.0\n"
                  "\nANHAR " + std::to_string(anh.size()) + " 4\n";
  for (int a : anh) t += std::to_string(a) + "\n" + coefficient_lines(c3) + coefficient_lines(c4);
  return t + "\nSTOP\n";
}

// Terms of orders 3 and 4 (parameter order) that a mirror z = 0 allows: the
// tensor component c_jkl... keeps its value under diag(1, 1, -1) only when
// the index 3 occurs an even number of times.
std::vector<bool> allowed_by_mz() {
  const std::vector<std::string> terms = {"111",  "222",  "333",  "112",  "122",  "113",  "133",  "223",  "233",
                                          "123",  "1111", "2222", "3333", "1112", "1113", "1122", "1123", "1133",
                                          "1222", "1223", "1233", "1333", "2223", "2233", "2333"};
  std::vector<bool> ok;
  for (const std::string& t : terms) {
    double sign = 1;
    for (char c : t) sign *= c == '3' ? -1.0 : 1.0;
    ok.push_back(sign > 0);
  }
  return ok;
}

// SYMANH applies mirrors and the inversion only. A rotation axis, "mmm" or
// an axis written with a mirror used to be accepted with nothing (or only
// the mirror) imposed, so the forbidden terms went on being refined while
// the user believed them constrained; the run must stop instead, before the
// parameter file is rewritten.
TEST(CycleAnharmonic, SymanhRefusesElementsItCannotApply) {
  const struct {
    const char* line;
    const char* keyword;
  } cases[] = {
      {"SYMANH 4z   I1 1", "4z"},
      {"SYMANH 2z   I2 1", "2z"},
      {"SYMANH mmm  I3 1", "mmm"},
      {"SYMANH 4zmz I1 1", "4zmz"},
  };
  for (const auto& c : cases) {
    TempDir d;
    d.write("p4m_01.par", p4m_model({1, 2, 3}, kTrue3, kTrue4));
    d.write("CONSTRAIN.txt", std::string(c.line) + "\nSTOP\n");
    d.write("zerna.inp", "FILE PARA p4m_01.par\nFILE CONS CONSTRAIN.txt\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    EXPECT_NE(r.status, 0) << c.line << "\n" << r.console;
    EXPECT_NE(d.slurp("zerna.out").find(std::string("symmetry not implemented:  SYMANH ") + c.keyword),
              std::string::npos)
        << c.line;
    EXPECT_FALSE(d.exists("p4m_02.par")) << c.line;
  }
}

// A mirror site refined under SYMANH mz: the terms the mirror forbids are
// zero and stay zero through the cycles (6 third- and 9 fourth-order terms
// are free for point group m, Kuhs, Acta Cryst. A48 (1992) 80), while the
// allowed ones are refined.
TEST(CycleAnharmonic, MirrorSiteTermsStayConstrainedInRefinement) {
  const std::vector<bool> ok = allowed_by_mz();
  ASSERT_EQ(std::count(ok.begin(), ok.begin() + 10, true), 6);
  ASSERT_EQ(std::count(ok.begin() + 10, ok.end(), true), 9);
  std::vector<double> t3 = kTrue3, t4 = kTrue4, s3 = kTrue3, s4 = kTrue4;
  for (size_t i = 0; i < 25; ++i) {
    double& t = i < 10 ? t3[i] : t4[i - 10];
    double& s = i < 10 ? s3[i] : s4[i - 10];
    if (!ok[i]) t = 0;
    s = ok[i] ? 0.5 * t : (i < 10 ? 0.004 : 0.0004);
  }
  TempDir d;
  ASSERT_NO_FATAL_FAILURE(write_true_data(d, p4m_model({3}, t3, t4), "0.65"));
  d.write("start_01.par", p4m_model({3}, s3, s4));
  d.write("CONSTRAIN.txt", "SYMANH mz I3 1\nSTOP\n");
  d.write("zerna.inp", "FILE ANOM nodisp.dat\nFILE PARA start_01.par\nFILE CONS CONSTRAIN.txt\nHKLI I\n"
                       "FILE DATA data.hkl\nSELE SCA ANH\nREFI LS 4 CONV 0.05\nEXIT\n");
  const RunResult r2 = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r2.status, 0) << r2.console;
  // The last parameter file written.
  std::string last;
  for (int n = 2; n < 20; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "start_%02d.par", n);
    if (d.exists(name)) last = name;
  }
  ASSERT_FALSE(last.empty());
  const std::vector<double> got = anhar_values(d.slurp(last));
  ASSERT_EQ(got.size(), 25u) << d.slurp(last);
  for (size_t i = 0; i < 25; ++i) {
    const double want = i < 10 ? t3[i] : t4[i - 10];
    const double start = i < 10 ? s3[i] : s4[i - 10];
    if (!ok[i]) EXPECT_EQ(got[i], 0.0) << "forbidden coefficient " << i + 1;
    // Third-order terms within the scatter of the data; the fourth-order
    // ones of a single light-tailed atom are barely determined, but refined.
    else if (i < 10) EXPECT_NEAR(got[i], want, 5e-4) << "coefficient " << i + 1;
    else EXPECT_NE(got[i], start) << "coefficient " << i + 1;
  }
}


// Terms a four-fold axis along z with mirrors through it allows (parameter
// order), the pairs 113 = 223, 1111 = 2222 and 1133 = 2233 among them.
const std::vector<double> kAxis3 = {0, 0, 0.015, 0, 0, -0.010, 0, -0.010, 0, 0};
const std::vector<double> kAxis4 = {0.0010, 0.0010, -0.0015, 0, 0, 0.0008, 0, 0.0012,
                                    0,      0,      0,       0, 0, 0.0012, 0};

// I1 on the four-fold axis of P 4/m, alone anharmonic, refined from half
// the true terms after SYMANH mxmy took out the terms the mirrors forbid.
struct AxisRun {
  TempDir d;
  RunResult r;
};
void refine_on_axis(AxisRun& run, const std::string& gramc, const std::string& more) {
  TempDir& d = run.d;
  ASSERT_NO_FATAL_FAILURE(write_true_data(d, p4m_model({1}, kAxis3, kAxis4), "0.9"));
  std::vector<double> s3 = kAxis3, s4 = kAxis4;
  for (double& c : s3) c *= 0.5;
  for (double& c : s4) c *= 0.5;
  std::string start = p4m_model({1}, s3, s4);
  start.insert(start.rfind("STOP"), gramc);
  d.write("start_01.par", start);
  d.write("CONSTRAIN.txt", "SYMANH mxmy I1 1\nSTOP\n");
  d.write("zerna.inp", "FILE ANOM nodisp.dat\nFILE PARA start_01.par\nFILE CONS CONSTRAIN.txt\nHKLI I\n"
                       "FILE DATA data.hkl\nSELE SCA ANH\nREFI LS 6 CONV 0.01\n" + more + "EXIT\n");
  run.r = run_zerna(d, "zerna.inp");
}

// The GRAMC rows tying 223 to 113, 2222 to 1111 and 2233 to 1133 of I1.
const char* kAxisTies = "GRAMC    1\n    1\n    6  1.  8\n    0\n   11  1. 12\n   18  1. 24\n    0\n    0\n    0\n\n";

// Tied terms follow their reference: the model refined is the one whose
// folded derivatives the cycle uses, so both terms of a pair come out equal
// and at the truth, and the CIF gives the tied term its reference's s.u.
TEST(CycleAnharmonic, TermsTiedBySiteSymmetryFollowTheirReference) {
  AxisRun run;
  refine_on_axis(run, kAxisTies, "WRIT CIFM\n");
  ASSERT_EQ(run.r.status, 0) << run.r.console;
  std::string last;
  for (int n = 2; n < 20; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "start_%02d.par", n);
    if (run.d.exists(name)) last = name;
  }
  ASSERT_FALSE(last.empty());
  const std::vector<double> got = anhar_values(run.d.slurp(last));
  ASSERT_EQ(got.size(), 25u);
  const struct {
    size_t ref, tied;
    double tol;
  } pairs[] = {{5, 7, 5e-4}, {10, 11, 3e-4}, {17, 23, 3e-4}};
  for (const auto& p : pairs) {
    const double want = p.ref < 10 ? kAxis3[p.ref] : kAxis4[p.ref - 10];
    EXPECT_EQ(got[p.tied], got[p.ref]) << "coefficient " << p.tied + 1;
    EXPECT_NEAR(got[p.ref], want, p.tol) << "coefficient " << p.ref + 1;
  }
  EXPECT_NE(run.d.slurp("CONSTRAIN.log").find("223 ANH not refined: GRAMC ties it to 113 ANH"), std::string::npos);

  // The anharmonic loops carry value(s.u.); the tied term repeats its
  // reference's.
  std::string cif;
  for (const char* name : {"start_02_M.CIF", "start_03_M.CIF", "start_04_M.CIF", "start_05_M.CIF", "start_06_M.CIF",
                           "start_07_M.CIF", "start_08_M.CIF"})
    if (run.d.exists(name)) cif = run.d.slurp(name);
  ASSERT_FALSE(cif.empty());
  std::vector<std::vector<std::string>> rows;
  for (const char* head : {"_atom_site_anharm_GC_C_123", "_atom_site_anharm_GC_D_2333"}) {
    const size_t h = cif.find(head);
    ASSERT_NE(h, std::string::npos) << cif;
    std::istringstream in(cif.substr(cif.find('\n', h) + 1));
    std::string l, w;
    std::getline(in, l);
    std::istringstream row(l);
    rows.emplace_back();
    while (row >> w) rows.back().push_back(w);
    ASSERT_EQ(rows.back().front(), "I1") << l;
  }
  ASSERT_EQ(rows[0].size(), 11u);
  ASSERT_EQ(rows[1].size(), 16u);
  for (const auto& p : pairs) {
    const std::string& ref = p.ref < 10 ? rows[0][p.ref + 1] : rows[1][p.ref - 9];
    const std::string& tied = p.tied < 10 ? rows[0][p.tied + 1] : rows[1][p.tied - 9];
    EXPECT_NE(ref.find('('), std::string::npos) << ref;
    EXPECT_EQ(tied, ref);
  }
}

// Without the ties the pairs make the matrix singular; POINTS lines do not
// act on Gram-Charlier terms, so the stop names the pairs and the GRAMC
// section that ties them.
TEST(CycleAnharmonic, SingularMatrixNamesTermsEqualBySiteSymmetry) {
  AxisRun run;
  refine_on_axis(run, "", "");
  ASSERT_NE(run.r.status, 0) << run.r.console;
  for (const char* pair : {"113 ANH & 223 ANH", "1111 ANH & 2222 ANH", "1133 ANH & 2233 ANH"})
    EXPECT_NE(run.r.console.find(pair), std::string::npos) << run.r.console;
  EXPECT_NE(run.r.console.find("GRAMC"), std::string::npos) << run.r.console;
}

// Two iodine atoms with Gram-Charlier terms in the cell of the model above,
// the terms at a fraction f of their values.
std::string two_iodines(double f) {
  std::vector<double> c3 = kTrue3, c4 = kTrue4;
  for (double& c : c3) c *= f;
  for (double& c : c4) c *= f;
  const std::string terms = coefficient_lines(c3) + coefficient_lines(c4);
  return "! two iodine atoms with Gram-Charlier terms\n"
         "CELL 7.10 8.30 9.20 90.0 101.5 90.0 0.71000\n"
         "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n"
         "SCALE 1 1.0\nFMULT 1.0\nUOVER 0.0 ISO\nEXTIN 0.0 GAUSSIAN ISOT TYP1\nDUMMY 0\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
         "ATOM 1 I1 MOL 1 0.210000 0.330000 0.140000 1.0 1 I\n ZX 1 1 MON K1 V0 M0 Q0\n"
         "UANI 0.01200 0.01800 0.02500 0.00200 -0.00100 0.00300\n7.0 0.0\n"
         "ATOM 2 I2 MOL 1 0.410000 0.130000 0.370000 1.0 1 I\n ZX 2 2 MON K1 V0 M0 Q0\n"
         "UANI 0.01500 0.01600 0.02000 0.00100 0.00200 -0.00100\n7.0 0.0\n"
         "\nANHAR 2 4\n1\n" + terms + "2\n" + terms + "\nSTOP\n";
}

// An anharmonic constraint line naming an atom not in the model acts on
// the atoms found, as the line without it does, and says so once.
TEST(CycleAnharmonic, ConstraintLineWithAnAtomNotInTheModelIsTold) {
  TempDir d;
  d.write("true_01.par", two_iodines(1.0));
  d.write("zerna.inp", "FILE PARA true_01.par\nSINT 0.0 0.5\nWRIT FCAL\nEXIT\n");
  const RunResult r1 = run_zerna(d, "zerna.inp");
  ASSERT_EQ(r1.status, 0) << r1.console;
  const std::string data = amplitudes(d.slurp("true_02_DYNA.FCAL"));
  struct Run {
    RunResult r;
    std::string listing;
    std::vector<double> terms;
  };
  auto refine = [&](const std::string& line) {
    TempDir t;
    t.write("data.hkl", data);
    t.write("start_01.par", two_iodines(0.5));
    t.write("CONSTRAIN.txt", line + "\nSTOP\n");
    t.write("zerna.inp", "FILE PARA start_01.par\nFILE CONS CONSTRAIN.txt\nHKLI I\nFILE DATA data.hkl\n"
                         "SELE SCA ANH\nREFI LS 2\nEXIT\n");
    Run run{run_zerna(t, "zerna.inp"), t.slurp("zerna.out"), {}};
    std::string last;
    for (const char* name : {"start_02.par", "start_03.par", "start_04.par"})
      if (t.exists(name)) last = t.slurp(name);
    // The terms of every atom: the lines after the header, less the atom
    // numbers.
    const size_t a = last.find("\nANHAR");
    std::istringstream in(a == std::string::npos ? std::string() : last.substr(a + 1));
    std::string l;
    std::getline(in, l);
    while (std::getline(in, l) && !l.empty() && l.compare(0, 4, "STOP") != 0)
      if (l.find('.') != std::string::npos && l.find('!') == std::string::npos)
        for (size_t c = 0; c + 9 <= l.size(); c += 9) run.terms.push_back(std::stod(l.substr(c, 9)));
    return run;
  };
  const char* kTold = "CONSTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), acts without ";
  const struct {
    const char* line;
    const char* missing;
    const char* same_as;
  } cases[] = {
      {"CONANH I1 1 Ix 1 I2 1", "Ix 1", "CONANH I1 1 I2 1"},
      {"CONANH MOL I1 MOL I2 MOL Ix", "MOL Ix", "CONANH MOL I1 MOL I2"},
      {"SYMANH mz I2 1 Ix 1", "Ix 1", "SYMANH mz I2 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Run bad = refine(c.line), same = refine(c.same_as);
    ASSERT_EQ(bad.r.status, 0) << bad.r.console;
    ASSERT_EQ(same.r.status, 0) << same.r.console;
    EXPECT_EQ(count_of(bad.listing, "NOT IN THE MODEL"), 1) << bad.listing;
    EXPECT_NE(bad.listing.find(kTold + std::string(c.missing) + ":\n" + c.line), std::string::npos) << bad.listing;
    EXPECT_EQ(count_of(same.listing, "NOT IN THE MODEL"), 0) << same.listing;
    ASSERT_EQ(bad.terms.size(), 50u);
    ASSERT_EQ(same.terms.size(), 50u);
    for (size_t i = 0; i < 50; ++i) EXPECT_NEAR(bad.terms[i], same.terms[i], 1e-6) << "coefficient " << i + 1;
  }
}

}  // namespace
}  // namespace zerna
