// readtab and the atomic table file: small fixtures of our own, and the
// shipped data/zerna.tab with data/WAVEF.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "scattering/atomic_tables.h"
#include "scattering/radial_functions.h"
#include "scattering_fixture.h"

namespace zerna {
namespace {

using scattest::ScatDir;

// One-function orbitals, so every shell density integrates to its
// population exactly.
const char* kWave =
    "! small test wave functions\n"
    "ATOM C s\n"
    "0 2 2\n"
    "1 5.7 1.0 0.0\n"
    "2 1.6 0.0 1.0\n"
    "ATOM C p\n"
    "1 1 1\n"
    "2 1.6 1.0\n"
    "ATOM Fe d\n"
    "2 1 1\n"
    "3 2.4 1.0\n";

std::string block(const std::string& name, const std::string& extra = "", bool with32 = true) {
  std::string b = "CHEM " + name + "\n"
                  "CORE WAVE [C] 1s2\n"
                  "VALE 4.0 WAVE [C] 2s2 2p2\n"
                  "MONO 4.0 SLAT 2 3.5\n"
                  "DIPO SLAT 2 3.0 ! a comment after the values\n"
                  "quad SLAT 2 3.0\n"
                  "Octa SLAT 3 3.0\n"
                  "HEXA SLAT 4 3.0\n";
  if (with32) b += "32PO SLAT 5 3.0\n";
  return b + extra;
}

struct Tables {
  ScatDir d;
  void setup(const std::vector<std::string>& types, const std::string& table, const std::string& wave = kWave) {
    d.model(types);
    d.st().runfiles.TABLFILE = d.write("zerna.tab", table);
    d.st().runfiles.WAVEFILE = d.write("WAVEF", wave);
  }
  ZernaState& st() { return d.st(); }
  int t(const std::string& name) {
    for (int i = 0; i < st().chemtypes.NCHEMTYP; ++i)
      if (st().chemtypes.CHEMTYP[i] == name) return i;
    return -1;
  }
  const float* row(const std::string& name, int r) { return st().scafacts.fz_row(t(name), r); }
};

TEST(ScatteringTables, ReadsWaveAndSlaterEntries) {
  Tables T;
  T.setup({"C"}, block("C") + "STOP\n");
  readtab(T.st());
  const ScaFacts& sf = T.st().scafacts;
  EXPECT_EQ(T.st().currentstatus.NTABREAD, 1);
  EXPECT_NEAR(sf.FXDIF[0], 2.0f, 1e-4);     // core in electrons
  EXPECT_NEAR(sf.fz_row(0, 0)[0], 1.0f, 1e-4);  // valence per electron
  EXPECT_NEAR(sf.fz_row(0, 1)[0], 1.0f, 1e-6);  // Slater monopole
  EXPECT_EQ(sf.nxr[0], -3);
  EXPECT_EQ(sf.nxr[1], 2);
  EXPECT_EQ(sf.nxr[6], 5);
  EXPECT_FLOAT_EQ(sf.zeta[1], 3.5f);
  float x[90];
  table_x_grid(x);
  EXPECT_NEAR(sf.fz_row(0, 2)[10], gint(4, 1, 1.8897161f * 3.0f, x[10]), 1e-7);
  EXPECT_FLOAT_EQ(T.st().param_ref.PARZ[0][0], 4.0f);
  EXPECT_FLOAT_EQ(T.st().param_ref.PARZ[0][1], 4.0f);
  EXPECT_EQ(T.st().runstatus.IWAVEREAD, 1);
  // Gaussian scatterer of the type, and the summary on the check file.
  EXPECT_NEAR(sf.fdifsph[0] + sf.fdifsph[1] + sf.fdifsph[2] + sf.fdifsph[3] + sf.fdifsph[4] + sf.fdifsph[5], 6.0f,
              1e-3);
  const std::string chk = T.d.check();
  EXPECT_NE(chk.find("== Scattering factors summary  (Multipolar Atom)       =="), std::string::npos);
  EXPECT_NE(chk.find(" ------> Chemical type : C   "), std::string::npos);
  EXPECT_NE(chk.find(" n of r**n:      -3       2       2       2       3       4       5"), std::string::npos) << chk;
  EXPECT_NE(chk.find(" 32-poles      :  C   "), std::string::npos);
  EXPECT_NE(chk.find("  2.00000"), std::string::npos);
}

TEST(ScatteringTables, PopulationChecksWarnUnlessExempt) {
  Tables T;
  const std::string odd = "CHEM C\nCORE WAVE [C] 1s2\nVALE 4.0 WAVE [C] 2s2 2p1.5\nMONO 4.0 SLAT 2 3.5\n"
                          "DIPO SLAT 2 3.0\nQUAD SLAT 2 3.0\nOCTA SLAT 3 3.0\nHEXA SLAT 4 3.0\n";
  std::string q1 = odd;
  q1.replace(5, 1, "Q1");
  T.setup({"C", "Q1"}, odd + q1);
  // The anomalous table the program would take, so that only the
  // population check warns.
  T.st().runfiles.ANOMFILE = std::string(ZERNA_DATA_DIR) + "/asf_Kissel.dat";
  readtab(T.st());
  const std::string lst = T.d.listing();
  EXPECT_NE(lst.find("#### WARNING !!!!!!! Nval <> sum(pops)"), std::string::npos);
  EXPECT_NE(lst.find("C          4       3"), std::string::npos) << lst;
  EXPECT_EQ(lst.find("Q1         4       3"), std::string::npos);
  EXPECT_EQ(T.st().warnmodule.listing, 1);
  // 2s2 + 2p1.5 electrons, per electron at s = 0.
  EXPECT_NEAR(T.row("C", 0)[0], 1.0f, 1e-4);
}

TEST(ScatteringTables, TypeWithoutThirtyTwoPoleStartsClean) {
  // The second type has no 32PO entry: it must get exactly what it gets
  // when read alone, not the row of the type read before it.
  Tables both;
  both.setup({"C", "N"}, block("C") + block("N", "", false));
  readtab(both.st());
  Tables alone;
  alone.setup({"N"}, block("C") + block("N", "", false));
  readtab(alone.st());
  const int tb = both.t("N"), ta = alone.t("N");
  EXPECT_EQ(both.st().scafacts.nxr[tb * 7 + 6], 0);
  EXPECT_EQ(alone.st().scafacts.nxr[ta * 7 + 6], 0);
  EXPECT_FLOAT_EQ(both.st().scafacts.zeta[tb * 7 + 6], alone.st().scafacts.zeta[ta * 7 + 6]);
  for (int r = 0; r < 7; ++r)
    for (int q = 0; q < 90; ++q)
      ASSERT_FLOAT_EQ(both.st().scafacts.fz_row(tb, r)[q], alone.st().scafacts.fz_row(ta, r)[q]) << r << " " << q;
  // Without entry the row is the n = 0 Slater function of the monopole's exponent.
  float x[90];
  table_x_grid(x);
  EXPECT_NEAR(both.row("N", 6)[20], gint(2, 5, 1.8897161f * 3.5f, x[20]), 1e-9);
  // With only six orders the summary ends the block with the bare heading.
  EXPECT_NE(both.d.check().find(" 32-poles      :  \n"), std::string::npos);
}

TEST(ScatteringTables, FormTablesAndFileLayout) {
  std::string form;
  for (int m = 0; m < 10; ++m) {
    if (m == 2) form += "\n";  // one blank line before a data line is allowed
    // A core of 2 electrons (the element's limit counts f(0)).
    for (int i = 0; i < 8; ++i) form += " " + std::to_string(2.0 - 0.02 * (8 * m + i));
    form += "\n";
  }
  const std::string table =
      "some text before the first block\n"
      "chem C\n"                         // lower case opens nothing
      "CHEM Cxyzw is cut to four characters\n"
      "CORE FORM WAVE 1s2\n" + form +    // FORM wins over WAVE
      "VALE 4.0 SLAT 2 3.0 WAVE 2s2\n"   // SLAT wins over WAVE
      "MONO 4.0 FORM\n" + form +
      "DIPO SLAT 2 3.0\nQUAD SLAT 2 3.0\nOCTA SLAT 3 3.0\nHEXA SLAT 4 3.0\n"
      "32PO SLAT 5 9.0\n32PO SLAT 5 4.0\n"  // the last 32PO counts
      "CHEM Cxyz\nCORE FORM\n";             // a second block of the same name is never read
  Tables T;
  T.setup({"Cxyz"}, table);
  readtab(T.st());
  const ScaFacts& sf = T.st().scafacts;
  EXPECT_NEAR(sf.FXDIF[0], 2.0f, 1e-6);
  EXPECT_NEAR(sf.FXDIF[79], 2.0f - 0.02f * 79, 1e-5);
  for (int j = 80; j < 90; ++j) EXPECT_EQ(sf.FXDIF[j], 0.0f);
  EXPECT_EQ(sf.nxr[0], 2);
  EXPECT_EQ(sf.nxr[1], -1);
  EXPECT_NEAR(sf.fz_row(0, 1)[40], 2.0f - 0.02f * 40, 1e-5);
  EXPECT_FLOAT_EQ(sf.zeta[6], 4.0f);
}

TEST(ScatteringTables, FaultyBlocksStopTheRunWithTheirMessage) {
  struct Case {
    std::string table;
    const char* expect;
  };
  const std::string good = block("C");
  auto without = [&](const std::string& kw) {
    std::string b = good;
    size_t p = b.find(kw);
    b.erase(p, b.find('\n', p) - p + 1);
    return b;
  };
  std::string form7 = "CHEM C\nCORE FORM\n";
  for (int m = 0; m < 10; ++m) form7 += m == 2 ? "1 2 3 4 5 6 7\n" : "1 2 3 4 5 6 7 8\n";
  const Case cases[] = {
      {without("Octa"), "missing keyword OCTA  in 'zerna.tab' file"},
      {good + "DIPO SLAT 2 3.0\n", "multiple declaration of keyword DIPO  in 'zerna.tab' file"},
      {without("Octa") + "DIPO SLAT 2 3.0\n", "multiple declaration of keyword DIPO"},
      {"STOP\n" + good, "Chemical not found before 'STOP' in TABLe file"},
      {block("N"), "atom chemical type C     not found in TABLe FILE"},
      {form7, "FORM FACTORS line  3/10  is: 1 2 3 4 5 6 7"},
      {"CHEM C\nCORE 1s2\n", "Missing 'FORM' or 'WAVE' key for CORE"},
      {"CHEM C\nCORE WAVE [C] 1s2\nVALE four WAVE 2s2\n", "expecting VALE Nval"},
      {"CHEM C\nCORE WAVE [C] 1s2\nVALE 4.0 2s2\n", "Missing 'WAVE' or 'SLAT' keyword in VALE line"},
      {"CHEM C\nCORE WAVE [C] 1s2\nDIPO SLAT x\n", "expecting: DIPO SLAT   Nl  Zeta"},
      {"CHEM C\nCORE WAVE [C] 1s2 1s2\n", "duplicate orbital in atomic table file"},
      {"CHEM C\nCORE WAVE [C] 1s\n", "error reading orbital populations in zerna.tab"},
      {"CHEM C\nCORE WAVE [C] none\n", "NO s p d f orbital found in line"},
      {"CHEM C\nVALE 1.0 SLAT 2 0.0\n" + without("VALE").substr(7), "IMPOSSIBLE VALUE 0.0 OF VALE SLATER EXPONENT zeta"},
      {good + "ANOM abc\n", "ANOM: expecting f' & f'' values"},
  };
  for (const Case& c : cases) {
    Tables T;
    T.setup({"C"}, c.table);
    const std::string msg = T.d.fatal([&] { readtab(T.st()); });
    EXPECT_NE(msg.find(c.expect), std::string::npos) << c.table << "\n--> " << msg;
  }
}

// The wave functions as readtab reads them (the file once, its blocks
// looked up in memory): a missing file or block and a damaged block end the
// run with the message of a reading of the file itself, naming the line.
TEST(ScatteringTables, WaveFunctionFileFaultsEndTheReadingOfTheTables) {
  struct Case {
    const char* wave;  // nullptr: no such file
    const char* expect;
  };
  const Case cases[] = {
      {nullptr, "WAVE FUNCTIONS File not found:"},
      {"! no carbon p\nATOM C s\n0 2 2\n1 5.7 1.0 0.0\n2 1.6 0.0 1.0\nATOM N p\n1 1 1\n2 1.9 1.0\n",
       "while searching ATOM: C     shell: p"},
      {"ATOM C s\n0 2 2\n1 5.7 1.0 0.0\n2 1.6 0.0 1.0\n! p below\nATOM C\n1 1 1\n2 1.6 1.0\n",
       "expecting 3 character_chains :  ATOM chem shell"},
      {"ATOM C s\n0 2 2\n1 5.7 1.0 0.0\n2 1.6 0.0 1.0\nATOM C p\n1 1 1\n2 -1.6 1.0\n",
       "file: WAVEF   line 7 : 2 -1.6 1.0"},
      {"ATOM C s\n0 2 2\n1 5.7 1.0 0.0\n2 1.6 0.0 1.0\nATOM C p\n1 2 1\n2 1.6 1.0\n",
       "Unexpected End of WAVE FILE"},
  };
  for (const Case& c : cases) {
    Tables T;
    T.setup({"C"}, block("C") + "STOP\n", c.wave ? c.wave : kWave);
    if (!c.wave) T.st().runfiles.WAVEFILE = T.d.path("no_such_wave_file");
    std::string msg = T.d.fatal([&] { readtab(T.st()); });
    const std::string dir = T.d.path("");
    for (size_t p; (p = msg.find(dir)) != std::string::npos;) msg.erase(p, dir.size());
    EXPECT_NE(msg.find(c.expect), std::string::npos) << (c.wave ? c.wave : "(none)") << "\n--> " << msg;
    EXPECT_FALSE(T.st().scafacts.wave_text.held);  // let go after the reading
  }
}

// A reading of the tables reads the wave-function file as it is then: a
// file changed or declared anew since the last reading is read again.
TEST(ScatteringTables, EachReadingOfTheTablesReadsTheWaveFunctionsAnew) {
  const std::string other = std::string(kWave).replace(std::string(kWave).find("1 5.7"), 5, "1 4.9");
  auto core = [](const std::string& wave, bool same_name) {
    Tables T;
    T.setup({"C"}, block("C") + "STOP\n");
    readtab(T.st());
    const std::vector<float> first = T.st().scafacts.FXDIF;
    if (same_name)
      T.d.write("WAVEF", wave);
    else
      T.st().runfiles.WAVEFILE = T.d.write("WAVEF_other", wave);
    readtab(T.st());
    return std::make_pair(first, T.st().scafacts.FXDIF);
  };
  Tables fresh;
  fresh.setup({"C"}, block("C") + "STOP\n", other);
  readtab(fresh.st());
  for (bool same_name : {true, false}) {
    const auto [first, second] = core(other, same_name);
    EXPECT_NE(first, second) << (same_name ? "same file rewritten" : "another file");
    EXPECT_EQ(second, fresh.st().scafacts.FXDIF) << (same_name ? "same file rewritten" : "another file");
  }
}

// An anomalous table of carbon and oxygen and the terms it gives at
// 7.5 keV: carbon's first point, oxygen's a sixth of the way to its second.
const std::string kAnomCO = "#S   6 C   carbon\n"
                            "   5.0  -0.10  6.2  0.20  0.10\n"
                            "  10.0  -0.04  6.1  0.08  0.04\n"
                            "#S   8 O   oxygen\n"
                            "   5.0  -0.30  8.4  0.40  0.30\n"
                            "  20.0  -0.02  8.0  0.05  0.02\n";

// A model of C and O at 7.5 keV whose reading of the tables takes `asf`.
void read_with_anomalous(Tables& T, const std::string& asf) {
  T.d.model({"C", "O"}, static_cast<float>(12.3985 / 7.5));
  T.st().runfiles.TABLFILE = T.d.write("zerna.tab", block("C") + block("O"));
  T.st().runfiles.WAVEFILE = T.d.write("WAVEF", kWave);
  T.st().runfiles.ANOMFILE = T.d.write("asf.dat", asf);
  readtab(T.st());
}

void expect_anomalous_co(Tables& T) {
  const ScaFacts& sf = T.st().scafacts;
  EXPECT_NEAR(sf.fprime(T.t("C"), 0), 0.14f, 1e-5);
  EXPECT_NEAR(sf.fsecond(T.t("C"), 0), 0.07f, 1e-5);
  EXPECT_NEAR(sf.fprime(T.t("O"), 0), 0.40f - 0.35f / 6.0f, 1e-5);
  EXPECT_NEAR(sf.fsecond(T.t("O"), 0), 0.30f - 0.28f / 6.0f, 1e-5);
}

// The anomalous table as readtab reads it (once for all the types that
// look it up): each type gets its own element's interpolated terms, and a
// reading of the tables after the file changed reads it again.
TEST(ScatteringTables, AnomalousTableOnceForEveryTypeAndAnewForEachReading) {
  const std::string& asf = kAnomCO;
  Tables T;
  read_with_anomalous(T, asf);
  expect_anomalous_co(T);
  const ScaFacts& sf = T.st().scafacts;
  EXPECT_FALSE(sf.anom_text.held);  // let go after the reading
  std::string other = asf;
  other.replace(other.find("-0.30  8.4  0.40"), 16, "-0.60  8.4  0.70");
  T.d.write("asf.dat", other);
  readtab(T.st());
  EXPECT_NEAR(sf.fprime(T.t("O"), 0), 0.70f - 0.65f / 6.0f, 1e-5);
  EXPECT_NEAR(sf.fsecond(T.t("O"), 0), 0.60f - 0.58f / 6.0f, 1e-5);
  EXPECT_NEAR(sf.fprime(T.t("C"), 0), 0.14f, 1e-5);
}

// The anomalous table as other systems write it, held by the reading of the
// tables for both types: lines ended by CR LF, and a comment longer than the
// 200 characters read of each line, whose "#S" past them makes it no header
// of O (the numbers below it would give O 9 and 9).
TEST(ScatteringTables, AnomalousTableOfCrLfLinesAndLongLines) {
  std::string decoy = "#    8 O   a comment";
  decoy += std::string(205 - decoy.size(), ' ') + "#S\n";
  std::string asf = decoy + "   5.0  -9.0  0.0  9.0  0.0\n  20.0  -9.0  0.0  9.0  0.0\n" + kAnomCO;
  for (size_t p = asf.find('\n'); p != std::string::npos; p = asf.find('\n', p + 2)) asf.insert(p, "\r");
  Tables T;
  read_with_anomalous(T, asf);
  expect_anomalous_co(T);
}

TEST(ScatteringTables, WaveLineWithTooManyWordsNamesFileAndLine) {
  std::string words;
  for (int i = 0; i < 31; ++i) words += " x" + std::to_string(i);
  Tables T;
  T.setup({"C"}, "! head\nCHEM C\nCORE WAVE [C] 1s2" + words + "\n");
  const std::string msg = T.d.fatal([&] { readtab(T.st()); });
  EXPECT_NE(msg.find("more than 30 words after WAVE"), std::string::npos) << msg;
  EXPECT_NE(msg.find("zerna.tab  line 3"), std::string::npos) << msg;
}

TEST(ScatteringTables, AnomalousEntriesAndAliases) {
  // O2 names O, which stands later in the list: O2 still gets O's terms.
  Tables T;
  T.setup({"O2", "N", "O", "X"}, block("O2", "ANOM = O\n") + block("N", "ANOM = Zz\n") +
                                     block("O", "ANOM 0.0106 0.0060\n") + block("X", "ANOM = O2\n"));
  readtab(T.st());
  const ScaFacts& sf = T.st().scafacts;
  EXPECT_FLOAT_EQ(sf.fprime(T.t("O"), 0), 0.0106f);
  EXPECT_FLOAT_EQ(sf.fprime(T.t("O2"), 0), 0.0106f);
  EXPECT_FLOAT_EQ(sf.fsecond(T.t("O2"), 0), 0.0060f);
  EXPECT_FLOAT_EQ(sf.fsecond(T.t("X"), 0), 0.0060f);  // through O2
  EXPECT_EQ(sf.chemalias[T.t("O2")], "O");
  EXPECT_EQ(sf.fprime(T.t("N"), 0), 0.0f);  // no such type: zero, no alias
  EXPECT_EQ(sf.chemalias[T.t("N")], "");
  // The alias also picks the Gaussian scatterer: O2 gets O's.
  EXPECT_FLOAT_EQ(sf.gauss(T.t("O2"))[0], sf.gauss(T.t("O"))[0]);
}

// Data of two wavelengths: the numbers of an ANOM line hold at the first,
// the second takes the anomalous table's terms as a type without ANOM line
// does, and "ANOM = type" copies the named type's terms at both.
TEST(ScatteringTables, AnomalousEntriesAtEveryWavelength) {
  const std::string asf = "#S   6 C   carbon\n"
                          "   5.0  -0.10  6.2  0.20  0.10\n"
                          "  10.0  -0.04  6.1  0.08  0.04\n"
                          "  20.0  -0.01  6.0  0.02  0.01\n"
                          "#S   8 O   oxygen\n"
                          "   5.0  -0.30  8.4  0.40  0.30\n"
                          "  20.0  -0.02  8.0  0.05  0.02\n";
  Tables T;
  T.d.model({"C", "O", "O2"}, static_cast<float>(12.3985 / 7.5));
  T.st().scafacts.nlambda = 2;
  T.st().scafacts.LAMBDA = {static_cast<float>(12.3985 / 7.5), static_cast<float>(12.3985 / 15.0)};
  T.st().runfiles.TABLFILE =
      T.d.write("zerna.tab", block("C", "ANOM 0.5 0.6\n") + block("O") + block("O2", "ANOM = O\n"));
  T.st().runfiles.WAVEFILE = T.d.write("WAVEF", kWave);
  T.st().runfiles.ANOMFILE = T.d.write("asf.dat", asf);
  readtab(T.st());
  const ScaFacts& sf = T.st().scafacts;
  struct Want {
    const char* type;
    int k;
    float fp, fpp;
  };
  // Linear in energy: 7.5 keV a sixth and 15 keV two thirds of O's 5-20 keV
  // step, 15 keV half of C's 10-20 keV step.
  for (const Want& w : {Want{"C", 0, 0.5f, 0.6f}, Want{"C", 1, 0.05f, 0.025f},
                        Want{"O", 0, 0.40f - 0.35f / 6.0f, 0.30f - 0.28f / 6.0f},
                        Want{"O", 1, 0.40f - 0.35f * 2.0f / 3.0f, 0.30f - 0.28f * 2.0f / 3.0f},
                        Want{"O2", 0, 0.40f - 0.35f / 6.0f, 0.30f - 0.28f / 6.0f},
                        Want{"O2", 1, 0.40f - 0.35f * 2.0f / 3.0f, 0.30f - 0.28f * 2.0f / 3.0f}}) {
    EXPECT_NEAR(sf.fprime(T.t(w.type), w.k), w.fp, 1e-5) << w.type << " wavelength " << w.k + 1;
    EXPECT_NEAR(sf.fsecond(T.t(w.type), w.k), w.fpp, 1e-5) << w.type << " wavelength " << w.k + 1;
  }
  EXPECT_NE(T.d.listing().find("[C] 'ANOM' gives f' and f'' of the first wavelength only"), std::string::npos);
}

TEST(ScatteringTables, UnusedTypesNeutronsAndMissingFiles) {
  {
    Tables T;
    T.setup({"C", "N"}, block("C"));
    T.st().params.ATOME[1].CHEM = "C";  // no atom of type N any more
    readtab(T.st());
    EXPECT_EQ(T.st().chemtypes.CHEMTYP[1], "");
    EXPECT_EQ(T.st().scafacts.FXDIF[90], 0.0f);
    EXPECT_NE(T.d.listing().find(" [C] 2  "), std::string::npos);
  }
  {
    Tables T;
    T.setup({"Fe2+", "D"}, "");
    T.st().options.NEUTRON = 1;
    T.st().runfiles.TABLFILE = "no_such_table";
    readtab(T.st());
    EXPECT_EQ(T.st().currentstatus.NTABREAD, 1);
    const std::string lst = T.d.listing();
    EXPECT_NE(lst.find("Neutron Scattering Lengths (femto-meters)"), std::string::npos);
    EXPECT_NE(lst.find("atom Fe2+    9.450"), std::string::npos) << lst;
    EXPECT_NE(lst.find("atom D       6.671"), std::string::npos);
  }
  {
    Tables T;
    T.setup({"C"}, block("C"));
    T.st().runfiles.TABLFILE = "";
    EXPECT_NE(T.d.fatal([&] { readtab(T.st()); }).find("atomic Table file was not declared"), std::string::npos);
    T.st().runfiles.TABLFILE = (T.d.dir() / "missing.tab").string();
    const std::string msg = T.d.fatal([&] { readtab(T.st()); });
    EXPECT_NE(msg.find("( default atom types not implemented yet ) chem C"), std::string::npos) << msg;
    EXPECT_NE(T.d.listing().find(" No 'zerna.tab' found. Using default values "), std::string::npos);
  }
}

TEST(ScatteringTables, QuadrupoleAndHexadecapoleFromTheMonopoleDensity) {
  const std::string table = "CHEM Fe\nCORE WAVE [C] 1s2\nVALE 6.0 WAVE 3d6\nMONO 6.0 WAVE 3d6\n"
                            "DIPO SLAT 4 4.0\nQUAD WAVE\nOCTA SLAT 4 4.0\nHEXA WAVE\n";
  Tables T;
  T.setup({"Fe"}, table);
  readtab(T.st());
  const ScaFacts& sf = T.st().scafacts;
  EXPECT_EQ(sf.nxr[1], -3);
  EXPECT_EQ(sf.nxr[3], -1);
  EXPECT_EQ(sf.nxr[5], -1);
  // The d density of one Slater function r^2 exp(-a r) (a = 2 * 2.4/bohr):
  // its order-2 transform over |H|^2, per electron, against quadrature.
  const double a = 2.0 * 2.4 * 1.8897269;
  float h[90];
  table_h_grid(h);
  for (int q : {3, 10, 25}) {
    const double x = 2.0 * M_PI * h[q];
    const double R = 80.0 / a;
    const int n = 20000;
    double s = 0.0;
    for (int i = 1; i < n; ++i) {
      const double r = i * R / n;
      s += (i % 2 ? 4.0 : 2.0) * std::pow(r, 6) * std::exp(-a * r) * std::sph_bessel(2, x * r);
    }
    s *= R / n / 3.0;
    const double norm = std::pow(a, 7) / 720.0;  // integral r^6 e^(-a r) = 720/a^7
    EXPECT_NEAR(sf.fz_row(0, 3)[q], norm * s / (h[q] * h[q]), 2e-4) << q;
  }
}

// ---- shipped data files -----------------------------------------------

const char* kSymbols[] = {"H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg",
                          "Al", "Si", "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr",
                          "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr",
                          "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd",
                          "In", "Sn", "Sb", "Te", "I",  "Xe"};

int electrons_of(const std::string& type) {
  std::string el = type;
  int charge = 0;
  while (!el.empty() && (el.back() == '+' || el.back() == '-')) {
    charge += el.back() == '+' ? 1 : -1;
    el.pop_back();
  }
  if (el == "D") return 1 - charge;  // deuterium
  for (int z = 0; z < static_cast<int>(std::size(kSymbols)); ++z)
    if (el == kSymbols[z]) return z + 1 - charge;
  return -1;
}

std::vector<std::string> shipped_types() {
  std::vector<std::string> v;
  std::ifstream f(std::string(ZERNA_DATA_DIR) + "/zerna.tab");
  std::string line;
  while (std::getline(f, line))
    if (line.compare(0, 5, "CHEM ") == 0) v.push_back(line.substr(5, line.find_first_of(" !", 5) - 5));
  return v;
}

TEST(ScatteringShippedTables, EveryTypeScattersItsElectronCountAtZero) {
  const auto types = shipped_types();
  if (types.empty()) GTEST_SKIP() << "data/zerna.tab not there";
  for (size_t b = 0; b < types.size(); b += 40) {
    std::vector<std::string> batch(types.begin() + b, types.begin() + std::min(types.size(), b + 40));
    ScatDir d;
    d.model(batch);
    d.st().runfiles.TABLFILE = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
    d.st().runfiles.WAVEFILE = std::string(ZERNA_DATA_DIR) + "/WAVEF";
    readtab(d.st());
    const ScaFacts& sf = d.st().scafacts;
    for (size_t t = 0; t < batch.size(); ++t) {
      const auto& pz = d.st().param_ref.PARZ[t];
      const float f0 = sf.core_row(t)[0] + pz[0] * sf.fz_row(t, 0)[0] + pz[1] * sf.fz_row(t, 1)[0];
      EXPECT_NEAR(f0, electrons_of(batch[t]), 2e-3) << batch[t];
      if (pz[0] > 0) {
        EXPECT_NEAR(sf.fz_row(t, 0)[0], 1.0f, 1e-3) << batch[t];
      }
    }
  }
}

// The Hartree-Fock shells of the wave-function file for the Python
// references: blocks(path)[(element, l letter)] = (orbitals, rows of n, zeta
// and coefficients); pair_terms gives the density of orbital o of those
// rows times pop as terms (weight, power of r, exponent) of r^N exp(-z r).
const char* const kWavefShellsPy = R"PY(
import math
BOHR = 0.529177210903
def blocks(path):
    out = {}
    lines = [l.split('!')[0] for l in open(path)]
    i = 0
    while i < len(lines):
        w = lines[i].split()
        if len(w) >= 3 and w[0] == 'ATOM':
            l, nsto, nao = map(int, lines[i + 1].split()[:3])
            fns = [list(map(float, lines[i + 2 + k].split()[:2 + nao])) for k in range(nsto)]
            out.setdefault((w[1], w[2].lower()), (nao, fns))
            i += 2 + nsto
        else:
            i += 1
    return out
def pair_terms(fns, o, pop):
    out = []
    for f in fns:
        for g in fns:
            n1, z1, n2, z2 = int(f[0]), f[1] / BOHR, int(g[0]), g[1] / BOHR
            N1 = (2 * z1) ** (n1 + 0.5) / math.sqrt(math.factorial(2 * n1))
            N2 = (2 * z2) ** (n2 + 0.5) / math.sqrt(math.factorial(2 * n2))
            out.append((pop * f[2 + o] * g[2 + o] * N1 * N2, n1 + n2, z1 + z2))
    return out
)PY";

TEST(ScatteringShippedTables, LightAtomsAgainstIT92AndTheHartreeFockDensity) {
  const std::string tab = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
  const std::string wav = std::string(ZERNA_DATA_DIR) + "/WAVEF";
  if (!std::filesystem::exists(tab) || !std::filesystem::exists(wav)) GTEST_SKIP() << "data files not there";
  ScatDir d;
  d.model({"C", "N", "O"});
  d.st().runfiles.TABLFILE = tab;
  d.st().runfiles.WAVEFILE = wav;
  readtab(d.st());
  const ScaFacts& sf = d.st().scafacts;

  // Reference: gemmi's IT92 f0, and the numerical Fourier-Bessel transform
  // of the same Hartree-Fock density read from the file by our own parser.
  const std::string script = std::string(kWavefShellsPy) + R"PY(
import sys
import numpy as np
from scipy.integrate import quad
from scipy.special import spherical_jn
import gemmi
B = blocks(sys.argv[1] if len(sys.argv) > 1 else %WAV%)
occ = {'C': {'s': [2, 2], 'p': [2]}, 'N': {'s': [2, 2], 'p': [3]}, 'O': {'s': [2, 2], 'p': [4]}}
for el in ('C', 'N', 'O'):
    terms = []
    for sh, pops in occ[el].items():
        nao, fns = B[(el, sh)]
        for o, pop in enumerate(pops):
            terms += pair_terms(fns, o, pop)
    def f(s):
        x = 4 * math.pi * s
        tot = 0.0
        for w, N, z in terms:
            g = lambda r: r ** N * math.exp(-z * r) * spherical_jn(0, x * r)
            tot += w * quad(g, 0, 60.0 / z, limit=400, epsabs=1e-12)[0]
        return tot
    it = gemmi.Element(el).it92
    for j in range(41):
        s = 0.05 * j
        print(el, s, f(s), it.calculate_sf(s * s))
)PY";
  std::string sc = script;
  sc.replace(sc.find("%WAV%"), 5, "'" + wav + "'");
  const std::string out = scattest::run_python(sc, d.dir());
  std::istringstream is(out);
  std::string el;
  double s, fhf, fit;
  int n = 0;
  while (is >> el >> s >> fhf >> fit) {
    const int t = el == "C" ? 0 : (el == "N" ? 1 : 2);
    const int j = static_cast<int>(std::lround(s / 0.05));
    const auto& pz = d.st().param_ref.PARZ[t];
    const double mine = sf.core_row(t)[j] + pz[0] * sf.fz_row(t, 0)[j] + pz[1] * sf.fz_row(t, 1)[j];
    EXPECT_NEAR(mine, fhf, 1e-3) << el << " s=" << s;
    if (s < 0.3) {
      EXPECT_NEAR(mine, fit, 0.05) << el << " s=" << s;
    }
    if (s >= 0.5) {
      EXPECT_NEAR(mine, fit, 0.01) << el << " s=" << s;
    }
    ++n;
  }
  EXPECT_EQ(n, 3 * 41) << out;
}

// Heavier atoms to the end of the table (sin(theta)/lambda 4.45 A^-1), where
// high-resolution and theoretical data need the core: the core row in
// electrons and the valence row per electron of the shipped table, against
// the closed form of the Fourier-Bessel transform of the same Hartree-Fock
// shells, int r^N exp(-z r) j0(x r) dr = Gamma(N) Im[(z - i x)^-N] / x.
TEST(ScatteringShippedTables, SecondAndThirdRowCoresToTheEndOfTheTable) {
  const std::string tab = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
  const std::string wav = std::string(ZERNA_DATA_DIR) + "/WAVEF";
  if (!std::filesystem::exists(tab) || !std::filesystem::exists(wav)) GTEST_SKIP() << "data files not there";
  const std::vector<std::string> types = {"S", "Fe"};
  ScatDir d;
  d.model(types);
  d.st().runfiles.TABLFILE = tab;
  d.st().runfiles.WAVEFILE = wav;
  readtab(d.st());
  const ScaFacts& sf = d.st().scafacts;

  const std::string script = std::string(kWavefShellsPy) + R"PY(
import re, sys
def entries(path):
    out, cur = {}, None
    for l in open(path):
        l = l.split('!')[0]
        if l[:4] == 'CHEM':
            cur = l.split()[1]
            out[cur] = {}
        elif cur and l[:4] in ('CORE', 'VALE'):
            out[cur][l[:4]] = {w[:2]: float(w[2:]) for w in l.split('WAVE')[1].split() if re.match(r'^[1-7][spdf]', w)}
    return out
B, T = blocks(%WAV%), entries(%TAB%)
def terms(el, shells):
    out = []
    for lab, pop in shells.items():
        if pop == 0:
            continue
        o = int(lab[0]) - 'spdf'.index(lab[1]) - 1
        out += pair_terms(B[(el, lab[1])][1], o, pop)
    return out
def fourier(ts, s):
    x = 4 * math.pi * s
    if x == 0:
        return sum(w * math.factorial(N) / z ** (N + 1) for w, N, z in ts)
    return sum(w * math.gamma(N) * (1 / complex(z, -x) ** N).imag / x for w, N, z in ts)
for el in ('S', 'Fe'):
    core, val = terms(el, T[el]['CORE']), terms(el, T[el]['VALE'])
    nval = sum(T[el]['VALE'].values())
    for j in range(90):
        s = 0.05 * j
        print(el, j, repr(fourier(core, s)), repr(fourier(val, s) / nval))
)PY";
  std::string sc = script;
  sc.replace(sc.find("%WAV%"), 5, "'" + wav + "'");
  sc.replace(sc.find("%TAB%"), 5, "'" + tab + "'");
  const std::string out = scattest::run_python(sc, d.dir());
  std::istringstream is(out);
  std::string el;
  int j = 0, n = 0;
  double fcore = 0.0, fval = 0.0;
  while (is >> el >> j >> fcore >> fval) {
    const int t = el == "S" ? 0 : 1;
    ASSERT_TRUE(j >= 0 && j < 90) << out;
    // Single-precision recursions: a few parts in 10^5 of the electron count.
    const double tol = 2e-5 * (el == "S" ? 10.0 : 18.0) + 1e-5;
    EXPECT_NEAR(sf.core_row(t)[j], fcore, tol) << el << " core s=" << 0.05 * j;
    EXPECT_NEAR(sf.fz_row(t, 0)[j], fval, 3e-5) << el << " valence s=" << 0.05 * j;
    ++n;
  }
  EXPECT_EQ(n, 2 * 90) << out;
}

}  // namespace
}  // namespace zerna
