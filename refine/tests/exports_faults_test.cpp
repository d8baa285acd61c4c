// What the export writers report: a number too wide for its field is
// written as asterisks and named (file, field, record) in a warning, once
// per field; a list the writer cuts is reported; a file that cannot be
// created stops the run with the file's name.
#include <gtest/gtest.h>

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
  std::string codes;
  for (int k = 0; k < 21; ++k) codes += " 55501";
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

}  // namespace
}  // namespace zerna
