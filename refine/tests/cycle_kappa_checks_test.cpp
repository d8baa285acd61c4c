// The warnings of a refinement whose kappa or kappa' leaves the range of a
// physical light-atom pseudo-atom, or whose kappa' still drifts when the
// cycles end unconverged: run by the built Zerna on the simulated
// hydrogen-maleate example (the model the data were made from, with some
// kappas moved away and heavily damped shifts so that they stay away).
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "commands_fixture.h"

namespace zerna {
namespace {

using cmdtest::count_of;
using cmdtest::run_zerna;
using cmdtest::TempDir;

std::string example(const std::string& name) {
  return testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/examples/hydrogen-maleate/" + name);
}

// The true model with kappa (slot 0) or kappa' (slot 1) of some sets
// replaced; sets are 1-based in the order of the KAPPA section.
std::string model_with(const std::vector<std::array<double, 3>>& edits) {
  std::istringstream in(example("true.par"));
  std::ostringstream out;
  std::string line;
  int set = -1;
  while (std::getline(in, line)) {
    if (line.rfind("KAPPA", 0) == 0) {
      set = 0;
    } else if (set >= 0 && line.rfind("DUMMY", 0) == 0) {
      set = -1;
    } else if (set >= 0) {
      ++set;
      std::istringstream w(line);
      double k[2] = {0, 0};
      w >> k[0] >> k[1];
      for (const auto& e : edits)
        if (static_cast<int>(e[0]) == set) k[static_cast<int>(e[1])] = e[2];
      std::ostringstream l;
      l.precision(6);
      l << std::fixed << " " << k[0] << " " << k[1];
      line = l.str();
    }
    out << line << "\n";
  }
  return out.str();
}

struct KappaCase {
  const char* name;
  std::vector<std::array<double, 3>> edits;  // set, slot, value
  const char* sele;
  const char* refi;
  std::vector<const char*> warned;      // texts the listing and the console hold
  std::vector<const char*> not_warned;  // codes the listing does not hold
};

void PrintTo(const KappaCase& c, std::ostream* os) { *os << c.name; }

class KappaChecks : public ::testing::TestWithParam<KappaCase> {};

TEST_P(KappaChecks, ListingAndConsoleSayWhatLeavesItsRange) {
  const KappaCase& c = GetParam();
  TempDir dir;
  dir.write("start.par", model_with(c.edits));
  dir.write("data.hkl", example("hydrogen-maleate.hkl"));
  dir.write("run.inp", std::string("FILE PARA start.par\nHKLI I\nFILE DATA data.hkl\n") + c.sele + "\n" + c.refi +
                           "\nEXIT\n");
  const auto r = run_zerna(dir, dir.str() + "run.inp");
  const std::string listing = dir.slurp("zerna.out");
  ASSERT_EQ(r.status, 0) << r.console << listing.substr(listing.size() > 4000 ? listing.size() - 4000 : 0);
  for (const char* w : c.warned) {
    EXPECT_NE(listing.find(w), std::string::npos) << c.name << ": the listing lacks " << w;
    EXPECT_NE(r.console.find(w), std::string::npos) << c.name << ": the console lacks " << w << "\n" << r.console;
  }
  for (const char* w : c.not_warned)
    EXPECT_EQ(count_of(listing, w), 0) << c.name << ": " << w << " where nothing left its range";
  // The warnings carry their catalogue texts.
  if (!c.warned.empty()) {
    EXPECT_NE(listing.find("#### WARNING !!!!!!! KAPPA"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    HydrogenMaleate, KappaChecks,
    ::testing::Values(
        // Sets of the true model: 1 O, 2 and 3 C, 4 H(C), 5 N, 6 H(N), 7 the shared H.
        KappaCase{"oxygen kappa 1.5 barely moved",
                  {{1, 0, 1.5}},
                  "SELE KP1 NOH",
                  "REFI LS 1 DAMP 0.01",
                  {"kappa of set 1 (", "outside 0.800 - 1.200 of a light atom", "KAPPA1 RANGE"},
                  {"KAPPA2 RANGE", "KAPPA2 MOVES"}},
        KappaCase{"carbon kappa' 1.9 drifting back, cycles unconverged",
                  {{2, 1, 1.9}},
                  "SELE KP2 NOH",
                  "REFI LS 2 CONV 0.001 DAMP 0.05",
                  {"kappa' of set 2 (", "outside 0.600 - 1.600 of a light atom", "still moves",
                   "the refinement did not converge", "KAPPA2 MOVES"},
                  {"KAPPA1 RANGE"}},
        KappaCase{"nitrogen kappa' 0.4 without a criterion",
                  {{5, 1, 0.4}},
                  "SELE KP2 NOH",
                  "REFI LS 2 DAMP 0.05",
                  {"kappa' of set 5 (", "KAPPA2 RANGE", "KAPPA2 MOVES"},
                  {"KAPPA1 RANGE"}},
        KappaCase{"hydrogen kappa 1.3 is a contracted hydrogen, 1.5 is not",
                  {{6, 0, 1.3}, {4, 0, 1.5}},
                  "SELE KP1 HYD",
                  "REFI LS 1 DAMP 0.01",
                  {"kappa of set 4 (", "outside 0.800 - 1.400 of a light atom"},
                  {"kappa of set 6 ("}},
        KappaCase{"the true kappas refined to convergence",
                  {},
                  "SELE SCA KP1 KP2 NOH",
                  "REFI LS 6 CONV 0.05",
                  {},
                  {"KAPPA1 RANGE", "KAPPA2 RANGE", "KAPPA2 MOVES"}}),
    [](const ::testing::TestParamInfo<KappaCase>& i) { return "case" + std::to_string(i.index); });

}  // namespace
}  // namespace zerna
