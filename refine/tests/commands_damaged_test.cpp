// The shipped example run by the built Zerna with one damaged input (a NaN,
// an infinity, a huge or negative number, an impossible cell, a directory or
// an empty file where a file belongs), with a full or size-limited disk, and
// with names that must not leave the working folder: every run ends with a
// non-zero status and a message naming the file and the field, and no
// parameter file holding a non-finite number is left behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>

#include "commands_fixture.h"

namespace zerna::cmdtest {
namespace {

using testsupport::count_of;
using testsupport::RunResult;
using testsupport::run_zerna;
using testsupport::slurp_file;

std::string source(const std::string& rel) { return slurp_file(fs::path(ZERNA_SOURCE_DIR) / rel); }

// The example in a folder with the tables, as a user copies it.
void example(const TempDir& d, const std::string& sub = "") {
  for (const char* f : {"alanine_01.par", "alanine.hkl", "zerna.inp"})
    d.write(sub + f, source(std::string("examples/first-run/") + f));
  d.write(sub + "zerna.tab", slurp_file(data_file("zerna.tab")));
  d.write(sub + "WAVEF", slurp_file(data_file("WAVEF")));
}

// Replaces the first match of `pattern` (ECMAScript) in a file of the
// folder, or the whole file when the pattern is empty; the test fails when
// nothing matches.
void damage(const TempDir& d, const std::string& file, const std::string& pattern, const std::string& by) {
  if (pattern.empty()) {
    d.write(file, by);
    return;
  }
  std::string text = d.slurp(file);
  std::regex re(pattern);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, re)) << file << ": " << pattern;
  text.replace(static_cast<size_t>(m.position(0)), static_cast<size_t>(m.length(0)), m.format(by));
  d.write(file, text);
}

// Parameter files written by the run (every .par but the starting model)
// that hold a number that is not finite.
std::vector<std::string> non_finite_parameter_files(const TempDir& d) {
  std::vector<std::string> bad;
  const std::regex non_finite(R"((^|[\s(])[-+]?(nan|inf|infinity)\b)", std::regex::icase);
  for (const auto& e : fs::recursive_directory_iterator(d.path())) {
    if (!e.is_regular_file() || e.path().extension() != ".par") continue;
    if (e.path().filename() == "alanine_01.par") continue;
    const std::string text = slurp_file(e.path());
    if (std::regex_search(text, non_finite)) bad.push_back(e.path().string());
  }
  return bad;
}

struct Damage {
  const char* name;
  const char* file;     // file of the example changed
  const char* pattern;  // what is replaced ...
  const char* by;       // ... by what
  const char* names;    // file named in the message
  const char* field;    // field named in the message
};

class DamagedInput : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedInput, EndsWithAnErrorNamingFileAndFieldAndWritesNoNonFiniteModel) {
  const Damage& c = GetParam();
  TempDir d;
  example(d);
  damage(d, c.file, c.pattern, c.by);
  std::map<std::string, std::string> inputs;
  for (const char* f : {"alanine_01.par", "alanine.hkl", "zerna.inp", "zerna.tab", "WAVEF"}) inputs[f] = d.slurp(f);
  const RunResult r = run_zerna(d, "zerna.inp");
  EXPECT_NE(r.status, 0) << r.console;
  // The run reads its inputs and changes none of them.
  for (const auto& [f, text] : inputs) EXPECT_EQ(d.slurp(f), text) << f;
  EXPECT_NE(r.status, -1) << "killed by a signal: " << r.console;
  const std::string listing = d.slurp("zerna.out");
  const size_t err = listing.find("ERROR DETECTED");
  ASSERT_NE(err, std::string::npos) << listing.substr(listing.size() > 3000 ? listing.size() - 3000 : 0);
  const std::string report = listing.substr(0, err);
  const size_t tail = report.size() > 1500 ? report.size() - 1500 : 0;
  EXPECT_NE(report.find(c.names, tail), std::string::npos) << report.substr(tail);
  EXPECT_NE(report.find(c.field, tail), std::string::npos) << report.substr(tail);
  EXPECT_EQ(non_finite_parameter_files(d), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Example, DamagedInput,
    ::testing::Values(
        Damage{"NanIntensity", "alanine.hkl", R"(\n(\s+-?\d+){3}\s+\S+)", "\n   1   1   1  nan", "alanine.hkl",
               "Iobs"},
        Damage{"InfiniteIntensity", "alanine.hkl", R"(\n(\s+-?\d+){3}\s+\S+)", "\n   1   1   1  inf",
               "alanine.hkl", "Iobs"},
        Damage{"HugeIntensity", "alanine.hkl", R"(\n(\s+-?\d+){3}\s+\S+)", "\n   1   1   1  1e300", "alanine.hkl",
               "Iobs"},
        Damage{"NanSigma", "alanine.hkl", R"(\n((\s+-?\d+){3}\s+\S+)\s+\S+)", "\n$1  nan", "alanine.hkl",
               "sigma(Iobs)"},
        Damage{"NanCellAngle", "alanine_01.par", R"(CELL (\S+ \S+ \S+) 90.00)", "CELL $1 nan", "alanine_01.par",
               "CELL ANGLE alpha"},
        Damage{"ImpossibleCell", "alanine_01.par", R"(90.00 90.00 90.00)", "90 100 1", "alanine_01.par",
               "CELL ANGLES"},
        Damage{"StraightCellAngle", "alanine_01.par", R"(CELL (\S+ \S+ \S+) 90.00)", "CELL $1 180.0",
               "alanine_01.par", "expecting a finite number above 0 and below 180"},
        Damage{"NegativeWavelength", "alanine_01.par", R"(0.71073)", "-1e300", "alanine_01.par", "WAVELENGTH"},
        Damage{"NanKappaPrime", "alanine_01.par", R"(KAPPA 4\n 1.0000 1.0000)", "KAPPA 4\n 1.0000 nan",
               "alanine_01.par", "KAPPA' #1 OF SET 1"},
        Damage{"HugeOccupancy", "alanine_01.par", R"(0.624141 1.0)", "0.624141 1e300", "alanine_01.par",
               "OCCUPANCY"},
        Damage{"NegativeDisplacementOverflow", "alanine_01.par", R"(UANI 0.00780)", "UANI -1e39",
               "alanine_01.par", "UIJ #1"},
        Damage{"NanPopulation", "alanine_01.par", R"(\n6.0000 0.0000)", "\nnan 0.0000", "alanine_01.par",
               "POPULATION #1"},
        Damage{"AtomsWordPrefix", "alanine_01.par", R"(\nSTOP)", "\nATOMSTOP\nSTOP", "alanine_01.par", "ATOMSTOP"},
        Damage{"HugeFreeRatio", "zerna.inp", R"(\nSELE SCA\n)", "\nFREE HEX 2147483647\nSELE SCA\n", "zerna.inp",
               "FREE HKL ratio"},
        Damage{"HugeSlaterPower", "zerna.tab", R"(32PO SLAT \d+)", "32PO SLAT 2147483647", "zerna.tab",
               "SLATER POWER"},
        Damage{"NanOrbitalPopulation", "zerna.tab", R"(CHEM O\nCORE WAVE 1s2\nVALE 6.0 WAVE 2s2)",
               "CHEM O\nCORE WAVE 1s2\nVALE 6.0 WAVE 2snan", "zerna.tab", "population of orbital 2s"},
        Damage{"NanWaveExponent", "WAVEF", R"(ATOM O p\n(\d \d+ \d+\n) (\d)\s+\S+)", "ATOM O p\n$1 $2  nan",
               "WAVEF", "exponent zeta"},
        Damage{"ZeroSlaterExponent", "zerna.tab", R"((CHEM O\n(?:.*\n){3})DIPO SLAT 2 4.466)", "$1DIPO SLAT 2 0",
               "zerna.tab", "IMPOSSIBLE VALUE 0.0 OF DIPO SLATER EXPONENT zeta"},
        Damage{"NegativeSlaterExponent", "zerna.tab", R"((CHEM O\n(?:.*\n){2})MONO 0.0 SLAT 2 4.466)",
               "$1MONO 0.0 SLAT 2 -4.466", "zerna.tab", "IMPOSSIBLE VALUE -4.466 OF MONO SLATER EXPONENT zeta"},
        Damage{"ValenceBeyondTheElement", "zerna.tab", R"(CHEM O\nCORE WAVE 1s2\nVALE 6.0)",
               "CHEM O\nCORE WAVE 1s2\nVALE 60", "zerna.tab   line 237",
               "IMPOSSIBLE VALUE 62.0 OF CORE + VALE ELECTRONS OF [O]"},
        Damage{"CoreBeyondTheElement", "zerna.tab", R"(CHEM N\nCORE WAVE 1s2)", "CHEM N\nCORE WAVE 1s2 2s2 2p6",
               "zerna.tab", "at most 10 electrons for an element of Z = 7"},
        Damage{"NegativeOccupancy", "alanine_01.par", R"(0.624141 1.0)", "0.624141 -0.5", "alanine_01.par",
               "IMPOSSIBLE VALUE -0.5 OF OCCUPANCY"},
        Damage{"NanScale", "alanine_01.par", R"(SCALE 1 1.00000)", "SCALE 1 nan", "alanine_01.par",
               "SCALE FACTOR #1"},
        Damage{"HugeFiniteScale", "alanine_01.par", R"(SCALE 1 1.00000)", "SCALE 1 1.0e31", "alanine_01.par",
               "expecting finite numbers of magnitude up to 0.1E+16"},
        // A header word holding CENTRO after other letters says the opposite
        // of the centre it would declare.
        Damage{"CentreWordInsideAnother", "alanine_01.par", "SYMM 4 P", "SYMM 4 P NONCENTRO", "alanine_01.par",
               "NONCENTRO"},
        Damage{"EmptyReflectionFile", "alanine.hkl", "", "", "alanine.hkl", "reflection file"},
        Damage{"EmptyParameterFile", "alanine_01.par", "", "", "alanine_01.par", "EMPTY"}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// DIFF reads two Fourier or FCAL files: a damaged reflection line in either
// ends the run naming the file, the line and the field (it was read as 0,
// a map of other coefficients, exit 0); so do two files that do not hold the
// same reflections line by line, or a file cut before its header (a warning
// and a difference file of headers only, or cut at the first other index,
// with exit 0). The inputs stay as they were, no difference file is left.
TEST(DamagedInput, DiffOfDamagedReflectionLines) {
  const std::string head = "!     FOUR      date\n!  molecular file: m.par\n\n";
  const std::string good = "  1   0   0 0.084     10.500     10.000   30.0     10.500     10.000   30.0   0.200   0.300  1.000 0\n";
  const std::string fcal = "! FCAL\n   1    0    1  0.050    1.0000   -1.0000    1.4142  -45.00\n";
  struct Case {
    const char* what;
    std::string command, a, b;
    std::vector<std::string> message;
  };
  const std::vector<Case> cases = {
      {"h 1.5", "DIFF FC-FC a.FOUR b.FOUR", head + good + good, head + good + "1.5 0 1 0.1 10 9 0 10 9 0 0.1 0.1 1 0\n",
       {"IMPOSSIBLE VALUE 1.5 OF MILLER INDEX h", "b.FOUR   line 5", "expecting an integer from -999 to 999"}},
      {"k nan", "DIFF FC-FC a.FOUR b.FOUR", head + good + good, head + good + "1 nan 1 0.1 10 9 0 10 9 0 0.1 0.1 1 0\n",
       {"IMPOSSIBLE VALUE NaN OF MILLER INDEX k", "b.FOUR   line 5"}},
      {"l -99999999999", "DIFF FC-FC a.FOUR b.FOUR", head + good + "1 0 -99999999999 0.1 10 9 0 1 1 0 0.1 0.1 1 0\n",
       head + good + good, {"OF MILLER INDEX l", "a.FOUR   line 5"}},
      {"h abc", "DIFF FC-FC a.FOUR b.FOUR", head + good + good, head + good + "abc 0 1 0.1 10 9 0 10 9 0 0.1 0.1 1 0\n",
       {"UNREADABLE MILLER INDEX h \"abc\" OF A REFLECTION", "b.FOUR   line 5"}},
      {"Fcalc unreadable", "DIFF FC-FC a.FOUR b.FOUR", head + good + good,
       head + good + "2 0 1 0.1 10 9x 0 10 9 0 0.1 0.1 1 0\n", {"UNREADABLE Fcalc \"9x\" OF A REFLECTION", "b.FOUR   line 5"}},
      {"phase missing", "DIFF FC-FC a.FOUR b.FOUR", head + good + good, head + good + "2 0 1 0.1 10 9\n",
       {"MISSING phase OF A REFLECTION", "b.FOUR   line 5"}},
      {"FCAL h 1.5", "DIFF FCAL a.FCAL b.FCAL", fcal + fcal.substr(7), fcal + " 1.5 0 1 0.05 1.0 -1.0 1.41 -45.0\n",
       {"IMPOSSIBLE VALUE 1.5 OF MILLER INDEX h", "b.FCAL   line 3"}},
      {"FCAL counts differ", "DIFF FCAL a.FCAL b.FCAL", fcal + fcal.substr(7), fcal,
       {"Nhkl1 /= Nhkl2", "a.FCAL holds      2 reflections", "b.FCAL holds      1"}},
      {"FCAL indices differ", "DIFF FCAL a.FCAL b.FCAL", fcal + " 2 0 1 0.1 1.0 -1.0\n", fcal + " 1 0 2 0.1 1.0 -1.0\n",
       {"HKL1 /= HKL2", "   2   0   1  &     1   0   2", "a.FCAL   line 3", "b.FCAL   line 3"}},
      {"FOUR counts differ", "DIFF FC-FC a.FOUR b.FOUR", head + good, head + good + good,
       {"Nhkl1 /= Nhkl2", "a.FOUR holds      1 reflections", "b.FOUR holds      2", "DELF"}},
      {"FOUR indices differ", "DIFF FO-FC a.FOUR b.FOUR", head + good + "0 1 0 0.1 10 9 0 10 9 0 0.1 0.1 1 0\n",
       head + good + "0 0 1 0.1 10 9 0 10 9 0 0.1 0.1 1 0\n",
       {"HKL1 /= HKL2", "   0   1   0  &     0   0   1", "a.FOUR   line 5", "b.FOUR   line 5"}},
      {"FOUR cut before its header", "DIFF PH-PH a.FOUR b.FOUR", head + good, "!     FOUR      date\n",
       {"b.FOUR ends before its two header lines"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const std::string an = c.command.find("FCAL") != std::string::npos ? "a.FCAL" : "a.FOUR";
    const std::string bn = c.command.find("FCAL") != std::string::npos ? "b.FCAL" : "b.FOUR";
    d.write(an, c.a);
    d.write(bn, c.b);
    d.write("zerna.inp", c.command + "\nEXIT\n");
    const RunResult r = run_zerna(d, "zerna.inp");
    EXPECT_NE(r.status, 0) << r.console;
    const std::string listing = d.slurp("zerna.out");
    for (const std::string& m : c.message) EXPECT_NE(listing.find(m), std::string::npos) << m << "\n" << listing;
    EXPECT_EQ(d.slurp(an), c.a);
    EXPECT_EQ(d.slurp(bn), c.b);
    for (const char* out : {"DIFF.FCAL", "Fo1P1-Fc2P2.FOUR", "Fc1P1-Fc2P2.FOUR", "Fo1P1-Fo1P2.FOUR"})
      EXPECT_FALSE(d.exists(out)) << out;
  }
}

// A directory where a file belongs: named, never read as an empty file.
TEST(DamagedInput, DirectoryForAFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"alanine.hkl", "it is a directory, not a file"},
      {"alanine_01.par", "it is a directory, not a file"},
      {"zerna.tab", "it is a directory, not a file"},
      {"WAVEF", "it is a directory, not a file"},
  };
  for (const auto& [file, message] : cases) {
    TempDir d;
    example(d);
    fs::remove(d.path() / file);
    fs::create_directory(d.path() / file);
    const RunResult r = run_zerna(d, "zerna.inp");
    EXPECT_EQ(r.status, 1) << file << r.console;
    const std::string listing = d.slurp("zerna.out");
    EXPECT_NE(listing.find(message), std::string::npos) << file;
    EXPECT_NE(listing.find(file), std::string::npos) << file;
  }
  // The command file itself.
  TempDir d;
  fs::create_directory(d.path() / "job.inp");
  const RunResult r = run_zerna(d, "job.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("job.inp"), std::string::npos);
  EXPECT_NE(d.slurp("zerna.out").find("is a directory"), std::string::npos);
}

// Errors of the atomic table go through the error family: listing, check
// file and console, status 1.
TEST(DamagedInput, AtomicTableErrorReachesTheConsole) {
  TempDir d;
  example(d);
  damage(d, "zerna.tab", R"(CHEM O\nCORE WAVE 1s2)", "CHEM O\nCORE 1s2");
  const RunResult r = run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find(" Zerna error , check:  zerna.out"), std::string::npos) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("Error while reading atomic TABLe FILE:  zerna.tab"), std::string::npos);
  EXPECT_NE(d.slurp("zerna.check").find("###########   ERROR  ###########"), std::string::npos);
}

// Runs Zerna in `d` with a shell prefix (ulimit ...) before it.
RunResult run_limited(const TempDir& d, const std::string& prefix, const std::string& arg) {
  return run_zerna_in(d, "", prefix + ";", arg);
}

// A full disk under the listing: the run cannot succeed, and since the
// listing holds nothing the error text itself goes to the console.
TEST(FullDisk, ListingThatCannotBeWrittenFailsTheRunAndTheConsoleSaysWhy) {
  TempDir d;
  example(d);
  fs::create_symlink("/dev/full", d.path() / "zerna.out");
  // Another folder's run on the same device holds no lock this run meets.
  const int other = ::open("/dev/full", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  RunResult r = run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("zerna.out could not be written whole"), std::string::npos) << r.console;
  // A fatal error with no listing to hold it: the message is on the console.
  fs::remove(d.path() / "zerna.out");
  damage(d, "alanine_01.par", R"(0.71073)", "-1e300");
  fs::create_symlink("/dev/full", d.path() / "zerna.out");
  r = run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("IMPOSSIBLE VALUE -Infinity OF WAVELENGTH"), std::string::npos) << r.console;
  ::close(other);
}

// A file-size limit cuts the listing: non-zero status, and every parameter
// file left is complete (written whole or not at all).
TEST(FullDisk, FileSizeLimitEndsNonZeroAndLeavesNoCutParameterFile) {
  TempDir d;
  example(d);
  const RunResult r = run_limited(d, "ulimit -f 24", "zerna.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("could not be written"), std::string::npos) << r.console;
  for (const auto& e : fs::directory_iterator(d.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    if (e.path().extension() != ".par") continue;
    const std::string text = slurp_file(e.path());
    EXPECT_NE(text.find("\nSTOP"), std::string::npos) << name << " is cut";
    EXPECT_EQ(count_of(text, "\nATOM "), 13) << name;
  }
}

// A parameter file that cannot be written whole replaces nothing: the file
// of the same name from an earlier run stays as it was.
TEST(FullDisk, FailedParameterWriteKeepsThePreviousFile) {
  TempDir d;
  example(d);
  d.write("alanine_02.par", "! earlier run\n");
  // The new version (7 kB) passes the limit; the older file is smaller.
  const RunResult r = run_limited(d, "ulimit -f 12", "zerna.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("CANNOT WRITE MOLECULAR PARAMETERS FILE"), std::string::npos) << r.console;
  EXPECT_EQ(d.slurp("alanine_02.par"), "! earlier run\n");
}

// A refinement whose shifts leave the model with a value the parameter-file
// reader refuses ends in an error, not with that file written: every
// parameter file left reads back, and the user's copy of the listing of
// version 1 stays as it was.
TEST(DamagedInput, DivergedShiftsWriteNoModelTheReaderRefuses) {
  TempDir d;
  example(d);
  d.write("zerna_001.out", "kept by the user\n");
  damage(d, "zerna.inp", R"(REFI LS 3)", "REFI LS 1 DAMP 1e30\nWRIT PARA o.par");
  const RunResult r = run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("IMPOSSIBLE VALUE IN THE MODEL : SCALE FACTOR #1"), std::string::npos) << r.console;
  EXPECT_EQ(d.slurp("zerna_001.out"), "kept by the user\n");
  for (const auto& e : fs::directory_iterator(d.path())) {
    if (e.path().extension() != ".par" || e.path().filename() == "alanine_01.par") continue;
    SCOPED_TRACE(e.path().filename().string());
    TempDir back;
    back.write("m_01.par", slurp_file(e.path()));
    back.write("z.inp", "FILE TABL " + data_file("zerna.tab") + "\nFILE WAVE " + data_file("WAVEF") +
                            "\nFILE PARA m_01.par\nEXIT\n");
    const RunResult b = run_zerna(back, "z.inp");
    EXPECT_EQ(b.status, 0) << b.console;
  }
}

// The next version counts the file name's own digits only.
TEST(VersionNames, NextParameterFileStaysInTheWorkingFolder) {
  TempDir d;
  example(d, "job1/");
  fs::rename(d.path() / "job1/alanine_01.par", d.path() / "job1/9.par");
  // FILE PARA names the next version 10.par; WRIT PARA moves on to 11.par.
  d.write("job1/run.inp", "FILE PARA 9.par\nWRIT PARA\nEXIT\n");
  const RunResult r = run_zerna(d, "job1/run.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(d.exists("job1/11.par"));
  for (const auto& e : fs::directory_iterator(d.path()))
    EXPECT_NE(e.path().extension(), ".par") << e.path();
}

TEST(VersionNames, NoNameBeyondTheWidestVersion) {
  TempDir d;
  example(d);
  fs::rename(d.path() / "alanine_01.par", d.path() / "alanine_99999.par");
  d.write("run.inp", "FILE PARA alanine_99999.par\nWRIT PARA\nEXIT\n");
  const RunResult r = run_zerna(d, "run.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("NO NEXT VERSION NUMBER FOR MOLECULAR PARAMETERS FILE"), std::string::npos);
  int npar = 0;
  for (const auto& e : fs::directory_iterator(d.path())) npar += e.path().extension() == ".par";
  EXPECT_EQ(npar, 1);
}

// A working folder that exists but cannot be written is not reported as
// missing. Root writes anywhere: there the check file's place is taken by a
// folder, which no one can open as a file.
TEST(WorkingFolder, UnwritableFolderIsNotCalledMissing) {
  TempDir d;
  example(d, "job/");
  const fs::path job = d.path() / "job";
  const bool root = ::geteuid() == 0;
  if (root)
    fs::create_directory(job / "zerna.check");
  else
    ::chmod(job.c_str(), 0555);
  const RunResult r = run_zerna(d, "job/zerna.inp");
  if (!root) ::chmod(job.c_str(), 0755);
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("working directory cannot be written"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("does not exist"), std::string::npos) << r.console;
}

// A population line short of the values its atom's level needs (a file cut
// short, or a line edited by hand) is read with the missing values 0, as
// written, and the run says which line of which file, for which atom.
TEST(DamagedInput, ShortPopulationLineWarnsAndReadsTheMissingValuesAsZero) {
  const std::string whole = source("examples/first-run/alanine_01.par");
  // Line n (1-based) replaced by `by`, the lines after it kept unless `cut`.
  auto with_line = [&](int n, const std::string& by, bool cut = false) {
    std::string t;
    size_t p = 0;
    for (int k = 1; k < n; ++k) p = whole.find('\n', p) + 1;
    t = whole.substr(0, p) + by;
    if (!cut) t += whole.substr(whole.find('\n', p));
    return t;
  };
  struct Case {
    const char* name;
    std::string text;
    const char* where;  // "line N : atom ..." of the warning; "" for none
    const char* atom;   // atom whose written populations are checked
    int row;            // population row after its displacement line (0, 1, 2)
    std::vector<double> given;
  };
  const Case cases[] = {
      {"dipoles", with_line(23, "6.0000 0.0000 0.0100 0.0200"),
       "line 23 : atom 1 ALA O1 : 4 of the 10 values its level needs", "O1", 0, {6.0, 0.0, 0.01, 0.02}},
      {"hexadecapoles", with_line(25, "0.0300 -0.0400"),
       "line 25 : atom 1 ALA O1 : 2 of the 9 values its level needs", "O1", 2, {0.03, -0.04}},
      {"cut in its last line", with_line(83, "0.0500 0.0600 0.07", true),
       "line 83 : atom 1 ALA C3 : 3 of the 9 values its level needs", "C3", 2, {0.05, 0.06, 0.07}},
      {"whole", whole, "", "O1", 0, {6.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    d.write("m.par", c.text);
    d.write("zerna.tab", slurp_file(data_file("zerna.tab")));
    d.write("WAVEF", slurp_file(data_file("WAVEF")));
    d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA m.par\nWRIT PARA out.par\nEXIT\n");
    const RunResult r = run_zerna(d, "w.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string listing = d.slurp("zerna.out");
    const std::string kind = "SHORT POPULATION LINE: THE MISSING VALUES ARE READ AS 0";
    if (*c.where) {
      const std::string where = std::string("file: m.par   ") + c.where;
      EXPECT_EQ(count_of(listing, kind), 1) << listing;
      EXPECT_NE(listing.find(where), std::string::npos) << listing;
      EXPECT_NE(r.console.find(kind + " " + where), std::string::npos) << r.console;
    } else {
      EXPECT_EQ(listing.find(kind), std::string::npos) << listing;
      EXPECT_EQ(r.console.find(kind), std::string::npos) << r.console;
    }
    // The written model holds the values given and zeros for the rest.
    std::istringstream out(d.slurp("out.par"));
    std::string line;
    bool found = false;
    while (!found && std::getline(out, line)) {
      std::istringstream w(line);
      std::string kw, num, name;
      w >> kw >> num >> name;
      found = kw == "ATOM" && name == c.atom;
    }
    ASSERT_TRUE(found) << c.atom;
    for (int k = 0; k < 3 + c.row; ++k) std::getline(out, line);
    std::istringstream row(line);
    std::vector<double> v;
    for (double x; row >> x;) v.push_back(x);
    ASSERT_GE(v.size(), c.given.size()) << line;
    for (size_t k = 0; k < v.size(); ++k)
      EXPECT_NEAR(v[k], k < c.given.size() ? c.given[k] : 0.0, 6e-4) << line;
  }
}

}  // namespace
}  // namespace zerna::cmdtest
