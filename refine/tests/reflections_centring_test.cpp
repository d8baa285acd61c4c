// Reflections that the lattice centring forbids, present in a user's file:
// the loops sum the listed operators and multiply by the number of lattice
// points, which gives such a reflection a multiple of a partial sum instead
// of 0. The reader leaves them out with a count and a warning; checked
// through Zerna against gemmi's absences for every centring letter.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::TempDir;

struct CentringCase {
  const char* lattice;
  const char* hall;  // the centred P 1 of that letter
  const char* cell;
};

const CentringCase kCentrings[] = {
    {"A", "A 1", "7.10 8.30 9.20 90.0 101.5 90.0"}, {"B", "B 1", "7.10 8.30 9.20 90.0 101.5 90.0"},
    {"C", "C 1", "7.10 8.30 9.20 90.0 101.5 90.0"}, {"I", "I 1", "7.10 8.30 9.20 90.0 90.0 90.0"},
    {"F", "F 1", "7.10 8.30 9.20 90.0 90.0 90.0"},  {"R", "R 1", "8.00 8.00 9.50 90.0 90.0 120.0"},
};

// Three spherical atoms in general positions under the identity card alone.
std::string model(const CentringCase& c) {
  return std::string("! centred model\nCELL ") + c.cell + " 0.71073\nSYMM 1 " + c.lattice +
         "\n X, Y, Z\nSCALE 2 1.0 0.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 2\n 1.00 1.00\n 1.00 1.00\nATOMS 3\n"
         "ATOM 1 O1 MOL 1 0.11 0.23 0.31 1.0 1 O\nZX 2 3 MON K1 V0 M0 Q0\nUISO 0.012\n6.0 0.0\n"
         "ATOM 2 C1 MOL 1 0.27 0.41 0.12 1.0 1 C\nZX 1 3 MON K2 V0 M0 Q0\nUISO 0.015\n4.0 0.0\n"
         "ATOM 3 N1 MOL 1 0.35 0.12 0.44 1.0 1 N\nZX 2 1 MON K2 V0 M0 Q0\nUISO 0.013\n5.0 0.0\nSTOP\n";
}

void PrintTo(const CentringCase& c, std::ostream* os) { *os << c.lattice; }

using Hkl = std::array<int, 3>;

class Centring : public ::testing::TestWithParam<CentringCase> {};

TEST_P(Centring, AbsentReflectionsOfTheFileAreLeftOutAndCounted) {
  const CentringCase& c = GetParam();
  TempDir dir("zerna_centring_");
  // Every index triple up to 2 in each index, absent or not by gemmi.
  const std::string out = testsupport::run_python(
      std::string("import gemmi\ng = gemmi.symops_from_hall('") + c.hall +
          "')\nr = range(-2, 3)\nfor h in r:\n for k in r:\n  for l in r:\n"
          "   if (h, k, l) != (0, 0, 0): print(h, k, l, int(g.is_systematically_absent([h, k, l])))\n",
      dir.path());
  std::istringstream in(out);
  std::set<Hkl> allowed;
  int nabsent = 0, nabsent_general = 0;
  std::ostringstream hkl;
  for (Hkl x; in >> x[0] >> x[1] >> x[2];) {
    int absent = 0;
    ASSERT_TRUE(in >> absent) << out;
    hkl << x[0] << ' ' << x[1] << ' ' << x[2] << " 100.0 1000.0\n";
    if (absent) {
      ++nabsent;
      if (x[0] * x[1] * x[2] != 0) ++nabsent_general;
    } else {
      allowed.insert(x);
    }
  }
  ASSERT_EQ(static_cast<int>(allowed.size()) + nabsent, 124) << out;
  ASSERT_GT(nabsent_general, 0);

  dir.write("cen_00.par", model(c));
  dir.write("data.hkl", hkl.str());
  const std::string data = ZERNA_DATA_DIR;
  dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                           "/asf_Kissel.dat\nFILE PARA cen_00.par\nFILE DATA data.hkl\nWRIT FOUR\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(dir, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;

  const std::string listing = dir.slurp("zerna.out");
  const std::string label = std::string("  number of reflections absent, lattice ") + c.lattice + ":";
  const size_t p = listing.find(label);
  ASSERT_NE(p, std::string::npos) << listing;
  EXPECT_EQ(std::stoi(listing.substr(p + label.size(), 7)), nabsent);
  EXPECT_NE(listing.find(std::string("reflections absent by the ") + c.lattice + " lattice centring left out: " +
                         std::to_string(nabsent)),
            std::string::npos);
  EXPECT_NE(listing.find("  number of reflections effectively used :" + fio::fmt_i(124 - nabsent, 7)),
            std::string::npos);

  // The Fourier file holds exactly the allowed reflections (after its F(000) line).
  std::string four;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".FOUR") four = e.path().filename().string();
  ASSERT_FALSE(four.empty()) << r.console;
  std::istringstream f(dir.slurp(four));
  std::set<Hkl> written;
  for (std::string line; std::getline(f, line);) {
    std::istringstream ls(line);
    Hkl x;
    if (line.empty() || line[0] == '!' || !(ls >> x[0] >> x[1] >> x[2])) continue;
    if (x == Hkl{0, 0, 0}) continue;
    EXPECT_TRUE(written.insert(x).second);
  }
  EXPECT_EQ(written, allowed);
}

INSTANTIATE_TEST_SUITE_P(Lattices, Centring, ::testing::ValuesIn(kCentrings),
                         [](const ::testing::TestParamInfo<CentringCase>& i) { return std::string(i.param.lattice); });

}  // namespace
}  // namespace zerna
