// The program itself: a command file that declares the shipped atomic table
// and wave functions and asks for a job that needs scattering factors gets
// the scattering summary in zerna.check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scattering_fixture.h"

namespace zerna {
namespace {

const char* kModel = R"(! three light atoms
CELL 10.0 12.0 15.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
KAPPA 3
 1.00 1.00
 1.00 1.00
 1.00 1.00
ATOMS 3
ATOM 1 C1 MOL 1 0.10 0.20 0.30 1.0 1 C
ZX N1 O1 MON K1
UISO 0.02
4.0 0.0
ATOM 2 N1 MOL 1 0.20 0.20 0.30 1.0 1 N
ZX C1 O1 MON K2
UISO 0.02
5.0 0.0
ATOM 3 O1 MOL 1 0.20 0.30 0.30 1.0 1 O
ZX C1 N1 MON K3
UISO 0.02
6.0 0.0
STOP
)";

TEST(ScatteringRun, ZernaWritesTheScatteringSummary) {
  const std::string data = ZERNA_DATA_DIR;
  if (!std::filesystem::exists(data + "/zerna.tab") || !std::filesystem::exists(data + "/WAVEF"))
    GTEST_SKIP() << "data files not there";
  scattest::ScatDir d;
  d.write("model.par", kModel);
  d.write("zerna.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA model.par\nNEUT\nEXIT\n");
  const int rc = testsupport::zerna_status(d.dir().string(), "zerna.inp", "/dev/null", "console.txt");
  EXPECT_EQ(rc, 0) << d.read_file("console.txt");
  const std::string chk = d.read_file("zerna.check");
  EXPECT_NE(chk.find("== Scattering factors summary  (Multipolar Atom)       =="), std::string::npos)
      << d.read_file("console.txt") << d.read_file("zerna.out");
  for (const char* t : {" ------> Chemical type : C   ", " ------> Chemical type : N   ", " ------> Chemical type : O   "})
    EXPECT_NE(chk.find(t), std::string::npos) << t;
  // The carbon core from the 1s shell: two electrons at s = 0.
  const size_t p = chk.find(" core : C   ");
  ASSERT_NE(p, std::string::npos);
  const auto v = scattest::numbers(chk.substr(p + 12, 20));
  ASSERT_FALSE(v.empty());
  EXPECT_NEAR(v[0], 2.0, 1e-3);
}

// A later FILE WAVE reads the tables again from the file it names: one
// without the nitrogen p block ends the run there, with the message of the
// search through that file.
TEST(ScatteringRun, LaterWaveFunctionFileIsTheOneRead) {
  const std::string data = ZERNA_DATA_DIR;
  if (!std::filesystem::exists(data + "/zerna.tab") || !std::filesystem::exists(data + "/WAVEF"))
    GTEST_SKIP() << "data files not there";
  scattest::ScatDir d;
  d.write("model.par", kModel);
  std::string wave = d.read_file(data + "/WAVEF");
  const size_t p = wave.find("\nATOM N p\n");
  ASSERT_NE(p, std::string::npos);
  wave.replace(p, 10, "\nATOM Nx p\n");
  d.write("WAVEF_no_N_p", wave);
  d.write("zerna.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data +
                           "/WAVEF\nFILE PARA model.par\nNEUT\nFILE WAVE WAVEF_no_N_p\nEXIT\n");
  const int rc = testsupport::zerna_status(d.dir().string(), "zerna.inp", "/dev/null", "console.txt");
  EXPECT_NE(rc, 0) << d.read_file("console.txt");
  const std::string lst = d.read_file("zerna.out"), chk = d.read_file("zerna.check");
  EXPECT_NE(lst.find("unexpected end of Wave Functions FILE: WAVEF_no_N_p\nwhile searching ATOM: N     shell: p"),
            std::string::npos)
      << lst;
  // Both readings of the tables looked up the carbon s shell.
  size_t n = 0;
  for (size_t q = chk.find("entering read_wavefct C    s"); q != std::string::npos;
       q = chk.find("entering read_wavefct C    s", q + 1))
    ++n;
  EXPECT_GE(n, 2u);
}

}  // namespace
}  // namespace zerna
