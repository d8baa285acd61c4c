// The built VZerna in hostile and damaged folders: a user's own files and
// links where the outputs and their temporaries go, folders named nan and
// inf, a command file that is there but cannot be read, a folder no one can
// write, the scratch record of PLOT, two runs in one folder. Each run is
// checked for its exit status, its message, and that every file other than
// its intended outputs is byte-identical before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Lib/tests/folder_snapshot.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// A static density map on a plane through the example's atoms, its grid
// p.grd and its plot p.ps.
const std::string kHostilePlaneMap = "STAT\nTOT\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n0.5\np.grd\np.ps\nN\n";

// A 3 x 3 plane grid.
std::string plane_grid(const std::string& fifth = "5.0") {
  // The value is passed as text, so that a word like Infinity can stand where a number belongs. It
  // is the fifth of nine, the middle point of the grid.
  return "title\n    0    1.0000    1.0000    0.0000\n    3    3    1\n  1.0  2.0  3.0  4.0  " + fifth +
         "\n  6.0  7.0  8.0  9.0\n";
}

// One run in a folder prepared to get in its way. Unlike a check of single files, the whole folder
// is compared before and after, so a case lists only what may change, and any other difference
// fails.
struct Hostile {
  const char* what;
  // Called after example() and before the first snapshot. What it plants therefore counts as the
  // user's own and must survive, and it may also remove or replace files of the example.
  std::function<void(const TempDir&)> plant;  // the hostile entries, after the example
  std::string commands;                       // after the parameter-file line
  // Either empty or ending in "/", because names are joined directly behind it.
  std::string folder;                         // where the example and the command file lie
  // The exact status is compared, so a run ended by a signal or by the time limit does not pass
  // for one that refused its input with 1.
  int status = 0;
  std::vector<std::string> message;  // texts of the console
  // These entries are left out of the comparison; nothing here demands that they exist. A case
  // with an empty list expects that not even a listing or a check file was written.
  std::vector<std::string> outputs;  // what the run may write (relative to the test folder)
  // A leading "%" names a parameter file in place of a command file. The test puts the full path
  // between the "%" and the name, so cases give the name alone.
  std::string arg;                   // the argument ("" = the command file)
  std::vector<std::string> absent = {};  // texts the message must not hold (a wrong cause)
};

// The example in `folder`, the tables named by the initialisation file.
void example(const TempDir& d, const std::string& folder, const std::string& commands) {
  d.write(folder + "alanine_01.par", slurp(source_file("examples/first-run/alanine_01.par")));
  d.write(folder + "zerna.tab", slurp(data_file("zerna.tab")));
  d.write(folder + "WAVEF", slurp(data_file("WAVEF")));
  // The initialisation file stays under home at the top of the test folder whatever `folder` is,
  // while its two entries follow the tables into `folder`.
  d.write("home/.config/zerna/zerna.ini",
          "FILE  TABL  " + d.file(folder + "zerna.tab") + "\nFILE  WAVE  " + d.file(folder + "WAVEF") + "\n");
  d.write(folder + "run.inp", "alanine_01.par\n" + commands + "END\n");
}

// Needed for a case with a folder of its own, because outputs are named from the top of the test
// folder: p.grd there is "nan/inf/p.grd".
std::vector<std::string> in(const std::string& folder, std::vector<std::string> names) {
  for (std::string& n : names) n = folder + n;
  return names;
}

TEST(HostileFolders, EveryFileButTheOutputsIsLeftAsItWas) {
  const std::vector<std::string> run_files = {"vzerna.out", "vzerna.check"};
  // Adds the listing and the check file, which a run that gets past its start may write. The list
  // is taken by value, so run_files itself stays as it is for the next case.
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), run_files.begin(), run_files.end());
    return more;
  };
  // Five names of 60 characters, each with its "/", make 305 characters, just past the 300 of the
  // message. Each single name is short enough for the file system, so the folders can be made and
  // it is the whole path that is too long.
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f') + "/" +
                           std::string(60, 'g') + "/" + std::string(60, 'h') + "/";
  const std::string names = "p.grd\np.ps";
  // The change is made on a copy, as the constant serves the other cases. The text in `names` must
  // stand in it exactly; if it did not, find() would give npos and replace() would throw.
  const std::string blank_map =
      std::string(kHostilePlaneMap).replace(kHostilePlaneMap.find(names), names.size(), "my model.grd\nmy model.ps");
  auto map_named = [&](const std::string& grid, const std::string& plot) {
    return std::string(kHostilePlaneMap).replace(kHostilePlaneMap.find(names), names.size(), grid + "\n" + plot);
  };
  // The hard-link case must end well: listing and parameter file start as one file under two
  // names, and only the listing may change, so the program has to make a new file and not write
  // into the old one. In the two cases with ";" and "$( )" in a name, a shell that ran the name
  // would create PWN7 or PWN8, and the comparison would show it.
  const std::vector<Hostile> cases = {
      {"the listing's name taken by a folder",
       [](const TempDir& d) { fs::create_directory(d.path() / "vzerna.out"); }, "", "", 1,
       {"CANNOT WRITE THE LISTING", "vzerna.out is a folder"}, {}, "", {"working folder cannot be written"}},
      {"a plot named as the parameter file (the grid written whole before it is kept)", [](const TempDir&) {},
       map_named("p.grd", "alanine_01.par"), "", 1, {"MAY NOT REPLACE A FILE THE RUN READS", "alanine_01.par"},
       with({"p.grd"}), ""},
      {"a grid in a folder that takes no new files", [](const TempDir&) {}, map_named("/proc/version", "p.ps"), "",
       1, {"/proc/version", "the folder /proc takes no new files"}, run_files, "", {"does not exist"}},
      {"an ATOM line whose multiplicity is not a number",
       [](const TempDir& d) {
         std::string par = d.slurp("alanine_01.par");
         const std::string atom = "0.624141 1.0 1 O";
         // Inside a lambda an ASSERT leaves only the lambda. The case would still run, on the
         // undamaged file, and fail once more on its status and its message.
         ASSERT_NE(par.find(atom), std::string::npos);
         // The multiplicity 1 becomes x while the other fields stay in place, so the message has
         // to name the field MUL. It must also write the degree sign in UTF-8, two bytes; the lone
         // byte B0 after the n is listed among the texts that may not appear.
         d.write("alanine_01.par", par.replace(par.find(atom), atom.size(), "0.624141 1.0 x O"));
       },
       kHostilePlaneMap, "", 1,
       {"No chemical species read for the atom n\u00B0:", "alanine_01.par", "line 20 :", "field MUL"}, run_files, "",
       {"n\xB0"}},
      {"a user's own .part files and links under the old temporary names",
       [](const TempDir& d) {
         d.write("p.grd.part", "my notes on the plane\n");
         d.write("victim.txt", "precious\n");
         // A program that opened this fixed temporary name would write through the link and change
         // victim.txt. As neither the link nor its target is among the outputs, both must come
         // through untouched, while gridmap.cube itself is still written.
         fs::create_symlink("victim.txt", d.path() / "gridmap.cube.part");
         // A link to nothing: writing through it would create nowhere.txt, which the comparison
         // would show as a new entry.
         fs::create_symlink("nowhere.txt", d.path() / "vzerna.check.part");
         d.write("a.cube", oxygen_cube(3));
       },
       kHostilePlaneMap + "GRID\nCU\nSCAL\na.cube\n2\ngridmap.cube\n", "", 0, {"end of vzerna software"},
       with({"p.grd", "p.ps", "gridmap.cube"}), ""},
      {"a temporary left by a killed run",
       [](const TempDir& d) { d.write("p.grd.4242-0badcafe.part", "half a grid\n 1.0 2.0"); }, kHostilePlaneMap,
       "", 0, {"end of vzerna software"}, with({"p.grd", "p.ps"}), ""},
      {"the output's name a link to another file",
       [](const TempDir& d) {
         d.write("victim.txt", "precious\n");
         // Here the output's own name is the link, not that of a temporary. The run must stop with
         // a message, neither following the link nor putting a file in its place.
         fs::create_symlink("victim.txt", d.path() / "gridmap.cube");
         d.write("a.cube", oxygen_cube(3));
       },
       "GRID\nCU\nSCAL\na.cube\n2\ngridmap.cube\n", "", 1, {"gridmap.cube", "symbolic link"}, run_files, ""},
      {"the output's name a dangling link",
       [](const TempDir& d) {
         fs::create_symlink("elsewhere.dat", d.path() / "cp.dat");
       },
       "CRIT\nSTAT\nTOT\n55501\ncp.dat\nB\n\n\n", "", 1, {"cp.dat", "symbolic link"}, run_files, ""},
      {"the listing's name a link to the parameter file",
       [](const TempDir& d) { fs::create_symlink("alanine_01.par", d.path() / "vzerna.out"); }, "", "", 1,
       {"CANNOT WRITE THE LISTING", "vzerna.out", "symbolic link"}, {}, ""},
      {"the listing protected against writing (refused for the superuser too)",
       [](const TempDir& d) {
         // Mode 0444 alone does not stop the superuser, so the refusal expected here has to come
         // from the program looking at the mode, not from a failed open.
         d.write("vzerna.out", "the listing of an earlier run\n");
         ::chmod(d.file("vzerna.out").c_str(), 0444);
       },
       "", "", 1, {"CANNOT WRITE THE LISTING", "vzerna.out", "protected against writing"}, {}, ""},
      {"the check file protected against writing (refused for the superuser too)",
       [](const TempDir& d) {
         // The listing is allowed as an output here, unlike in the case before: it comes first,
         // and only the check file is refused.
         d.write("vzerna.check", "the check file of an earlier run\n");
         ::chmod(d.file("vzerna.check").c_str(), 0444);
       },
       "", "", 1, {"CANNOT WRITE THE CHECK FILE", "vzerna.check", "protected against writing"}, {"vzerna.out"}, ""},
      {"a parameter file of a % argument that is a folder",
       [](const TempDir& d) { fs::create_directory(d.path() / "pdir.par"); }, "", "", 1,
       {"CANNOT OPEN INPUT MOLECULAR PARAMETERS FILE", "pdir.par", "is a directory, not a file"},
       {"vzerna.out", "vzerna.check", "vzerna.inp"}, "%pdir.par"},
      {"the listing a hard link of the parameter file",
       [](const TempDir& d) { fs::create_hard_link(d.path() / "alanine_01.par", d.path() / "vzerna.out"); }, "",
       "", 0, {"end of vzerna software"}, run_files, ""},
      {"the energy densities' name taken by a folder",
       [](const TempDir& d) { fs::create_directory(d.path() / "Gcp_Vcp.dat"); },
       "CRIT\nSTAT\nTOT\n55501\ncp.dat\nA\n\n\n", "", 1, {"Gcp_Vcp.dat", "a folder has that name"}, run_files,
       ""},
      {"folders named nan and inf", [](const TempDir&) {}, kHostilePlaneMap, "nan/inf/", 0,
       {"end of vzerna software"}, in("nan/inf/", with({"p.grd", "p.ps"})), ""},
      {"a command file that is there but cannot be read",
       [](const TempDir& d) { fs::create_symlink("loop.inp", d.path() / "loop.inp"); }, "", "", 1,
       {"CANNOT READ THE COMMAND FILE", "loop.inp", "exists but cannot be read"}, run_files, "loop.inp"},
      {"a command file that is a folder",
       [](const TempDir& d) { fs::create_directory(d.path() / "cmd.inp"); }, "", "", 1,
       {"cmd.inp", "is a directory, not a file"}, {}, "cmd.inp"},
      {"a user's own file named plotud beside a plot",
       [](const TempDir& d) {
         // The name is a plain user's file to this run. It is not among the outputs, so the plot
         // must be made without using, changing or removing it.
         d.write("plotud", "my own plotud\n");
         d.write("g.grd", plane_grid());
       },
       "PLOT\ng.grd\ng.ps\nN\n", "", 0, {"end of vzerna software"}, with({"g.ps"}), ""},
      {"a plot that fails",
       [](const TempDir& d) { d.write("g.grd", plane_grid("Infinity")); }, "PLOT\ng.grd\ng.ps\nN\n", "", 1,
       {"NON-FINITE VALUE Infinity IN THE GRID FILE", "g.grd"}, run_files, ""},
      {"a command file named as the listing",
       [](const TempDir& d) { d.write("vzerna.out", "alanine_01.par\nEND\n"); }, "", "", 1,
       {"MAY NOT REPLACE A FILE THE RUN READS", "/vzerna.out\n", "it is read as : "}, {}, "vzerna.out"},
      {"a parameter file named as the check file",
       [](const TempDir& d) {
         d.write("vzerna.check", slurp(source_file("examples/first-run/alanine_01.par")));
         d.write("check.inp", "vzerna.check\nEND\n");
       },
       "", "", 1, {"MAY NOT REPLACE A FILE THE RUN READS", "/vzerna.check\n"}, {}, "check.inp"},
      {"a parameter file of a % argument named as the listing",
       [](const TempDir& d) { d.write("vzerna.out", slurp(source_file("examples/first-run/alanine_01.par"))); },
       "", "", 1, {"MAY NOT REPLACE A FILE THE RUN READS", "/vzerna.out\n"}, {}, "%vzerna.out"},
      {"a parameter file of a % argument named as the record of the interactive run",
       [](const TempDir& d) { d.write("vzerna.inp", slurp(source_file("examples/first-run/alanine_01.par"))); },
       "", "", 1, {"MAY NOT REPLACE A FILE THE RUN READS", "/vzerna.inp\n"}, run_files, "%vzerna.inp"},
      {"a command-file path longer than a file name", [](const TempDir&) {}, "", deep, 1,
       {"FILE NAME TOO LONG", "at most 300", deep + "run.inp"}, {}, deep + "run.inp"},
      {"a map whose grid is named with a blank", [](const TempDir&) {}, blank_map, "", 0,
       {"end of vzerna software"}, with({"my model.grd", "my model.ps"}), ""},
      {"a plotted grid named with blanks and ; (no command is run)",
       [](const TempDir& d) { d.write("a;touch PWN7;b.grd", plane_grid()); }, "PLOT\na;touch PWN7;b.grd\nab.ps\nN\n",
       "", 0, {"end of vzerna software"}, with({"ab.ps"}), ""},
      {"a named pipe as the atomic table",
       [](const TempDir& d) {
         // The pipe has to take the table's own name, because the initialisation file written by
         // example() already points there; mkfifo fails on a name that exists, hence the removal
         // first.
         fs::remove(d.path() / "zerna.tab");
         // Opening a pipe for reading waits until someone writes to it, and nobody does here. The
         // program must therefore find out what kind of file it is before it opens it.
         ASSERT_EQ(::mkfifo((d.path() / "zerna.tab").c_str(), 0600), 0);
       },
       kHostilePlaneMap, "", 1, {"the atomic table file is not a file: ", "zerna.tab"}, run_files, ""},
      {"a named pipe as the grid of an answer",
       [](const TempDir& d) { ASSERT_EQ(::mkfifo((d.path() / "a.cube").c_str(), 0600), 0); },
       "GRID\nCU\nSCAL\na.cube\n2\ngridmap.cube\n", "", 1, {"the input file is not a file: ", "a.cube"}, run_files,
       ""},
      {"a plotted grid named with a $( ) (no command is run)",
       [](const TempDir& d) { d.write("$(touch PWN8).grd", plane_grid()); }, "PLOT\n$(touch PWN8).grd\nc.ps\nN\n",
       "", 0, {"end of vzerna software"}, with({"c.ps"}), ""},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("vzerna_hostile_");
    // The order matters: the example first, so that plant can alter it; then the snapshot, so that
    // everything planted is part of the state to be kept; then the run.
    example(d, c.folder, c.commands);
    c.plant(d);
    const auto before = zlib::testing::folder_snapshot(d.path());
    // An empty arg gives the command file of the example in its folder. "%pdir.par" becomes "%"
    // and the full path of pdir.par, and any other name becomes its full path.
    const std::string arg = c.arg.empty()     ? d.file(c.folder + "run.inp")
                            : c.arg[0] == '%' ? "%" + d.file(c.arg.substr(1))
                                              : d.file(c.arg);
    // A run that waited on a pipe would never end: the cap makes it a
    // failed case.
    const ExeRun r = run_vzerna(d, arg, "", true, "timeout 60 env");
    // A batch run puts the error's first line on the console, all of it in
    // the listing.
    const std::string said = r.console + d.slurp(c.folder + "vzerna.out");
    EXPECT_EQ(r.status, c.status) << said;
    for (const std::string& m : c.message) EXPECT_NE(said.find(m), std::string::npos) << m << "\n" << said;
    for (const std::string& m : c.absent) EXPECT_EQ(said.find(m), std::string::npos) << m << "\n" << said;
    // A command file that cannot be read never turns the run interactive.
    EXPECT_EQ(r.console.find("interactive mode"), std::string::npos) << r.console;
    const auto after = zlib::testing::folder_snapshot(d.path());
    // Comparing with an empty list and not just testing for emptiness makes a failure print the
    // names of the entries that changed. A temporary left behind counts as a change too, since no
    // case lists one.
    EXPECT_EQ(zlib::testing::changed_entries(before, after, c.outputs), std::vector<std::string>{});
  }
}

// An older grid that cannot be replaced (immutable) in a folder that can
// be written: the file's own refusal is named, and the grid is kept.
TEST(HostileFolders, OutputThatCannotBeReplacedIsNamed) {
  TempDir d("vzerna_hostile_");
  const std::string names = "p.grd\np.ps";
  example(d, "", std::string(kHostilePlaneMap).replace(kHostilePlaneMap.find(names), names.size(), "grid\np.ps"));
  d.write("grid", "an older grid\n");
  // Making a file immutable needs rights and a file system that not every machine has, so the test
  // is skipped there and not failed.
  if (!zlib::testing::set_immutable(d.file("grid"), true)) GTEST_SKIP() << "no immutable files here (chattr, root)";
  const ExeRun r = run_vzerna(d, d.file("run.inp"), "", true);
  // The mark is taken off straight after the run and before the checks, because an immutable file
  // could not be deleted and the test folder would stay behind.
  zlib::testing::set_immutable(d.file("grid"), false);
  EXPECT_EQ(r.status, 1) << r.console;
  for (const std::string m : {"CANNOT WRITE THE FILE", "/grid", "the file cannot be replaced"})
    EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
  // The folder is writable here and only the one file refuses, so wording that blames the folder
  // would send the user to the wrong place.
  EXPECT_EQ(r.console.find("cannot be written"), std::string::npos) << r.console;
  EXPECT_EQ(d.slurp("grid"), "an older grid\n");
}

// A working folder no one can write (the kernel's own, for the superuser
// too) is named, with the initialisation file that named it.
TEST(HostileFolders, WorkingFolderThatCannotBeWrittenIsNamed) {
  const std::string folder = zlib::testing::unwritable_folder();
  if (folder.empty()) GTEST_SKIP() << "no folder here that even the superuser cannot write";
  TempDir d("vzerna_hostile_");
  example(d, "", "");
  // Replaces the file written by example(), so the entries for the two tables are gone and FILE
  // DIR is its only setting.
  d.write("home/.config/zerna/zerna.ini", "FILE DIR " + folder + "\n");
  const auto before = zlib::testing::folder_snapshot(d.path());
  const ExeRun r = run_vzerna(d, "run.inp", "", true);
  EXPECT_EQ(r.status, 1) << r.console;
  // The last character of `folder` is its closing "/", which the message leaves out.
  const std::string named = "the folder " + folder.substr(0, folder.size() - 1) + " cannot be written";
  for (const std::string& m :
       {std::string("CANNOT WRITE THE LISTING"), named, std::string("FILE DIR"), std::string("zerna.ini")})
    EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
  EXPECT_EQ(r.console.find("not accessible"), std::string::npos) << r.console;
  // The test folder must be the same in every entry: with the working folder refused, the run may
  // not fall back on writing beside the command file.
  EXPECT_EQ(zlib::testing::folder_snapshot(d.path()), before);
}

// Two runs started together in one folder: one runs, the other stops at
// once naming it, and the first run's listing is its own.
TEST(TwoRuns, SecondRunInTheFolderStopsNamingTheFirst) {
  TempDir d("vzerna_two_");
  // The sleep keeps the run that came first in the folder long enough for the other to meet it
  // there. Without it a fast run could end before the second began, and both would succeed.
  example(d, "", "SYST sleep 2\n" + kHostilePlaneMap);
  ExeRun a, b;
  // The consoles lie outside d, so they neither mix with each other nor show up among the files of
  // the shared folder.
  TempDir ca("vzerna_two_console_"), cb("vzerna_two_console_");
  // Each run has a console file of its own; both work in d.
  auto start = [&](const TempDir& console) {
    // Standard input is closed, so neither run can wait for an answer from the terminal. HOME
    // points into the test folder, where example() has put the initialisation file.
    const std::string cmd = "cd '" + d.str() + "' && HOME='" + d.str() + "home' '" + VZERNA_EXE + "' '" +
                            d.file("run.inp") + "' <&- > '" + console.file("out") + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    ExeRun r;
    // A run ended by a signal has no exit status and is given -1, which keeps it apart from a
    // refusal with 1.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.console = console.slurp("out");
    return r;
  };
  // std::system waits for its command, so two runs at once need two threads. Each writes to its
  // own ExeRun, and both are read only after the joins, so no lock is needed.
  std::thread ta([&] { a = start(ca); });
  std::thread tb([&] { b = start(cb); });
  ta.join();
  tb.join();
  // Which run comes first is left open: a sum of 1 stands for one success and one refusal in
  // either order. It is an ASSERT because the next line picks the refused run by its status.
  ASSERT_EQ(a.status + b.status, 1) << a.console << "\n-----\n" << b.console;
  const ExeRun& second = a.status == 1 ? a : b;
  for (const char* m : {"ANOTHER RUN IS USING THIS FOLDER", "vzerna.out", "is held by"})
    EXPECT_NE(second.console.find(m), std::string::npos) << m << "\n" << second.console;
  const std::string listing = d.slurp("vzerna.out");
  // A zero byte would be the trace of two runs writing to one file at different places. Together
  // with the single version line and the closing line below, this shows that the listing belongs
  // to one run from start to end.
  EXPECT_EQ(listing.find('\0'), std::string::npos);
  EXPECT_EQ(count_of(listing, "VZerna version"), 1) << listing;
  EXPECT_NE(listing.find("end of vzerna software"), std::string::npos);
  EXPECT_TRUE(d.exists("p.grd"));
  EXPECT_EQ(d.temporaries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vzerna::vztest
