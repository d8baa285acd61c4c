// Reading reflection files: real HKLF 4 data against python3-gemmi, the
// free-format and fixed-column line forms, conversions between F and F^2,
// cut-offs, wavelength blocks and the data checks.
#include <cmath>

#include "Lib/fortran_io.h"
#include "reflections/refl_util.h"
#include "reflections_fixture.h"

namespace zerna::testing {
namespace {

// The pointers borrow the text of the strings they are taken from, which must outlive the tests.
// The name becomes the test's suffix, so it must be unique and hold no spaces.
struct RealCase {
  const char* cif;
  const char* hkl;
  const char* format;  // "" free format
  const char* name;
};

class RealFiles : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFiles, CountsRangesAndSintMatchGemmi) {
  const RealCase c = GetParam();
  ReflDir d;
  d.crystal_from_cif(c.cif);
  ZernaState& st = d.st();
  st.hklsettings.FORMAT = c.format;
  st.options.OBSLETTER = 'I';
  d.declare(c.hkl);
  ASSERT_EQ(d.run([&] { readdata_zer(st); }), "");
  const auto ref = reference(std::string("hkl ") + c.cif + " " + c.hkl);
  // The default I/sigma cut-off of 0 leaves out the negative intensities.
  const int count = std::stoi(ref_line(ref, "COUNT")[1]);
  // An intensity of exactly zero is not counted here: it reaches the cut-off of 0 and is kept.
  // nvalid counts the cut reflections too, nobs does not.
  int negative = 0;
  for (const auto& l : ref)
    if (l[0] == "R" && std::stof(l[4]) < 0.0f) ++negative;
  ASSERT_EQ(st.data.nobs, count - negative);
  EXPECT_EQ(st.data.nvalid, count);
  EXPECT_EQ(st.data.nrej_isig, negative);
  EXPECT_EQ(st.options.NREFMODE, 2);  // intensities refined on F^2 by default
  const auto mn = ref_line(ref, "MIN"), mx = ref_line(ref, "MAX");
  const std::string lst = d.listing();
  // The expected line is built with Fortran edit descriptors, so a change of spacing in the
  // listing fails the test as well as a wrong index.
  const std::string range = fio::fmt("(A,I9,2I4,5X,A,I8,2I4)", {"  hkl min & max   :", std::stoi(mn[1]), std::stoi(mn[2]),
                                                               std::stoi(mn[3]), ":", std::stoi(mx[1]), std::stoi(mx[2]),
                                                               std::stoi(mx[3])});
  EXPECT_NE(lst.find(range), std::string::npos) << range;
  // The reflections are stored in file order, so i advances only on reference lines that pass the
  // cut-off. The assertion in the loop stops an overrun, and the check after it finds any
  // reflection left over.
  size_t i = 0;
  // The starting values 0 and 2 are those an empty store reports for smax_used and smin_used.
  float smax = 0.0f, smin = 2.0f;
  for (const auto& l : ref) {
    if (l[0] != "R" || std::stof(l[4]) < 0.0f) continue;
    ASSERT_LT(i, st.data.refl.size());
    const Reflection& r = st.data.refl[i++];
    EXPECT_EQ(r.h, std::stof(l[1]));
    EXPECT_EQ(r.k, std::stof(l[2]));
    EXPECT_EQ(r.l, std::stof(l[3]));
    EXPECT_FLOAT_EQ(r.yobs, std::stof(l[4]));
    EXPECT_FLOAT_EQ(r.sigma_obs, std::stof(l[5]));
    EXPECT_EQ(r.sigma_w, r.sigma_obs);
    const double s = std::stod(l[6]);
    EXPECT_NEAR(r.sint, s, 2e-6 * s) << r.h << " " << r.k << " " << r.l;
    // Shells of s are 0.05 wide and numbered from 1: s = 0.12 gives 20 x 0.12 + 1 = 3.4, cut to
    // shell 3.
    EXPECT_EQ(r.sint_index, static_cast<int>(20.0f * r.sint + 1.0f));
    EXPECT_EQ(r.free, 0);
    EXPECT_EQ(r.iwavl, 1);
    EXPECT_EQ(r.extinction_y, 1.0f);
    smax = std::max(smax, r.sint);
    smin = std::min(smin, r.sint);
  }
  EXPECT_EQ(i, st.data.refl.size());
  // Exact equality is right here, since smax and smin are taken from the stored floats and not
  // from the reference values.
  EXPECT_EQ(st.data.smax_used, smax);
  EXPECT_EQ(st.data.smin_used, smin);
  EXPECT_EQ(st.data.smax_read, smax);
}

INSTANTIATE_TEST_SUITE_P(Shared, RealFiles,
                         ::testing::Values(RealCase{kUreaCif.c_str(), kUreaHkl.c_str(), "(3I4,2F8.2)", "UreaHklf4"},
                                           RealCase{kUreaCif.c_str(), kUreaHkl.c_str(), "", "UreaFree"},
                                           RealCase{kAlaCif.c_str(), kAlaHkl.c_str(), "(3I4,2F8.2)", "AlanineHklf4"},
                                           RealCase{kAlaCif.c_str(), kAlaHkl.c_str(), "", "AlanineFree"}),
                         [](const ::testing::TestParamInfo<RealCase>& i) { return std::string(i.param.name); });

TEST(Reader, IntensitiesRefinedOnFConvertAsTheTextbookDifferenceOfRoots) {
  ReflDir d;
  d.crystal_from_cif(kUreaCif);
  ZernaState& st = d.st();
  st.options.NHKLR = 1;
  st.options.NREFMODE = 1;
  // With nothing cut, the i-th R line of the reference is the i-th stored reflection, which the
  // loop below relies on.
  st.options.SIGCUT = -1000.0f;  // keep the negative intensities too
  d.declare(kUreaHkl);
  ASSERT_EQ(d.run([&] { readdata_zer(st); }), "");
  const auto ref = reference("hkl " + kUreaCif + " " + kUreaHkl);
  size_t i = 0;
  for (const auto& l : ref) {
    if (l[0] != "R") continue;
    const float I = std::stof(l[4]), s = std::stof(l[5]);
    const Reflection& r = st.data.refl[i++];
    // From I = s upwards the lower root I - s/2 stays positive. I = 4, s = 1 gives F = 2 and sigma
    // = 2.1213 - 1.8708 = 0.2505, close to the s / (2F) = 0.25 of error propagation. The sigma is
    // a small difference of two near-equal roots, hence its wider relative tolerance.
    if (I >= s) {
      EXPECT_NEAR(r.yobs, std::sqrt(static_cast<double>(I)), 1e-5 * std::sqrt(I));
      EXPECT_NEAR(r.sigma_obs, std::sqrt(I + s / 2.0) - std::sqrt(I - s / 2.0), 2e-4 * r.sigma_obs + 1e-6);
    } else {
      // Weak and negative intensities are raised to at least 0.001 s before the root, and sigma
      // becomes the root of s. I = -5, s = 2 gives F = sqrt(0.002) = 0.0447 and sigma = 1.414.
      const double Ic = I / s < 0.001 ? 0.001 * s : I;
      EXPECT_NEAR(r.yobs, std::sqrt(Ic), 1e-5);
      EXPECT_NEAR(r.sigma_obs, std::sqrt(s), 1e-5);
    }
  }
}

TEST(Reader, LineFormsOfTheFreeFormat) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  st.hklsettings.OMITHKL.push_back({3, 3, 3});
  // Five of the ten lines survive. The comment, the blank line, the flag O, the omitted 3 3 3 and
  // the 0 0 0 line are left out. A minus sign may start a new index without a blank (2-3), a
  // decimal comma reads as a point, and a tab separates words.
  const std::string err = d.read_text(
      "! a comment line\n"
      "\n"
      "1 2-3 876.5 12.3\n"
      "1 2 3 100,5 2,0\n"
      "2 0 0 50.0 1.0 f\n"
      "2 1 0 50.0 1.0 -\n"
      "2 2 0 50.0 1.0 O\n"
      "3 3 3 40.0 1.0\n"
      "0 0 0 0.0 0.0\n"
      "4 0 0\t30.0 1.0\n");
  ASSERT_EQ(err, "");
  ASSERT_EQ(st.data.nobs, 5);
  const auto& r = st.data.refl;
  EXPECT_EQ(r[0].h, 1.0f);
  EXPECT_EQ(r[0].k, 2.0f);
  EXPECT_EQ(r[0].l, -3.0f);
  EXPECT_EQ(r[0].yobs, 876.5f);
  EXPECT_EQ(r[0].sigma_obs, 12.3f);
  EXPECT_EQ(r[1].yobs, 100.5f);
  EXPECT_EQ(r[1].sigma_obs, 2.0f);
  // Both the letter f, in lower case, and a bare minus sign put a reflection in the free set.
  EXPECT_EQ(r[2].free, 1);
  EXPECT_EQ(r[3].free, 1);
  EXPECT_EQ(r[4].h, 4.0f);
  EXPECT_EQ(st.data.nfree, 2);
  EXPECT_NE(d.check().find("OMIT REFLECTION:"), std::string::npos);
}

// A value run into the next column leaves four words: the line is
// dropped, and the warning names its number and text.
TEST(Reader, IncompleteLinesAreNamedByNumber) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  ASSERT_EQ(d.read_text("1 0 0 50.0 1.0\n"
                        "0 0 2123456789.0 33.58\n"
                        "2 0 0 40.0 1.0\n"
                        "   1   2"),
            "");
  EXPECT_EQ(st.data.nobs, 2);
  const std::string lst = d.listing();
  // Line numbers count from 1 over all lines of the file, and the text is quoted with its leading
  // blanks. The last line has no line break and is still named.
  EXPECT_NE(lst.find("line 2 : '0 0 2123456789.0 33.58'"), std::string::npos) << lst;
  EXPECT_NE(lst.find("line 4 : '   1   2'"), std::string::npos) << lst;
}

TEST(Reader, DeclaredFormatReadsFlagColumn) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  // The indices take columns 1 to 12, the value and sigma 13 to 28, and the flag column 30. The
  // second line ends at column 28 and is read all the same.
  st.hklsettings.FORMAT = "(3I4,2F8.2,1X,A)";
  ASSERT_EQ(d.read_text("   1  -2  -3  876.50   12.30 F\n"
                        "  -1 -10  10   10.00    1.00\n"),
            "");
  ASSERT_EQ(st.data.nobs, 2);
  EXPECT_EQ(st.data.refl[0].free, 1);
  EXPECT_EQ(st.data.refl[1].k, -10.0f);
  EXPECT_EQ(st.data.refl[1].l, 10.0f);
}

// y and sig are what the file holds, as amplitude or intensity by kind; yobs and sigma are what
// must be stored for refinement on F (fpower 1) or F^2 (fpower 2).
struct ConvCase {
  char kind;
  int fpower;
  float y, sig, yobs, sigma;
};

TEST(Reader, ConversionsBetweenAmplitudesAndIntensities) {
  // From F to F^2, sigma is 2 |F| sigma(F): 10 with 0.5 gives 100 with 10, and -2 with 0.5 gives 4
  // with 2. At F = 0 that product would vanish, so 0.5 squared = 0.25 stands in.
  const ConvCase cases[] = {
      {'I', 1, 4.0f, 1.0f, 2.0f, std::sqrt(4.5f) - std::sqrt(3.5f)},
      {'I', 1, -5.0f, 2.0f, std::sqrt(0.002f), std::sqrt(2.0f)},
      {'F', 2, 10.0f, 0.5f, 100.0f, 10.0f},
      // An unobserved amplitude keeps an uncertainty (sigma(F)^2), and a
      // negative one a positive sigma.
      {'F', 2, 0.0f, 0.5f, 0.0f, 0.25f},
      {'F', 2, -2.0f, 0.5f, 4.0f, 2.0f},
      {'I', 2, 10.0f, 0.5f, 10.0f, 0.5f},
      {'F', 1, 10.0f, 0.5f, 10.0f, 0.5f},
  };
  for (const ConvCase& c : cases) {
    ReflDir d;
    simple_crystal(d);
    ZernaState& st = d.st();
    st.options.OBSLETTER = c.kind;
    st.options.NHKLR = 1;
    st.options.NREFMODE = c.fpower;
    // The default cut-off of 0 would drop the cases with negative y, such as -5 with sigma 2
    // (ratio -2.5).
    st.options.SIGCUT = -100.0f;
    ASSERT_EQ(d.read_text("1 0 0 " + std::to_string(c.y) + " " + std::to_string(c.sig) + "\n"), "");
    ASSERT_EQ(st.data.nobs, 1);
    EXPECT_NEAR(st.data.refl[0].yobs, c.yobs, 1e-5f * std::max(1.0f, c.yobs)) << c.kind << c.fpower << c.y;
    EXPECT_NEAR(st.data.refl[0].sigma_obs, c.sigma, 1e-5f * std::max(1.0f, c.sigma)) << c.kind << c.fpower << c.y;
  }
}

TEST(Reader, LimitsAreInclusiveAndCountedByCause) {
  ReflDir d;
  simple_crystal(d);  // s = |h|/20 on the 10 A cube
  ZernaState& st = d.st();
  st.options.RESO[0] = 0.1f;
  st.options.RESO[1] = 0.2f;
  st.data.reso_given = 1;  // as RESO/SINT set it
  st.options.SIGCUT = 2.0f;
  ASSERT_EQ(d.read_text("1 0 0 10 1\n"     // s = 0.05 < 0.1
                        "2 0 0 10 1\n"     // s = 0.1 kept
                        "4 0 0 10 1\n"     // s = 0.2 kept
                        "5 0 0 10 1\n"     // s = 0.25 > 0.2
                        "3 0 0 2 1\n"      // I = 2 sigma kept
                        "3 0 0 1.9 1\n"),  // below the cut-off
            "");
  // Each of the three rejected lines falls under one cause only, so 3 kept + 1 + 1 + 1 make the 6
  // valid ones. A reflection lying exactly on a limit is kept.
  EXPECT_EQ(st.data.nobs, 3);
  EXPECT_EQ(st.data.nrej_smin, 1);
  EXPECT_EQ(st.data.nrej_smax, 1);
  EXPECT_EQ(st.data.nrej_isig, 1);
  EXPECT_EQ(st.data.nvalid, 6);
}

TEST(Reader, WavelengthBlocksAndPathLength) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  ASSERT_EQ(d.read_text("TBAR 0.05\n1 0 0 10 1\nWAVL 0.56\n2 0 0 10 1\nWAVL 0.5\n3 0 0 10 1\n"), "");
  ASSERT_EQ(st.data.nobs, 3);
  // iwavl counts from 1 and LAMBDA from 0: a reflection's wavelength is LAMBDA[iwavl - 1]. Block 1
  // has the cell's wavelength, and each WAVL line here opens a further one for the reflections
  // after it.
  EXPECT_EQ(st.data.refl[0].iwavl, 1);
  EXPECT_EQ(st.data.refl[1].iwavl, 2);
  EXPECT_EQ(st.data.refl[2].iwavl, 3);
  ASSERT_EQ(st.scafacts.LAMBDA.size(), 3u);
  EXPECT_FLOAT_EQ(st.scafacts.LAMBDA[0], 0.71073f);
  EXPECT_FLOAT_EQ(st.scafacts.LAMBDA[1], 0.56f);
  EXPECT_FLOAT_EQ(st.scafacts.LAMBDA[2], 0.5f);
  EXPECT_FLOAT_EQ(st.data.refl[0].tbar, 0.05f);
}

// sin(theta) = lambda s of each reflection with its own block's wavelength:
// a short WAVL wavelength allows what the cell's would not, a long one
// refuses what the cell's allows (cell 10 A, lambda 0.71073 A; s = h / 20).
TEST(Reader, SineThetaLimitTakesEachBlocksWavelength) {
  struct Case {
    const char* name;
    const char* text;
    bool refused;
  };
  // For h = 29, s = 1.45: sin(theta) is 1.031 with the cell's wavelength and 0.725 with 0.5 A. For
  // h = 13, s = 0.65: it is 0.462 with the cell's and 1.002 with 1.54184 A.
  const Case cases[] = {
      {"beyond the cell's limit, within the WAVL block's", "1 0 0 10 1\nWAVL 0.5\n29 0 0 10 1\n", false},
      {"beyond the cell's limit before any WAVL line", "29 0 0 10 1\nWAVL 0.5\n1 0 0 10 1\n", true},
      {"within the cell's limit, beyond the WAVL block's", "13 0 0 10 1\nWAVL 1.54184\n13 0 0 10 1\n", true},
  };
  for (const Case& c : cases) {
    ReflDir d;
    simple_crystal(d);
    const std::string msg = d.read_text(c.text);
    if (c.refused) {
      EXPECT_NE(msg.find("SIN(THETA) = "), std::string::npos) << c.name << ": " << msg;
    } else {
      EXPECT_EQ(msg, "") << c.name;
      EXPECT_EQ(d.st().data.nobs, 2) << c.name;
    }
  }
}

TEST(Reader, FileWithoutReflectionsWarnsAndLeavesAnEmptyStore) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  // A file with block lines but no reflections is no error: the message stays empty and the
  // listing carries a warning. The range is left reversed, with smin_used above smax_used, which
  // marks that nothing was used.
  ASSERT_EQ(d.read_text("TBAR 0.05\nWAVL 0.5\n"), "");
  EXPECT_EQ(st.data.nobs, 0);
  EXPECT_TRUE(st.data.refl_allocated);
  EXPECT_EQ(st.data.smin_used, 2.0f);
  EXPECT_EQ(st.data.smax_used, 0.0f);
  EXPECT_NE(d.listing().find(" NO REFLECTIONS"), std::string::npos);
}

TEST(Reader, FatalConditionsNameTheirCause) {
  ReflDir d;
  simple_crystal(d);
  // An entirely empty file is fatal, unlike one that holds only TBAR and WAVL lines. The same
  // directory and state serve all the cases, so each failed read must leave them fit for the next.
  EXPECT_NE(d.read_text("").find("Cannot read lines in reflection file"), std::string::npos);
  EXPECT_NE(d.read_text("901 0 0 1 1\n").find("large hkl index"), std::string::npos);
  EXPECT_NE(d.listing().find("   line 1 : 901 0 0 1 1"), std::string::npos);  // the line it stopped at
  EXPECT_NE(d.read_text("TBAR x\n").find("Cannot read mean Tbar value"), std::string::npos);
  d.declare("absent.hkl");
  EXPECT_NE(d.run([&] { readdata_zer(d.st()); }).find("CANNOT OPEN REFLECTIONS FILE: "), std::string::npos);
}

TEST(Reader, ZeroAndNegativeSigmasAreReplaced) {
  ReflDir d;
  simple_crystal(d);
  // Both results agree with 1% of the intensity and a floor of 0.001: 200 gives 2, while 0.05
  // would give 0.0005 and is raised to 0.001.
  ASSERT_EQ(d.read_text("1 0 0 200 0\n2 0 0 0.05 -1\n"), "");
  EXPECT_FLOAT_EQ(d.st().data.refl[0].sigma_obs, 2.0f);
  EXPECT_FLOAT_EQ(d.st().data.refl[1].sigma_obs, 0.001f);
}

TEST(Prepdata, RereadsOnlyAfterANewDeclaration) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  d.write("a.hkl", "1 0 0 10 1\n");
  d.declare("a.hkl");
  ASSERT_EQ(d.run([&] { prepdata(st); }), "");
  EXPECT_EQ(st.data.nobs, 1);
  EXPECT_FLOAT_EQ(st.options.RESO[1], 0.05f);  // default range: up to the data's limit
  // The file changes on disk under the same name; prepdata goes by the declaration and not by the
  // contents, so the store keeps one reflection until declare is called again.
  d.write("a.hkl", "1 0 0 10 1\n2 0 0 10 1\n");
  prepdata(st);
  EXPECT_EQ(st.data.nobs, 1);  // same declaration: not read again
  d.declare("a.hkl");
  // The first call filled this limit with 0.05, the s of 1 0 0. Left there, it would cut 2 0 0 (s
  // = 0.1) and the count would stay at 1.
  st.options.RESO[1] = 2.0f;
  prepdata(st);
  EXPECT_EQ(st.data.nobs, 2);
}

TEST(DataChecks, DuplicatesSymmetryMatesAndFriedelPairs) {
  {
    ReflDir d;
    // The long axis keeps h = 40 measurable: s is about 0.2 here, but would be 2.0 on the 10 A
    // cube, where sin(theta) would pass 1.
    d.crystal("100.0 100.0 100.0 90.0 90.0 90.0 0.71073", "P", false, {"X,Y,Z"});
    std::string text;
    for (int i = 1; i <= 40; ++i) text += std::to_string(i) + " 0 1 10 1\n";
    text += "35 0 1 10 1\n";  // both members after position 30: not looked for
    ASSERT_EQ(d.read_text(text), "");
    EXPECT_EQ(d.listing().find("found identical"), std::string::npos);
  }
  {
    ReflDir d;
    simple_crystal(d);
    // The two 1 0 1 lines belong to different wavelength blocks and so are not repeats of each
    // other.
    ASSERT_EQ(d.read_text("1 0 1 10 1\n2 0 1 10 1\nWAVL 0.5\n1 0 1 10 1\n"), "");
    EXPECT_EQ(d.listing().find("found identical"), std::string::npos);  // other wavelength
  }
  {
    ReflDir d;
    simple_crystal(d);
    // The repeats are not neighbours, so comparing each line with the one before it would not find
    // them.
    ASSERT_EQ(d.read_text("1 2 3 10 1\n5 0 1 10 1\n1 2 3 10 1\n"), "");
    EXPECT_NE(d.listing().find("some reflections indices hkl are found identical:     1    2    3  &    1    2    3"),
              std::string::npos);
  }
  {
    ReflDir d;
    // The twofold axis along b takes 1 2 3 to -1 2 -3, so the two lines are mates without having
    // equal indices.
    simple_crystal(d, "P", false, {"X,Y,Z", "-X,Y,-Z"});
    ASSERT_EQ(d.read_text("1 2 3 10 1\n-1 2 -3 10 1\n"), "");
    EXPECT_NE(d.listing().find("found symmetry related"), std::string::npos);
  }
  {
    // A threefold axis: the pair reported is the first i with a partner
    // and its nearest later partner under any rotation, with that rotation.
    ReflDir d;
    d.crystal("10.0 10.0 12.0 90.0 90.0 120.0 0.71073", "P", false, {"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z"});
    const SymmModule& sy = d.st().symmmodule;
    const std::array<int, 3> a{1, 2, 3};
    std::array<std::array<int, 3>, 3> mate{};
    // The mates are found by trial: mate[op] is the index that rotation op carries onto a, not the
    // image of a. A rotation about c leaves l unchanged, so l stays 3. Operator 0 is the identity
    // and is skipped.
    for (int op = 1; op < 3; ++op)
      for (int h = -6; h <= 6; ++h)
        for (int k = -6; k <= 6; ++k)
          if (refl::apply(refl::index_rotation(sy, op), h, k, 3) == a) mate[static_cast<size_t>(op)] = {h, k, 3};
    ASSERT_NE(mate[1], mate[2]);
    auto line = [](const std::array<int, 3>& x) {
      return std::to_string(x[0]) + " " + std::to_string(x[1]) + " " + std::to_string(x[2]) + " 10 1\n";
    };
    // In the file a is second, mate[2] fourth and mate[1] fifth. A search that tried one rotation
    // after the other would stop at mate[1]; the nearest partner is mate[2], so rotation 2 must be
    // the one printed.
    ASSERT_EQ(d.read_text(line({4, 0, 1}) + line(a) + line({5, 0, 1}) + line(mate[2]) + line(mate[1])), "");
    const std::string pair = fio::fmt("(3I5,A,3I5)", {a[0], a[1], a[2], "  &", mate[2][0], mate[2][1], mate[2][2]});
    EXPECT_NE(d.listing().find("found symmetry related: " + pair), std::string::npos) << d.listing();
    const refl::IMat3 R = refl::index_rotation(sy, 2);
    // The factor 1.0 turns the integer elements into reals, as the F4.0 descriptors need.
    EXPECT_NE(d.listing().find(fio::fmt("(A,3(3F4.0,2X))", {"rotation symmetry: ", R[0][0] * 1.0, R[0][1] * 1.0,
                                                            R[0][2] * 1.0, R[1][0] * 1.0, R[1][1] * 1.0, R[1][2] * 1.0,
                                                            R[2][0] * 1.0, R[2][1] * 1.0, R[2][2] * 1.0})),
              std::string::npos);
  }
  // The advice about Friedel pairs is due only with a centre of symmetry, where the two are
  // equivalent; without one the same data must pass in silence.
  for (bool centro : {true, false}) {
    ReflDir d;
    simple_crystal(d, "P", centro);
    ASSERT_EQ(d.read_text("1 2 3 10 1\n-1 -2 -3 10 1\n"), "");
    EXPECT_EQ(d.listing().find("Friedel pairs are not merged") != std::string::npos, centro);
  }
}

}  // namespace
}  // namespace zerna::testing
