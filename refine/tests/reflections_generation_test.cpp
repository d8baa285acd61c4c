// Resolution limits, generated unique reflections and their point-group
// classes, systematic absences of the observed data (against gemmi), and the
// completeness counts of the CIF writer.
#include <cmath>
#include <set>

#include "Lib/fortran_io.h"
#include "reflections_fixture.h"

namespace zerna::testing {
namespace {

// Each test builds its own program state in a ReflDir, loads a crystal from operator cards or a
// CIF, calls the library routines on that state and checks its fields, the listing or the files
// written. Expected values are worked out by hand for the small cells and come from the reference
// output for the measured data. The absence tests depend on order: the data are read first, hklgen
// builds the list, fill_structure_factors gives its entries amplitudes, and only then does
// fobs_extin_count run.
TEST(Resolution, ResoAndSintCommands) {
  struct Case {
    const char* line;
    float smin, smax, d1, d2;
  };
  // The two commands are tied by s = 1/(2d): RESO 0.5 10 gives s from 1/20 = 0.05 to 1/1 = 1.0.
  // The s limits come out ascending whatever the order typed, while RESO keeps its d values as
  // typed. For SINT, s = 0 has no finite d and is stored as 1000, and 1/2.4 is stored rounded to
  // 0.417.
  const Case cases[] = {
      {"RESO 0.5 10", 0.05f, 1.0f, 0.5f, 10.0f},
      {"RESO 10 0.5", 0.05f, 1.0f, 10.0f, 0.5f},
      {"SINT 0 1.2", 0.0f, 1.2f, 1000.0f, 0.417f},
      {"SINT 1.2 0.1", 0.1f, 1.2f, 5.0f, 0.417f},
  };
  for (const Case& c : cases) {
    ReflDir d;
    ZernaState& st = d.st();
    hkl_resol(st, std::string(c.line).substr(0, 4), c.line);
    EXPECT_FLOAT_EQ(st.options.RESO[0], c.smin) << c.line;
    EXPECT_FLOAT_EQ(st.options.RESO[1], c.smax) << c.line;
    EXPECT_FLOAT_EQ(st.options.RESO[2], c.d1) << c.line;
    EXPECT_FLOAT_EQ(st.options.RESO[3], c.d2) << c.line;
  }
  ReflDir d;
  hkl_resol(d.st(), "RESO", "RESO x");
  EXPECT_NE(d.listing().find("RDRESO"), std::string::npos);
}

TEST(Resolution, OnlyAnEffectiveChangeReadsTheDataAgain) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  // On this cell s = h/20, so the three reflections lie at 0.05, 0.2 and 0.4, and a limit of 0.3
  // leaves two.
  ASSERT_EQ(d.read_text("1 0 0 10 1\n4 0 0 10 1\n8 0 0 10 1\n"), "");
  hkl_resol(st, "SINT", "SINT 0.0 0.3");
  EXPECT_EQ(st.runstatus.IRESO, 1);
  EXPECT_EQ(st.data.nobs, 2);
  hkl_resol(st, "SINT", "SINT 0.0 0.3");
  EXPECT_EQ(st.runstatus.IRESO, 1);
  // No reflection lies between 0.3 and 0.302, yet the data are read again: the limits are
  // compared, not the set of reflections they select.
  hkl_resol(st, "SINT", "SINT 0.0 0.302");
  EXPECT_EQ(st.runstatus.IRESO, 2);
}

struct FlagCase {
  std::vector<std::string> cards;
  int f2a, f2b, f2c, fhk, fcubic;
};

TEST(Symmetry, ClassesFromTheImagesOfOneReflection) {
  // Translations play no part, since they change the phase and not the indices: -X,1/2+Y,-Z sends
  // (h,k,l) to (-h,k,-l) and sets sym_2b alone. The cyclic operators set sym_cubic, and those
  // exchanging X and Y set sym_hk.
  const FlagCase cases[] = {
      {{"X,Y,Z"}, 0, 0, 0, 0, 0},
      {{"X,Y,Z", "1/2-X,-Y,1/2+Z", "1/2+X,1/2-Y,-Z", "-X,1/2+Y,1/2-Z"}, 1, 1, 1, 0, 0},
      {{"X,Y,Z", "-X,1/2+Y,-Z"}, 0, 1, 0, 0, 0},
      {{"X,Y,Z", "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z", "Z,X,Y", "Z,-X,-Y", "-Z,-X,Y", "-Z,X,-Y", "Y,Z,X", "-Y,Z,-X",
        "Y,-Z,-X", "-Y,-Z,X"},
       1, 1, 1, 0, 1},
      {{"X,Y,Z", "Y,-X,-Z", "-X,-Y,Z", "-Y,X,-Z", "1/2+X,1/2-Y,-Z", "1/2-Y,1/2-X,Z", "1/2-X,1/2+Y,-Z", "1/2+Y,1/2+X,Z"},
       1, 1, 1, 1, 0},
  };
  for (const FlagCase& c : cases) {
    ReflDir d;
    simple_crystal(d, "P", false, c.cards);
    hkl_determ_sym(d.st());
    // The second call starts from flags already set and must arrive at the same classes.
    hkl_determ_sym(d.st());
    const SymmModule& s = d.st().symmmodule;
    // The number of cards differs in every case, so it identifies the one that failed.
    EXPECT_EQ(s.sym_2a, c.f2a) << c.cards.size();
    EXPECT_EQ(s.sym_2b, c.f2b) << c.cards.size();
    EXPECT_EQ(s.sym_2c, c.f2c) << c.cards.size();
    EXPECT_EQ(s.sym_hk, c.fhk) << c.cards.size();
    EXPECT_EQ(s.sym_cubic, c.fcubic) << c.cards.size();
  }
}

TEST(Symmetry, ANewModelOfLowerSymmetryGeneratesAllItsReflections) {
  ReflDir d;
  simple_crystal(d, "P", false, {"X,Y,Z", "1/2-X,-Y,1/2+Z", "1/2+X,1/2-Y,-Z", "-X,1/2+Y,1/2-Z"});
  ZernaState& st = d.st();
  hklgen(st, 0.0f, 0.31f);
  const int orthorhombic = st.data.ngen;
  // The same state is reused on purpose: flags left from the orthorhombic model would drop
  // reflections that are independent in P1.
  simple_crystal(d, "P", false, {"X,Y,Z"});  // symmetry read again
  hklgen(st, 0.0f, 0.31f);
  EXPECT_EQ(st.symmmodule.sym_2a + st.symmmodule.sym_2b + st.symmmodule.sym_2c, 0);
  // Half of the sphere of radius 0.31 without the origin.
  int half = 0;
  // An index of 6 is enough, because 0.31 * 20 = 6.2.
  for (int h = -6; h <= 6; ++h)
    for (int k = -6; k <= 6; ++k)
      for (int l = -6; l <= 6; ++l) {
        const int n2 = h * h + k * k + l * l;
        if (n2 > 0 && n2 * 0.0025 <= 0.0961) ++half;
      }
  // The loop counted both members of every Friedel pair, and the generated list holds one of each.
  EXPECT_EQ(st.data.ngen, half / 2);
  EXPECT_GT(st.data.ngen, 2 * orthorhombic);
}

TEST(Generation, CentringAndTheFriedelHalf) {
  ReflDir d;
  simple_crystal(d, "F", false, {"X,Y,Z"});
  ZernaState& st = d.st();
  hklgen(st, 0.0f, 0.5f);
  std::set<std::array<int, 3>> g;
  for (const GenRefl& r : st.data.gen_refl) g.insert({r.gen_h, r.gen_k, r.gen_l});
  // F centring allows only indices that are all even or all odd.
  EXPECT_FALSE(g.count({1, 0, 0}));
  EXPECT_FALSE(g.count({1, 1, 0}));
  EXPECT_TRUE(g.count({1, 1, 1}));
  EXPECT_TRUE(g.count({2, 0, 0}));
  ReflDir p;
  simple_crystal(p);
  hklgen(p.st(), 0.0f, 0.5f);
  g.clear();
  for (const GenRefl& r : p.st().data.gen_refl) g.insert({r.gen_h, r.gen_k, r.gen_l});
  // With h = 0 the kept mate is the one with positive l, and with l = 0 as well the one with
  // positive k.
  EXPECT_FALSE(g.count({0, 1, -1}));
  EXPECT_TRUE(g.count({0, -1, 1}));
  EXPECT_TRUE(g.count({0, 1, 0}));
  EXPECT_FALSE(g.count({0, -1, 0}));
  hklgen(p.st(), 0.0f, 3.5f);
  EXPECT_NE(p.listing().find("too large sinTheta/Lambda max ="), std::string::npos);
}

// F of one atom of 100 electrons at a general position (chosen so that no
// allowed reflection of the two data sets comes near zero), summed over the
// operators.
void fill_structure_factors(ZernaState& st) {
  const SymmModule& sy = st.symmmodule;
  const double x[3] = {0.0713, 0.1917, 0.3531};
  for (GenRefl& g : st.data.gen_refl) {
    const double h[3] = {static_cast<double>(g.gen_h), static_cast<double>(g.gen_k), static_cast<double>(g.gen_l)};
    double A = 0, B = 0;
    for (int n = 0; n < sy.NSYM; ++n) {
      double ph = 0;
      for (int k = 0; k < 3; ++k) {
        double xk = sy.TRAN_SYM[static_cast<size_t>(n)][static_cast<size_t>(k)];
        // The first index of ROT_SYM runs over the old coordinates and the second over the new
        // ones; exchanging them would apply the transposed rotation.
        for (int j = 0; j < 3; ++j)
          xk += sy.ROT_SYM[static_cast<size_t>(n)][static_cast<size_t>(j)][static_cast<size_t>(k)] * x[j];
        ph += h[k] * xk;
      }
      // For an extinct reflection the terms cancel: X and 1/2+X give phases half a turn apart at
      // (1,0,0). The sum is then zero only to rounding.
      A += std::cos(2 * M_PI * ph);
      B += std::sin(2 * M_PI * ph);
    }
    g.gen_a3 = static_cast<float>(100.0 * A);
    g.gen_b3 = static_cast<float>(100.0 * B);
  }
}

class Absences : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(Absences, ObservedExtinctReflectionsAndAllowedCountMatchGemmi) {
  const std::string cif = GetParam().first, hkl = GetParam().second;
  ReflDir d;
  d.crystal_from_cif(cif);
  ZernaState& st = d.st();
  // A cutoff this low keeps weak and negative intensities, so that observations and reference
  // flags match one to one.
  st.options.SIGCUT = -1e6f;
  d.declare(hkl);
  ASSERT_EQ(d.run([&] { readdata_zer(st); }), "");
  // The small margin keeps the outermost reflection from being lost to rounding at the limit.
  const float smin = 0.05f, smax = st.data.smax_read * 1.0001f;
  hklgen(st, smin, smax);
  fill_structure_factors(st);
  const auto ref = reference("absent " + cif + " " + hkl + " " + fio::free_item(smin) + " " + fio::free_item(smax));
  const auto uniq = ref_line(ref, "UNIQUE");
  EXPECT_EQ(st.data.ngen, std::stoi(uniq[1]));
  int n_allowed = 0, n_obs = 0;
  fobs_extin_count(st, n_allowed, n_obs);
  EXPECT_EQ(n_allowed, std::stoi(uniq[2]));
  const auto absent = ref_line(ref, "ABSENT");
  // The first word is the label; after it comes one 0 or 1 per observation, in the order of the
  // data.
  ASSERT_EQ(static_cast<int>(absent.size()) - 1, st.data.nobs);
  int expect = 0;
  for (size_t i = 1; i < absent.size(); ++i) expect += std::stoi(absent[i]);
  EXPECT_EQ(n_obs, expect);
  if (expect > 0) {
    // The copy of the data comments exactly the absent reflections.
    std::istringstream f(d.slurp("OBS_NOEXTINCT.hkl"));
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "!   h    k     l       Fobs^2     sigma");
    for (size_t i = 1; i < absent.size(); ++i) {
      ASSERT_TRUE(std::getline(f, line));
      // Kept and commented lines have equal width, with EXTIN or blanks in the last five columns.
      EXPECT_EQ(line.size(), 51u);
      EXPECT_EQ(line[0] == '!', absent[i] == "1") << line;
      EXPECT_EQ(line.substr(46) == "EXTIN", absent[i] == "1") << line;
    }
  } else {
    EXPECT_FALSE(d.exists("OBS_NOEXTINCT.hkl"));
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, Absences,
                         ::testing::Values(std::make_pair(kUreaCif.c_str(), kUreaHkl.c_str()),
                                           std::make_pair(kAlaCif.c_str(), kAlaHkl.c_str())),
                         [](const auto& i) { return std::string(i.index == 0 ? "Urea" : "Alanine"); });

TEST(Absences, ExtinctObservationsAreCommentedInTheCopy) {
  ReflDir d;
  d.crystal_from_cif(kUreaCif);
  ZernaState& st = d.st();
  // In urea h00 is extinct for odd h, so 1 0 0 and -3 0 0 are expected, and the F after the latter
  // must survive in the copy.
  ASSERT_EQ(d.read_text("1 0 0 5 1\n2 0 0 5 1\n-3 0 0 5 1 F\n1 1 1 5 1\n"), "");
  hklgen(st, 0.05f, 0.6f);
  fill_structure_factors(st);
  int n_allowed = 0, n_obs = 0;
  fobs_extin_count(st, n_allowed, n_obs);
  EXPECT_EQ(n_obs, 2);
  EXPECT_EQ(d.slurp("OBS_NOEXTINCT.hkl"),
            "!   h    k     l       Fobs^2     sigma\n"
            "!    1    0    0        5.0000      1.0000    EXTIN\n"
            "     2    0    0        5.0000      1.0000         \n"
            "!   -3    0    0        5.0000      1.0000F   EXTIN\n"
            "     1    1    1        5.0000      1.0000         \n");
  EXPECT_NE(d.listing().find("there are extinct reflections among observed data"), std::string::npos);
}

TEST(ShellCounts, FriedelMatesCountedOnceWhenTheDataKeepThem) {
  {
    ReflDir d;
    simple_crystal(d, "P", false, {"X,Y,Z", "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z"});
    // The first two are Friedel mates, so three observations count as two.
    ASSERT_EQ(d.read_text("1 2 3 10 1\n-1 -2 -3 10 1\n2 1 1 10 1\n"), "");
    int before = 0, after = 0;
    hkl_sint_count(d.st(), 0.0f, 1.0f, before, after, 1);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 2);
  }
  {
    ReflDir d;
    simple_crystal(d);  // triclinic, h >= 0 only: merged
    // 1 -2 -3 is not the mate of 1 2 3, which would be -1 -2 -3, so nothing may be merged in the
    // count.
    ASSERT_EQ(d.read_text("1 2 3 10 1\n1 -2 -3 10 1\n2 1 1 10 1\n"), "");
    int before = 0, after = 0;
    hkl_sint_count(d.st(), 0.0f, 1.0f, before, after, 0);
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace zerna::testing
