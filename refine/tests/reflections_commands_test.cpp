// The reflection commands reached through the command interpreter, on the
// test model of the model fixture.
#include "commands/dispatcher.h"
#include "Lib/fortran_io.h"
#include "model_fixture.h"
#include "reflections/reflections.h"

namespace zerna::testing {
namespace {

TEST(Commands, ReflectionWordsReachTheirRoutines) {
  ModelDir m;
  ASSERT_EQ(m.read_text(kBaseModel), "");
  ZernaState& st = m.st();
  st.currentstatus.NTABREAD = 1;
  std::string text;
  for (int h = 1; h <= 4; ++h)
    for (int k = 0; k <= 3; ++k)
      for (int l = 0; l <= 3; ++l) text += fio::free_line({h, k, l, 100.0f / (h + k + l), 1.0f}) + "\n";
  text += fio::free_line({1, 0, 0, 101.0f, 1.0f}) + "\n";  // a repeated measurement
  m.write("data.hkl", text);
  const char* lines[] = {"OMIT 2 2 2", "FILE DATA data.hkl", "HKLI F", "RESO 10 0.5", "FREE HKL 5",
                         "WSIG UNIT", "YMIN 5.0", "WRIT MERG", "WRIT WILS", "WRIT SCAL", "WRIT FREE"};
  std::string err;
  try {
    for (const char* l : lines) command(st, l);
  } catch (const ZernaError& e) {
    err = e.what();
  }
  ASSERT_EQ(err, "");
  EXPECT_EQ(st.options.OBSLETTER, 'F');
  EXPECT_FLOAT_EQ(st.options.RESO[0], 0.05f);
  EXPECT_FLOAT_EQ(st.options.RESO[1], 1.0f);
  EXPECT_EQ(st.data.nobs, 64);  // 65 lines less the OMIT entry
  EXPECT_EQ(st.data.nfree, 12);
  EXPECT_EQ(st.wsig.wsig_scheme, "UNIT");
  EXPECT_FLOAT_EQ(st.options.YCALC_MIN, 5.0f);
  EXPECT_TRUE(m.exists("data_merg.hkl"));
  const std::string lst = m.listing();
  EXPECT_NE(lst.find("Merged reflections:  Nobs= 64  ----> 63"), std::string::npos);
  EXPECT_NE(lst.find("Wilson Plot Analysis"), std::string::npos);
  EXPECT_NE(lst.find("sinTheta  Resolution Scale   Ratio "), std::string::npos);
  EXPECT_NE(lst.find("Write average free rfactors: FREE HKL 5"), std::string::npos);
}

}  // namespace
}  // namespace zerna::testing
