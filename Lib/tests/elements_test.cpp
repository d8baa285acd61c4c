// Element table against gemmi's element symbols and published IUPAC
// standard atomic weights, and the symbol lookups.
#include "Lib/elements.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const zlib::MendelModule& table = zlib::mendelmodule;

// Symbols of Z = 1..103 from gemmi, one a line; empty when unavailable.
std::vector<std::string> gemmi_symbols() {
  std::string tmpl = (fs::temp_directory_path() / "zel_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return {};
  const fs::path out = fs::path(tmpl) / "sym.txt";
  const std::string cmd = std::string(ZERNA_PYTHON) +
                          " -c 'import sys, gemmi\n"
                          "open(sys.argv[1], \"w\").write(\"\\n\".join(gemmi.Element(z).name "
                          "for z in range(1, 104)) + \"\\n\")' '" +
                          out.string() + "' 2>/dev/null";
  std::vector<std::string> syms;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(out);
    for (std::string s; std::getline(in, s);) syms.push_back(s);
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  return syms;
}

TEST(ElementTable, SymbolOrderMatchesAtomicNumbers) {
  const auto ref = gemmi_symbols();
  if (ref.size() != 103) GTEST_SKIP() << "python3-gemmi not available";
  for (int z = 1; z <= zlib::MendelModule::nchem; ++z) {
    std::string want = ref[z - 1];
    want.resize(2, ' ');
    EXPECT_EQ(table.mendel[z], want) << "Z = " << z;
  }
}

TEST(ElementTable, EverySymbolLooksUpItsOwnNumber) {
  EXPECT_EQ(table.mendel[0], "Q ");
  for (int z = 0; z <= zlib::MendelModule::nchem; ++z) {
    ASSERT_EQ(table.mendel[z].size(), 2u);
    EXPECT_EQ(zlib::zatomic(table.mendel[z]), z) << table.mendel[z];
  }
}

TEST(ElementTable, MassesAgreeWithIupacStandardWeights) {
  // IUPAC standard atomic weights (abridged / conventional values).
  const std::pair<int, double> iupac[] = {
      {1, 1.008},    {6, 12.011},   {7, 14.007},  {8, 15.999},   {11, 22.990},
      {17, 35.45},   {26, 55.845},  {29, 63.546}, {47, 107.87},  {53, 126.90},
      {79, 196.97},  {82, 207.2},   {90, 232.04}, {92, 238.03}};
  for (const auto& [z, w] : iupac)
    EXPECT_NEAR(table.mendelmass[z], w, 2e-4 * w) << table.mendel[z];
  // The masses rise with Z except at the known inversions (Ar/K, Co/Ni,
  // Te/I, Th/Pa, U/Np and the estimated masses of the heaviest elements).
  int inversions = 0;
  for (int z = 2; z <= zlib::MendelModule::nchem; ++z)
    if (table.mendelmass[z] < table.mendelmass[z - 1]) ++inversions;
  EXPECT_LE(inversions, 8);
}

TEST(ElementTable, PseudoElementIsAllZero) {
  EXPECT_EQ(table.mendelmass[0], 0.0f);
  EXPECT_EQ(table.nvalence[0], 0.0f);
  EXPECT_EQ(table.coval_radii[0], 0.0f);
  EXPECT_EQ(table.vdw_radii[0], 0.0f);
  EXPECT_EQ(table.allred_rochow_eneg[0], 0.0f);
}

TEST(ElementTable, Zatomic) {
  const std::pair<const char*, int> cases[] = {
      {"Cl", 17},  {"Cl-", 17}, {"C2", 6},    {"H5", 1},    {"C1", -999}, {"C6", -999},
      {"Lp", 0},   {"D ", 1},   {"D", 1},     {"Q", 0},     {"Q+", 0},    {"CL", -999},
      {"cl", -999}, {"O-", 8},  {"Fe3", 26},  {"C_", 6},    {"N+", 7},    {"S4", 16},
      {"Xx", -999}, {"", -999}, {"Lr", 103},  {"H", 1},     {"Zn2+", 30}, {"C ", 6}};
  for (const auto& [s, z] : cases) EXPECT_EQ(zlib::zatomic(s), z) << "'" << s << "'";
}

// Hydrogen chemistry takes H and D, whatever the padding, and no other
// type that begins with either letter (He, Hg, Dy, a label H1 or HA).
TEST(ElementTable, HydrogenIsotopes) {
  const std::pair<const char*, bool> cases[] = {{"H", true},    {"H   ", true}, {"D", true},   {"D   ", true},
                                                {"He", false},  {"Hg  ", false}, {"Dy", false}, {"Db", false},
                                                {"H1", false},  {"HA  ", false}, {"H+", false}, {"", false},
                                                {"    ", false}, {" H", false},  {"Q   ", false}};
  for (const auto& [s, h] : cases) EXPECT_EQ(zlib::is_hydrogen_isotope(s), h) << "'" << s << "'";
}

TEST(ElementTable, DistanceCorrections) {
  EXPECT_EQ(zlib::distdelta("Q"), 1.0f);
  EXPECT_EQ(zlib::distdelta_dp("Q"), 0.3);
  EXPECT_EQ(zlib::distdelta("H"), 0.4f);
  EXPECT_EQ(zlib::distdelta_dp("D"), 0.4);
  EXPECT_NEAR(zlib::distdelta("C"), 0.3 - std::sqrt(5.0) / 7, 1e-6);
  EXPECT_NEAR(zlib::distdelta_dp("C"), -0.019438, 1e-6);
  EXPECT_NEAR(zlib::distdelta_dp("O"), -0.077964, 1e-6);
  EXPECT_NEAR(zlib::distdelta("Fe"), 0.3 - 5.0 / 7, 1e-6);
  EXPECT_EQ(zlib::distdelta("Xx"), 0.3f);
  EXPECT_EQ(zlib::distdelta_dp("Xx"), 0.3);
}

// Lower end of the bond window: -0.75 for a d-block metal with C, N, O or S
// (either order), -0.5 for every other pair.
TEST(ElementTable, BondWindowLowerEnd) {
  const struct {
    const char* a;
    const char* b;
    float lower;
  } cases[] = {
      {"V", "O", -0.75f},  {"O", "V", -0.75f},  {"Mn", "O", -0.75f}, {"Mo", "N", -0.75f}, {"Fe", "C", -0.75f},
      {"Cu", "S", -0.75f}, {"Sc", "O", -0.75f}, {"Zn", "N", -0.75f}, {"Y", "O", -0.75f},  {"Cd", "S", -0.75f},
      {"La", "O", -0.75f}, {"Hf", "O", -0.75f}, {"W", "O", -0.75f},  {"Hg", "C", -0.75f}, {"Os", "N", -0.75f},
      {"Ca", "O", -0.5f},  {"Ga", "O", -0.5f},  {"Ce", "O", -0.5f},  {"Lu", "O", -0.5f},  {"U", "O", -0.5f},
      {"Tl", "O", -0.5f},  {"Cr", "Cl", -0.5f}, {"V", "F", -0.5f},   {"V", "H", -0.5f},   {"Fe", "Fe", -0.5f},
      {"C", "O", -0.5f},   {"P", "O", -0.5f},   {"S", "O", -0.5f},   {"Q", "V", -0.5f},   {"Xx", "O", -0.5f},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zlib::bond_excess_min(zlib::zatomic(c.a), zlib::zatomic(c.b)), c.lower) << c.a << "-" << c.b;
  EXPECT_EQ(zlib::bond_excess_min(23, 1000), -0.5f);
}

// The three programs read disorder parts from atom names with this one rule.
TEST(ElementTable, DisorderPartsFromNames) {
  struct Case {
    const char* name;
    const char* type;
    float occ;
    int part;
  };
  const Case cases[] = {{"C1a", "C", 0.5f, 1},   {"O12d ", "O", 0.3f, 4}, {"C1b", "C", 1.0f, 0},  {"Ca1", "Ca", 0.5f, 0},
                        {"Ca", "Ca", 0.5f, 0},   {"Cd", "Cd2+", 0.5f, 0}, {"Na1a", "Na", 0.4f, 1}, {"C1A", "C", 0.5f, 0},
                        {"  Nb", "Nb", 0.2f, 0}, {"b", "C", 0.5f, 0},     {"Hb", "H", 0.5f, 2},   {"", "C", 0.5f, 0}};
  for (const Case& c : cases) EXPECT_EQ(zlib::disorder_part_of_name(c.name, c.type, c.occ), c.part) << c.name;
}

}  // namespace
