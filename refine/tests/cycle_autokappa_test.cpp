// AUTO REFI run by the built Zerna on imidazolium chloride in C2, against
// data simulated from a deformed model: the hydrogen kappa' is left at its
// value unless HYD is given.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "c2_intensities.h"
#include "sfloops_fixture.h"
#include "test_support.h"

namespace zerna {
namespace autokappa {

using cmdtest::run_zerna;
using cmdtest::RunResult;
using cmdtest::TempDir;

std::string spherical_model() { return testsupport::test_data_text("imidazolium_c2.par"); }

// Kappa sets of the model, one an atom: 1 C2, 2 H2, 3 N1, 4 H1, 5 C5, 6 H5,
// 7 Cl1.
const int kHydrogenSets[] = {2, 4, 6};
const int kSets = 7, kHeavy = 4, kN1 = 3;

// The model with bond dipoles on the hydrogen atoms (P10 0.12, Pval 0.9) and
// a Q20 of -0.2 and kappa' 0.9 on the ring atoms: the data simulated from it.
std::string deformed_model() {
  std::istringstream in(spherical_model());
  std::ostringstream out;
  int after_atom = -1;
  std::string chem;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("ATOM ", 0) == 0) {
      std::istringstream w(l);
      for (std::string t; w >> t;) chem = t;
      after_atom = 0;
    } else if (after_atom >= 0) {
      ++after_atom;
    }
    if (after_atom == 3 && chem == "H") l = " 0.90  0.  0.  0.  0.12";
    if (after_atom == 3 && (chem == "C" || chem == "N"))
      l = " " + std::string(chem == "C" ? "4.0" : "5.0") + "  0.  0. 0. 0.  -0.2 0. 0. 0. 0.";
    for (const char* set : {"#   1 ", "#   3 ", "#   5 "})
      if (l.find(set) != std::string::npos) l.replace(l.find("1.000000", 12), 8, "0.900000");
    out << l << "\n";
  }
  return out.str();
}

// Intensities of the deformed model to sin(theta)/lambda 0.85 (C-centred),
// 1 % + 0.5 noise.
std::string simulated_data() { return sftest::c2_intensities(deformed_model(), 5); }

const std::string& data() {
  static const std::string hkl = simulated_data();
  return hkl;
}

// Kappa' of each set (1-based) in a parameter file's text.
std::vector<double> kappa_primes(const std::string& par) {
  std::istringstream in(par);
  std::vector<double> kp{0.0};
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("KAPPA", 0) != 0) continue;
    int n = 0;
    std::istringstream(l.substr(5)) >> n;
    for (int k = 0; k < n && std::getline(in, l); ++k) {
      double kappa = 0, prime = 0;
      std::istringstream(l) >> kappa >> prime;
      kp.push_back(prime);
    }
    break;
  }
  return kp;
}

// What one SELE line selected, as its listing counts it.
struct Selection {
  std::string words;
  int xyz = 0, uij = 0, kp2 = 0;
};

// The selections of a listing that name KP2.
std::vector<Selection> kp2_selections(const std::string& lst) {
  std::istringstream in(lst);
  std::vector<Selection> out;
  std::string words;
  for (std::string l; std::getline(in, l);) {
    if (l.find("SELEction of Refined Parameters") != std::string::npos) words += l + "|";
    if (l.find("Some Numbers of variables finally refined:") == std::string::npos) continue;
    std::getline(in, l);
    std::getline(in, l);
    Selection s;
    int sca = 0, occ = 0, kp1 = 0;
    std::istringstream(l) >> sca >> s.xyz >> occ >> s.uij >> kp1 >> s.kp2;
    s.words = words;
    if (words.find("KP2") != std::string::npos) out.push_back(s);
    words.clear();
  }
  return out;
}

struct AutoRun {
  RunResult r;
  std::vector<double> kp;
  std::vector<Selection> sel;
};

AutoRun run_auto(const std::string& words) {
  TempDir d;
  d.write("imid_00.par", spherical_model());
  d.write("imid.hkl", data());
  const std::string dir = ZERNA_DATA_DIR;
  d.write("run.inp", "FILE TABL " + dir + "/zerna.tab\nFILE WAVE " + dir + "/WAVEF\nFILE ANOM " + dir +
                         "/asf_Kissel.dat\nFILE PARA imid_00.par\nHKLI I\nFILE DATA imid.hkl\n"
                         "FILE CONS CONSTRAIN\nFILE REST RESTRAIN\n" + words + "\nEXIT\n");
  AutoRun run;
  run.r = run_zerna(d, "run.inp");
  std::string last;
  for (int k = 1; k < 100; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "imid_%02d.par", k);
    if (d.exists(name)) last = name;
  }
  if (!last.empty()) run.kp = kappa_primes(d.slurp(last));
  run.sel = kp2_selections(d.slurp("zerna.out"));
  return run;
}

// The data hardly tell a hydrogen kappa' from its bond dipole: both
// strategies leave it at its start value, 1, and refine the others (N1
// towards the 0.9 of the data); with HYD every KP2 step selects the
// hydrogen kappa' too. The block-diagonal line still refines the hydrogen
// positions and Uiso (H2 on the twofold axis: y alone).
TEST(CycleAutoKappa, HydrogenKappaPrimeKeptUnlessHyd) {
  for (const char* strategy : {"AUTO REFI", "AUTO REFI BLOD"}) {
    SCOPED_TRACE(strategy);
    const AutoRun kept = run_auto(strategy);
    const AutoRun freed = run_auto(std::string(strategy) + " HYD");
    ASSERT_EQ(kept.r.status, 0) << kept.r.console;
    ASSERT_EQ(freed.r.status, 0) << freed.r.console;
    ASSERT_EQ(kept.kp.size(), kSets + 1u);
    for (int k : kHydrogenSets) EXPECT_EQ(kept.kp[static_cast<size_t>(k)], 1.0) << "set " << k;
    EXPECT_LT(kept.kp[kN1], 0.99);
    EXPECT_EQ(kept.r.console.find("KAPPA2 RANGE"), std::string::npos) << kept.r.console;

    // The same script on both runs: one KP2 selection against the other.
    ASSERT_FALSE(kept.sel.empty());
    ASSERT_EQ(kept.sel.size(), freed.sel.size());
    int hydrogen_sites = 0;
    for (size_t i = 0; i < kept.sel.size(); ++i) {
      const Selection &a = kept.sel[i], &b = freed.sel[i];
      SCOPED_TRACE(a.words);
      EXPECT_EQ(a.kp2, kHeavy);
      EXPECT_EQ(b.kp2, kSets);
      if (a.words.find("SCA  XYZ  UIJ  HYD") != std::string::npos) {
        ++hydrogen_sites;
        EXPECT_EQ(a.xyz, 7);
        EXPECT_EQ(a.uij, 3);
        EXPECT_EQ(b.xyz, 7);
        EXPECT_EQ(b.uij, 3);
      }
    }
    EXPECT_EQ(hydrogen_sites > 0, std::string(strategy).find("BLOD") != std::string::npos);
  }
}

}  // namespace autokappa
}  // namespace zerna
