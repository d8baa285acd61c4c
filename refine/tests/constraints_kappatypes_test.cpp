// The scattering type of a kappa set after CONS NO KAP and CONKAP, through
// the built Zerna: the structure factors of a run equal those of a fresh run
// on the parameter file the run wrote, since the file carries no type and a
// reading gives each set the type of its first atom.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

// A C-O pair in P 1, both atoms with a dipole; kc and ko are their kappa
// sets, `sets` the set lines.
std::string pair_model(int kc, int ko, const std::vector<std::string>& sets) {
  std::string m = "! C-O pair\nCELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\n"
                  "FMULT 1.0\nDUMMY 1\nDUMY 0.30 0.30 0.30 DX1\nKAPPA " +
                  std::to_string(sets.size()) + "\n";
  for (const std::string& s : sets) m += s + "\n";
  return m + "ATOMS 2\nATOM 1 C1 MOL 1 0.100 0.100 0.100 1.0 1 C\nZX O1 DX1 DIP K" + std::to_string(kc) +
         "\nUISO 0.02\n4.0 0.0 0.0 0.0 0.1\nATOM 2 O1 MOL 1 0.223 0.100 0.100 1.0 1 O\nZX C1 DX1 DIP K" +
         std::to_string(ko) + "\nUISO 0.02\n6.0 0.0 0.0 0.0 0.2\nSTOP\n";
}

using Fcal = std::map<std::vector<int>, std::pair<double, double>>;

// FA and FB of a WRIT FCAL file by h, k, l.
Fcal read_fcal(const std::string& text) {
  Fcal f;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '!') continue;
    std::istringstream w(l);
    int h = 0, k = 0, m = 0;
    double s = 0.0, a = 0.0, b = 0.0;
    if (w >> h >> k >> m >> s >> a >> b) f[{h, k, m}] = {a, b};
  }
  return f;
}

void expect_same(const Fcal& got, const Fcal& want, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_GT(want.size(), 100u);
  ASSERT_EQ(got.size(), want.size());
  double worst = 0.0;
  for (const auto& [hkl, f] : want) {
    const auto it = got.find(hkl);
    ASSERT_NE(it, got.end());
    worst = std::max({worst, std::abs(it->second.first - f.first), std::abs(it->second.second - f.second)});
  }
  // The written values have four decimals.
  EXPECT_LT(worst, 2e-3);
}

// A folder of its own with the tables, in which runs are made.
struct Runs {
  Runs() {
    d.write("zerna.tab", testsupport::slurp_file(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
    d.write("WAVEF", testsupport::slurp_file(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  }
  // Runs the commands, then WRIT FCAL; the run must succeed.
  void run(const std::string& commands) {
    d.write("zerna.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\n" + commands + "SINT 0.0 0.4\nWRIT FCAL\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
  }
  // The structure factors of a fresh run on `par` (read as re_01.par).
  Fcal reread(const std::string& par) {
    d.write("re_01.par", d.slurp(par));
    run("FILE PARA re_01.par\n");
    return read_fcal(d.slurp("re_02_DYNA.FCAL"));
  }
  TempDir d;
};

// One set for C and O, split by CONS NO KAP (with and without NOH): each
// atom's new set scatters as the atom's own type, as the written file does
// when read again and as a model with a set of its own per type.
TEST(KappaTypes, SplitSetsTakeEachAtomsOwnType) {
  Runs p;
  p.d.write("pure_01.par", pair_model(1, 2, {" 0.98 0.95", " 0.98 0.95"}));
  p.run("FILE PARA pure_01.par\n");
  const Fcal pure = read_fcal(p.d.slurp("pure_02_DYNA.FCAL"));
  for (const char* cmd : {"CONS NO KAP", "CONS NO KAP NOH"}) {
    SCOPED_TRACE(cmd);
    Runs r;
    const TempDir& d = r.d;
    d.write("shared_01.par", pair_model(1, 1, {" 0.98 0.95"}));
    r.run(std::string("FILE PARA shared_01.par\n") + cmd + "\n");
    ASSERT_TRUE(d.exists("shared_02.par"));
    ASSERT_NE(d.slurp("shared_02.par").find("KAPPA      2"), std::string::npos) << d.slurp("shared_02.par");
    const Fcal split = read_fcal(d.slurp("shared_02_DYNA.FCAL"));
    expect_same(split, pure, "against sets of one type each");
    expect_same(split, r.reread("shared_02.par"), "against the written file read again");
  }
}

// CONKAP joining C's set and O's: the merged set keeps the reference's
// kappa values and scatters as its first atom (C1), whichever set survives.
TEST(KappaTypes, MergedSetScattersAsTheWrittenFileReads) {
  for (const char* line : {"CONKAP O1 1 C1 1", "CONKAP C1 1 O1 1"}) {
    SCOPED_TRACE(line);
    Runs r;
    const TempDir& d = r.d;
    d.write("two_01.par", pair_model(1, 2, {" 1.05 0.90", " 0.97 1.10"}));
    d.write("CONSTRAIN", std::string(line) + "\n");
    r.run("FILE PARA two_01.par\nFILE CONS CONSTRAIN\n");
    ASSERT_NE(d.slurp("two_02.par").find("KAPPA      1"), std::string::npos) << d.slurp("two_02.par");
    const Fcal merged = read_fcal(d.slurp("two_02_DYNA.FCAL"));
    expect_same(merged, r.reread("two_02.par"), "against the written file read again");
  }
}

}  // namespace
}  // namespace zerna
