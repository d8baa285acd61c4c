// Reader of the wave-function files, both layouts, on small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scattering/wavefunctions.h"
#include "scattering_fixture.h"

namespace zerna {
namespace {

using scattest::ScatDir;

// Each block is a header, a line "l nsto nao", then nsto rows of n, zeta and nao coefficients. The
// second "ATOM C s" block has its own exponent, 9.9, so a reader that went past the first match
// would show it.
const char* kNonRel =
    "! test wave functions\n"
    "\n"
    "ATOM C s extra words\n"
    "0 3 2\n"
    " 1  5.0  0.9  -0.2  ! comment after the values\n"
    " 2S 2.0  0.1   0.6\n"
    " 2  1.0  0.0   0.5\n"
    "ATOM C P\n"
    "1 2 1\n"
    " 2  2.5  0.6\n"
    " 2  1.2  0.5\n"
    "ATOM C s\n"
    "0 1 1\n"
    " 1  9.9  1.0\n"
    "-ATOM O    s\n"
    "0 1 1\n"
    " 1  7.5  1.0\n";

Clementi request(const std::string& chem, char shell) {
  Clementi c;
  c.chem = chem;
  c.shell = shell;
  return c;
}

TEST(ScatteringWaveFile, ReadsBlocksLabelsAndNormalisation) {
  ScatDir d;
  const WaveFile wf{d.write("w.txt", kNonRel), ""};
  Clementi s = request("C", 's');
  read_wavefct(d.st(), wf, s);
  ASSERT_EQ(s.nsto, 3);
  ASSERT_EQ(s.nao, 2);
  EXPECT_EQ(s.l, 0);
  EXPECT_EQ(s.n[1], 2);  // label 2S
  EXPECT_FLOAT_EQ(s.zeta[0], 5.0f);
  EXPECT_FLOAT_EQ(s.c(0, 0), 0.9f);
  EXPECT_FLOAT_EQ(s.c(1, 0), -0.2f);
  EXPECT_FLOAT_EQ(s.c(1, 2), 0.5f);
  EXPECT_FLOAT_EQ(s.rn[2], slater_norm(2, 1.0f));
  // First answering block wins; upper-case shell letters answer.
  Clementi p = request("C", 'p');
  read_wavefct(d.st(), wf, p);
  EXPECT_EQ(p.l, 1);
  EXPECT_EQ(p.nsto, 2);
  // Fixed-column header; a suffix after "_" searches the element.
  Clementi o = request("O_c", 's');
  read_wavefct(d.st(), wf, o);
  EXPECT_FLOAT_EQ(o.zeta[0], 7.5f);
  // The request keeps its full name while the search uses the part before "_", and the check file
  // records the substitution.
  EXPECT_NE(d.check().find("searching for chem type: O_c  -> O"), std::string::npos);
  write_wavefct(d.st(), s);
  EXPECT_NE(d.check().find("Slater Type Orbital No  2 -- nl =  2 -- zeta =  2.00000"), std::string::npos);
}

TEST(ScatteringWaveFile, OpensUnderTheWorkingDirectory) {
  ScatDir d;
  d.write("wf.dat", kNonRel);
  Clementi s = request("C", 's');
  // The second member is put before the name as it stands, so it carries its own trailing slash.
  read_wavefct(d.st(), WaveFile{"wf.dat", d.dir().string() + "/"}, s);
  EXPECT_EQ(s.nsto, 3);
}

TEST(ScatteringWaveFile, FaultyFilesStopTheRun) {
  struct Case {
    const char* text;
    const char* chem;
    char shell;
    const char* expect;
  };
  // A bad header stops the search even when a good block follows, as the "g" shell before a valid
  // "C s" shows. Element names are case-sensitive: "ATOM c s" does not answer a request for C, and
  // the search runs to the end of the file.
  const Case cases[] = {
      {"ATOM C\n0 1 1\n1 1.0 1.0\n", "C", 's', "expecting 3 character_chains"},
      {"ATOM C g\n0 1 1\n1 1.0 1.0\nATOM C s\n0 1 1\n1 1.0 1.0\n", "C", 's', "expecting  s/p/d/f  shell"},
      {"ATOM C f\n4 1 1\n4 1.0 1.0\n", "C", 'f', "Cannot go beyond  spdf"},
      {"ATOM C s\n0 1 1\n0 1.0 1.0\n", "C", 's', "expecting  a positive integer number"},
      {"ATOM C s\n0 1 1\nXS 1.0 1.0\n", "C", 's', "Cannot read integer in shell"},
      {"ATOM C s\n0 1 2\n1S 1.0 1.0\n", "C", 's', "expecting Shell, Zeta and"},
      {"ATOM C s\n0 3 1\n1 1.0 1.0\n", "C", 's', "Unexpected End of WAVE FILE"},
      {"ATOM C s\n", "C", 's', "Unexpected end of WAVEF FILE"},
      {"ATOM c s\n0 1 1\n1 1.0 1.0\n", "C", 's', "unexpected end of Wave Functions FILE"},
      {"ATOM C s\nzero\n", "C", 's', "expecting 3 Numbers  l nsto nao"},
  };
  for (const Case& c : cases) {
    ScatDir d;
    const WaveFile wf{d.write("w.txt", c.text), ""};
    Clementi r = request(c.chem, c.shell);
    const std::string msg = d.fatal([&] { read_wavefct(d.st(), wf, r); });
    EXPECT_NE(msg.find(c.expect), std::string::npos) << c.text << "\n--> " << msg;
  }
}

TEST(ScatteringWaveFile, OverflowingBlocksAreRefusedNamingFileAndLine) {
  ScatDir d;
  std::string big = "! header\nATOM C s\n0 16 1\n";
  for (int i = 0; i < 16; ++i) big += "1 " + std::to_string(1.0 + i) + " 0.1\n";
  const WaveFile wf{d.write("big.txt", big), ""};
  Clementi r = request("C", 's');
  std::string msg = d.fatal([&] { read_wavefct(d.st(), wf, r); });
  EXPECT_NE(msg.find("more than 15 Slater functions"), std::string::npos) << msg;
  EXPECT_NE(msg.find("big.txt  line 3"), std::string::npos) << msg;

  // With nao = 1 a row may hold one coefficient/exponent pair after n; this one holds two, and the
  // message names the row itself.
  const WaveFile rel{d.write("Su_Coppens_rel.txt", "ATOM C p\n1 1 1\n2 0.5 1.0 0.5 2.0\n"), ""};
  Clementi p = request("C", 'p');
  msg = d.fatal([&] { read_wavefct_relativ(d.st(), rel, p); });
  EXPECT_NE(msg.find("more coefficient/exponent pairs"), std::string::npos) << msg;
  EXPECT_NE(msg.find("line 3"), std::string::npos) << msg;
}

// Here every orbital has its own exponents, so nsto rows for nao orbitals become nsto * nao
// functions, stored orbital by orbital: 3 * 2 = 6. Row r of orbital o, both from 0, lands at o * 3
// + r, so the pair "0.2 4.0" of the second row is function 4, with its coefficient in c(1, 4) and
// zero for the other orbital.
TEST(ScatteringWaveFile, RelativisticBlocksExpandPerOrbital) {
  ScatDir d;
  const char* text =
      "-ATOM Fe  p-\n"
      "1 3 2\n"
      "2 0.5 9.0 0.1 8.0\n"
      "2P 0.4 5.0 0.2 4.0\n"
      "3 0.3 2.0\n";
  const WaveFile wf{d.write("w_Su_Coppens.txt", text), ""};
  // The text has no comment lines, so the file name alone selects the relativistic layout.
  EXPECT_EQ(choose_wavef(d.st(), wf), 1);
  Clementi c = request("Fe", 'p');
  read_wavefct_relativ(d.st(), wf, c);
  ASSERT_EQ(c.nsto, 6);
  EXPECT_EQ(c.nao, 2);
  // Functions 1..3 carry orbital 1's exponents and coefficients only there.
  EXPECT_FLOAT_EQ(c.zeta[0], 9.0f);
  EXPECT_FLOAT_EQ(c.c(0, 1), 0.4f);
  EXPECT_FLOAT_EQ(c.c(1, 1), 0.0f);
  EXPECT_FLOAT_EQ(c.zeta[3], 8.0f);
  EXPECT_FLOAT_EQ(c.c(1, 4), 0.2f);
  EXPECT_FLOAT_EQ(c.c(0, 4), 0.0f);
  // A line with fewer pairs: zero coefficient and normalisation.
  EXPECT_FLOAT_EQ(c.zeta[5], 0.0f);
  EXPECT_FLOAT_EQ(c.rn[5], 0.0f);
  EXPECT_EQ(c.n[4], 2);

  // A "p-" header answers a request for 'p' above, but "p+" ends the run.
  const WaveFile bad{d.write("x_Su_Coppens.txt", "ATOM Fe p+\n1 1 1\n2 1.0 1.0\n"), ""};
  Clementi b = request("Fe", 'p');
  const std::string msg = d.fatal([&] { read_wavefct_relativ(d.st(), bad, b); });
  EXPECT_NE(msg.find("Expecting  s/p/d/f  shell"), std::string::npos) << msg;
}

TEST(ScatteringWaveFile, ChoosesTheLayoutFromNameAndComments) {
  ScatDir d;
  EXPECT_EQ(choose_wavef(d.st(), WaveFile{d.write("plain.txt", "! Hartree-Fock\n\nATOM C s\n"), ""}), 0);
  // This name gives no hint, so the leading comment decides.
  EXPECT_EQ(choose_wavef(d.st(), WaveFile{d.write("rel.txt", "! tables of Su and Coppens\nATOM C s\n"), ""}), 1);
  std::string msg = d.fatal([&] { choose_wavef(d.st(), WaveFile{"", ""}); });
  EXPECT_NE(msg.find("Wave Functions file was not declared yet"), std::string::npos);
  msg = d.fatal([&] { choose_wavef(d.st(), WaveFile{"no_such_file", ""}); });
  EXPECT_NE(msg.find("WAVE FUNCTIONS File not found:"), std::string::npos);
  // A file must hold some line other than comments before a layout is chosen.
  msg = d.fatal([&] { choose_wavef(d.st(), WaveFile{d.write("c.txt", "! only\n! comments\n"), ""}); });
  EXPECT_NE(msg.find("Unable to read Wave-Functions File"), std::string::npos);
}

}  // namespace
}  // namespace zerna
