// The parameter-file writer: read -> write -> read -> write is stable to the
// byte and keeps the model, for files touching every section; the fixed
// layouts that the reader depends on; failures to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "model/param_writer.h"
#include "model/global_sections.h"
#include "model/cell.h"
#include "model/versions.h"
#include "model_fixture.h"

namespace zerna::testing {
namespace {

// Opened in binary mode so that the text arrives byte for byte. A missing file gives an empty
// string, which fails the test here under the fixture's name and not later in the reader.
std::string fixture(const std::string& name) {
  std::ifstream f(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/" + name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_FALSE(s.str().empty()) << name;
  return s.str();
}

// The first line is left out of the byte comparisons between two written files. Text without a
// newline comes back whole, since npos + 1 is 0.
std::string without_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Returns the first match only. Without one it returns an empty string, so the caller's comparison
// fails with a readable message. The head must include any leading blanks.
std::string line_starting(const std::string& text, const std::string& head) {
  for (const std::string& l : lines_of(text))
    if (l.compare(0, head.size(), head) == 0) return l;
  return "";
}

// Everything the file carries, compared between two reads.
void expect_same_model(const ZernaState& a, const ZernaState& b, bool extinction_words = true) {
  const Params& p = a.params;
  const Params& q = b.params;
  // These counts are asserted first because the loops below use the sizes of the first model to
  // index the second. A failed assertion leaves only this helper, not the test that called it.
  ASSERT_EQ(p.NATOM, q.NATOM);
  ASSERT_EQ(p.NDUM, q.NDUM);
  EXPECT_EQ(p.DUMATO, q.DUMATO);
  EXPECT_EQ(p.DUMTXT, q.DUMTXT);
  // Dummy atoms are stored behind the real ones in the same vector, so the loop covers them too.
  for (size_t i = 0; i < p.ATOME.size(); ++i) {
    const AtomRec& x = p.ATOME[i];
    const AtomRec& y = q.ATOME[i];
    SCOPED_TRACE("atom " + std::to_string(i + 1) + " " + x.NAME);
    EXPECT_EQ(x.NAME, y.NAME);
    EXPECT_EQ(x.RESNAM, y.RESNAM);
    EXPECT_EQ(x.NRES, y.NRES);
    EXPECT_EQ(x.CHEM, y.CHEM);
    EXPECT_EQ(x.AXTYPE, y.AXTYPE);
    EXPECT_EQ(x.AXSPEC, y.AXSPEC);
    EXPECT_EQ(x.AXAT, y.AXAT);
    EXPECT_EQ(x.AXSYM, y.AXSYM);
    EXPECT_EQ(x.MLEVEL, y.MLEVEL);
    EXPECT_EQ(x.KAPSET, y.KAPSET);
    EXPECT_EQ(x.QLINK, y.QLINK);
    EXPECT_EQ(x.UTYPE, y.UTYPE);
    EXPECT_FLOAT_EQ(x.OCC, y.OCC);
    EXPECT_FLOAT_EQ(x.MULT, y.MULT);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(x.XYZ[k], y.XYZ[k], 1e-6);
    // The file holds U to six decimals.
    for (int k = 0; k < 6; ++k) {
      // The model holds displacements multiplied by a factor that depends on the type: one per
      // component for anisotropic atoms, one constant otherwise. Dividing by it brings both sides
      // back to the unit of the file, where rounding to six decimals can cost up to 5e-7.
      const float f = x.UTYPE == 2 ? a.cellmodule.UIJFAC[k] : 78.956833f;
      EXPECT_NEAR(x.UIJ[k] / f, y.UIJ[k] / f, 6e-7);
    }
    EXPECT_NEAR(x.PVAL, y.PVAL, 1e-4);
    for (int k = 0; k < 36; ++k) EXPECT_NEAR(x.PLM[k], y.PLM[k], 1e-4);
  }
  EXPECT_EQ(p.NSCALE, q.NSCALE);
  EXPECT_EQ(p.SCALEMODE, q.SCALEMODE);
  for (int k = 0; k < p.NSCALE; ++k) EXPECT_FLOAT_EQ(p.SCALEF[k], q.SCALEF[k]);
  EXPECT_EQ(p.KSOL, q.KSOL);
  EXPECT_EQ(p.BSOL, q.BSOL);
  EXPECT_EQ(a.checkpars.SBULK, b.checkpars.SBULK);
  EXPECT_EQ(a.checkpars.SOLVT, b.checkpars.SOLVT);
  for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(p.EXTINC[k], q.EXTINC[k]);
  if (extinction_words) {
    EXPECT_EQ(p.EXTMODEL, q.EXTMODEL);
    EXPECT_EQ(p.EXTTYPE, q.EXTTYPE);
    EXPECT_EQ(p.EXTDIST, q.EXTDIST);
    EXPECT_EQ(p.EXTFORM, q.EXTFORM);
    EXPECT_EQ(a.neighbours.extinmodule.CODE, b.neighbours.extinmodule.CODE);
  }
  ASSERT_EQ(p.NKAPPA, q.NKAPPA);
  EXPECT_EQ(p.NKP2, q.NKP2);
  EXPECT_EQ(p.KAPEL, q.KAPEL);
  for (int k = 0; k < p.NKAPPA; ++k) {
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(p.KAPA1[k][c], q.KAPA1[k][c], 1e-5);
    for (int c = 0; c < p.NKP2; ++c) EXPECT_FLOAT_EQ(p.KAPA2[k][c], q.KAPA2[k][c]);
  }
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(a.cellmodule.CELLPAR[k], b.cellmodule.CELLPAR[k]);
    EXPECT_FLOAT_EQ(a.cellmodule.CELLSIG[k], b.cellmodule.CELLSIG[k]);
  }
  EXPECT_EQ(a.symmmodule.SYMLIN, b.symmmodule.SYMLIN);
  EXPECT_EQ(a.symmmodule.LATTICE, b.symmmodule.LATTICE);
  EXPECT_EQ(a.symmmodule.CENTRO, b.symmmodule.CENTRO);
  EXPECT_EQ(a.symmmodule.EQUIV_ORTEP_SYM, b.symmmodule.EQUIV_ORTEP_SYM);
  EXPECT_EQ(a.symmmodule.SGNUMBER, b.symmmodule.SGNUMBER);
  const ParamAnh& h = a.param_anh;
  const ParamAnh& g = b.param_anh;
  EXPECT_EQ(h.NANH, g.NANH);
  EXPECT_EQ(h.MAXO, g.MAXO);
  EXPECT_EQ(h.NATNO, g.NATNO);
  // The tolerance is relative because coefficients differ widely in size; the small absolute part
  // covers those that are zero.
  for (size_t k = 0; k < h.ANCOEF.size(); ++k)
    for (size_t c = 0; c < h.ANCOEF[k].size(); ++c)
      EXPECT_NEAR(h.ANCOEF[k][c], g.ANCOEF[k][c], 1e-6 * std::fabs(h.ANCOEF[k][c]) + 1e-12);
  const PointsymAnh& s = a.pointsym_anh;
  const PointsymAnh& t = b.pointsym_anh;
  EXPECT_EQ(s.NSYMANH, t.NSYMANH);
  EXPECT_EQ(s.IANHC, t.IANHC);
  EXPECT_EQ(s.IA3, t.IA3);
  EXPECT_EQ(s.IA4, t.IA4);
  EXPECT_EQ(s.JA3, t.JA3);
  EXPECT_EQ(s.AA3, t.AA3);
  EXPECT_EQ(s.JA4, t.JA4);
  EXPECT_EQ(s.AA4, t.AA4);
  EXPECT_EQ(s.IA5, t.IA5);
  EXPECT_EQ(s.IA6, t.IA6);
}

struct RoundTrip {
  std::string name;
  std::string text;
  // A model read without an EXTIN line is written with the isotropic
  // default line, which then reads back as the isotropic model (zero
  // extinction either way).
  bool extinction_words = true;
};

class WriterRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The text is read, written as w1, read into a second state and written as w2. Comparing the two
// states catches values lost or changed on the way, and comparing w1 with w2 catches a layout that
// drifts with each write.
TEST_P(WriterRoundTrip, ReadWriteReadWriteIsStable) {
  // Two separate directories and states, so that nothing left over from the first read can fill in
  // for something missing in the written file.
  ModelDir first, second;
  ASSERT_EQ(first.read_text(GetParam().text, "mol_01.par"), "");
  printpar(first.st());
  ASSERT_TRUE(first.exists("mol_02.par"));
  const std::string w1 = first.slurp("mol_02.par");
  EXPECT_EQ(w1.find("POINT"), std::string::npos);

  ASSERT_EQ(second.read_text(w1, "mol_02.par"), "");
  expect_same_model(first.st(), second.st(), GetParam().extinction_words);
  printpar(second.st());
  const std::string w2 = second.slurp("mol_03.par");
  EXPECT_EQ(without_first_line(w1), without_first_line(w2));
  EXPECT_EQ(lines_of(w1).back(), "STOP ");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WriterRoundTrip,
                         ::testing::Values(RoundTrip{"base", kBaseModel},
                                           RoundTrip{"level", fixture("model_rt_level.par")},
                                           RoundTrip{"gene", fixture("model_rt_gene.par")},
                                           RoundTrip{"no_extin_no_solvent",
                                                     replaced(replaced(kBaseModel, "SOLVT 0.5 40.0\n", ""),
                                                              "EXTIN 0.05\n", ""),
                                                     false}),
                         [](const auto& info) { return info.param.name; });

// Through the built Zerna: `par` read and written as w1.par, then w1.par
// read and written as w2.par.
void write_read_write(const testsupport::TempDir& d, const std::string& par) {
  // Each input is run as its own process, so w1.par is the only thing that passes the model from
  // the first run to the second. The assertions here return only from this function, so callers
  // wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
  for (const char* t : {"zerna.tab", "WAVEF"}) d.write(t, testsupport::slurp_file(std::string(ZERNA_DATA_DIR) + "/" + t));
  d.write("one.par", par);
  const std::string head = "FILE TABL zerna.tab\nFILE WAVE WAVEF\n";
  d.write("one.inp", head + "FILE PARA one.par\nWRIT PARA w1.par\nEXIT\n");
  d.write("two.inp", head + "FILE PARA w1.par\nWRIT PARA w2.par\nEXIT\n");
  for (const char* inp : {"one.inp", "two.inp"}) {
    const testsupport::RunResult r = testsupport::run_zerna(d, inp);
    ASSERT_EQ(r.status, 0) << inp << "\n" << r.console << d.slurp("zerna.out");
  }
}

// A KAPPA header whose mode word is in lower case, through the built Zerna:
// the file it writes ("LEVEL", seven kappa' per set) reads back and is
// written again unchanged.
TEST(ParamWriter, LowerCaseKappaModeSurvivesWriteReadWrite) {
  testsupport::TempDir d;
  ASSERT_NO_FATAL_FAILURE(write_read_write(d, replaced(fixture("model_rt_level.par"), "KAPPA 3 LEVEL", "KAPPA 3 level")));
  const std::string w1 = d.slurp("w1.par"), w2 = d.slurp("w2.par");
  const std::vector<std::string> l1 = lines_of(w1);
  // Compares the first word of the line, so blanks before the keyword do not matter.
  const auto kap = std::find_if(l1.begin(), l1.end(), [](const std::string& l) {
    std::istringstream w(l);
    std::string first;
    return w >> first && first == "KAPPA";
  });
  // Checked before kap[1] is used, which would otherwise lie past the end if KAPPA were the last
  // line.
  ASSERT_TRUE(kap != l1.end() && kap + 1 != l1.end()) << w1;
  EXPECT_NE(kap->find("LEVEL"), std::string::npos) << *kap;
  // Set 1 keeps its seven kappa'.
  std::istringstream set1(kap[1]);
  std::vector<float> v;
  // One kappa and seven kappa' are wanted. The size is tested first, so the loop stops before it
  // tries to read the label behind the numbers.
  for (float x; v.size() < 8 && set1 >> x;) v.push_back(x);
  EXPECT_EQ(v, (std::vector<float>{1.01f, 1.1f, 1.2f, 1.3f, 1.4f, 1.0f, 1.0f, 1.0f})) << kap[1];
  EXPECT_EQ(without_first_line(w1), without_first_line(w2));
}

// One scale factor in the POLI model (intensities scaled by its square
// root) keeps its word through WRIT PARA: read back without it, the model
// would be POLF, with other structure factors. POLF's line stays bare.
TEST(ParamWriter, OneFactorScaleKeepsItsModel) {
  for (const char* mode : {"POLI", ""}) {
    testsupport::TempDir d;
    std::string par = fixture("model_rt_gene.par");
    // The newline in the pattern ties the keyword to the start of a line.
    const size_t at = par.find("\nSCALE");
    ASSERT_NE(at, std::string::npos);
    // Replaces the text between the two newlines and keeps both, so the neighbouring lines are not
    // joined to this one.
    par.replace(at + 1, par.find('\n', at + 1) - at - 1, std::string("SCALE 1 1.25 ") + mode);
    ASSERT_NO_FATAL_FAILURE(write_read_write(d, par));
    const std::string w1 = d.slurp("w1.par");
    const size_t s = w1.find("\nSCALE");
    ASSERT_NE(s, std::string::npos) << w1;
    const std::string line = w1.substr(s + 1, w1.find('\n', s + 1) - s - 1);
    EXPECT_EQ(line, std::string("SCALE  1   1.250000") + (*mode ? "     POLI" : "")) << mode;
    EXPECT_EQ(without_first_line(w1), without_first_line(d.slurp("w2.par"))) << mode;
  }
}

// Scales of raw-count data (1000 and more fill F11.6) are written a blank
// apart, so that the file Zerna writes reads back to the same factors.
TEST(ParamWriter, LargeScaleFactorsReadBack) {
  // 1261.301392 has 4 + 1 + 6 = 11 characters and fills an F11.6 field completely, leaving no
  // blank before it; 22345.6 with six decimals would need 12.
  const struct {
    const char* line;
    std::vector<float> scales;
  } cases[] = {{"SCALE 1 1261.301392", {1261.301392f}},
               {"SCALE 3 1261.3 22345.6 999.5 POLF", {1261.3f, 22345.6f, 999.5f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testsupport::TempDir d;
    std::string par = fixture("model_rt_gene.par");
    const size_t at = par.find("\nSCALE");
    ASSERT_NE(at, std::string::npos);
    par.replace(at + 1, par.find('\n', at + 1) - at - 1, c.line);
    ASSERT_NO_FATAL_FAILURE(write_read_write(d, par));
    // Taken from the second file, so the factors have passed through two writes and one read in
    // between by the time they are compared.
    const std::string w2 = d.slurp("w2.par");
    const size_t s = w2.find("\nSCALE");
    ASSERT_NE(s, std::string::npos) << w2;
    std::istringstream line(w2.substr(s + 1, w2.find('\n', s + 1) - s - 1));
    std::string kw;
    int n = 0;
    ASSERT_TRUE(line >> kw >> n);
    ASSERT_EQ(n, static_cast<int>(c.scales.size()));
    for (float want : c.scales) {
      float got = 0.0f;
      ASSERT_TRUE(line >> got);
      // A relative limit, since a float holds only about seven digits and these values are large.
      EXPECT_NEAR(got, want, 1e-6f * want);
    }
    EXPECT_EQ(without_first_line(d.slurp("w1.par")), without_first_line(w2));
  }
}

TEST(ParamWriter, GramCharlierTiesAreWrittenAsTheirOwnSection) {
  ModelDir d;
  ASSERT_EQ(d.read_text(fixture("model_rt_level.par"), "mol_01.par"), "");
  ASSERT_EQ(d.st().pointsym_anh.NSYMANH, 2);
  printpar(d.st());
  const std::string w = d.slurp("mol_02.par");
  // The number behind the keyword is the count of definitions, which matches NSYMANH above.
  const size_t gram = w.find("\nGRAMC    2\n");
  ASSERT_NE(gram, std::string::npos);
  EXPECT_LT(w.find("\nANHAR"), gram);
  // Definition 1: atom 1, one order-3 row with two pairs, one order-4 row.
  EXPECT_NE(w.find("\n    1\n    2 -1.  1\n    3  2.  1  1.  2\n    0\n   12  1. 11\n    0\n    0\n    0\n"),
            std::string::npos);
}

// Refined Gram-Charlier coefficients hold more digits than 1PE9.2: the
// file keeps them (read back as the reader's E9.2 fields take them), and
// values that 1PE9.2 holds exactly keep that form.
TEST(ParamWriter, GramCharlierCoefficientsKeepTheirDigits) {
  // The numbers sit in fixed fields of nine columns, so a negative one may touch the number before
  // it: 0.012346-0.020038 is two values. In the form 1PE9.2 the first would shrink to 1.23E-02,
  // while 1.50E-02 loses nothing.
  const std::string anh =
      "ANHAR 1 4\n2  ! O2\n"
      " 0.012346-0.020038 1.50E-02 0.008026-0.012013 0.006088 0.011058-0.008961\n"
      " 0.006984-0.013103\n"
      " 0.001049 0.002011-0.001512 7.30E-04 6.54E-04-0.001148 9.64E-04 0.001153\n"
      "-7.10E-04 5.58E-04 9.64E-04-6.24E-04 7.85E-04 0.001202-9.24E-04\n";
  ModelDir first, second;
  ASSERT_EQ(first.read_text(replaced(kBaseModel, "STOP\n", anh + "STOP\n"), "mol_01.par"), "");
  printpar(first.st());
  const std::string w = first.slurp("mol_02.par");
  EXPECT_NE(w.find(" 1.50E-02"), std::string::npos) << w;
  ASSERT_EQ(second.read_text(w, "mol_02.par"), "");
  const std::vector<float>& a = first.st().param_anh.ANCOEF.at(0);
  const std::vector<float>& b = second.st().param_anh.ANCOEF.at(0);
  // An order-4 atom has 10 + 15 = 25 coefficients. Both sizes are asserted before the loop indexes
  // the vectors.
  ASSERT_EQ(a.size(), 25u);
  ASSERT_EQ(b.size(), 25u);
  for (size_t k = 0; k < 25; ++k)
    EXPECT_NEAR(b[k], a[k], 2e-6f * std::fabs(a[k])) << "coefficient " << k + 1 << "\n" << w;
}

TEST(ParamWriter, GeneralExtinctionKeepsItsSevenCoefficients) {
  ModelDir d;
  ASSERT_EQ(d.read_text(fixture("model_rt_gene.par"), "mol_01.par"), "");
  printpar(d.st());
  const std::string line = line_starting(d.slurp("mol_02.par"), "EXTIN");
  // The keyword takes 5 columns and the seven values 9 each, 68 in all, so this compares every
  // coefficient and leaves the rest of the line free.
  EXPECT_EQ(line.substr(0, 68), "EXTIN  0.01000  0.02000  0.03000  0.00400  0.00500  0.00600  0.70000");
  EXPECT_NE(line.find("GENE"), std::string::npos);
  // An index of 76 puts the four letters in columns 77 to 80.
  EXPECT_LE(line.find("GENE"), 76u);  // within 80 columns, for readers of 80
  d.fresh();
  ASSERT_EQ(d.read_text(d.slurp("mol_02.par"), "mol_02.par"), "");
  EXPECT_FLOAT_EQ(d.st().params.EXTINC[6], 0.7f);
  EXPECT_EQ(d.st().neighbours.extinmodule.CODE, 4);
}

// Extinction coefficients of 100 and more (strong mosaic extinction, a
// domain size) keep a blank before them: written in nine columns they ran
// into the keyword or the value before, and the file stopped its reading.
TEST(ParamWriter, LargeExtinctionCoefficientsReadBack) {
  // With five decimals 151.74883 already takes nine characters, and 12345.6 takes eleven. The last
  // case has its large value in the seventh place, which v1 and v2 do not cover; the loop over all
  // the coefficients does.
  const struct {
    const char* line;
    float v1, v2;
  } cases[] = {{"EXTIN 151.74883\n", 151.74883f, 0.0f},
               {"EXTIN 12345.6\n", 12345.6f, 0.0f},
               {"EXTIN 2.5 250.0 T1+2\n", 2.5f, 250.0f},
               {"EXTIN 0.01 0.02 0.03 0.004 0.005 0.006 1500.0 GENE\n", 0.01f, 0.02f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kBaseModel, "EXTIN 0.05\n", c.line), "mol_01.par"), "");
    // A copy, not a reference: d.fresh() replaces the state it came from.
    const auto before = d.st().params.EXTINC;
    printpar(d.st());
    const std::string w = d.slurp("mol_02.par");
    d.fresh();
    ASSERT_EQ(d.read_text(w, "mol_02.par"), "") << line_starting(w, "EXTIN");
    EXPECT_NEAR(d.st().params.EXTINC[0], c.v1, 1e-5f * c.v1);
    // The lower bound of 1 turns the relative limit into an absolute one for coefficients that are
    // zero.
    EXPECT_NEAR(d.st().params.EXTINC[1], c.v2, 1e-5f * std::max(1.0f, c.v2));
    for (size_t k = 0; k < before.size(); ++k)
      EXPECT_NEAR(d.st().params.EXTINC[k], before[k], 1e-5f * std::max(1.0f, std::fabs(before[k])));
  }
}

TEST(ParamWriter, CellFieldsAreRoundedNotTruncated) {
  struct Case {
    float v;
    const char* cell;
    const char* sigma;
  };
  // Both forms are nine columns wide with four decimals. The cell form drops the zero before the
  // point for values below 1, as in .7500 and -.5000, and the sigma form keeps it. Rounding shows
  // in 12.34567, which gives 12.3457 where cutting would give 12.3456.
  for (const Case& c : {Case{120.0f, " 120.0000", " 120.0000"}, Case{5.4321f, "   5.4321", "   5.4321"},
                        Case{0.75f, "    .7500", "   0.7500"}, Case{0.5f, "    .5000", "   0.5000"},
                        Case{1.0f, "   1.0000", "   1.0000"}, Case{0.0012f, "    .0012", "   0.0012"},
                        Case{0.0f, "    .0000", "   0.0000"}, Case{-0.5f, "   -.5000", "  -0.5000"},
                        Case{109.47122f, " 109.4712", " 109.4712"}, Case{12.34567f, "  12.3457", "  12.3457"}}) {
    EXPECT_EQ(cell_field(c.v), c.cell) << c.v;
    EXPECT_EQ(sigma_field(c.v), c.sigma) << c.v;
  }
}

TEST(ParamWriter, ClearzeroShortensZeros) {
  struct Case {
    const char* in;
    int flag;
    const char* out;
  };
  // A zero becomes "0." followed by blanks, so later numbers keep their columns. That holds for
  // three or six decimals; the zero with five decimals stays as it is. With the flag at 1, -0.012
  // also loses its leading zero and gets a blank in front instead; with 0 it does not.
  for (const Case& c : {Case{"UANI  0.010000  0.000000  0.000000", 1, "UANI  0.010000  0.        0."},
                        Case{" 6.00000  0.000  0.100", 1, " 6.00000  0.     0.100"},
                        Case{"  -0.012  0.000", 1, "   -.012  0."},
                        Case{"  -0.012  0.000", 0, "  -0.012  0."},
                        Case{" 0.00000  0.000", 1, " 0.00000  0."}}) {
    const std::string r = clearzero(c.in, c.flag);
    // The result is blank-padded to 100 characters whatever the input length, so it is trimmed
    // before the comparison.
    EXPECT_EQ(r.size(), 100u);
    EXPECT_EQ(std::string(zlib::trim_right(r)), c.out) << c.in;
  }
  // Only the first 79 columns are kept.
  EXPECT_EQ(std::string(zlib::trim_right(clearzero(std::string(85, 'x'), 1))), std::string(79, 'x'));
}

TEST(ParamWriter, WeightingLineFollowsTheScheme) {
  struct Case {
    const char* scheme;
    float a, b, c;
    const char* line;
  };
  // Trailing zero coefficients are left off: (0.5, 0.02, 0) prints two numbers and (1, 0, 0)
  // prints one, while UNIT prints none. Only GOF3 and UNIT put the scheme directly after WSIG,
  // where it belongs to the data; elsewhere it stands behind the exclamation mark or is missing.
  const Case cases[] = {
      {"FIXD", 1.0f, 0.0f, 0.0f, "WSIG      1.00000   ! weighting scheme "},
      {"FIXD", 0.5f, 0.02f, 0.0f, "WSIG      0.50000      0.02000   ! weighting scheme "},
      {"FIXD", 0.5f, 0.02f, 1.5f, "WSIG      0.50000      0.02000      1.50000   ! weighting scheme  FIXD"},
      {"GOF2", 0.5f, 0.02f, 0.0f, "WSIG      0.50000      0.02000   ! weighting scheme GOF2"},
      {"GOF3", 0.5f, 0.02f, 1.0f, "WSIG GOF3      0.50000      0.02000      1.00000   ! weighting scheme "},
      {"UNIT", 1.0f, 0.0f, 0.0f, "WSIG UNIT   ! weighting scheme "},
  };
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  for (const Case& c : cases) {
    WsigOptions& w = d.st().wsig;
    w.wsig_scheme = c.scheme;
    w.wsig_a = c.a;
    w.wsig_b = c.b;
    w.wsig_c = c.c;
    std::ostringstream out;
    ASSERT_TRUE(writepar(d.st(), out, 60, d.st().params.NATOM, d.st().params.ATOME,
                         d.st().cellmodule.CELLPAR, d.st().cellmodule.CELLSIG));
    EXPECT_EQ(line_starting(out.str(), "WSIG"), c.line) << c.scheme;
  }
}

TEST(ParamWriter, AnisotropicOverallDisplacementReadsBackToTheSameValues) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  ZernaState& st = d.st();
  st.params.UOVERMODE = 2;
  const std::array<float, 6> u{0.02f, 0.03f, 0.025f, 0.001f, -0.004f, 0.002f};
  // The overall tensor is held with both factors, the one per component and the constant, unlike
  // an anisotropic atom's U, which carries only the first. The writer must divide by both to print
  // 0.02000 again.
  for (int k = 0; k < 6; ++k) st.params.OVERU[k] = u[k] * st.cellmodule.UIJFAC[k] * 78.956833f;
  const std::array<float, 6> held = st.params.OVERU;
  std::ostringstream out;
  writepar(st, out, 60, st.params.NATOM, st.params.ATOME, st.cellmodule.CELLPAR, st.cellmodule.CELLSIG);
  const std::string line = line_starting(out.str(), "UOVER");
  EXPECT_EQ(line, "UOVER  0.02000  0.03000  0.02500  0.00100 -0.00400  0.00200   ANI ");
  // Cleared before the section reader is called directly, so that the line is read from a defined
  // starting state and not as a follow-up to the model file.
  st.checkpars.FLAG_BOVER = 0;
  readparkwds(st, "UOVER", line, 1);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(st.params.OVERU[k], held[k], 1e-6f * std::fabs(held[k]) + 1e-9f);

  st.params.UOVERMODE = 1;
  // 7.895683 divided by 78.956833 is 0.1, the value expected on the line. In isotropic mode only
  // the first component is used.
  st.params.OVERU = {7.895683f, 0, 0, 0, 0, 0};
  std::ostringstream iso;
  writepar(st, iso, 60, st.params.NATOM, st.params.ATOME, st.cellmodule.CELLPAR, st.cellmodule.CELLSIG);
  EXPECT_EQ(line_starting(iso.str(), "UOVER"), "UOVER     0.10000   ISO ");
}

TEST(ParamWriter, AxisAtomKeepsItsWholeSymmetryCode) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  ZernaState& st = d.st();
  AtomRec& a = st.params.ATOME[0];
  a.AXSPEC[0] = "O2";
  a.AXSYM[0] = "55501+R1";
  std::ostringstream out;
  writepar(st, out, 60, st.params.NATOM, st.params.ATOME, st.cellmodule.CELLPAR, st.cellmodule.CELLSIG);
  // The code is longer than the plain five digits. It must come out whole, and a blank must still
  // separate it from the next axis atom, or the two names would be read as one.
  EXPECT_NE(out.str().find("\n ZX  O2_SYM55501+R1 O2 "), std::string::npos) << out.str();
}

// The model read from `text`, written, and the written file read again in
// a fresh state; returns the written text.
std::string write_and_reread(ModelDir& d, const std::string& text) {
  // EXPECT is used because ASSERT cannot leave a function that returns a value. On return d holds
  // the state that was read back from the written file, so callers check the model there.
  EXPECT_EQ(d.read_text(text, "mol_01.par"), "");
  printpar(d.st());
  const std::string w = d.slurp("mol_02.par");
  d.fresh();
  EXPECT_EQ(d.read_text(w, "mol_02.par"), "");
  return w;
}

// Axis atoms with symmetry codes of every length, as read and as set in
// the model (text without a code), come back with the same atom and code.
TEST(ParamWriter, EveryAxisFormSurvivesWriting) {
  struct Case {
    const char* text;  // second axis atom of S2 (residue 7) on the axes line
    int axat;
    const char* axsym;
  };
  // The residue number in front is optional, and so is the minus sign, which reverses the axis and
  // makes the atom index negative. The code may follow _sym, _SYM or _SYMM, and is stored without
  // that word. In the last case an axis atom without a code must come back with an empty one.
  const Case cases[] = {
      {"S1_sym55503", 1, "55503"},
      {"7_S1_SYMM55503+R1", 1, "55503+R1"},
      {"-7_S1_SYM55502+R2", -1, "55502+R2"},
      {"1_SYM45601+R1", 1, "45601+R1"},
      {"-S1_SYMM45603+R1", -1, "45603+R1"},
      {"7_O1", 3, ""},  // not S1: the same atom as the first axis atom is repaired
  };
  const std::string base = fixture("model_rt_gene.par");
  for (const Case& c : cases) {
    ModelDir d;
    const std::string text = replaced(base, "XZ 1 S1_sym55503 DIP", std::string("XZ 1 ") + c.text + " DIP");
    ASSERT_EQ(d.read_text(text, "mol_01.par"), "") << c.text;
    // Atom 3 gets an axis atom with a code set in the model, not on a line.
    d.st().params.ATOME[2].AXSPEC[0] = "7_S1";
    d.st().params.ATOME[2].AXSYM[0] = "55502+R1";
    printpar(d.st());
    const std::string w1 = d.slurp("mol_02.par");
    d.fresh();
    ASSERT_EQ(d.read_text(w1, "mol_02.par"), "") << c.text;
    const Params& p = d.st().params;
    EXPECT_EQ(p.ATOME[1].AXAT[1], c.axat) << c.text;
    EXPECT_EQ(p.ATOME[1].AXSYM[1], c.axsym) << c.text;
    EXPECT_EQ(p.ATOME[2].AXAT[0], 1) << c.text;
    EXPECT_EQ(p.ATOME[2].AXSYM[0], "55502+R1") << c.text;
    printpar(d.st());
    EXPECT_EQ(without_first_line(d.slurp("mol_03.par")), without_first_line(w1)) << c.text;
  }
}

// Equal names in two residues: a bare axis name that would read back as
// another atom than the axis atom goes out with its residue; the others
// stay as they were read.
TEST(ParamWriter, AmbiguousAxisNamesCarryTheirResidue) {
  ModelDir d;
  ASSERT_EQ(d.read_text(fixture("model_rt_gene.par"), "mol_01.par"), "");
  Params& p = d.st().params;
  // Atom 3 becomes a second S1, in residue 8, next to atom 1, which is S1 in residue 7. The AXAT
  // indices say which atom is meant, while the bare names in AXSPEC no longer do.
  AtomRec& third = p.ATOME[2];
  third.NAME = "S1";
  third.NRES = 8;
  third.AXSPEC = {"S1", "S2", ""};  // residue 7's atoms, by bare names
  third.AXAT = {1, 2, 0};
  p.ATOME[1].AXSPEC[0] = "S1";  // residue 8's S1
  p.ATOME[1].AXAT[0] = 3;
  p.ATOME[1].AXSYM[0] = "";
  printpar(d.st());
  const std::string w = d.slurp("mol_02.par");
  // Indices 1 and 2 give residue 7 for atom 3's axes, and index 3 gives residue 8 for atom 2's
  // first axis. Atom 2's other axis, S1_sym55503, already reads back as atom 1, so it is written
  // without a residue.
  EXPECT_NE(w.find("\n YZ  7_S1      7_S2 "), std::string::npos) << w;
  EXPECT_NE(w.find("\n XZ  8_S1      S1_sym55503 "), std::string::npos) << w;
  d.fresh();
  ASSERT_EQ(d.read_text(w, "mol_02.par"), "");
  const Params& q = d.st().params;
  EXPECT_EQ(q.ATOME[1].AXAT[0], 3);
  EXPECT_EQ(q.ATOME[1].AXAT[1], 1);
  EXPECT_EQ(q.ATOME[2].AXAT[0], 1);
  EXPECT_EQ(q.ATOME[2].AXAT[1], 2);
}

// The dummy line keeps its label where the reader finds it: after "#".
TEST(ParamWriter, DummyLabelReadsBack) {
  ModelDir d;
  const std::string w = write_and_reread(d, fixture("model_rt_level.par"));
  EXPECT_EQ(line_starting(w, "DUMY "),
            "DUMY   0.500000  0.500000  0.500000     DM1    0      atom #    7   ring centroid  ");
  const Params& p = d.st().params;
  ASSERT_EQ(p.NDUM, 2);
  EXPECT_EQ(p.DUMATO[0], "DM1");
  EXPECT_EQ(p.DUMTXT[0], "ring centroid");
  EXPECT_EQ(p.DUMATO[1], "D2");
  // A dummy without a label must come back with an empty one, not with other text from its line.
  EXPECT_EQ(p.DUMTXT[1], "");
  // Index NATOM is the first entry behind the real atoms, that is, the first dummy.
  EXPECT_FLOAT_EQ(p.ATOME[static_cast<size_t>(p.NATOM)].XYZ[1], 0.5f);
}

// In LEVEL mode an elliptical set is written with its seven kappa'.
TEST(ParamWriter, LevelModeEllipticalSetKeepsEveryKappaPrime) {
  ModelDir d;
  const std::string w = write_and_reread(d, fixture("model_rt_level.par"));
  const Params& p = d.st().params;
  ASSERT_EQ(p.NKP2, 7);
  ASSERT_EQ(p.KAPEL[1], 'E');
  const float expected[7] = {0.95f, 0.96f, 0.97f, 0.98f, 0.99f, 1.01f, 1.02f};
  for (size_t j = 0; j < 7; ++j) EXPECT_FLOAT_EQ(p.KAPA2[1][j], expected[j]) << j;
  EXPECT_FLOAT_EQ(p.KAPA1[1][4], -0.02f);
  // Six tensor components and seven kappa' make 13 numbers. The negative one is written as
  // -.02000, which has the same seven characters as the others, so a blank still separates it from
  // the number before.
  EXPECT_EQ(line_starting(w, "E "),
            "E 1.05000 1.02000 0.98000 0.01000 -.02000 0.03000 0.95000 0.96000 0.97000 0.98000 0.99000 1.01000"
            " 1.02000         !#  2 N3     1");
}

// The overall displacement is written as U, the inverse of the reader's
// conversion: any U of the line's precision is written back as read.
TEST(ParamWriter, OverallDisplacementLineIsTheReadersInverse) {
  ModelDir d;
  ASSERT_EQ(d.read_text(fixture("model_rt_gene.par")), "");
  ZernaState& st = d.st();
  // A fixed seed, so a failing line can be reproduced.
  std::mt19937 gen(7);
  // Whole numbers scaled by 1e-5 give values from -0.99999 to 0.99999 with no digits beyond the
  // five that the line can hold. Only then can the written line be expected to match the input
  // exactly.
  std::uniform_int_distribution<int> five_decimals(-99999, 99999);
  for (int trial = 0; trial < 300; ++trial) {
    std::string line = "UOVER";
    // Laid out just as the writer does it, because the lines are compared as text. The longest
    // value, -0.99999, has eight characters and leaves one blank in its field of nine.
    for (int k = 0; k < 6; ++k) line += fio::fmt_f(five_decimals(gen) * 1e-5, 9, 5);
    line += "   ANI ";
    const std::string iso = "UOVER" + fio::fmt_f(five_decimals(gen) * 1e-5, 12, 5) + "   ISO ";
    for (const std::string& l : {line, iso}) {
      st.checkpars.FLAG_BOVER = 0;
      readparkwds(st, "UOVER", l, 1);
      std::ostringstream out;
      writepar(st, out, 60, st.params.NATOM, st.params.ATOME, st.cellmodule.CELLPAR, st.cellmodule.CELLSIG);
      // Passing needs the conversion on reading and the one on writing to cancel within half a
      // unit of the fifth decimal, for negative values as well.
      ASSERT_EQ(line_starting(out.str(), "UOVER"), l);
    }
  }
}

TEST(ParamWriter, TranslationHintComesOncePerRun) {
  ModelDir d;
  // One atom is moved two cells along X, from 0.35 to 2.35. The suggested translation is -1 along
  // X and zero along the other axes.
  ASSERT_EQ(d.read_text(replaced(kBaseModel, "ATOM 4 H1 MOL 2 0.35", "ATOM 4 H1 MOL 2 2.35")), "");
  // Written twice in one run: the second write must not repeat the hint, which the search from
  // first + 1 confirms.
  printpar(d.st());
  printpar(d.st());
  const std::string l = d.listing();
  const size_t first = l.find("the molecule is located out of unit cell");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(l.find("the molecule is located out of unit cell", first + 1), std::string::npos);
  EXPECT_NE(l.find("  TRAN    -1   0   0  FRAC"), std::string::npos);
}

TEST(ParamWriter, UnwritableFileIsFatalAndNotReportedAsWritten) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel, "mol_01.par"), "");
  ZernaState& st = d.st();
  st.filenames.PARNEXT = (d.dir() / "no_such_folder" / "mol_02.par").string();
  // Set as if an earlier write had succeeded. The failed write has to clear it, or orderly_stop
  // would name a file that does not exist as the last one written.
  st.currentstatus.IWRITTEN = 1;
  // Caught by hand because the message, the path in it and the exit status are all checked, which
  // EXPECT_THROW alone cannot do.
  try {
    printpar(st);
    FAIL() << "no error";
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("CANNOT WRITE MOLECULAR PARAMETERS FILE"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("no_such_folder/mol_02.par"), std::string::npos);
    EXPECT_NE(e.exit_status(), 0);
  }
  EXPECT_EQ(st.currentstatus.IWRITTEN, 0);
  orderly_stop(st);
  EXPECT_EQ(d.listing().find("Last molecular file"), std::string::npos);
}

TEST(ParamWriter, NothingIsWrittenBeforeAParameterFileWasRead) {
  ModelDir d;
  // A valid target name is given, so the refusal must come from the absence of a model and not
  // from an empty file name.
  d.st().filenames.PARNEXT = (d.dir() / "mol_02.par").string();
  EXPECT_THROW(printpar(d.st()), ZernaError);
  EXPECT_FALSE(d.exists("mol_02.par"));
  EXPECT_NE(d.listing().find("MOLECULAR PARAMETERS FILE IS NOT YET DEFINED"), std::string::npos);
}

// A model that went non-finite (a diverged refinement) is never written:
// the error names the value and the earlier file of that name stays.
TEST(ParamWriter, NonFiniteModelIsRefusedAndNothingIsWritten) {
  // Each entry spoils one value in a different section, with NaN and both infinities among them,
  // and gives the name that the error must use for it.
  const std::pair<const char*, std::function<void(ZernaState&)>> cases[] = {
      {"XYZ", [](ZernaState& st) { st.params.ATOME[0].XYZ[1] = std::nanf(""); }},
      {"PLM", [](ZernaState& st) { st.params.ATOME[0].PLM[3] = INFINITY; }},
      {"SCALE FACTOR", [](ZernaState& st) { st.params.SCALEF[0] = -INFINITY; }},
      {"KAPPA SET 1 KAPPA'", [](ZernaState& st) { st.params.KAPA2[0][0] = std::nanf(""); }},
  };
  for (const auto& [field, spoil] : cases) {
    ModelDir d;
    ASSERT_EQ(d.read_text(kBaseModel, "mol_01.par"), "");
    ZernaState& st = d.st();
    // A file of the target name exists beforehand. It must keep its content, so the check has to
    // come before the file is replaced.
    d.write("mol_02.par", "! earlier\n");
    spoil(st);
    const std::string msg = testsupport::fatal_message<ZernaError>([&] { printpar(st); });
    EXPECT_NE(msg.find("NON-FINITE VALUE IN THE MODEL"), std::string::npos) << field;
    EXPECT_NE(msg.find(field), std::string::npos) << msg;
    EXPECT_EQ(d.slurp("mol_02.par"), "! earlier\n");
    // No half-written temporary file may stay behind after the refusal either.
    EXPECT_TRUE(d.temp().temporaries().empty());
  }
}

}  // namespace
}  // namespace zerna::testing
