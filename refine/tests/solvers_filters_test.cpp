// Eigenvalue filter against numpy inverses, and the diagonal, the
// full-matrix check, the correlations, the diagonal filter and the overall
// displacement reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

#include "model_fixture.h"
#include "solvers/solvers.h"
#include "solvers_util.h"

namespace zerna::testing {
namespace {

// Unpacks the packed lower triangle into a full row-major matrix.
std::vector<double> unpacked(const std::vector<float>& p, int n) {
  // The triangle is read column by column from the diagonal down. For n = 3 the order is (0,0),
  // (1,0), (2,0), (1,1), (2,1), (2,2), so p[3] goes to a[4]. Off-diagonal elements are written to
  // both halves.
  std::vector<double> a(static_cast<size_t>(n * n));
  size_t pos = 0;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) a[static_cast<size_t>(i * n + j)] = a[static_cast<size_t>(j * n + i)] = p[pos++];
  return a;
}

// The tolerance is relative to the largest element of the reference: 50 with rel 1.0E-5 allows
// 5.0E-4 everywhere, so much smaller elements are hardly tested. A size mismatch ends only this
// helper, and the calling test goes on.
void expect_matrix_near(const std::vector<double>& got, const std::vector<double>& ref, double rel) {
  ASSERT_EQ(got.size(), ref.size());
  double scale = 0;
  for (double x : ref) scale = std::max(scale, std::fabs(x));
  for (size_t k = 0; k < ref.size(); ++k) EXPECT_NEAR(got[k], ref[k], rel * std::max(scale, 1e-30)) << "element " << k;
}

// What one call of filteigv leaves behind. The inverse is the filtered matrix in full form. The
// diagonal is kept apart because it can differ from that of the inverse: with mode 0 it still
// counts the rejected eigenvalues, with mode 1 only the kept ones.
struct FilterRun {
  std::vector<double> inverse;
  std::vector<float> diag;
  std::string listing;
};

FilterRun run_filter(const std::vector<float>& a, int n, float cutoff, int normalised, int mode) {
  ModelDir md;
  std::vector<float> packed = packed_lower(a, n);
  // The start value of -7 is unlike the diagonals expected in these tests, so an entry that
  // filteigv does not write shows up as a failure.
  std::vector<float> diag(static_cast<size_t>(n), -7.0f);
  // filteigv overwrites packed with the inverse, so the unpacking must follow it. The listing is
  // read here because the model directory ends with this function.
  filteigv(md.st(), n, cutoff, normalised, mode, packed, diag);
  return {unpacked(packed, n), diag, md.listing()};
}

// numpy: inverse over the eigen-directions kept by the rule of the filter
// (|lambda| >= t^2 lambda_max), on the correlation form when normalised.
std::vector<double> numpy_filtered_inverse(const std::vector<float>& a, int n, double t, bool normalised) {
  // The variable scales s are divided out twice: once to form the correlation matrix c, and again
  // because the inverse of a is that of c divided by the same products. std::to_string writes six
  // decimals, so t has to be representable in them, as 0.01 and 0.1 are.
  return numpy_eval("a = np.loadtxt(sys.argv[1]).reshape(" + std::to_string(n) + ", -1)\n"
                    "t = " + std::to_string(t) + "\n"
                    "s = np.sqrt(np.diag(a)) if " + (normalised ? "True" : "False") + " else np.ones(len(a))\n"
                    "c = a / np.outer(s, s)\n"
                    "w, v = np.linalg.eigh(c)\n"
                    "keep = np.abs(w) >= t * t * np.abs(w).max()\n"
                    "m = (v[:, keep] / w[keep]) @ v[:, keep].T / np.outer(s, s)\n"
                    "print(' '.join(repr(x) for x in m.ravel()))",
                    {as_double(a)});
}

TEST(EigenFilter, SmallCutOffGivesTheOrdinaryInverse) {
  for (int run = 0; run < 3; ++run) {
    // A cut-off of 0.001 rejects eigenvalues below 1.0E-6 of the largest. Even a condition number
    // of 1.0E4 stays clear of that, so the filter has nothing to remove and the plain inverse is
    // the right reference.
    const double cond = run == 0 ? 20.0 : 1.0e4;
    // The last run takes the baseline build of the kernels.
    if (run == 2) setenv("ZERNA_SIMD_BASELINE", "1", 1);
    SCOPED_TRACE(run);
    const int n = 71;  // more than one block of rows, odd
    const std::vector<float> a = spd_matrix(n, cond, 61);
    const FilterRun r = run_filter(a, n, 0.001f, 0, 0);
    const std::vector<double> inv = numpy_eval("a = np.loadtxt(sys.argv[1]).reshape(71, -1)\n"
                                               "print(' '.join(repr(x) for x in np.linalg.inv(a).ravel()))",
                                               {as_double(a)});
    // Rounding errors of single precision grow with the condition number, to about 6.0E-8 * 1.0E4
    // = 6.0E-4 in the harder runs, hence the wider limit there.
    expect_matrix_near(r.inverse, inv, cond < 100 ? 1e-5 : 1e-3);
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(r.diag[static_cast<size_t>(i)], inv[static_cast<size_t>(i * n + i)],
                  (cond < 100 ? 1e-5 : 1e-3) * std::fabs(inv[static_cast<size_t>(i * n + i)]));
    EXPECT_NE(r.listing.find(" Number of Eigenvalues rejected (*) = 0"), std::string::npos);
    unsetenv("ZERNA_SIMD_BASELINE");
  }
}

TEST(EigenFilter, DependentVariablesGiveThePseudoInverse) {
  // Eight observations of six variables, the last two always equal.
  const int n = 6;
  std::mt19937 rng(62);
  std::normal_distribution<double> nd;
  // Forty rows of six columns. The sixth column copies the fifth, so the matrix formed from them
  // has rank five, and the direction that raises one variable and lowers the other has eigenvalue
  // zero.
  std::vector<double> j(static_cast<size_t>(40 * n));
  for (int r = 0; r < 40; ++r) {
    for (int c = 0; c < 5; ++c) j[static_cast<size_t>(r * n + c)] = nd(rng);
    j[static_cast<size_t>(r * n + 5)] = j[static_cast<size_t>(r * n + 4)];
  }
  std::vector<float> a(static_cast<size_t>(n * n));
  // The products are summed in double and rounded once. The rows of the two equal variables get
  // identical sums, so the rounding to float does not lift the dependence.
  for (int p = 0; p < n; ++p)
    for (int q = 0; q < n; ++q) {
      double s = 0;
      for (int r = 0; r < 40; ++r) s += j[static_cast<size_t>(r * n + p)] * j[static_cast<size_t>(r * n + q)];
      a[static_cast<size_t>(p * n + q)] = static_cast<float>(s);
    }
  // The cut-off 0.01 sets the limit at 1.0E-4 of the largest eigenvalue, and the zero one falls
  // below it.
  const FilterRun r = run_filter(a, n, 0.01f, 0, 1);
  expect_matrix_near(r.inverse, numpy_filtered_inverse(a, n, 0.01, false), 1e-4);
  // A second reference that does not use the filter rule spelled out above. pinv compares
  // eigenvalues directly with the largest, so its rcond is the square of the cut-off.
  const std::vector<double> pinv =
      numpy_eval("a = np.loadtxt(sys.argv[1]).reshape(6, -1)\n"
                 "print(' '.join(repr(x) for x in np.linalg.pinv(a, rcond=1e-4, hermitian=True).ravel()))",
                 {as_double(a)});
  expect_matrix_near(r.inverse, pinv, 1e-4);
  EXPECT_NE(r.listing.find(" Number of Eigenvalues rejected (*) = 1"), std::string::npos) << r.listing;
  // The rejected one is the smallest, first in table A, marked; 0 in table B.
  EXPECT_EQ(occurrences(r.listing, " * |"), 2);
  EXPECT_NE(r.listing.find("    1   0.00000E+00 * |"), std::string::npos);
  // Mode 1 takes the diagonal from the kept eigenvalues alone, so it must match the filtered
  // inverse. The ordinary inverse does not exist here.
  for (int i = 0; i < n; ++i) EXPECT_NEAR(r.diag[static_cast<size_t>(i)], r.inverse[static_cast<size_t>(i * n + i)], 1e-6);
}

TEST(EigenFilter, NormalisedFormFiltersVariablesOfAnyScale) {
  const int n = 8;
  std::vector<float> a = spd_matrix(n, 1.0e3, 63);
  // The scales reach from 1.0E-3 to 1.0E3, so diagonal elements are spread by up to twelve further
  // orders of magnitude. Without the normalised form the cut-off would mostly judge the units of
  // the variables.
  const double scale[n] = {1e3, 1e-3, 1.0, 50.0, 0.02, 7.0, 1e2, 0.5};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) a[static_cast<size_t>(i * n + k)] *= static_cast<float>(scale[i] * scale[k]);
  const FilterRun r = run_filter(a, n, 0.1f, 1, 1);
  const std::vector<double> ref = numpy_filtered_inverse(a, n, 0.1, true);
  // Each element is held to its own size. The inverse carries factors from 1.0E-6 to 1.0E6 on its
  // diagonal, and a tolerance taken from the largest element would let the small ones pass
  // unchecked. The tiny constant covers a reference of zero.
  for (size_t k = 0; k < ref.size(); ++k) EXPECT_NEAR(r.inverse[k], ref[k], 1e-4 * std::fabs(ref[k]) + 1e-30) << k;
}

TEST(EigenFilter, CutOffAboveOneRejectsEverything) {
  const int n = 5;
  const std::vector<float> a = spd_matrix(n, 4.0, 64);
  // The limit is 1.5 * 1.5 = 2.25 times the largest eigenvalue, which not even that one reaches.
  // The matrix comes out exactly zero, while the diagonal in mode 0 is still that of the ordinary
  // inverse.
  const FilterRun r = run_filter(a, n, 1.5f, 0, 0);
  for (double x : r.inverse) EXPECT_EQ(x, 0.0);
  const std::vector<double> inv = numpy_eval("a = np.loadtxt(sys.argv[1]).reshape(5, -1)\n"
                                             "print(' '.join(repr(x) for x in np.diag(np.linalg.inv(a))))",
                                             {as_double(a)});
  for (int i = 0; i < n; ++i) EXPECT_NEAR(r.diag[static_cast<size_t>(i)], inv[static_cast<size_t>(i)], 1e-5 * inv[static_cast<size_t>(i)]);
  EXPECT_NE(r.listing.find(" Number of Eigenvalues rejected (*) = 5"), std::string::npos);
}

TEST(EigenFilter, ExactlyZeroEigenvalueIsRejectedAndNamed) {
  // The diagonal matrix 2, 0, 4. Zero has no reciprocal, so the second variable gets a diagonal of
  // 0 in both modes, even in mode 0, which otherwise counts rejected eigenvalues. In ascending
  // order it is eigenvalue 1.
  const std::vector<float> a = {2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f};
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const FilterRun r = run_filter(a, 3, 0.01f, 0, mode);
    EXPECT_FLOAT_EQ(r.diag[0], 0.5f);
    EXPECT_EQ(r.diag[1], 0.0f);
    EXPECT_FLOAT_EQ(r.diag[2], 0.25f);
    EXPECT_NE(r.listing.find("Eigenvalue 1 is exactly zero"), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find(" Number of Eigenvalues rejected (*) = 1"), std::string::npos);
  }
}

TEST(EigenFilter, KeptNegativeEigenvalueGivesNegativeReciprocal) {
  // The rule compares magnitudes: 2 is above 0.01 * 4 = 0.04, so -2 is kept and inverted with its
  // sign. Order two also brings the line with the three matrix elements into the listing.
  const FilterRun r = run_filter({-2.0f, 0.0f, 0.0f, 4.0f}, 2, 0.1f, 0, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(r.inverse[0]), -0.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(r.inverse[3]), 0.25f);
  EXPECT_NE(r.listing.find("normal matrix A11 A22 A12="), std::string::npos);
}

TEST(EigenFilter, TablesTakeFourEntriesToALine) {
  const FilterRun four = run_filter(spd_matrix(4, 2.0, 65), 4, 0.01f, 0, 0);
  // Entries are separated by a bar, and the fourth ends its line without one. The last number may
  // carry any of three exponents, so their counts are added and must give two, one line end for
  // each of the two tables.
  EXPECT_NE(four.listing.find("   |    4 "), std::string::npos);
  EXPECT_EQ(occurrences(four.listing, "E+00  \n") + occurrences(four.listing, "E-01  \n") +
                occurrences(four.listing, "E+01  \n"),
            2)
      << four.listing;
  const FilterRun five = run_filter(spd_matrix(5, 2.0, 66), 5, 0.01f, 0, 0);
  // A fifth entry starts a new line, and the full line before it now ends in a bar, once in each
  // table.
  EXPECT_NE(five.listing.find("\n    5 "), std::string::npos) << five.listing;
  EXPECT_GE(occurrences(five.listing, "   |\n"), 2);
  EXPECT_NE(five.listing.find(" | FILTEIGV finished |"), std::string::npos);
}

// ---- diagonal, check, correlations, diagonal filter -------------------------

// Variables of global parameters (no atom) with the given labels, in full
// storage with matrix a.
void labelled_system(ZernaState& st, const std::vector<float>& a, const std::vector<std::string>& labels) {
  // Variables count from 1, so KILAB starts with a blank entry and the label of variable v stands
  // at KILAB[v]. Labels are eight characters wide. KIREF and IKREF are both the identity, and a
  // KIATO of 0 marks a variable without an atom.
  const int n = static_cast<int>(labels.size());
  st.refinement.NVAR = n;
  st.refinement.KIREF.assign(static_cast<size_t>(n), 0);
  st.refvars.IKREF.assign(static_cast<size_t>(n), 0);
  st.refvars.KIATO.assign(static_cast<size_t>(n), 0);
  st.labelref.KILAB.assign(1, std::string(8, ' '));
  for (int v = 1; v <= n; ++v) {
    st.refinement.KIREF[static_cast<size_t>(v - 1)] = v;
    st.refvars.IKREF[static_cast<size_t>(v - 1)] = v;
    st.labelref.KILAB.push_back(labels[static_cast<size_t>(v - 1)]);
  }
  // The layout is made for NVAR variables, so it follows the maps, and the packed values follow
  // the layout. DIAG is not filled here: a test that looks at it calls getdiag itself.
  sparse_all(st);
  st.normal_matrix.CGAM = packed_lower(a, n);
  st.normal_matrix.VDFOC.assign(static_cast<size_t>(n), 1.0f);
}

// The numbers of a parameter file outside its comment lines.
std::vector<double> par_numbers(const std::string& par) {
  // A word counts as a number only if strtod uses all of it: 0.25 and 1.0E-3 are kept, while a
  // name such as C1 or a mixed word such as 3a is dropped. The order is kept, so two files can be
  // compared number by number.
  std::vector<double> out;
  std::istringstream in(par);
  std::string line, word;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream words(line);
    while (words >> word) {
      char* end = nullptr;
      const double x = std::strtod(word.c_str(), &end);
      if (end != word.c_str() && *end == '\0') out.push_back(x);
    }
  }
  return out;
}

// One cycle of Zerna on the first-run example from its spherical start,
// multipoles and kappas of C, N and O free: the unscaled normal matrix's
// eigenvalues span ten orders of magnitude. A cut-off that rejects none
// must give the shifts of the full inversion.
TEST(EigenFilter, TinyCutOffRefinesAsTheFullInverse) {
  const std::string example = std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/";
  // Each call runs the whole program in a fresh directory, so no run sees the output of another.
  // The filter line is the sole difference between the inputs, and an empty one gives the full
  // inversion used as reference.
  auto refine = [&](const std::string& filter, std::string* listing) {
    testsupport::TempDir d;
    for (const char* f : {"alanine_01.par", "alanine.hkl"}) d.write(f, testsupport::slurp_file(example + f));
    for (const char* f : {"zerna.tab", "WAVEF"})
      d.write(f, testsupport::slurp_file(std::string(ZERNA_DATA_DIR) + "/" + f));
    d.write("run.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n" +
                           filter + "SELE SCA XYZ UIJ VAL + PLM KP1 KP2 NOH\nREFI LS 1\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    if (listing) *listing = d.slurp("zerna.out");
    // The run reads alanine_01.par, and the refined parameters are taken from the next file in the
    // series.
    return par_numbers(d.slurp("alanine_02.par"));
  };
  const std::vector<double> full = refine("", nullptr);
  // Guards against a comparison of two empty or nearly empty files, which would pass without
  // testing anything.
  ASSERT_GT(full.size(), 300u);
  // The cut-off is squared before use: 1.0E-6 becomes 1.0E-12 of the largest eigenvalue, two
  // orders below the smallest expected one.
  for (const char* filter : {"FILT EIGN 0.000001\n", "FILT EIGN 0.000001 NORM\n"}) {
    SCOPED_TRACE(filter);
    std::string listing;
    const std::vector<double> got = refine(filter, &listing);
    EXPECT_NE(listing.find(" Number of Eigenvalues rejected (*) = 0"), std::string::npos);
    ASSERT_EQ(got.size(), full.size());
    for (size_t k = 0; k < full.size(); ++k)
      EXPECT_NEAR(got[k], full[k], 1e-4 * std::max(1.0, std::fabs(full[k]))) << "number " << k;
  }
}

TEST(MatrixCheck, DiagonalAndMissingDiagonal) {
  ModelDir md;
  ZernaState& st = md.st();
  labelled_system(st, {5.0f}, {"    X   "});
  getdiag(st);
  EXPECT_EQ(st.normal_matrix.DIAG, std::vector<float>{5.0f});
  // No diagonal element left for variable 1: the storage is no longer the
  // full layout its look-up was built for.
  st.normal_matrix.LIN[0] = 2;
  st.normal_matrix.index.set_layout(PairIndex::Layout::listed, 1, st.normal_matrix.NSPA);
  try {
    getdiag(st);
    FAIL();
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("MISSING DIAG ELEMENT IN SPARSE MATRIX"), std::string::npos);
  }
}

TEST(MatrixCheck, SparseStorageCannotBeInverted) {
  ModelDir md;
  ZernaState& st = md.st();
  labelled_system(st, {1, 0, 0, 1}, {"    X   ", "    Y   "});
  st.refi_options.diag_mode = 1;
  st.options.SPARSEPOS = 1;
  // The full layout made by labelled_system is replaced here by one element per variable, so CGAM
  // must shrink from three values to two.
  sparse(st);
  st.normal_matrix.CGAM = {1.0f, 1.0f};
  try {
    check_mat(st);
    FAIL();
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("NO MATRIX INVERSION WITH SPARSE MATRIX MODE"), std::string::npos);
  }
  // The storage mode is written before the error is raised, so the listing still tells why the run
  // stopped.
  EXPECT_NE(md.listing().find("matrix mode (full/sparse)       : sparse"), std::string::npos);
}

TEST(MatrixCheck, NullOrNegativeDiagonalIsListedAndFatal) {
  ModelDir md;
  ZernaState& st = md.st();
  // The diagonal is 1, 0, -2. Both bad elements must be listed before the error ends the run, so
  // that one run names every variable concerned.
  labelled_system(st, {1, 0, 0, 0, 0, 0, 0, 0, -2}, {"    X   ", "OCCUP.  ", "Uiso    "});
  try {
    check_mat(st);
    FAIL();
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("NULL DIAGONAL ELEMENTS IN NORMAL MATRIX"), std::string::npos);
  }
  const std::string l = md.listing();
  EXPECT_NE(l.find("NormalMatrix(   2,   2)=    0.000E+00     OCCUP.  "), std::string::npos) << l;
  EXPECT_NE(l.find("NormalMatrix(   3,   3)=   -2.000E+00     Uiso    "), std::string::npos);
  EXPECT_NE(l.find("try  FILT  option, which removes these variables"), std::string::npos);
}

TEST(MatrixCheck, CoordinatesAreDampedWithoutCentre) {
  for (int centro : {0, 1}) {
    SCOPED_TRACE(centro);
    ModelDir md;
    ZernaState& st = md.st();
    st.symmmodule.CENTRO = centro;
    // OCCUP. stands between the coordinates to show that the label decides, not the position.
    // Without a centre the diagonal 1, 2, 3, 4 becomes 101, 102, 3, 104; with one it is unchanged.
    labelled_system(st, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4},
                    {"    X   ", "    Y   ", "OCCUP.  ", "    Z   "});
    check_mat(st);
    // getdiag has to follow check_mat, since the damping is added to the stored matrix and DIAG is
    // only read from it.
    getdiag(st);
    const float add = centro ? 0.0f : 100.0f;
    EXPECT_EQ(st.normal_matrix.DIAG, (std::vector<float>{1 + add, 2 + add, 3, 4 + add}));
  }
}

TEST(Correlations, ListedFromTheCutOffOn) {
  ModelDir md;
  ZernaState& st = md.st();
  // Variables 1 and 2 exactly proportional, variable 3 independent.
  labelled_system(st, {1, 2, 0, 2, 4, 0, 0, 0, 1}, {"    X   ", "    Y   ", "OCCUP.  "});
  // The correlation of variables 1 and 2 is 2 / sqrt(1 * 4) = 1, and the other two pairs have 0,
  // so one pair is listed.
  st.options.CORRCUT = 0.95f;
  st.options.METHOD = "CG";
  correl(st);
  std::string l = md.listing();
  EXPECT_NE(l.find("PARAMETERS CORRELATION LARGER THAN:  0.9500"), std::string::npos) << l;
  EXPECT_EQ(occurrences(l, "CONJUGUATE GRADIENTS => NORMAL MATRIX WAS NOT INVERTED"), 1);
  EXPECT_NE(l.find("   1.000000  " + std::string(10, ' ') + "    X    &   " + std::string(10, ' ') + "    Y   "),
            std::string::npos);
  EXPECT_EQ(occurrences(l, " & "), 1);
  st.options.CORRCUT = 1.0f;  // equal to the cut-off is listed
  correl(st);
  // The listing grows with each call, so the count of 2 is one pair from the first call and one
  // from the second.
  EXPECT_EQ(occurrences(md.listing(), " & "), 2);
  // CGAM[1] is element (2,1). Its correlation drops to 0.5 / sqrt(1 * 4) = 0.25, below the
  // cut-off.
  st.normal_matrix.CGAM[1] = 0.5f;
  st.options.CORRCUT = 0.9f;
  correl(st);
  EXPECT_NE(md.listing().find("No highly correlated parameter pair found"), std::string::npos);
}

TEST(DiagonalFilter, RemovesUndeterminedVariables) {
  ModelDir md;
  ZernaState& st = md.st();
  st.stats.gof = 0.0f;  // divisor 0.5: multipliers 4
  st.options.FILTDIAG = 1;
  st.options.FILTCUT = 0.1f;  // threshold 100 on 4 Aii
  // Four times the diagonal gives 120, 0 and -4, so only the first variable passes the threshold
  // of 100.
  labelled_system(st, {30, 1, 0.5f, 1, 0, 0, 0.5f, 0, -1}, {"SCA    1", "OCCUP.  ", "Uiso    "});
  filter_mat(st);
  const NormalMatrix& nm = st.normal_matrix;
  const std::string l = md.listing();
  EXPECT_NE(l.find("Sigma(param)(   2,   2) =     100.00000     OCCUP.  "), std::string::npos) << l;
  EXPECT_NE(l.find("Sigma(param)(   3,   3) =     100.00000     Uiso    "), std::string::npos);
  // A removed variable keeps its place in the matrix: its couplings 1 and 0.5 are cleared, its
  // diagonal becomes a positive number and its right-hand side 0. The matrix can still be inverted
  // and the variable gets no shift.
  EXPECT_EQ(nm.CGAM, (std::vector<float>{30, 0, 0, 100, 0, 100}));
  EXPECT_EQ(nm.VDFOC, (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(st.refinement.KIREF, (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(st.refvars.nvar_independent, 1);
}

TEST(DiagonalFilter, TiesFullyCorrelatedPairs) {
  ModelDir md;
  ZernaState& st = md.st();
  st.stats.gof = 1.0f;
  st.options.FILTCUT = 0.1f;
  // Variable 3 moves with variable 1 at twice its shift (correlation -1).
  labelled_system(st, {400, 0, -800, 0, 500, 0, -800, 0, 1600}, {"SCA    1", "SCA    2", "EXTINCTI"});
  // The correlation of variables 1 and 3 is -800 / sqrt(400 * 1600) = -1. Distinct right-hand
  // sides make it visible which one is folded into which.
  st.normal_matrix.VDFOC = {1.0f, 2.0f, 3.0f};
  filter_mat(st);
  const NormalMatrix& nm = st.normal_matrix;
  // Variable 3 is tied to variable 1 with the factor -2, in size sqrt(1600 / 400) and in sign that
  // of the correlation. Its right-hand side passes to variable 1 with the same factor, 1 - 2 * 3 =
  // -5, and its own is cleared so that it is not counted twice.
  EXPECT_EQ(nm.NFILTER, (std::vector<int32_t>{0, 0, 1}));
  EXPECT_FLOAT_EQ(nm.RFILTER[2], -2.0f);
  EXPECT_FLOAT_EQ(nm.VDFOC[0], 1.0f - 2.0f * 3.0f);
  EXPECT_EQ(nm.VDFOC[2], 0.0f);
  EXPECT_EQ(nm.CGAM[2], 0.0f);
  EXPECT_EQ(nm.CGAM[5], 1000.0f);
  EXPECT_EQ(st.refvars.nvar_independent, 2);
  EXPECT_NE(md.listing().find("FILTERING OUT pairs of correlated parameters"), std::string::npos);
  EXPECT_NE(md.listing().find("-1.000000  SCA    1"), std::string::npos) << md.listing();
}

TEST(DiagonalFilter, EverythingFilteredIsFatal) {
  ModelDir md;
  ZernaState& st = md.st();
  // With a cut-off of zero no variable is left to refine, and filter_mat must stop the run instead
  // of handing on such a system.
  st.options.FILTCUT = 0.0f;
  labelled_system(st, {1, 0, 0, 1}, {"SCA    1", "SCA    2"});
  try {
    filter_mat(st);
    FAIL();
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("too many variables filtered out"), std::string::npos);
  }
}

TEST(DiagonalFilter, MultipliersBringClassesToCommonUnits) {
  ZernaState st;
  st.cellmodule.ABC = {10.0f, 20.0f, 40.0f};
  st.cellmodule.UIJFAC = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
  // The two atoms differ in UTYPE, so that their u11 parameters, 5 and 6, take different factors:
  // the first the isotropic one, the second UIJFAC[0].
  st.params.ATOME.resize(2);
  st.params.ATOME[0].UTYPE = 1;
  st.params.ATOME[1].UTYPE = 2;
  st.indices.scale = {1};
  st.indices.extinct = {2};
  st.indices.x_coord = {3};
  st.indices.z_coord = {4};
  st.indices.u11 = {5, 6};
  st.indices.u23 = {7};
  // The eighth parameter maps to 0, which means it is not refined and must not receive a
  // multiplier.
  st.refinement.KIREF = {1, 2, 3, 4, 5, 6, 7, 0};
  st.stats.gof = 2.0f;
  std::vector<float> m;
  get_diag_mult(st, 7, m);
  const float expect[] = {1.0f, 1.0f, 5.0f / 2, 0.1f / 2, 0.025f / 2, 78.95683f / 2, 2.0f / 2, 7.0f / 2};
  for (int j = 0; j <= 7; ++j) {
    // Multipliers are squares of factor over goodness of fit. With gof = 2 the extinction gives (5
    // / 2)^2 = 6.25 and u23 gives (7 / 2)^2 = 12.25, while x and z use the inverse cell edges 1 /
    // 10 and 1 / 40. Element 0 holds the plain 1 / 2^2 = 0.25.
    const float e = j == 1 ? 1.0f : expect[j];  // scale factors: g / g
    EXPECT_NEAR(m[static_cast<size_t>(j)], j == 0 ? 0.25f : e * e, 1e-5f * e * e) << j;
  }
}

// ---- overall displacement -------------------------------------------------------

TEST(OverallReset, IsotropicAndAnisotropicIncrements) {
  // Orthogonal cell: a* = 0.1, b* = 0.2, c* = 0.25.
  const std::array<float, 6> F = {0.0025f, 0.01f, 0.015625f, 0.0f, 0.0f, 0.0f};
  const int32_t kinds[3] = {1, 2, 3};
  std::array<float, 6> disp[3] = {{2, 0, 0, 0, 0, 0}, {0.01f, 0.02f, 0.03f, 0, 0, 0}, {5, 5, 5, 5, 5, 5}};
  // An isotropic atom gains B itself, 2 + 1 = 3. An anisotropic one gains B times F, and F[0] is
  // a*^2 / 4 = 0.0025, so 0.01 becomes 0.0125.
  fold_overall_displacement(1, 1.0f, {}, 0.0f, F, 3, kinds, disp);
  EXPECT_EQ(disp[0][0], 3.0f);
  EXPECT_FLOAT_EQ(disp[1][0], 0.0125f);
  EXPECT_FLOAT_EQ(disp[1][1], 0.03f);
  EXPECT_FLOAT_EQ(disp[1][2], 0.045625f);
  EXPECT_EQ(disp[1][3], 0.0f);
  EXPECT_EQ(disp[2][0], 5.0f);  // neither isotropic nor anisotropic
  // Monoclinic: the isotropic B gives beta13 = B a* c* cos(beta*) / 2.
  const std::array<float, 6> Fm = {0.0025f, 0.01f, 0.015625f, 0.0f, -0.001f, 0.0f};
  std::array<float, 6> d2[1] = {{0, 0, 0, 0, 0, 0}};
  const int32_t aniso[1] = {2};
  fold_overall_displacement(1, 2.0f, {}, 0.0f, Fm, 1, aniso, d2);
  // Off-diagonal terms count twice: 2 * 2.0 * -0.001 = -0.004.
  EXPECT_FLOAT_EQ(d2[0][4], -0.004f);
  // Anisotropic overall: coefficients as they are, isotropic atoms the B given.
  const std::array<float, 6> beta = {0.001f, 0.002f, 0.003f, 0.0004f, 0.0f, 0.0f};
  std::array<float, 6> d3[2] = {{1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  const int32_t k3[2] = {1, 2};
  fold_overall_displacement(2, 0.0f, beta, 0.7f, F, 2, k3, d3);
  EXPECT_FLOAT_EQ(d3[0][0], 1.7f);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(d3[1][k], beta[k]);
}

TEST(OverallReset, ModelOverallIsFoldedInAndZeroed) {
  ModelDir md;
  ASSERT_EQ(md.read_text(replaced(kBaseModel, "BOVER 0.0 ISO", "BOVER 1.0 ISO")), "");
  ZernaState& st = md.st();
  // The reader folds the overall value in already; set it again.
  st.params.OVERU[0] = 1.0f;
  // The start values are taken after the reader has folded in its own overall value, so the
  // differences below come from the reset alone.
  const float b_iso = st.params.ATOME[1].UIJ[0];
  const float beta11 = st.params.ATOME[0].UIJ[0];
  overall_displacement_reset(st);
  EXPECT_FLOAT_EQ(st.params.ATOME[1].UIJ[0], b_iso + 1.0f);
  EXPECT_FLOAT_EQ(st.params.ATOME[0].UIJ[0], beta11 + st.cellmodule.PRCP[0]);
  // Clearing the overall value is what makes a repeated call harmless: it has moved into the
  // atoms, and leaving it would add it a second time.
  for (float v : st.params.OVERU) EXPECT_EQ(v, 0.0f);
  EXPECT_NE(md.check().find("BOV:  B_OVERALL put into Uij factors"), std::string::npos);
  // Zero overall: nothing happens, nothing is written.
  const std::string before = md.check();
  overall_displacement_reset(st);
  EXPECT_EQ(md.check(), before);
}

}  // namespace
}  // namespace zerna::testing
