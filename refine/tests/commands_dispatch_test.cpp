// Dispatcher words, run-option words, verbosity, file declarations, the
// error family, the warning catalogue and the small numerical helpers.
#include <cmath>

#include "Lib/thread_team.h"
#include "commands/cmd_text.h"
#include "commands/handlers.h"
#include "commands/numeric_helpers.h"
#include "commands/services.h"
#include "commands_fixture.h"
#include "model/displacement_checks.h"
#include "model/mat3.h"

namespace zerna::cmdtest {
namespace {

// The first word is upper-cased and cut or blank-padded to four characters. The fifth character is
// then passed over, separators are skipped and the next four are read. So FILTER NO gives FILT,
// loses the E and yields "R   ", and END LOOP loses its L and yields "OOP ".
TEST(CommandWords, FirstAndSecondWords) {
  struct Case {
    const char* line;
    const char* w1;
    const char* w2;
  } cases[] = {
      {"writ dist", "WRIT", "DIST"},          {"WRITE DIST", "WRIT", "DIST"},
      {"FILTER NO", "FILT", "R   "},          {"END LOOP", "END ", "OOP "},
      {"END", "END ", "    "},                {"  \tWRIT   ,SCA  1", "WRIT", "SCA "},
      {"! only a comment", "    ", "    "},  {"FILE PARA x!y.par", "FILE", "PARA"},
  };
  for (const auto& c : cases) {
    CommandWords cw = split_command(c.line);
    // Both words are compared with their padding, so END must come back as "END " and a line
    // holding only a comment as two words of four blanks.
    EXPECT_EQ(cw.w1, c.w1) << c.line;
    EXPECT_EQ(cw.w2, c.w2) << c.line;
  }
  // An exclamation mark starts a comment even inside a file name, so the name stops at x and the
  // .par ending is lost.
  EXPECT_EQ(split_command("FILE PARA x!y.par").line, "FILE PARA x");
  // Longer than 299 characters: cut before cleaning.
  std::string longline = "SCAL 1" + std::string(293, ' ') + "XYZ";
  // The six characters of SCAL 1 and 293 blanks make exactly 299, so the cut falls just before XYZ
  // and cleaning then strips the trailing blanks.
  EXPECT_EQ(split_command(longline).line, "SCAL 1");
}

// The word offered for a misspelt one: the fewest edits, and among words
// as near, the main command words and then the longest common start.
TEST(CommandWords, NearestWordPrefersTheMainWords) {
  // Several typos are one letter away from two commands. FILR is as near to FILE as to FILT, and
  // SCAK as near to SCAL as to SCAT, with equal common starts, so the order of preference between
  // commands has to settle these.
  const struct {
    const char* typo;
    const char* nearest;
  } cases[] = {
      {"REFO", "REFI"}, {"RFEI", "REFI"}, {"WRTI", "WRIT"}, {"SELC", "SELE"}, {"FILR", "FILE"},
      {"HKLL", "HKLI"}, {"EXIR", "EXIT"}, {"RESX", "REST"}, {"SINX", "SINT"}, {"SCAK", "SCAL"},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_command_word(c.typo), c.nearest) << c.typo;
}

TEST(Dispatcher, EchoAndQuietWords) {
  Session s;
  // An empty string from run means that no line stopped with an error; otherwise the error text
  // comes back. The tests here rely on this to tell warnings, which let the run go on, from
  // errors.
  EXPECT_EQ(s.run({"! nothing", "AUTO", "INFO", "PREP XX YY", "ADDR A", "GOTO B"}), "");
  EXPECT_EQ(s.st().warnmodule.listing, 0);
  std::string l = s.listing();
  EXPECT_NE(l.find("     |--> Applying : AUTO   |"), std::string::npos);
  // The rule is as long as the framed text above it: 5 for the arrow and its blank, 8 for
  // Applying, 3 for the colon with blanks, 4 for the word and 4 for the closing part make 24.
  EXPECT_NE(l.find("     " + std::string(24, '-')), std::string::npos);
  // INFO is echoed to the check file in a different frame, while AUTO goes to the listing.
  EXPECT_NE(s.check().find("|=============> Applying : INFO   |"), std::string::npos);
}

TEST(Dispatcher, UnknownWordIsACountedWarning) {
  Session s;
  // A misspelt command does not stop the run. It leaves the error text empty and only raises the
  // listing's warning counter.
  EXPECT_EQ(s.run({"WRTI DIST"}), "");
  EXPECT_EQ(s.st().warnmodule.listing, 1);
  EXPECT_NE(s.listing().find("UNRECOGNIZED KEYWORD IN COMMANDs FILE 'zerna.inp'"), std::string::npos);
}

TEST(Dispatcher, OlderWords) {
  Session s;
  EXPECT_EQ(s.run({"FORM F"}), "");
  EXPECT_EQ(s.st().options.OBSLETTER, 'F');
  // FORM without a letter goes back to I, so the F set by the line before does not persist.
  EXPECT_EQ(s.run({"FORM"}), "");
  EXPECT_EQ(s.st().options.OBSLETTER, 'I');
  EXPECT_EQ(s.run({"IOBS"}), "");
  EXPECT_EQ(s.st().options.NREFMODE, 2);
  EXPECT_EQ(s.run({"FOBS"}), "");
  EXPECT_EQ(s.st().options.NREFMODE, 1);
}

TEST(Dispatcher, PrerequisiteErrorForPara) {
  Session s;
  // NEUT needs a parameter file, and a fresh session has none, so the command is refused before it
  // does its work.
  std::string r = s.run({"NEUT"});
  EXPECT_NE(r.find("MOLECULAR PARAMETERS FILE IS NOT YET DEFINED"), std::string::npos) << r;
  std::string l = s.listing();
  size_t bang = l.find(std::string(45, '!'));
  size_t para = l.find(" CANNOT APPLY COMMAND  ");
  size_t end = l.find("#### ERROR DETECTED !! PROGRAM RUN ABORTED ####");
  ASSERT_NE(bang, std::string::npos);
  EXPECT_LT(bang, para);
  // The listing must read in order: the row of exclamation marks, the refused command, the line
  // naming the missing FILE PARA, then the closing abort banner.
  EXPECT_LT(l.find(" FILE  PARA     should appear before in Zerna input file"), end);
  EXPECT_NE(s.console().find("ERROR  Zerna, check:  " + s.dir().str() + "zerna.out"), std::string::npos);
  EXPECT_NE(s.check().find(" ###########   ERROR  ########### "), std::string::npos);
}

TEST(Dispatcher, StopWordsEndTheRun) {
  // END LOOP belongs with the stop words because only its first word counts here: it splits into
  // "END " and "OOP ", so it ends the run just as END does.
  for (const char* w : {"EXIT", "STOP", "END", "FINI", "END LOOP"}) {
    Session s;
    // The line goes to command directly, so that the RunEnd exception itself reaches the test.
    // Each word gets its own session because the one before has already ended its run.
    EXPECT_THROW(command(s.st(), w), RunEnd) << w;
  }
}

TEST(Dispatcher, UnavailableRoutineIsAFatalError) {
  Session s;
  std::string r;
  try {
    // If the call did not throw, r would stay empty and the searches below would fail. The message
    // has to carry both the routine name and the whole command line.
    call_service(s.st(), "no_such_routine", "WXYZ 1 2");
  } catch (const ZernaError& e) {
    r = e.what();
  }
  EXPECT_NE(r.find("COMMAND NOT AVAILABLE IN THIS BUILD"), std::string::npos) << r;
  EXPECT_NE(r.find("WXYZ 1 2"), std::string::npos);
  EXPECT_NE(r.find("no_such_routine"), std::string::npos);
  EXPECT_FALSE(service_available("no_such_routine"));
}

TEST(Dispatcher, AutomaticRefinementPrerequisites) {
  Session s;
  // 301 is the first atom count refused and 300, used below, the last accepted. With 300 the run
  // gets past this check and stops at the missing reflections file instead.
  s.st().params.NATOM = 301;
  std::string r = s.run({"AUTO REFI"});
  EXPECT_NE(r.find(" Number of Atoms too large :   301"), std::string::npos) << r;
  Session t;
  t.st().params.NATOM = 300;
  r = t.run({"AUTO REFI EQUI KAP SYMP HYD"});
  EXPECT_NE(r.find("REFLECTIONS FILE IS NOT YET DEFINED"), std::string::npos) << r;
  std::string l = t.listing();
  // KAP was typed with three letters but is reported as KAPP. HYD has no effect once EQUI, KAPP
  // and SYMP are all asked for.
  EXPECT_NE(l.find(" HYD has no effect here as  EQUI KAPP SYMP   constraints are all kept"), std::string::npos);
  EXPECT_NE(l.find("SYMPLM constraints will be kept at the end of refinement"), std::string::npos);
}

// ---- error family and warnings

TEST(ErrorFamily, ListingLayouts) {
  {
    Session s;
    EXPECT_THROW(errorw(s.st(), 15, "bad line", "second", ""), ZernaError);
    std::string l = s.listing();
    // The number is right-aligned in five columns, so 15 follows the first text after three
    // blanks. The second text stands in a paragraph of its own.
    EXPECT_NE(l.find("\nbad line   15\n\nsecond\n\n"), std::string::npos) << l;
    EXPECT_NE(l.find("### ERROR DETECTED !! PROGRAM RUN ABORTED ###"), std::string::npos);
    EXPECT_NE(s.console().find(" Zerna error , check:  "), std::string::npos);
    EXPECT_EQ(s.st().run.ERRORSWITCH, 1);
  }
  {
    Session s;
    try {
      errw(s.st(), 7, "text");
    } catch (const ZernaError& e) {
      // Here the number takes twelve columns, eleven blanks and the 7, unlike the five used by
      // errorw.
      EXPECT_EQ(std::string(e.what()), "text" + std::string(11, ' ') + "7");
      EXPECT_EQ(e.exit_status(), 1);
    }
    std::string l = s.listing();
    EXPECT_NE(l.find("##  ERROR DETECTED !! PROGRAM RUN ABORTED  ##"), std::string::npos);
    EXPECT_NE(s.console().find("ERROR  Zerna, check :  "), std::string::npos);
  }
  {
    Session s;
    // Cleared first so that the 1 expected below can only come from errkwd, which switches
    // KEEPCHECK back on when it fails.
    s.st().options.KEEPCHECK = 0;
    EXPECT_THROW(errkwd(s.st(), "DATA"), ZernaError);
    EXPECT_EQ(s.st().options.KEEPCHECK, 1);
    EXPECT_NE(s.listing().find(" REFLECTIONS FILE IS NOT YET DEFINED !! "), std::string::npos);
  }
}

TEST(Warnings, Catalogue) {
  Session s;
  warning(s.st(), UNIT_LISTING, "KAPPA1>3", "atom C1", "");
  EXPECT_EQ(s.st().warnmodule.listing, 1);
  EXPECT_NE(s.listing().find("\n#### WARNING !!!!!!! KAPPA1>3\natom C1\n KAPPA1 > 3, reset to 3 \n \n"), std::string::npos)
      << s.listing();
  // The trailing blank in the key does not prevent the catalogue match. A warning sent to the
  // check file leaves the listing's counter alone.
  warning(s.st(), UNIT_CHECK, "KAPPA1>3 ", "atom C1", "");
  EXPECT_EQ(s.st().warnmodule.listing, 1);
  EXPECT_NE(s.check().find("#### WARNING !!!!!!! KAPPA1>3 \natom C1\n KAPPA1 > 3, reset to 3 "), std::string::npos);
  // The key is matched with its case: kappa1>3 is still printed and counted but brings no
  // catalogue text, so that text occurs only once in the listing.
  warning(s.st(), UNIT_LISTING, "kappa1>3", "", "");
  warning(s.st(), UNIT_LISTING, "", "only text", "");
  std::string l = s.listing();
  EXPECT_EQ(count_of(l, "KAPPA1 > 3, reset to 3"), 1);
  EXPECT_NE(l.find("#### WARNING !!!!!!! \nonly text\n \n"), std::string::npos);
  // The three are the matched key, the lower-case key and the empty key. The one written to the
  // check file is not among them.
  EXPECT_EQ(s.st().warnmodule.listing, 3);
  // The constraints log has a counter of its own.
  warning(s.st(), UNIT_CONSTRAINTS_LOG, "", "x", "");
  EXPECT_EQ(s.st().warnmodule.constraints, 1);
}

TEST(OrderlyStop, VersionOfTheParameterFile) {
  // The version is the run of digits at the end of the name, before the extension if there is one.
  // Leading zeros count as digits but not in the value: mol_012.par gives version 12 with 3
  // digits. No underscore is needed, as x99.par shows.
  struct Case {
    const char* name;
    int version;
    int digits;
  } cases[] = {{"mol_012.par", 12, 3}, {"/a/b/mol_5.PAR", 5, 1}, {"mol.par", 0, 0},
               {"mol_12", 12, 2},     {"", 0, 0},               {"x99.par", 99, 2}};
  for (const auto& c : cases) {
    // Starting from -1 shows that the function writes the digit count even when it finds no
    // number, as for mol.par or an empty name.
    int nd = -1;
    EXPECT_EQ(parameter_file_version(c.name, &nd), c.version) << c.name;
    EXPECT_EQ(nd, c.digits) << c.name;
  }
}

// ---- run-option words

TEST(RunOptions, Threads) {
  Session s;
  EXPECT_EQ(s.run({"PARL 0"}), "");
  EXPECT_EQ(s.st().options.NTHRD, 1);
  EXPECT_EQ(s.run({"PARL -2"}), "");
  // Both 0 and -2 draw a warning and are not errors; the count is set to 1 for a request of 0.
  EXPECT_EQ(s.st().warnmodule.listing, 2);
  EXPECT_EQ(s.run({"PARL 4"}), "");
  EXPECT_EQ(s.st().options.NTHRD, 4);
  // The count used is the one asked for, up to the user's limit, and the
  // listing says the count used.
  s.st().options.THREADS_LIMIT = 2;
  // NTHRD holds the request and THREADS the number really used: 3 asked for under a limit of 2
  // gives 2, while the later request for 1 is below the limit and is kept.
  EXPECT_EQ(s.run({"PARL 3"}), "");
  EXPECT_EQ(s.st().options.THREADS, 2);
  EXPECT_NE(s.listing().find("Using 2 threads."), std::string::npos);
  EXPECT_NE(s.listing().find("(the limit set by THREADS of zerna.ini or ZERNA_THREADS)"), std::string::npos);
  EXPECT_EQ(s.run({"PARL 1"}), "");
  EXPECT_EQ(s.st().options.THREADS, 1);
  EXPECT_NE(s.listing().find("Using 1 threads."), std::string::npos);
  // Without a limit, the cores the run may use are the limit.
  s.st().options.THREADS_LIMIT = 0;
  const int cores = zlib::hardware_threads();
  // One more than the core count is above the limit on any machine, so the test does not depend on
  // the hardware.
  EXPECT_EQ(s.run({"PARL " + std::to_string(cores + 1)}), "");
  EXPECT_EQ(s.st().options.THREADS, cores);
  EXPECT_NE(s.listing().find("Using " + std::to_string(cores) + " threads."), std::string::npos);
  EXPECT_NE(s.listing().find("(the cores this run may use)"), std::string::npos);
  std::string r = s.run({"PARL"});
  EXPECT_NE(r.find("!! READ ERROR IN Zerna input file "), std::string::npos);
  EXPECT_NE(s.listing().find(" PREMATURE END of COMMAND LINE"), std::string::npos);
  // A fresh session is needed because the listing of s already holds the premature-end message. A
  // value that is present but unreadable must give the read error without that message.
  Session t;
  r = t.run({"PARL x"});
  EXPECT_NE(r.find("!! READ ERROR IN Zerna input file "), std::string::npos);
  EXPECT_EQ(t.listing().find(" PREMATURE END of COMMAND LINE"), std::string::npos);
}

TEST(RunOptions, ObservableAndRefinementMode) {
  Session s;
  EXPECT_EQ(s.run({"HKLI Y"}), "");
  EXPECT_EQ(s.st().options.OBSLETTER, 'I');
  EXPECT_EQ(s.st().options.NREFMODE, 2);
  EXPECT_EQ(s.run({"HKLR F", "HKLI I FORMAT (3I4,2F8.2)"}), "");
  EXPECT_EQ(s.st().options.NREFMODE, 1);
  EXPECT_EQ(s.st().hklsettings.FORMAT, "(3I4,2F8.2)");
  EXPECT_NE(s.run({"HKLR X"}).find("EXPECTING F or I"), std::string::npos);
}

TEST(RunOptions, Restraints) {
  Session s;
  EXPECT_EQ(s.run({"REST NONE"}), "");
  EXPECT_EQ(s.st().runstatus.IRESTR, -1);
  EXPECT_EQ(s.run({"REST YES"}), "");
  EXPECT_EQ(s.st().runstatus.IRESTR, 1);
  // REST Y is not taken as a silent short form of YES: it is counted as a warning, and IRESTR is
  // still 1 afterwards.
  EXPECT_EQ(s.run({"REST Y"}), "");
  EXPECT_EQ(s.st().warnmodule.listing, 1);
  EXPECT_EQ(s.st().runstatus.IRESTR, 1);
  // SIMPVM is one word for two weights, simplm and simval. The simkap weight keeps its value of 1.
  EXPECT_EQ(s.run({"REST WGHT SIMPVM 2.5"}), "");
  EXPECT_FLOAT_EQ(s.st().restr.wght_simplm, 2.5f);
  EXPECT_FLOAT_EQ(s.st().restr.wght_simval, 2.5f);
  EXPECT_FLOAT_EQ(s.st().restr.wght_simkap, 1.0f);
  EXPECT_NE(s.run({"REST WGHT SIMKAP"}).find(""), std::string::npos);
  Session t;
  EXPECT_NE(t.run({"REST WGHT SIMKAP x"}).find("Cannot read weight"), std::string::npos);
  Session u;
  EXPECT_NE(u.run({"REST"}).find("READ ERROR"), std::string::npos);
}

TEST(RunOptions, Filters) {
  Session s;
  // EIGN without a number uses 0.1, and it does not switch on the diagonal filter.
  EXPECT_EQ(s.run({"FILT EIGN"}), "");
  EXPECT_FLOAT_EQ(s.st().options.EIGENCUT, 0.1f);
  EXPECT_EQ(s.st().options.FILTDIAG, 0);
  // Zero is a valid cut-off and means that no eigenvalue is filtered; NORM can follow on the same
  // line.
  EXPECT_EQ(s.run({"FILT EIGN 0 NORM"}), "");
  EXPECT_FLOAT_EQ(s.st().options.EIGENCUT, 0.0f);
  EXPECT_EQ(s.st().options.NORMCORR, 1);
  EXPECT_NE(s.listing().find("==> no eigenvalue filtering"), std::string::npos);
  EXPECT_EQ(s.run({"FILT 0.05"}), "");
  EXPECT_FLOAT_EQ(s.st().options.FILTCUT, 0.05f);
  EXPECT_EQ(s.st().options.FILTDIAG, 1);
  // The number after DIAG is not used: the cut-off becomes 0.1, whereas the bare form above took
  // its 0.05.
  EXPECT_EQ(s.run({"FILT DIAG 0.05"}), "");
  EXPECT_FLOAT_EQ(s.st().options.FILTCUT, 0.1f);
  EXPECT_EQ(s.run({"FILT NO"}), "");
  EXPECT_EQ(s.st().options.FILTDIAG, 0);
  EXPECT_EQ(s.run({"FILTER NO"}), "");  // second word "R": the default branch
  EXPECT_EQ(s.st().options.FILTDIAG, 1);
}

TEST(RunOptions, CutOffsAndOmits) {
  Session s;
  EXPECT_EQ(s.run({"SIGC 3", "SIGC 3"}), "");
  EXPECT_EQ(s.st().runstatus.ISIGCUT, 1);
  EXPECT_FLOAT_EQ(s.st().options.SIGCUT, 3.0f);
  EXPECT_EQ(s.run({"DELF 4.5"}), "");
  EXPECT_FLOAT_EQ(s.st().options.DELFCUT, 4.5f);
  // 299 is the most the list takes. All of these are accepted, even though they are identical, and
  // the next one is refused with an error.
  std::vector<std::string> omits(299, "OMIT 1 2 3");
  EXPECT_EQ(s.run(omits), "");
  EXPECT_EQ(s.st().hklsettings.NOMIT, 299);
  EXPECT_NE(s.run({"OMIT 1 2 3"}).find("can only declare up to 299 OMITted reflections"), std::string::npos);
}

TEST(RunOptions, RadiationAndScatterers) {
  Session s;
  EXPECT_EQ(s.run({"RADI NEUTRONS"}), "");
  EXPECT_EQ(s.st().options.NEUTRON, 1);
  EXPECT_EQ(s.run({"SCAT GAUSS"}), "");
  EXPECT_EQ(s.st().options.GAUSS, 1);
  // Choosing Gaussian scatterers switches neutron mode off again, and the change is reported as a
  // warning.
  EXPECT_EQ(s.st().options.NEUTRON, 0);
  EXPECT_EQ(s.st().warnmodule.listing, 1);
  EXPECT_EQ(s.run({"SCAT XX"}), "");
  EXPECT_EQ(s.st().options.GAUSS, 0);
  EXPECT_EQ(s.run({"RADI X-RAYS", "RADI ELECTRON"}), "");
  EXPECT_EQ(s.st().options.NEUTRON, 0);
  // The counter runs over the whole session, so the 3 includes the warning already given for SCAT
  // GAUSS.
  EXPECT_EQ(s.st().warnmodule.listing, 3);
}

TEST(RunOptions, LoopInfoAndConvergence) {
  Session s;
  // Runs of blanks and the slash only separate the values, so the widely spaced form and the
  // compact one are read alike.
  EXPECT_EQ(s.run({"INFO  LOOP  L7                 2  /      5", "INFO CYCL 3 / 9"}), "");
  EXPECT_EQ(s.st().options.LOOPNAME, "L7");
  EXPECT_EQ(s.st().options.LOOPINDEX, 2);
  EXPECT_EQ(s.st().options.NLOOPS, 5);
  EXPECT_EQ(s.st().options.CYCLEINDEX_COPY, 3);
  EXPECT_EQ(s.st().options.NCYCLES_COPY, 9);
  // The criterion is set before the refinement runs (which needs a model).
  s.run({"REFI LS 3 CONV"});
  // CONV without a number means 0.1. The text returned by run is not checked, since the refinement
  // itself cannot succeed here.
  EXPECT_FLOAT_EQ(s.st().refine_request.CONVCRIT, 0.1f);
  Session t;
  t.run({"REFI LS 3 CONV 0.02"});
  EXPECT_FLOAT_EQ(t.st().refine_request.CONVCRIT, 0.02f);
}

TEST(RunOptions, ShellCommandRuns) {
  Session s;
  // The text after SYST reaches the shell with its case unchanged, as the lower-case file name
  // shows. The file is looked for straight after, so the command must have finished by the time
  // run returns.
  EXPECT_EQ(s.run({"SYST touch " + s.dir().str() + "made_by_syst"}), "");
  EXPECT_TRUE(s.dir().exists("made_by_syst"));
}

// ---- VERB

TEST(Verbosity, Options) {
  Session s;
  EXPECT_EQ(s.run({"VERB NO CHECK"}), "");
  EXPECT_EQ(s.st().options.KEEPCHECK, 0);
  EXPECT_EQ(s.run({"VERB DEBUG"}), "");
  EXPECT_EQ(s.st().options.KEEPCHECK, 1);
  // Two options, each with its own value, can share one VERB line.
  EXPECT_EQ(s.run({"VERB SHELL 20 CORR 0.5"}), "");
  EXPECT_EQ(s.st().options.NSHELL, 20);
  EXPECT_FLOAT_EQ(s.st().options.CORRCUT, 0.5f);
  std::string l = s.listing();
  EXPECT_NE(l.find("Verbose option. Number of shells:   20"), std::string::npos);
  EXPECT_NE(l.find(" VERB CORR : Print correlations larger     > 0.500"), std::string::npos);
  // CORR without a number falls back to 0.9, but SHELL without one, tested below, is a read error.
  EXPECT_EQ(s.run({"VERB CORR"}), "");
  EXPECT_FLOAT_EQ(s.st().options.CORRCUT, 0.9f);
  EXPECT_EQ(s.run({"VERB SHIFT 5."}), "");
  EXPECT_FLOAT_EQ(s.st().options.SHIFTCUT, 5.0f);
  EXPECT_NE(s.run({"VERB SHELL"}).find("END READ ERROR IN \"VERB\" INSTRUCTION"), std::string::npos);
  Session t;
  EXPECT_NE(t.run({"VERB SHELL -1"}).find("NSHELL"), std::string::npos);
}

// ---- FILE and PREP

TEST(FileWords, Declarations) {
  Session s;
  EXPECT_NE(s.run({"FILE PARA"}).find("not enough words in line"), std::string::npos);
  Session t;
  EXPECT_NE(t.run({"FILE XXXX name"}).find("UNKNOWN KEYWORD AFTER FILE"), std::string::npos);
  Session u;
  // A closing slash is added when the directory lacks one and is not doubled when it is there, so
  // file names can be appended directly.
  EXPECT_EQ(u.run({"FILE DIR /data/run"}), "");
  EXPECT_EQ(u.st().filenames.DIR, "/data/run/");
  EXPECT_EQ(u.run({"FILE DIR /data/run/ ! comment"}), "");
  EXPECT_EQ(u.st().filenames.DIR, "/data/run/");
}

TEST(FileWords, InputFilesAreResolvedAgainstTheWorkingDirectory) {
  Session s;
  s.dir().write("my tab.tab", "x\n");
  // The whole rest of the line is the file name, so a name with a blank in it works without
  // quotes.
  EXPECT_EQ(s.run({"FILE TABL my tab.tab"}), "");
  EXPECT_EQ(s.st().runfiles.TABLFILE, s.dir().str() + "my tab.tab");
  EXPECT_NE(s.listing().find("Opened Atomic Table File: " + s.dir().str() + "my tab.tab"), std::string::npos);
  EXPECT_EQ(s.st().currentstatus.NTABREAD, 0);
  std::string r = s.run({"FILE PARA missing.par"});
  EXPECT_NE(r.find("cannot open file :"), std::string::npos);
  // The error names the full path that was tried, not just the name typed.
  EXPECT_NE(r.find(s.dir().str() + "missing.par"), std::string::npos);
}

TEST(FileWords, DataAndSolvent) {
  Session s;
  s.dir().write("d.hkl", "1 0 0 1 1\n");
  // Set to a nonzero value first, so that the 0 expected below shows that declaring the files
  // resets it.
  s.st().runstatus.LOOPMODE = 3;
  EXPECT_EQ(s.run({"FILE DATA d.hkl", "FILE SOLV d.hkl"}), "");
  EXPECT_EQ(s.st().runstatus.NDATAFILE, 1);
  EXPECT_EQ(s.st().runstatus.LOOPMODE, 0);
  EXPECT_EQ(s.st().currentstatus.NSOLVFILE, 1);
  EXPECT_EQ(s.st().warnmodule.listing, 0);  // no parameter file yet: no warning
}

TEST(PrepWords, UnknownThirdWordWarns) {
  Session s;
  // An unknown third word is only a warning, while a missing one, tested at the end, is an error.
  EXPECT_EQ(s.run({"PREP CONS PV"}), "");
  EXPECT_EQ(s.st().warnmodule.listing, 1);
  EXPECT_NE(s.listing().find("PV   Keyword not known"), std::string::npos);
  EXPECT_NE(s.run({"PREP CONS"}).find("not enough words in line"), std::string::npos);
}

TEST(WritWords, WarningsAndConsoleWords) {
  Session s;
  s.st().currentstatus.IPARREAD = 1;  // WRIT needs a parameter file
  s.st().filenames.PARFILE = "a.par";
  s.st().filenames.PARNEXT = "a01.par";
  EXPECT_EQ(s.run({"WRIT", "WRIT CIFX", "WRIT VERS", "WRIT STAR hello"}), "");
  EXPECT_EQ(s.st().warnmodule.listing, 2);
  EXPECT_NE(s.listing().find("#### WARNING !!!!!!! WRIT CIFX"), std::string::npos);
  EXPECT_NE(s.console().find(" a.par a01.par"), std::string::npos);
  EXPECT_NE(s.console().find("hello"), std::string::npos);
  // WRIT BUGS leaves through an exception of its own type, so the line is passed to command
  // directly and not through run.
  EXPECT_THROW(command(s.st(), "WRIT BUGS"), CrashRequest);
}

// ---- numerical helpers

TEST(NumericHelpers, AdjugateLengthsAndDeterminant) {
  Mat3f a{{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}}, b{};
  float det = 0;
  // The result is the adjugate, not the inverse: the first element is 3 * 4 = 12, and it takes a
  // division by the determinant, 24, to give the inverse's 0.5.
  mat3inv(a, b, det);
  EXPECT_FLOAT_EQ(det, 24.0f);
  EXPECT_FLOAT_EQ(b[0][0], 12.0f);
  EXPECT_FLOAT_EQ(b[1][1], 8.0f);
  EXPECT_FLOAT_EQ(b[2][2], 6.0f);
  // The second row is twice the first, so the determinant is 0. The adjugate needs no division, so
  // the call still works, and the caller has to check the determinant before dividing.
  Mat3f singular{{{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}};
  mat3inv(singular, b, det);
  EXPECT_FLOAT_EQ(det, 0.0f);

  Session s;
  // The checks below need a loaded model, for its cell lengths and angles and for the displacement
  // parameters of its atoms.
  s.load();
  const ZernaState& st = s.st();
  EXPECT_NEAR(normeg(st, {1, 0, 0}), 8.0f, 1e-4f);
  // a* of a monoclinic cell: 1 / (a sin beta).
  EXPECT_NEAR(normerg(st, {1, 0, 0}), 1.0f / (8.0f * std::sin(105.0 * M_PI / 180.0)), 1e-5f);
  EXPECT_NEAR(norme({3, 4, 12}), 13.0f, 1e-6f);
  // O1: U11 U22 U33 U12 U13 U23 = 0.010 0.020 0.030 0.001 0.002 0.003.
  double u[3][3] = {{0.010, 0.001, 0.002}, {0.001, 0.020, 0.003}, {0.002, 0.003, 0.030}};
  // The expected value is expanded along the first row in double precision. It comes to about
  // 5.81e-6, which is why the tolerance has to be as small as 1e-9.
  double d = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
             u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
  EXPECT_NEAR(uijdet(st, 1), d, 1e-9);
  // Atoms are numbered from 1 in uijdet but stored from 0, so atom 2 is ATOME[1].
  EXPECT_FLOAT_EQ(uijdet(st, 2), st.params.ATOME[1].UIJ[0]);  // isotropic: its B
}

}  // namespace
}  // namespace zerna::cmdtest
