// The shipped example run by the built Zerna with outputs named after its
// own inputs and with damaged constraint, restraint, databank and command
// lines: every run ends with a non-zero status and a message naming the
// file, the line and the field (or both files), and no file of the folder
// that the run was given changes.
#include <algorithm>
#include <map>
#include <sstream>

#include "commands_fixture.h"
#include "core/run_inputs.h"

namespace zerna::cmdtest {
namespace {

using testsupport::RunResult;
using testsupport::run_zerna;
using testsupport::slurp_file;

void example(const TempDir& d) { first_run_example(d); }

const char* kHead = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n";

// Every regular file of the folder and its content.
std::map<std::string, std::string> contents(const TempDir& d) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(d.path()))
    if (e.is_regular_file()) m[e.path().filename().string()] = slurp_file(e.path());
  return m;
}

struct Case {
  const char* name;
  const char* file;      // a file written for the case ("" none) ...
  const char* text;      // ... with this text
  const char* commands;  // after kHead
  std::vector<const char*> message;  // pieces of the error report
  void (*setup)(const TempDir&) = nullptr;  // more for the folder, before the run
};

// Runs one case; the report is the listing's text before the error banner.
void expect_refused(const Case& c) {
  SCOPED_TRACE(c.name);
  TempDir d;
  example(d);
  if (*c.file) d.write(c.file, c.text);
  if (c.setup) c.setup(d);
  d.write("job.inp", std::string(kHead) + c.commands + "\nEXIT\n");
  const std::map<std::string, std::string> before = contents(d);
  const RunResult r = run_zerna(d, "job.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  const std::string listing = d.slurp("zerna.out");
  const size_t end = listing.find("ERROR DETECTED");
  ASSERT_NE(end, std::string::npos) << listing.substr(listing.size() > 2000 ? listing.size() - 2000 : 0);
  const std::string report = listing.substr(listing.rfind(std::string(45, '!'), end));
  for (const char* m : c.message) EXPECT_NE(report.find(m), std::string::npos) << m << "\n" << report;
  for (const auto& [name, text] : before) EXPECT_EQ(d.slurp(name), text) << name << " changed";
}

TEST(InputsKept, NoWriterReplacesAFileTheRunReads) {
  const Case cases[] = {
      {"WritParaOverTheModelRead", "", "", "WRIT PARA alanine_01.par",
       {"OUTPUT FILE IS AN INPUT OF THIS RUN", "alanine_01.par", "parameter file", "WRIT PARA alanine_01.par"}},
      {"WritCifOverTheReflections", "", "", "WRIT CIF alanine.hkl",
       {"OUTPUT FILE IS AN INPUT OF THIS RUN", "alanine.hkl", "reflections"}},
      {"WritXyzOverTheAtomicTable", "", "", "WRIT XYZ zerna.tab",
       {"OUTPUT FILE IS AN INPUT OF THIS RUN", "zerna.tab", "atomic table"}},
      {"WritPdbOverTheCommandFile", "", "", "WRIT PDB job.inp", {"job.inp", "command file"}},
      {"WritBankOverTheDatabank", "", "", "FILE BASE TORVA2.txt\nTRDB\nWRIT BANK TORVA2.txt",
       {"OUTPUT FILE IS AN INPUT OF THIS RUN", "TORVA2.txt", "databank"}},
      {"WritPlmsOverTheConstraints", "cons.txt", "CONDIS N1 1 H1 1 1.033\n", "FILE CONS cons.txt\nWRIT PLMS cons.txt",
       {"cons.txt", "constraints file"}},
      {"PrepConsIntoTheModel", "", "", "FILE CONS alanine_01.par\nPREP CONS DIST",
       {"cannot take file", "alanine_01.par", "constraints file", "parameter file"}},
      {"PrepRestIntoTheReflections", "", "", "FILE REST alanine.hkl\nPREP REST DIST",
       {"cannot take file", "alanine.hkl", "restraints file", "reflections"}},
      {"ConstraintsAndRestraintsOneFile", "both.txt", "", "FILE CONS both.txt\nFILE REST both.txt",
       {"both.txt", "restraints file", "constraints file"}},
      // The model under other names: the file system's identity decides.
      {"WritParaOverAHardLinkOfTheModel", "", "", "WRIT PARA other.par",
       {"OUTPUT FILE IS AN INPUT OF THIS RUN", "other.par", "parameter file"},
       [](const TempDir& d) { fs::create_hard_link(d.path() / "alanine_01.par", d.path() / "other.par"); }},
      {"WritParaOverASymlinkOfTheModel", "", "", "WRIT PARA other.par",
       {"OUTPUT FILE IS AN INPUT OF THIS RUN", "other.par", "parameter file"},
       [](const TempDir& d) { fs::create_symlink("alanine_01.par", d.path() / "other.par"); }},
      {"WritParaOverTheModelThroughAFolder", "", "", "WRIT PARA sub/../alanine_01.par",
       {"OUTPUT FILE IS AN INPUT OF THIS RUN", "parameter file"},
       [](const TempDir& d) { fs::create_directory(d.path() / "sub"); }},
      // A selection in ref_current.txt is the user's before it is read.
      {"WritRefiOverTheSelectionToBeRead", "ref_current.txt", "!! refinement file \n\nSCALE\n\nFMULT\n1\n\nSTOP \n",
       "WRIT REFI\nFILE SELE ref_current.txt", {"OUTPUT FILE IS AN INPUT OF THIS RUN", "ref_current.txt", "selection file"}},
  };
  for (const Case& c : cases) expect_refused(c);
}

// The listing, the check file, the logs and the flag files are the run's
// own: a writer named after one of them would replace it.
TEST(InputsKept, NoWriterReplacesAFileOfTheRun) {
  const char* refine = "SELE SCA\nREFI LS 1\n";
  const Case cases[] = {
      {"WritParaOverTheListing", "", "", "WRIT PARA zerna.out",
       {"OUTPUT FILE IS A FILE OF THIS RUN", "zerna.out", "listing", "WRIT PARA zerna.out"}},
      {"WritParaOverTheCheckFile", "", "", "WRIT PARA zerna.check",
       {"OUTPUT FILE IS A FILE OF THIS RUN", "zerna.check", "check file"}},
      {"WritCifOverTheConstraintsLog", "", "", "WRIT CIF CONSTRAIN.log",
       {"OUTPUT FILE IS A FILE OF THIS RUN", "CONSTRAIN.log", "constraints log"}},
      {"WritRefiOverTheListing", "", "", "WRIT REFI zerna.out",
       {"OUTPUT FILE IS A FILE OF THIS RUN", "zerna.out", "listing", "WRIT REFI zerna.out"}},
      {"WritParaOverTheFlagsOfTheRefinement", "", "", "WRIT PARA ref_current.txt",
       {"OUTPUT FILE IS A FILE OF THIS RUN", "ref_current.txt", "refinement flags"}},
  };
  for (const Case& c0 : cases) {
    // After a refinement, whose model the writer would put there.
    Case c = c0;
    const std::string commands = refine + std::string(c.commands);
    c.commands = commands.c_str();
    expect_refused(c);
  }
}

// Every input the command file names is known before the run writes
// anything: one named like a file the run writes is refused then, and no
// file of the folder changes nor is made.
TEST(InputsKept, InputNamedLikeAFileOfTheRunRefusedAtTheStart) {
  struct Start {
    const char* name;
    const char* file;    // the input under a run file's name ...
    const char* source;  // ... holding a copy of this file of the example ("" the commands of kHead)
    const char* commands;
    const char* arg;  // the command file ("" job.inp)
    std::vector<const char*> message;
    void (*setup)(const TempDir&) = nullptr;
  };
  const Start cases[] = {
      {"ParameterFileNamedLikeTheCheckFile", "zerna.check", "alanine_01.par", "FILE PARA zerna.check\n", "",
       {"the parameter file is an output of the run", "zerna.check", "check file", "FILE PARA zerna.check"}},
      {"ReflectionsNamedLikeTheListing", "zerna.out", "alanine.hkl",
       "FILE PARA alanine_01.par\nHKLI I\nFILE DATA zerna.out\nSELE SCA\nREFI LS 1\n", "",
       {"the reflection file is an output of the run", "zerna.out", "listing", "FILE DATA zerna.out"}},
      {"ReflectionsNamedLikeTheCheckFile", "zerna.check", "alanine.hkl",
       "FILE PARA alanine_01.par\nHKLI I\nFILE DATA zerna.check\nSELE SCA\nREFI LS 1\n", "",
       {"the reflection file is an output of the run", "zerna.check", "check file"}},
      {"ReflectionsNamedLikeTheConstraintsLog", "CONSTRAIN.log", "alanine.hkl",
       "FILE PARA alanine_01.par\nHKLI I\nFILE DATA CONSTRAIN.log\nSELE SCA\nREFI LS 1\n", "",
       {"the reflection file is an output of the run", "CONSTRAIN.log", "constraints log"}},
      {"ReflectionsNamedLikeTheTemplate", "ref_template.txt", "alanine.hkl",
       "FILE PARA alanine_01.par\nHKLI I\nFILE DATA ref_template.txt\nSELE SCA\nREFI LS 1\n", "",
       {"the reflection file is an output of the run", "ref_template.txt", "refinement-flag template"}},
      {"ConstraintsFileTheConstraintsLog", "CONSTRAIN.log", "", "FILE PARA alanine_01.par\nFILE CONS CONSTRAIN.log\n",
       "", {"the constraints file is an output of the run", "CONSTRAIN.log", "FILE CONS CONSTRAIN.log"}},
      {"IncludedFileNamedLikeTheCheckFile", "zerna.check", "", "INCL zerna.check\n", "",
       {"the command file is an output of the run", "zerna.check", "INCL zerna.check"}},
      {"CommandFileNamedLikeTheConstraintsLog", "CONSTRAIN.log", "", "", "CONSTRAIN.log",
       {"the command file is an output of the run", "CONSTRAIN.log", "constraints log"}},
      {"CommandFileNamedLikeTheTemplate", "ref_template.txt", "", "", "ref_template.txt",
       {"the command file is an output of the run", "ref_template.txt"}},
      // The copy of the listing the refinement's version 2 ends with.
      {"ReflectionsNamedLikeTheNextListingCopy", "zerna_002.out", "alanine.hkl",
       "FILE PARA alanine_01.par\nHKLI I\nFILE DATA zerna_002.out\nSELE SCA\nREFI LS 1\n", "",
       {"the reflection file is an output of the run", "zerna_002.out", "numbered copy of the listing",
        "FILE DATA zerna_002.out"}},
      // The link is read: the file it names is what the listing would replace.
      {"ReflectionsALinkToTheListing", "zerna.out", "alanine.hkl",
       "FILE PARA alanine_01.par\nHKLI I\nFILE DATA data.hkl\nSELE SCA\nREFI LS 1\n", "",
       {"the reflection file is an output of the run", "data.hkl", "listing"},
       [](const TempDir& d) { fs::create_symlink("zerna.out", d.path() / "data.hkl"); }},
  };
  for (const Start& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    example(d);
    const std::string commands = std::string(kHead) + "EXIT\n";
    d.write(c.file, *c.source ? d.slurp(c.source) : commands);
    if (c.setup) c.setup(d);
    if (*c.commands) d.write("job.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\n" + std::string(c.commands) + "EXIT\n");
    const std::map<std::string, std::string> before = contents(d);
    const RunResult r = run_zerna(d, *c.arg ? c.arg : "job.inp");
    EXPECT_EQ(r.status, 1) << r.console;
    for (const char* m : c.message) EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
    std::map<std::string, std::string> after = contents(d);
    for (const char* own : {".keyboard", ".console"}) after.erase(own);
    EXPECT_EQ(after, before);
  }
}

// A constraints or restraints file that does not exist is made empty when
// declared; named like the model's next version it would be an input the
// refinement may not replace: refused then, and no file is made.
TEST(InputsKept, ConstraintsNamedLikeTheNextVersionAreNotMade) {
  for (const char* key : {"CONS", "REST"}) {
    SCOPED_TRACE(key);
    TempDir d;
    example(d);
    d.write("job.inp", std::string(kHead) + "FILE " + key + " alanine_02.par\nSELE SCA\nREFI LS 1\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find("it is the next version of the parameter file, which this run writes"),
              std::string::npos)
        << r.console;
    EXPECT_FALSE(d.exists("alanine_02.par"));
  }
}

// An edited ref_template.txt given to FILE SELE (or SELE FILE) is the
// selection the run refines: read, and not written over by the empty
// template of the model.
TEST(InputsKept, EditedTemplateIsTheSelection) {
  for (const char* sele : {"FILE SELE", "SELE FILE"}) {
    SCOPED_TRACE(sele);
    TempDir d;
    example(d);
    d.write("job.inp", std::string(kHead) + "SELE SCA XYZ\nWRIT REFI mine.txt\nEXIT\n");
    ASSERT_EQ(run_zerna(d, "job.inp").status, 0);
    const std::string selection = d.slurp("mine.txt");
    // The number of refined variables of that selection under a name of its own.
    d.write("job.inp", std::string(kHead) + sele + " mine.txt\nREFI LS 1\nEXIT\n");
    ASSERT_EQ(run_zerna(d, "job.inp").status, 0);
    const std::string listing = d.slurp("zerna.out");
    const size_t at = listing.find("Number of variables ");
    ASSERT_NE(at, std::string::npos);
    const std::string nvar = listing.substr(at, listing.find('\n', at) - at);

    d.write("ref_template.txt", selection);
    d.write("job.inp", std::string(kHead) + sele + " ref_template.txt\nREFI LS 1\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(d.slurp("ref_template.txt"), selection);
    const std::string l = d.slurp("zerna.out");
    EXPECT_NE(l.find(nvar), std::string::npos) << nvar;
    EXPECT_NE(l.find("refinement-flag template not written, it is the selection file of this run"), std::string::npos);
  }
}

// The end of the run copies the listing to zerna_NNN.out, NNN the version
// of the last parameter file: a writer given a number the run's versions
// can still reach is refused; a lower number is a file of the user's,
// written and left as it is.
TEST(InputsKept, NumberedCopiesOfTheListing) {
  const char* refine = "SELE SCA\nREFI LS 1\n";  // writes alanine_02.par
  struct Copy {
    const char* name;
    const char* commands;  // after kHead, then WRIT CIF of ...
    const char* cif;
    const char* copy;  // the copy the run makes ("" the writer is refused)
  };
  const Copy cases[] = {
      {"VersionWritten", refine, "zerna_002.out", ""},
      {"LaterVersion", refine, "zerna_003.out", ""},
      {"NextVersionOfTheModelRead", "", "zerna_002.out", ""},
      {"EarlierVersion", refine, "zerna_001.out", "zerna_002.out"},
      // A run that only read version 1 takes the next free name.
      {"VersionReadOnly", "", "zerna_001.out", "zerna_001_2.out"},
  };
  for (const Copy& c : cases) {
    const std::string commands = c.commands + std::string("WRIT CIF ") + c.cif;
    if (!*c.copy) {
      expect_refused({c.name, "", "", commands.c_str(),
                      {"OUTPUT FILE IS A FILE OF THIS RUN", c.cif, "numbered copy of the listing", "WRIT CIF"}});
      continue;
    }
    SCOPED_TRACE(c.name);
    TempDir d;
    example(d);
    d.write("job.inp", std::string(kHead) + commands + "\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(d.slurp(c.cif).rfind("data_", 0), 0u) << c.cif << " is not the CIF";
    EXPECT_NE(d.slurp(c.copy).find(std::string("--- Writing new output file : ") + c.copy), std::string::npos);
  }
}

// An edited ref_current.txt given to FILE SELE (or SELE FILE) is the
// selection the run refines, also after an earlier refinement of the run:
// read, and not written over by the refinement's own flags.
TEST(InputsKept, EditedFlagsOfTheRefinementAreTheSelection) {
  for (const char* before : {"", "SELE SCA\nREFI LS 1\n"})
    for (const char* sele : {"FILE SELE", "SELE FILE"}) {
      SCOPED_TRACE(std::string(sele) + " after: " + before);
      TempDir d;
      example(d);
      d.write("job.inp", std::string(kHead) + "SELE SCA XYZ\nWRIT REFI mine.txt\nEXIT\n");
      ASSERT_EQ(run_zerna(d, "job.inp").status, 0);
      const std::string selection = d.slurp("mine.txt");
      d.write("job.inp", std::string(kHead) + sele + " mine.txt\nREFI LS 1\nEXIT\n");
      ASSERT_EQ(run_zerna(d, "job.inp").status, 0);
      std::string listing = d.slurp("zerna.out");
      const size_t at = listing.find("Number of variables ");
      ASSERT_NE(at, std::string::npos);
      const std::string nvar = listing.substr(at, listing.find('\n', at) - at);

      d.write("ref_current.txt", selection);
      d.write("job.inp", std::string(kHead) + before + sele + " ref_current.txt\nREFI LS 1\nEXIT\n");
      const RunResult r = run_zerna(d, "job.inp");
      EXPECT_EQ(r.status, 0) << r.console;
      EXPECT_EQ(d.slurp("ref_current.txt"), selection);
      listing = d.slurp("zerna.out");
      const size_t last = listing.rfind("Number of variables ");
      ASSERT_NE(last, std::string::npos);
      EXPECT_EQ(listing.substr(last, listing.find('\n', last) - last), nvar);
      EXPECT_NE(listing.find("refinement flags not written, it is the selection file of this run"), std::string::npos);
    }
}

// Names of files that do not exist (yet): one file however the name is
// spelt, two files for two names.
TEST(InputsKept, NamesOfFilesNotYetWritten) {
  const TempDir d;
  const std::string f = d.path().string() + "/new.par", g = d.path().string() + "/other.par";
  const std::string rel = fs::relative(f, fs::current_path()).string();
  struct Names {
    std::string a, b;
    bool same;
  };
  const Names cases[] = {
      {f, f, true},
      {f, g, false},
      {d.path().string() + "/./new.par", f, true},
      {d.path().string() + "//new.par", f, true},
      {d.path().string() + "/sub/../new.par", f, true},
      {d.path().string() + "/sub/../other.par", f, false},
      {rel, f, true},
      {f + "x", f, false},
  };
  for (const Names& c : cases) {
    EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(same_file(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST(InputsKept, FolderAsConstraintsRestraintsOrReflections) {
  for (const char* key : {"CONS", "REST", "DATA"}) {
    SCOPED_TRACE(key);
    TempDir d;
    example(d);
    fs::create_directory(d.path() / "sub");
    d.write("job.inp", std::string("FILE PARA alanine_01.par\nFILE ") + key + " sub\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(d.slurp("zerna.out").find("it is a directory, not a file"), std::string::npos);
  }
}

// The command file named like the listing or the check file would be
// written over before it is read.
TEST(InputsKept, CommandFileNamedLikeAnOutput) {
  for (const char* name : {"zerna.out", "zerna.check"}) {
    TempDir d;
    example(d);
    d.write(name, std::string(kHead) + "EXIT\n");
    const RunResult r = run_zerna(d, name);
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find("the command file is an output of the run"), std::string::npos) << r.console;
    EXPECT_EQ(d.slurp(name), std::string(kHead) + "EXIT\n");
  }
}

// A damaged value where it is read: file, line and field named.
TEST(DamagedLines, ConstraintRestraintDatabankAndTransferValues) {
  // The first KMD line of the suite's bank with a word for its kappa'.
  std::string bad_bank = slurp_file(data_file("TORVA2.txt"));
  const size_t kmd = bad_bank.find("\nKMD ") + 1;
  ASSERT_NE(kmd, 0u);
  std::istringstream kmd_words(bad_bank.substr(kmd, bad_bank.find('\n', kmd) - kmd));
  std::string key, kappa, kappa2;
  kmd_words >> key >> kappa >> kappa2;
  bad_bank.replace(bad_bank.find(kappa2, kmd + key.size() + 1 + kappa.size()), kappa2.size(), "abc");
  const std::string kmd_line = "line " + std::to_string(std::count(bad_bank.begin(), bad_bank.begin() + kmd, '\n') + 1);
  const std::string refine = "\nSELE SCA XYZ UIJ\nREFI LS 1";
  const Case cases[] = {
      {"CondisHugeTarget", "cons.txt", "! H1 far away\nCONDIS N1 1 H1 1 1e19\n", "FILE CONS cons.txt",
       {"CONDIS TARGET DISTANCE", "cons.txt", "line 2", "1e19"}},
      {"CondisUnreadableTarget", "cons.txt", "CONDIS N1 1 H1 1 abc\n", "FILE CONS cons.txt",
       {"CANNOT READ THE CONDIS TARGET DISTANCE", "cons.txt", "line 1"}},
      {"CondisNegativeTarget", "cons.txt", "CONDIS N1 1 H1 1 -1.0\n", "FILE CONS cons.txt",
       {"IMPOSSIBLE VALUE -1.0 OF CONDIS TARGET DISTANCE", "line 1"}},
      {"CondisCarbonHydrogen106", "cons.txt", "CONDIS C1 1 H4 1 105.9\n", "FILE CONS cons.txt",
       {"IMPOSSIBLE VALUE 105.9 OF CONDIS TARGET DISTANCE", "line 1"}},
      {"ConangAngle", "cons.txt", "CONANG AXYH C1 1 N1 1 C2 1 H4 1 400\n", "FILE CONS cons.txt",
       {"CONANG ANGLE", "cons.txt", "line 1", "400"}},
      {"ConuraNegativeRatio", "cons.txt", "CONURA N1 1 H1 1 -2\n", "FILE CONS cons.txt",
       {"CONURA RATIO", "cons.txt", "line 1"}},
      {"DistanHugeTarget", "rest.txt", "DISTAN N1 1 H1 1 1e20 0.01\n", "FILE REST rest.txt",
       {"DISTAN TARGET", "rest.txt", "line 1"}},
      {"DistanNegativeTarget", "rest.txt", "\nDISTAN N1 1 H1 1 -1.0 0.01\n", "FILE REST rest.txt",
       {"IMPOSSIBLE VALUE -1.0 OF DISTAN TARGET", "line 2"}},
      {"DistanUnreadableTarget", "rest.txt", "DISTAN N1 1 H1 1 abc 0.01\n", "FILE REST rest.txt",
       {"CANNOT READ THE DISTAN TARGET AND SIGMA", "rest.txt", "line 1"}},
      {"SigmaInfinite", "rest.txt", "DISTAN N1 1 H1 1 1.0 Inf\n", "FILE REST rest.txt",
       {"IMPOSSIBLE VALUE Infinity", "SIGMA", "line 1"}},
      {"SigmaNan", "rest.txt", "DISTAN N1 1 H1 1 1.0 NaN\n", "FILE REST rest.txt",
       {"IMPOSSIBLE VALUE NaN", "SIGMA", "line 1"}},
      {"SigmaNegative", "rest.txt", "ANGLER C1 1 N1 1 H1 1 109.5 -1\n", "FILE REST rest.txt",
       {"ANGLER SIGMA", "line 1"}},
      {"AnglerOutOfRange", "rest.txt", "ANGLER C1 1 N1 1 H1 1 200 0.5\n", "FILE REST rest.txt",
       {"IMPOSSIBLE VALUE 200.0 OF ANGLER TARGET", "line 1"}},
      // Four operators in P 21 21 21: no card 9 nor 99.
      {"DistanSymmetryCode", "rest.txt", "DISTAN N1 1 H1 1 1.0 0.01\nDISTAN N1 1 O1 1 2.8 0.01 SYM 55599\n",
       "FILE REST rest.txt", {"WRONG SYMMETRY CODE 55599", "rest.txt", "line 2", "SYM 55599"}},
      {"RigidbSymmetryCode", "rest.txt", "RIGIDB C1 1 N1 1 0.001 SYM 56509\n", "FILE REST rest.txt",
       {"WRONG SYMMETRY CODE 56509", "rest.txt", "line 1"}},
      {"ConangSymmetryCode", "cons.txt", "CONANG AXH 1 O1 C3 H1 SYM 55599\n", "FILE CONS cons.txt",
       {"WRONG SYMMETRY CODE 55599", "cons.txt", "line 1"}},
      {"PrepRestRigbNegativeSigma", "", "", "FILE REST rest.txt\nPREP REST RIGB -5",
       {"SIGMA OF PREP REST RIGB", "job.inp", "PREP REST RIGB -5"}},
      {"BankWordNotANumber", "bad.bank", bad_bank.c_str(), "FILE BASE bad.bank\nTRDB",
       {"DATABANK LINE CANNOT BE READ", "KMD kappa'", "bad.bank", kmd_line.c_str()}},
      {"TransferTolerances", "", "", "FILE BASE TORVA2.txt\nTRDB TOL DIST -5 TOL ANGL abc",
       {"DISTANCE TOLERANCE", "TRDB TOL DIST -5 TOL ANGL abc"}},
      {"TransferUnreadableTolerance", "", "", "FILE BASE TORVA2.txt\nTRDB TOL ANGL abc",
       {"CANNOT READ THE ANGLE TOLERANCE OF TRDB : abc", "job.inp"}},
  };
  for (const Case& c0 : cases) {
    Case c = c0;
    // The restraints are read by a refinement cycle.
    std::string commands = c.commands;
    if (std::string(c.file) == "rest.txt") commands += refine;
    c.commands = commands.c_str();
    expect_refused(c);
  }
}

// A model value too wide for its field: no file of asterisks is written
// and the last file stays the newest.
TEST(DamagedLines, ValueTooWideForItsFieldWritesNoParameterFile) {
  TempDir d;
  example(d);
  std::string par = d.slurp("alanine_01.par");
  const std::string h1 = "ATOM 4 H1 ALA 1 0.698148";
  ASSERT_NE(par.find(h1), std::string::npos);
  par.replace(par.find(h1), h1.size(), "ATOM 4 H1 ALA 1 10000.0");
  d.write("alanine_01.par", par);
  d.write("job.inp", "FILE PARA alanine_01.par\nWRIT PARA\nEXIT\n");
  const RunResult r = run_zerna(d, "job.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  const std::string listing = d.slurp("zerna.out");
  EXPECT_NE(listing.find("VALUE TOO WIDE FOR ITS FIELD IN THE MODEL : line"), std::string::npos) << listing;
  EXPECT_NE(listing.find("MOLECULAR PARAMETERS FILE NOT WRITTEN"), std::string::npos);
  for (const auto& e : fs::directory_iterator(d.path()))
    if (e.path().extension() == ".par") {
      EXPECT_EQ(e.path().filename(), "alanine_01.par");
    }
}

// A coordinate the reader takes but whose field runs into the one before
// it would be read back as another number: refused like asterisks.
TEST(DamagedLines, FieldTouchingItsNeighbourWritesNoParameterFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"ATOM 4 H1 ALA 1 9999.0", "column 27"}, {"ATOM 4 H1 ALA 1 -100.0", "column 27"},
      {"ATOM 4 H1 ALA 1 0.698148 -200.0", "column 38"}};
  for (const auto& [atom, column] : cases) {
    TempDir d;
    example(d);
    std::string par = d.slurp("alanine_01.par");
    const std::string h1 = "ATOM 4 H1 ALA 1 0.698148";
    ASSERT_NE(par.find(h1), std::string::npos);
    const size_t at = par.find(h1);
    const size_t end = std::string(atom).find(" -200.0") != std::string::npos ? par.find(' ', par.find_first_not_of(' ', at + h1.size())) : at + h1.size();
    par.replace(at, end - at, atom);
    d.write("alanine_01.par", par);
    d.write("job.inp", "FILE PARA alanine_01.par\nWRIT PARA\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 1) << atom << r.console;
    const std::string listing = d.slurp("zerna.out");
    EXPECT_NE(listing.find("VALUE TOO WIDE FOR ITS FIELD IN THE MODEL : line "), std::string::npos) << atom;
    EXPECT_NE(listing.find(column), std::string::npos) << atom << listing;
    EXPECT_FALSE(d.exists("alanine_02.par")) << atom;
  }
}

// WRIT PARA takes its name as FILE PARA does: the rest of the line.
TEST(Writers, ParaNameIsTheRestOfTheLine) {
  for (const std::string name : {"my model.par", "a,b.par", "/ABS/other.par"}) {
    TempDir d;
    example(d);
    std::string n = name;
    if (n.rfind("/ABS/", 0) == 0) n = d.path().string() + n.substr(4);
    d.write("job.inp", "FILE PARA alanine_01.par\nWRIT PARA " + n + "\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 0) << name << r.console;
    EXPECT_TRUE(fs::exists(n[0] == '/' ? fs::path(n) : d.path() / n)) << name;
    EXPECT_FALSE(d.exists("my")) << name;
    EXPECT_FALSE(d.exists("a")) << name;
  }
}

// A name longer than a command line holds is refused, not cut.
TEST(Writers, NameTooLongForTheCommandLineIsRefused) {
  const std::string x(230, 'x');
  const std::string cases[] = {"WRIT PARA " + x + ".par", "FILE PARA " + x + "/m_01.par"};
  for (const std::string& line : cases) {
    TempDir d;
    example(d);
    d.write("job.inp", "FILE PARA alanine_01.par\n" + line + "\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 1) << line.substr(0, 20) << r.console;
    const std::string listing = d.slurp("zerna.out");
    EXPECT_NE(listing.find("FILE NAME TOO LONG : "), std::string::npos) << listing;
    EXPECT_NE(listing.find("(a command line is read to 199 characters)"), std::string::npos);
    for (const auto& e : fs::directory_iterator(d.path()))
      EXPECT_EQ(e.path().filename().string().find("xxxx"), std::string::npos);
  }
}

// Every WRIT that takes a file name from its line refuses one the line
// width would cut, as WRIT PARA does; a name that fits before the cut is
// kept, and only the words after it are lost.
TEST(Writers, EveryWritNameTooLongForTheLineIsRefused) {
  const std::string x = std::string(150, 'x') + "/" + std::string(80, 'y');
  const char* lines[] = {"WRIT CIF ",  "WRIT CIFM ", "WRIT PDB ",        "WRIT PDB DIS ", "WPDB ",
                         "WRIT XYZ ",  "WRIT SHEL ", "WRIT FOUR ",       "WRIT FCF6 ",    "WRIT FCAL STAT ",
                         "WRIT HKL ",  "WRIT LIST ", "WRIT BANK ",       "WRIT MOLL ",    "WRIT CRYS "};
  for (const char* head : lines) {
    SCOPED_TRACE(head);
    TempDir d;
    example(d);
    d.write("job.inp", std::string(kHead) + head + x + ".out\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 1) << r.console;
    const std::string listing = d.slurp("zerna.out");
    EXPECT_NE(listing.find("FILE NAME TOO LONG : 235 characters"), std::string::npos) << listing;
    EXPECT_NE(listing.find("(a command line is read to 199 characters)"), std::string::npos);
    EXPECT_FALSE(fs::exists(d.path() / std::string(150, 'x')));
  }
  // The name ends before the cut: written under it, the lost words warned of.
  TempDir d;
  example(d);
  d.write("job.inp", std::string(kHead) + "WRIT XYZ m.xyz" + std::string(190, ' ') + "tail\nEXIT\n");
  const RunResult r = run_zerna(d, "job.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(d.exists("m.xyz"));
  EXPECT_NE(d.slurp("zerna.out").find("command line longer than 199 characters, not read: \"tail\""),
            std::string::npos);
}

// WRIT BANK and WRIT PLMS take a name with a folder, absolute or not.
TEST(Writers, BankAndPlmsTakeANameWithAFolder) {
  TempDir d;
  example(d);
  fs::create_directory(d.path() / "out");
  d.write("job.inp", "FILE PARA alanine_01.par\nWRIT BANK " + d.str() + "out/bank.txt\nWRIT PLMS out/plms.txt\nEXIT\n");
  const RunResult r = run_zerna(d, "job.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("out/bank.txt").find("C1_1"), std::string::npos);
  EXPECT_NE(d.slurp("out/plms.txt").find("ATOMS"), std::string::npos);
  EXPECT_TRUE(d.exists("out/plms.txt.csv"));
}

}  // namespace
}  // namespace zerna::cmdtest
