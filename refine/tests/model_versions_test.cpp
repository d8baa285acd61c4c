// Numbered versions of the parameter file and WRIT PARA.
#include <gtest/gtest.h>

#include "model/versions.h"
#include "model_fixture.h"

namespace zerna::testing {
namespace {

TEST(Versions, NextNameOfTheSeries) {
  // The number keeps its leading zeros and grows only on a carry: 009 gives 010 and 99 gives 100.
  // A name without a number gets 01 before the .par suffix, whose case is kept. Another suffix
  // such as .txt is not recognised, so 01 goes to the very end. Leading blanks are dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"mol_01.par", "mol_02.par"},   {"mol_09.par", "mol_10.par"},     {"mol_9.par", "mol_10.par"},
      {"mol_19.par", "mol_20.par"},   {"mol_099.par", "mol_100.par"},   {"mol_99.par", "mol_100.par"},
      {"mol_999.par", "mol_1000.par"}, {"mol_0999.par", "mol_1000.par"}, {"mol_199.par", "mol_200.par"},
      {"mol_1999.par", "mol_2000.par"}, {"model.par", "model01.par"},   {"model", "model01"},
      {"model.PAR", "model01.PAR"},   {"x.par", "x01.par"},             {".par", ".par01"},
      {"run9999.par", "run10000.par"}, {"a19999.par", "a20000.par"},   {"mol.txt", "mol.txt01"},
      {"  /data/run/mol_03.par", "/data/run/mol_04.par"},             {"mol-9.par", "mol-10.par"},
      {"mol_009.par", "mol_010.par"}, {"9", "10"},                      {"", "mol_01.par"},
  };
  for (const auto& [in, out] : cases) {
    std::string name = in;
    fincrement(name);
    EXPECT_EQ(name, out) << "from \"" << in << "\"";
  }
}

// No number gives 0. A hyphen is read as a minus sign, so mol-5 gives -5, and of a longer run only
// the last four digits count: a19999 gives 9999.
TEST(Versions, TrailingNumber) {
  const std::pair<const char*, int> cases[] = {
      {"mol_0012", 12}, {"model", 0}, {"mol-5", -5}, {"a19999", 9999}, {"x7", 7}, {"", 0}, {"  mol_03", 3},
  };
  for (const auto& [in, v] : cases) {
    std::string name = in;
    EXPECT_EQ(getversion(name), v) << in;
  }
}

TEST(Versions, WritParaAdvancesBothNames) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel, "mol_03.par"), "");
  FileNames& fn = d.st().filenames;
  // Reading version 03 already sets the next name to 04. The save moves both names on before it
  // writes, so the file made is 05 and 04 is skipped.
  EXPECT_EQ(fn.PARNEXT, fn.DIR + "mol_04.par");
  savepara(d.st(), "WRIT PARA");
  EXPECT_TRUE(d.exists("mol_05.par"));
  EXPECT_FALSE(d.exists("mol_04.par"));
  EXPECT_EQ(fn.PARFILE, fn.DIR + "mol_04.par");
  EXPECT_EQ(fn.PARNEXT, fn.DIR + "mol_05.par");
  EXPECT_EQ(fn.PARNEXT_BARE, "mol_05.par");
  EXPECT_EQ(d.st().currentstatus.IWRITTEN, 1);
  EXPECT_NE(d.listing().find("WRIT PARA --> mol_05.par"), std::string::npos);

  // After a refinement both names are equal; the next save moves both on.
  fn.PARFILE = fn.PARNEXT;
  savepara(d.st(), "WRIT PARA");
  EXPECT_EQ(fn.PARFILE, fn.DIR + "mol_06.par");
  EXPECT_EQ(fn.PARNEXT, fn.DIR + "mol_06.par");
  EXPECT_TRUE(d.exists("mol_06.par"));
}

TEST(Versions, WritParaWithANameWritesOnceInTheWorkingDirectory) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel, "mol_03.par"), "");
  FileNames& fn = d.st().filenames;
  savepara(d.st(), "WRIT PARA keep.par");
  EXPECT_TRUE(d.exists("keep.par"));
  // A save under a given name leaves the numbered series where it was, so the next plain save is
  // not affected.
  EXPECT_EQ(fn.PARNEXT, fn.DIR + "mol_04.par");
  EXPECT_EQ(fn.PARFILE, fn.DIR + "mol_03.par");
  // The saved file is a complete parameter file of the same model.
  d.fresh();
  ASSERT_EQ(d.read_text(d.slurp("keep.par"), "again.par"), "");
  EXPECT_EQ(d.st().params.NATOM, 4);
}

TEST(Versions, WritParaBeforeFilePara) {
  ModelDir d;
  // The call throws, but the explanation for the user goes to the listing, which is checked
  // separately.
  EXPECT_THROW(savepara(d.st(), "WRIT PARA"), ZernaError);
  EXPECT_NE(d.listing().find("FILE  PARA     should appear before in Zerna input file"), std::string::npos);
}

}  // namespace
}  // namespace zerna::testing
