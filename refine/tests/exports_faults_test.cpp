// What the export writers report: a number too wide for its field is
// written as asterisks and named (file, field, record) in a warning, once
// per field; a list the writer cuts is reported; a file that cannot be
// created stops the run with the file's name.
#include <gtest/gtest.h>
#include <vector>
#include <sstream>
#include <iterator>

#include "Lib/fortran_io.h"
#include "exports_fixture.h"

namespace zerna {
namespace {

using exporttest::ExportDir;

TEST(ExportsFaults, OverflowCutAndUnwritableFile) {
  ExportDir d;
  d.alanine();
  std::string model = d.slurp("mol_01.par");
  model.replace(model.find("SCALE 1 1.00000"), 15, "SCALE 1 1234.5");
  d.model(model);
  // 21 lattice translations: distinct copies, of which 20 are written.
  std::string codes;
  for (int k = 0; k < 21; ++k) codes += " " + std::to_string(5 + k / 5) + std::to_string(5 + k % 5) + "501";
  const auto r = d.run("WRIT SHEL\nWRIT XYZ many.xyz SYM" + codes + "\nWRIT PDB no_such_folder/x.pdb\n", false);
  EXPECT_EQ(r.status, 1);
  const std::string ins = d.slurp("mol_01.ins");
  EXPECT_NE(ins.find("\nFVAR*********\n"), std::string::npos);
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("#### WARNING !!!!!!! NUMBER TOO WIDE FOR ITS FIELD\nfile mol_01.ins, field FVAR, record 18:\n"
                     "value 1234.5 written as asterisks"),
            std::string::npos);
  EXPECT_NE(lst.find("#### WARNING !!!!!!! TEXT CUT TO ITS FIELD\nfile many.xyz, symmetry codes, record 1:\n"
                     "21 given, the first 20 used"),
            std::string::npos);
  EXPECT_EQ(d.slurp("many.xyz").substr(0, 6), "   260");
  EXPECT_NE(lst.find(" File : no_such_folder/x.pdb"), std::string::npos);
  EXPECT_NE(lst.find(" cannot be created"), std::string::npos);
}

// A scale of raw counts (1000 and more) in the files that are read by
// words: the parameter file, the F(000) line and the reflections of FOUR,
// and the columns of WRIT HKL keep a blank between their numbers, with no
// asterisks, and the written model reads back with its scale.
TEST(ExportsFaults, ScaleOfRawCountsKeepsTheFieldsApart) {
  ExportDir d;
  d.alanine();
  // The measured intensities in counts: a million times larger.
  std::istringstream in(d.slurp("data.hkl"));
  std::string counts;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    int h = 0, k = 0, m = 0;
    double i = 0.0, s = 0.0;
    if (w >> h >> k >> m >> i >> s) counts += fio::fmt("(3I4,2F16.1)", {h, k, m, i * 1e6, s * 1e6}) + "\n";
  }
  d.write("counts.hkl", counts);
  std::string model = d.slurp("mol_01.par");
  model.replace(model.find("SCALE 1 1.00000"), 15, "SCALE 1 1000.0");
  d.model(model);
  auto r = d.run("HKLI I FORMAT (3I4,2F16.1)\nFILE DATA counts.hkl\nSELE SCA\nREFI LS 4\n"
                 "WRIT FOUR f.four\nWRIT HKL h.hkl\nWRIT PARA w_01.par\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* f : {"f.four", "h.hkl", "w_01.par"}) {
    const std::string text = d.slurp(f);
    const size_t star = text.find("***");
    EXPECT_EQ(star, std::string::npos) << f << ": " << text.substr(star == std::string::npos ? 0 : star - std::min<size_t>(star, 120), 240);
  }
  // The F(000) line: 14 words, the scale last but one.
  const std::string four = d.slurp("f.four");
  const size_t at = four.find("\n  0   0   0 ");
  ASSERT_NE(at, std::string::npos) << four.substr(0, 400);
  std::istringstream line(four.substr(at + 1, four.find('\n', at + 1) - at - 1));
  std::vector<std::string> words{std::istream_iterator<std::string>(line), std::istream_iterator<std::string>()};
  ASSERT_EQ(words.size(), 14u) << line.str();
  EXPECT_GT(std::stod(words[12]), 100.0) << line.str();
  // Every reflection line of WRIT HKL has its 11 words (after the '!').
  std::istringstream hkl(d.slurp("h.hkl"));
  int lines = 0;
  for (std::string l; std::getline(hkl, l);) {
    std::istringstream w(l);
    std::vector<std::string> v{std::istream_iterator<std::string>(w), std::istream_iterator<std::string>()};
    if (v.size() < 4 || v[0].find_first_not_of("-0123456789") != std::string::npos) continue;
    ++lines;
    EXPECT_EQ(v.size(), 12u) << l;
  }
  EXPECT_GT(lines, 100);
  const std::string w1 = d.slurp("w_01.par");
  d.model(w1);
  r = d.run("WRIT PARA w2_01.par\n", false);
  ASSERT_EQ(r.status, 0) << r.console;
  auto scale_of = [](const std::string& par) {
    std::istringstream w(par.substr(par.find("\nSCALE") + 1));
    std::string kw;
    int n = 0;
    double v = 0.0;
    w >> kw >> n >> v;
    return v;
  };
  EXPECT_GT(scale_of(w1), 999.0) << w1.substr(0, 1500);
  EXPECT_EQ(scale_of(d.slurp("w2_01.par")), scale_of(w1));
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// Names of the structure-factor files: a name on the line lies in the
// working directory, else the next parameter file's base with the
// writer's suffix and keyword.
TEST(ExportsNames, StructureFactorFiles) {
  exporttest::ExportDir d;
  d.alanine();
  const auto r = d.run(
      "WRIT FOUR\nWRIT FCNS f.fcns\nWRIT FCF4 name.fcf\nWRIT FCFW mol.fcf\nWRIT FCFW3\nWRIT FCAL STAT mol.fcal\n"
      "WRIT FCAL STAT BIN\nWRIT FPOT\nWRIT FDEF STAT\nWRIT HKL\nWRIT HKL x.hkl\n");
  ASSERT_EQ(r.status, 0) << r.console;
  for (const char* f : {"mol_02.FOUR", "f.fcns", "name.fcf", "mol.fcf", "mol_02.w3.fcf", "mol.fcal",
                        "mol_02_STAT.FCAL.bin", "mol_02_DYNA.FPOT", "mol_02_STAT.FDEF", "mol_02.hkl", "x.hkl"})
    EXPECT_TRUE(d.exists(f)) << f;
  EXPECT_NE(d.slurp("mol_02_STAT.FDEF").find("! Fcalc(unit_cell_content)  STAT : Uij=0      \n"), std::string::npos);
  EXPECT_EQ(d.slurp("f.fcns").find("   0   0   0"), std::string::npos) << "an FCNS file has no F(000) line";
  // The F(000) line of FOUR, and (1 1 1)-type reflections kept while a
  // zero-index reflection below 0.001 is not.
  EXPECT_NE(d.slurp("mol_02.FOUR").find("\n  0   0   0 0.000    192.000    192.000    0.0"), std::string::npos);
  EXPECT_EQ(d.slurp("mol.fcal").find("\n   0    0    1 "), std::string::npos) << "0 0 1 is absent in P212121";
  EXPECT_EQ(d.slurp("zerna.out").find("OUTPUT WRITTEN AGAIN"), std::string::npos);
}

// The Fourier files leave out the reflections beyond DELF: the listing
// counts them, as many as the file lacks.
TEST(ExportsNames, FourierFilesCountTheReflectionsBeyondDelf) {
  exporttest::ExportDir d;
  d.alanine();
  const auto all = d.run("WRIT FCNS all.fcns\n");
  ASSERT_EQ(all.status, 0) << all.console;
  EXPECT_EQ(d.slurp("zerna.out").find("beyond DELF"), std::string::npos);
  const auto r = d.run("DELF 2\nWRIT FCNS cut.fcns\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const long n_all = testsupport::count_of(d.slurp("all.fcns"), "INDEX"), n_cut = testsupport::count_of(d.slurp("cut.fcns"), "INDEX");
  ASSERT_GT(n_all, n_cut);
  EXPECT_NE(d.slurp("zerna.out").find(" " + std::to_string(n_all - n_cut) + " reflections with |Yo-Yc| beyond DELF 2.0 sigma are left out"),
            std::string::npos) << d.slurp("zerna.out");
}

// The structure factors before and after a refinement that leaves the
// version as it was go to one name: the second replaces the first, and
// the run says so (once, naming the file); a file named on its line is
// its own.
TEST(ExportsNames, AFileWrittenAgainInOneRunIsWarnedOf) {
  exporttest::ExportDir d;
  d.alanine();
  const auto r = d.run("WRIT FCAL\nWRIT FCAL before.fcal\nSELE SCA\nREFI LS 1\nWRIT FCAL\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(testsupport::count_of(lst, "OUTPUT WRITTEN AGAIN"), 1) << lst;
  EXPECT_NE(lst.find("the file mol_02_DYNA.FCAL, written earlier by this run, is replaced"), std::string::npos) << lst;
  EXPECT_NE(r.console.find("mol_02_DYNA.FCAL, written earlier by this run, is replaced"), std::string::npos);
  EXPECT_TRUE(d.exists("before.fcal"));
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// A structure-factor file, a reflection list or a CIF written without a
// single reflection (every one outside the SINT range, or a file of TBAR
// lines only) is a file of headers, and the CIF would report R = 0: the
// run stops instead and leaves no such file.
TEST(ExportsFaults, WritersWithoutReflectionsStopTheRun) {
  struct Writer {
    const char* command;
    const char* file;
  };
  const Writer writers[] = {
      {"WRIT FOUR f.four", "f.four"}, {"WRIT FCNS f.fcns", "f.fcns"}, {"WRIT FCF f.fcf", "f.fcf"},
      {"WRIT FCF3 f.fcf", "f.fcf"},   {"WRIT FCF4 f.fcf", "f.fcf"},   {"WRIT FCFW f.fcf", "f.fcf"},
      {"WRIT CIF", "mol_01.CIF"},     {"WRIT CIFM", "mol_01_M.CIF"},  {"WRIT HKL h.hkl", "h.hkl"},
      {"WRIT DELY", "mol_02.DELY.hkl"}, {"WRIT MISS", "missing.hkl"}, {"WRIT MERG", "data_merg.hkl"},
  };
  struct Data {
    const char* name;
    const char* extra;  // lines before the writer
    bool tbar_only;
  };
  const Data inputs[] = {{"AllOutsideSint", "SINT 1.9 2.0\n", false}, {"OnlyTbar", "", true}};
  for (const Data& in : inputs)
    for (const Writer& w : writers) {
      exporttest::ExportDir d;
      d.alanine();
      if (in.tbar_only) d.write("data.hkl", "TBAR 0.02\n");
      const auto r = d.run(std::string(in.extra) + w.command + "\n");
      const std::string what = std::string(in.name) + " " + w.command;
      EXPECT_NE(r.status, 0) << what << r.console;
      EXPECT_NE(r.console.find(": no reflections to write"), std::string::npos) << what << r.console;
      EXPECT_NE(d.slurp("zerna.out").find(": no reflections to write"), std::string::npos) << what;
      EXPECT_FALSE(d.exists(w.file)) << what;
    }
  // Every reflection in the free set: the CIF's R factors would be those
  // of an empty working set.
  for (const char* cif : {"WRIT CIF", "WRIT CIFM"}) {
    exporttest::ExportDir d;
    d.alanine();
    const auto r = d.run(std::string("FREE HKL 1\n") + cif + "\n");
    EXPECT_NE(r.status, 0) << cif << r.console;
    EXPECT_NE(r.console.find(": no reflections outside the free set"), std::string::npos) << cif << r.console;
    EXPECT_FALSE(d.exists("mol_01.CIF") || d.exists("mol_01_M.CIF")) << cif;
  }
  // Every reflection deleted as disagreeable (DELF far below the model's
  // misfit): the writers would hold their headers only.
  for (const char* w : {"WRIT FCF4 f.fcf", "WRIT FOUR f.four", "WRIT CIF"}) {
    exporttest::ExportDir d;
    d.alanine();
    const auto r = d.run(std::string("DELF 0.0001\n") + w + "\n");
    EXPECT_NE(r.status, 0) << w << r.console;
    EXPECT_NE(r.console.find(": no reflections left to write"), std::string::npos) << w << r.console;
    EXPECT_FALSE(d.exists("f.fcf") || d.exists("f.four") || d.exists("mol_01.CIF")) << w;
  }
  // Calculated structure factors over a range without a reflection.
  const Writer generated[] = {{"RESO 100 90\nWRIT FCAL x.fcal", "x.fcal"},
                              {"RESO 100 90\nWRIT FDEF x.fdef", "x.fdef"},
                              {"SINT 0.001 0.002\nWRIT FPOT x.fpot", "x.fpot"}};
  for (const Writer& w : generated) {
    exporttest::ExportDir d;
    d.alanine();
    const auto r = d.run(std::string(w.command) + "\n", false);
    EXPECT_NE(r.status, 0) << w.command << r.console;
    EXPECT_NE(r.console.find(": no reflections to write"), std::string::npos) << w.command << r.console;
    EXPECT_FALSE(d.exists(w.file)) << w.command;
  }
  // With reflections the same writers end the run normally.
  exporttest::ExportDir d;
  d.alanine();
  std::string all;
  for (const Writer& w : writers) all += std::string(w.command) + "\n";
  const auto r = d.run(all);
  ASSERT_EQ(r.status, 0) << r.console;
  for (const Writer& w : writers) EXPECT_TRUE(d.exists(w.file)) << w.command;
}

}  // namespace
}  // namespace zerna
