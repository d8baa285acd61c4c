// End-to-end runs of the Zerna executable: working directory, listing,
// check file, numbered listing copy, console lines and exit status.
#include "commands_fixture.h"

namespace zerna::cmdtest {
namespace {

std::string tables() {
  return "FILE TABL " + data_file("zerna.tab") + "\nFILE WAVE " + data_file("WAVEF") + "\n";
}

TEST(ZernaRun, NormalRunWithRelativeCommandFile) {
  TempDir d;
  d.write("job/mol_01.par", kModel);
  d.write("job/run.inp", tables() + "FILE PARA mol_01.par\nMULT PLM 0.5\nWRIT XX\nEXIT\nSCAL 9\n");
  RunResult r = run_zerna(d, "job/run.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" Working Directory,  as indicated by argument (input commands file):\n job/"),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("\n Zerna job finished  \n"), std::string::npos);
  EXPECT_NE(r.console.find(" WARNINGs in 'job/zerna.out'"), std::string::npos);
  ASSERT_TRUE(d.exists("job/zerna.out"));
  ASSERT_TRUE(d.exists("job/zerna.check"));
  EXPECT_TRUE(d.exists("job/mol_02.par"));
  // The numbered copy carries the version of the last parameter file.
  ASSERT_TRUE(d.exists("job/zerna_002.out"));
  std::string listing = d.slurp("job/zerna.out");
  std::string copy = d.slurp("job/zerna_002.out");
  EXPECT_NE(listing.find("--- Writing new output file : zerna_002.out"), std::string::npos);
  EXPECT_NE(listing.find("Last molecular file : job/mol_02.par"), std::string::npos);
  EXPECT_NE(copy.find("|--> Applying : MULT PLM 0.5   |"), std::string::npos);
  EXPECT_NE(copy.find("----------- End  of Zerna job :"), std::string::npos);
  // EXIT stops the run: the line after it never runs.
  EXPECT_EQ(listing.find("Applying : SCAL 9"), std::string::npos);
  EXPECT_NE(d.slurp("job/zerna.check").find("Done     Subroutine CHECKSTOP"), std::string::npos);
}

// A parameter file without a version number gets no numbered copy of the
// listing, but the warnings are told as after a versioned one: the same
// count and kinds on the console, the count at the end of the listing.
TEST(ZernaRun, WarningSummaryAlsoWithoutAVersionNumber) {
  std::string summary[2], listing[2];
  const char* names[2] = {"mol_01.par", "mol.par"};
  for (int i = 0; i < 2; ++i) {
    TempDir d;
    d.write(names[i], kModel);
    d.write("run.inp", tables() + "FILE PARA " + names[i] + "\nWRIT XX\nWRIT YY\nEXIT\n");
    RunResult r = run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const size_t at = r.console.find(" Check for ");
    const size_t end = r.console.find("\n Zerna job finished  \n");
    ASSERT_NE(at, std::string::npos) << names[i] << r.console;
    ASSERT_NE(end, std::string::npos) << r.console;
    summary[i] = r.console.substr(at, end - at);
    listing[i] = d.slurp("zerna.out");
    const size_t tail = listing[i].rfind(" Check for ");
    ASSERT_NE(tail, std::string::npos) << names[i];
    EXPECT_EQ(listing[i].find("End  of Zerna job", tail), std::string::npos) << names[i];
    EXPECT_EQ(listing[i].find(" WARNINGs in 'zerna.out'", tail), listing[i].find('\n', tail) - 24) << names[i];
  }
  EXPECT_EQ(summary[1], summary[0]);
  // The count is that of the warnings in the listing.
  const int n = testsupport::count_of(listing[1], "#### WARNING");
  EXPECT_NE(summary[1].find(" Check for " + std::to_string(n) + " WARNINGs"), std::string::npos)
      << summary[1] << listing[1];
}

// A later run that only reads version 2 keeps the listing copy of the run
// that made it and takes the next free name.
TEST(ZernaRun, ReadingAVersionKeepsTheListingCopyOfTheRunThatMadeIt) {
  TempDir d;
  d.write("mol_01.par", kModel);
  d.write("make.inp", tables() + "FILE PARA mol_01.par\nMULT PLM 0.5\nEXIT\n");
  ASSERT_EQ(run_zerna(d, "make.inp").status, 0);
  const std::string made = d.slurp("zerna_002.out");
  ASSERT_NE(made.find("Applying : MULT PLM 0.5"), std::string::npos);
  d.write("read.inp", tables() + "FILE PARA mol_02.par\nEXIT\n");
  for (const char* copy : {"zerna_002_2.out", "zerna_002_3.out"}) {
    RunResult r = run_zerna(d, "read.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(d.exists(copy)) << copy;
  }
  EXPECT_EQ(d.slurp("zerna_002.out"), made);
  EXPECT_FALSE(d.exists("mol_03.par"));
}

// A write that fails after a refinement wrote version 2 ends the run with
// the copy of version 2: the copy a user kept of version 1 stays as it was.
TEST(ZernaRun, FailedWriteAfterARefinementKeepsTheEarlierCopy) {
  const std::string ex = std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/";
  for (const char* write : {"WRIT PARA nodir/x.par", "WRIT PARA alanine_01.par", "WRIT PARA"}) {
    SCOPED_TRACE(write);
    TempDir d;
    d.write("alanine_01.par", testsupport::slurp_file(ex + "alanine_01.par"));
    d.write("alanine.hkl", testsupport::slurp_file(ex + "alanine.hkl"));
    d.write("zerna_001.out", "kept by the user\n");
    // The last write fails: its folder is missing, it is the input, or the
    // next version's name is a folder.
    fs::create_directory(d.path() / "alanine_03.par");
    d.write("run.inp", tables() + "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\nSELE SCA\nREFI LS 1\n" +
                           write + "\nEXIT\n");
    RunResult r = run_zerna(d, "run.inp");
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_EQ(d.slurp("zerna_001.out"), "kept by the user\n");
    ASSERT_TRUE(d.exists("alanine_02.par"));
    ASSERT_TRUE(d.exists("zerna_002.out")) << r.console;
    const std::string copy = d.slurp("zerna_002.out");
    EXPECT_NE(copy.find("ERROR DETECTED"), std::string::npos);
    EXPECT_NE(copy.find("--- Writing new output file : zerna_002.out\nLast molecular file : alanine_02.par\n"),
              std::string::npos)
        << copy.substr(copy.size() > 1500 ? copy.size() - 1500 : 0);
  }
}

TEST(ZernaRun, AbsolutePathAndNoCheckMode) {
  TempDir d;
  d.write("run.inp", "VERB NO CHECK\n");
  RunResult r = run_zerna(d, d.str() + "run.inp");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(d.exists("zerna.out"));
  EXPECT_FALSE(d.exists("zerna.check"));
  // No parameter file: version 0, no numbered copy.
  EXPECT_FALSE(d.exists("zerna_000.out"));
}

TEST(ZernaRun, CommandFileFromTheKeyboardAndWorkingDirectoryFromTheIniFile) {
  TempDir d;
  d.write(".config/zerna/zerna.ini", "! settings\nFILE DIRECTORY /nowhere\nfile dir '" + d.str() + "work'\n");
  d.write("work/job.inp", "SCAL\n");
  RunResult r = run_zerna(d, "", "job.inp\n");
  EXPECT_NE(r.console.find(" input Zerna commands file ?  [zerna.inp] "), std::string::npos);
  EXPECT_NE(r.console.find(" Working Directory (indicated in 'zerna.ini' file by FILE DIR):\n " + d.str() + "work/"),
            std::string::npos)
      << r.console;
  EXPECT_TRUE(d.exists("work/zerna.out"));
  // SCAL needs a parameter file: a prerequisite error, status non-zero.
  EXPECT_EQ(r.status, 1);
}

// Quotes on the names of the working directory: a matched pair encloses a
// name and is dropped; a lone quote at either end is part of the folder's or
// the file's own name (a folder it's', as a user may name one).
TEST(ZernaRun, OnlyAMatchedPairOfQuotesEnclosesAName) {
  struct Case {
    const char* what;
    std::string file;   // the command file under d
    std::string ini;    // FILE DIR line of zerna.ini ("@" is d), "" for none
    std::string arg;    // as the shell is given it
    std::string shown;  // working directory on the console ("@" is d)
  };
  const Case cases[] = {
      {"ini folder ending in a quote", "it's'/run.inp", "FILE DIR @it's'", "run.inp", "@it's'/"},
      {"ini folder beginning with a quote", "'tis/run.inp", "FILE  DIR  'tis", "run.inp", "'tis/"},
      {"ini folder in double quotes", "it's'/run.inp", "FILE DIR \"@it's'\"", "run.inp", "@it's'/"},
      {"ini folder in single quotes", "a b/run.inp", "FILE DIR '@a b'", "run.inp", "@a b/"},
      {"command file ending in a quote", "job/run'", "", "\"job/run'\"", "job/"},
      {"argument beginning with a quote", "'tis/run.inp", "", "\"'tis/run.inp\"", "'tis/"},
      {"argument in single quotes", "a b/run.inp", "", "\"'a b/run.inp'\"", "a b/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    auto at_d = [&d](std::string s) {
      if (const size_t at = s.find('@'); at != std::string::npos) s.replace(at, 1, d.str());
      return s;
    };
    d.write(".config/zerna/zerna.ini", at_d(c.ini) + "\n");
    d.write(c.file, "VERB NO CHECK\n");
    RunResult r = run_zerna(d, c.arg);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("\n " + at_d(c.shown) + "\n"), std::string::npos) << r.console;
    EXPECT_TRUE(d.exists(c.file.substr(0, c.file.rfind('/')) + "/zerna.out")) << r.console;
  }
}

// A bare name is read from FILE DIR, which the viewer points at the folder
// of the last model it loaded: a run started in another folder holding a
// file of that name read the other folder's and wrote its results there,
// silently. Each program now warns, naming both folders; with no such file
// in the current folder, or FILE DIR the current folder, it says nothing.
TEST(ZernaRun, ABareNameAlsoInTheCurrentFolderIsWarnedOf) {
  struct Program {
    const char* exe;
    const char* file;  // a bare name in both folders
    const char* args;
  };
  const Program programs[] = {{"/refine/Zerna", "job.inp", "job.inp"},
                              {"/properties/VZerna", "job.inp", "job.inp"},
                              {"/import/Import2Zerna", "m.xyz", "m.xyz X m_00.par"}};
  const char* const warning = " is read from the working directory ";
  for (const Program& p : programs) {
    SCOPED_TRACE(p.exe);
    for (const char* where : {"both", "FILE DIR only", "FILE DIR is here"}) {
      SCOPED_TRACE(where);
      TempDir d;
      const std::string w = where;
      d.write(".config/zerna/zerna.ini", "FILE DIR " + (w == "FILE DIR is here" ? d.str() : d.str() + "work") + "\n");
      const std::string text = std::string(p.file) == "m.xyz" ? "1\nwater\nO 0.0 0.0 0.0\n" : "VERB NO CHECK\n";
      d.write(std::string("work/") + p.file, text);
      if (w != "FILE DIR only") d.write(p.file, text);
      std::string console;
      testsupport::run_in(d, testsupport::build_dir() + p.exe, p.args, console);
      const size_t at = console.find(warning);
      EXPECT_EQ(at != std::string::npos, w == "both") << console;
      if (at == std::string::npos) continue;
      EXPECT_NE(console.find(d.str() + "work", at), std::string::npos) << console;
      EXPECT_NE(console.find(" WARNING : give ./" + std::string(p.file) + " to work in the current folder"), std::string::npos)
          << console;
    }
  }
}

// Without FILE DIR the run's files go to the current folder: the console
// names it under the same heading, not an empty line.
TEST(ZernaRun, WorkingDirectoryWithoutFileDirIsTheCurrentFolder) {
  TempDir d;
  d.write(".config/zerna/zerna.ini", "! settings\n" + tables());
  d.write("job.inp", "SCAL\n");
  RunResult r = run_zerna(d, "job.inp");
  EXPECT_NE(r.console.find(" Working Directory (indicated in 'zerna.ini' file by FILE DIR):\n " +
                           fs::canonical(d.path()).string() + "/   (none given: the current folder)\n"),
            std::string::npos)
      << r.console;
  EXPECT_TRUE(d.exists("zerna.out"));
  EXPECT_EQ(r.status, 1);
}

struct FatalCase {
  const char* name;
  std::string commands;
  const char* banner;   // in the listing
  const char* console;  // console line before the listing path
};

class ZernaFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(ZernaFatal, EndsInTheOrderlyStopWithNonZeroStatus) {
  const FatalCase& c = GetParam();
  TempDir d;
  d.write("mol_05.par", kModel);
  d.write("run.inp", c.commands);
  RunResult r = run_zerna(d, "run.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find(std::string(c.console) + "zerna.out"), std::string::npos) << r.console;
  // The stop still runs and is the last output; it does not call the run
  // finished.
  const std::string last = " Zerna job stopped by an error  \n";
  EXPECT_EQ(r.console.rfind(last), r.console.size() - last.size()) << r.console;
  EXPECT_EQ(r.console.find("job finished"), std::string::npos) << r.console;
  std::string l = d.slurp("zerna.out");
  EXPECT_NE(l.find(c.banner), std::string::npos) << l;
  EXPECT_LT(l.find(c.banner), l.find("----------- End  of Zerna job :"));
  // The check file is kept after a fatal error, whatever VERB said.
  EXPECT_NE(d.slurp("zerna.check").find(" ###########   ERROR  ########### "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ZernaFatal,
    ::testing::Values(
        FatalCase{"Errw", "VERB NO CHECK\nLOOP A\nADDR A\n", "##  ERROR DETECTED !! PROGRAM RUN ABORTED  ##",
                  "ERROR  Zerna, check :  "},
        FatalCase{"Errorw", "VERB NO CHECK\nINCL nothere.inp\n", "### ERROR DETECTED !! PROGRAM RUN ABORTED ###",
                  " Zerna error , check:  "},
        FatalCase{"Errkwd", "VERB NO CHECK\nWRIT DIST\n", "#### ERROR DETECTED !! PROGRAM RUN ABORTED ####",
                  "ERROR  Zerna, check:  "}),
    [](const ::testing::TestParamInfo<FatalCase>& i) { return std::string(i.param.name); });

TEST(ZernaRun, FatalErrorAfterReadingAParameterFileKeepsANumberedCopy) {
  TempDir d;
  d.write("mol_05.par", kModel);
  d.write("run.inp", tables() + "FILE PARA mol_05.par\nHKLR Q\n");
  RunResult r = run_zerna(d, "run.inp");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(d.exists("zerna_005.out"));
  EXPECT_NE(d.slurp("zerna_005.out").find("EXPECTING F or I"), std::string::npos);
}

// The command word INCLUDE, as the user documentation spells it, includes
// the file it names: the tables of a header file serve the run.
TEST(ZernaRun, IncludeSpelledOutReadsTheNamedFile) {
  TempDir d;
  d.write("mol_01.par", kModel);
  d.write("hdr.inc", tables());
  d.write("run.inp", "INCLUDE hdr.inc\nFILE PARA mol_01.par\nMULT PLM 0.5\nEXIT\n");
  RunResult r = run_zerna(d, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = d.slurp("zerna.out");
  EXPECT_NE(l.find("!! END OF INCLUDED FILE hdr.inc\n"), std::string::npos) << l;
  EXPECT_NE(l.find("Applying : FILE TABL " + data_file("zerna.tab")), std::string::npos) << l;
  EXPECT_TRUE(d.exists("mol_02.par"));
}

// A misspelt command word anywhere in the file (an included one too) stops
// the run before its first command: no parameter file is read or written.
TEST(ZernaRun, UnknownCommandWordStopsBeforeAnyWork) {
  for (const bool included : {false, true}) {
    TempDir d;
    d.write("mol_01.par", kModel);
    d.write("more.inp", "MULT PLM 0.5\nRFEI LS 3\n");
    d.write("run.inp", tables() + "FILE PARA mol_01.par\nMULT PLM 0.5\nWRIT PARA\n" +
                           (included ? "INCL more.inp\n" : "WRTI DIST\n") + "EXIT\n");
    RunResult r = run_zerna(d, "run.inp");
    EXPECT_EQ(r.status, 1) << r.console;
    const std::string word = included ? "RFEI" : "WRTI", nearest = included ? "REFI" : "WRIT";
    EXPECT_NE(r.console.find("UNKNOWN COMMAND WORD \"" + word + "\" IN Zerna input FILE"), std::string::npos)
        << r.console;
    // The file and line the word was written in, an included one's own.
    const std::string place = included ? "more.inp, line 2" : "run.inp, line 6";
    EXPECT_NE(r.console.find(word + "\" IN Zerna input FILE " + place + "\n"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("nearest known command word: " + nearest), std::string::npos) << r.console;
    const std::string l = d.slurp("zerna.out");
    EXPECT_EQ(l.find("Applying : MULT"), std::string::npos) << l;
    // The check file holds the message under its banner, as the listing does.
    const std::string check = d.slurp("zerna.check");
    const size_t banner = check.find("ERROR  ###########");
    ASSERT_NE(banner, std::string::npos) << check;
    EXPECT_NE(check.find("UNKNOWN COMMAND WORD \"" + word + "\"", banner), std::string::npos) << check;
    // Its end says how the run ended, as the console does.
    EXPECT_NE(check.find("ZERNA   JOB STOPPED BY AN ERROR"), std::string::npos) << check;
    EXPECT_EQ(check.find("ZERNA   JOB FINISHED"), std::string::npos) << check;
    EXPECT_FALSE(d.exists("mol_02.par"));
  }
}

// A command line is read to 199 characters. Its indentation does not count
// against them, and words beyond them are told with the line they are on,
// not lost without a word.
TEST(ZernaRun, LongCommandLinesKeepTheirWordsOrWarn) {
  struct Case {
    const char* name;
    std::string line;
    const char* selected;  // the words of the selection listing line
    const char* lost;      // "" when nothing is lost
  };
  const Case cases[] = {
      {"Indented", std::string(195, ' ') + "SELE SCA XYZ UIJ", "SCA XYZ UIJ", ""},
      {"IndentedWithTabs", std::string(150, '\t') + std::string(60, ' ') + "SELE SCA XYZ UIJ", "SCA XYZ UIJ", ""},
      {"WordBeyondTheWidth", "SELE SCA XYZ" + std::string(195, ' ') + "UIJ", "SCA XYZ", "UIJ"},
      {"CommentBeyondTheWidth", "SELE SCA XYZ" + std::string(195, ' ') + "! UIJ later", "SCA XYZ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    d.write("mol_01.par", kModel);
    d.write("run.inp", tables() + "FILE PARA mol_01.par\n" + c.line + "\nEXIT\n");
    RunResult r = run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("zerna.out");
    const size_t at = l.find("SELEction of Refined Parameters");
    ASSERT_NE(at, std::string::npos) << l;
    std::istringstream sel(l.substr(at + 31, l.find('\n', at) - at - 31));
    std::string words, w;
    while (sel >> w) words += (words.empty() ? "" : " ") + w;
    EXPECT_EQ(words, c.selected);
    const size_t warned = l.find("file: run.inp   line 4 : SELE SCA XYZ");
    if (*c.lost) {
      ASSERT_NE(warned, std::string::npos) << l;
      EXPECT_NE(l.find(std::string("characters, not read: \"") + c.lost + "\"", warned), std::string::npos) << l;
    } else {
      EXPECT_EQ(warned, std::string::npos) << l;
    }
  }
}

// A command file that names no tables takes the suite's own (found from
// where Zerna lies) and says so on the console: the same R factors as with
// the three files named, anomalous scattering included.
TEST(ZernaRun, WithoutTableLinesTheSuitesTablesServeAndAreNamed) {
  const std::string ex = std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/";
  std::string rfactors[2];
  for (const bool named : {false, true}) {
    TempDir d;
    d.write("alanine_01.par", testsupport::slurp_file(ex + "alanine_01.par"));
    d.write("alanine.hkl", testsupport::slurp_file(ex + "alanine.hkl"));
    d.write("run.inp", (named ? tables() + "FILE ANOM " + data_file("asf_Kissel.dat") + "\n" : std::string()) +
                           "FILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\nSELE SCA\nREFI LS 2\nEXIT\n");
    RunResult r = run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("zerna.out");
    for (const char* label : {"Atomic Table File", "Wave Functions File", "Anomalous Scattering File"})
      EXPECT_NE(r.console.find(label), std::string::npos) << label << "\n" << r.console;
    if (!named) {
      EXPECT_NE(r.console.find("Anomalous Scattering File (the suite's"), std::string::npos) << r.console;
    }
    // Oxygen's f'' at the example's wavelength is not zero.
    const size_t o = l.find("[O] Anomalous Scattering Amplitudes");
    ASSERT_NE(o, std::string::npos) << l;
    EXPECT_EQ(l.substr(o, l.find('\n', o) - o).find("f'' =  0.0000"), std::string::npos);
    rfactors[named] = l.substr(l.rfind(">>"), 60);
  }
  EXPECT_EQ(rfactors[0], rfactors[1]);
}

// The folder searched is named: a relative name is looked for in the
// folder Zerna was started in.
TEST(ZernaRun, MissingCommandFile) {
  TempDir d;
  RunResult r = run_zerna(d, "absent.inp");
  EXPECT_EQ(r.status, 1);
  const std::string folder = fs::canonical(d.path()).string() + "/";
  const std::string said = " input Zerna commands file not found in directory:\n" + folder + "\n";
  EXPECT_NE(d.slurp("zerna.out").find(said), std::string::npos) << d.slurp("zerna.out");
  EXPECT_NE(r.console.find(" input Zerna commands file not found in directory:\n " + folder + "\n"),
            std::string::npos)
      << r.console;
}

// A LOOP count below zero drops the body as a count of zero does, but is
// told: the lines the user wrote did not run.
TEST(ZernaRun, NegativeLoopCountIsWarned) {
  for (const char* count : {"-3", "0"}) {
    SCOPED_TRACE(count);
    TempDir d;
    d.write("mol_01.par", kModel);
    d.write("run.inp", tables() + "FILE PARA mol_01.par\nLOOP a " + count + "\nMULT PLM 0.5\nADDR a\nEXIT\n");
    RunResult r = run_zerna(d, "run.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string l = d.slurp("zerna.out");
    EXPECT_EQ(l.find("Applying : MULT"), std::string::npos) << l;
    const bool negative = count[0] == '-';
    EXPECT_EQ(l.find("#### WARNING !!!!!!! \nLOOP a: negative number of loops") != std::string::npos, negative) << l;
    EXPECT_EQ(r.console.find("negative number of loops") != std::string::npos, negative) << r.console;
  }
}

TEST(ZernaRun, CrashOnDemandSkipsTheOrderlyStop) {
  TempDir d;
  d.write("mol_01.par", kModel);
  d.write("run.inp", tables() + "FILE PARA mol_01.par\nWRIT BUGS\n");
  RunResult r = run_zerna(d, "run.inp");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, 1);
  EXPECT_NE(r.console.find("programme crashes on demand ! "), std::string::npos);
  EXPECT_EQ(r.console.find("Zerna job finished"), std::string::npos);
  EXPECT_FALSE(d.exists("zerna_001.out"));
}

}  // namespace
}  // namespace zerna::cmdtest
