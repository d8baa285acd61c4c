// The built Zerna in hostile and damaged folders: links and a user's own
// files where the outputs and their temporaries go, a file-size limit, a
// folder that cannot be written, folders named nan and inf, a command file
// that is there but cannot be read, two runs in one folder. Each run is
// checked for its exit status, its message, and that every file other than
// its intended outputs is byte-identical before and after.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <thread>

#include "Lib/run_lock.h"
#include "Lib/tests/folder_snapshot.h"
#include "commands_fixture.h"

namespace zerna::cmdtest {
namespace {

using testsupport::slurp_file;

std::string hostile_source(const std::string& rel) { return slurp_file(fs::path(ZERNA_SOURCE_DIR) / rel); }

// Refines the scale once and writes four exports.
const char* kExports = R"(FILE TABL zerna.tab
FILE WAVE WAVEF
FILE PARA alanine_01.par
HKLI I
FILE DATA alanine.hkl
SELE SCA
REFI LS 1
WRIT FOUR
WRIT FCF4
WRIT PDB
WRIT CIF
EXIT
)";

// What a run of kExports writes in its folder.
const std::vector<std::string> kRunFiles = {"zerna.out",       "zerna.check",      "zerna_002.out", "CONSTRAIN.log",
                                            "ref_current.txt", "ref_template.txt", "alanine_02.par"};
const std::vector<std::string> kExportFiles = {"alanine_02.FOUR", "alanine_02.fcf4", "alanine_02.pdb",
                                               "alanine_02.CIF"};

std::vector<std::string> in(const std::string& folder, std::vector<std::string> names) {
  for (std::string& n : names) n = folder + n;
  return names;
}
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The example's model, reflections and tables in `folder` of `d`, with a
// command file `run.inp`.
void example(const TempDir& d, const std::string& folder, const std::string& commands) {
  for (const char* f : {"alanine_01.par", "alanine.hkl"})
    d.write(folder + f, hostile_source(std::string("examples/first-run/") + f));
  d.write(folder + "zerna.tab", slurp_file(data_file("zerna.tab")));
  d.write(folder + "WAVEF", slurp_file(data_file("WAVEF")));
  d.write(folder + "run.inp", commands);
}

// Zerna started on run.inp in `folder` of d, in a process group of its own
// (killed whole, with its shell commands) and without a console; with a
// `file` (relative to d), until it holds that file or ten seconds passed.
class HoldingRun {
 public:
  HoldingRun(const TempDir& d, const std::string& folder, const std::string& file = "") {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd : {0, 1, 2}) ::dup2(null, fd);
      if (::chdir((d.str() + folder).c_str()) != 0) ::_exit(127);
      ::setenv("HOME", d.str().c_str(), 1);
      ::execl(ZERNA_EXE, ZERNA_EXE, "run.inp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
    for (int k = 0; k < 200 && !held_ && !file.empty(); ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      held_ = zlib::locked_by_other(d.str() + file);
    }
  }
  ~HoldingRun() { kill(); }
  HoldingRun(const HoldingRun&) = delete;
  HoldingRun& operator=(const HoldingRun&) = delete;
  bool held() const { return held_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

struct Hostile {
  const char* what;
  std::function<void(const TempDir&)> plant;  // the hostile entries, after the example
  std::string folder;                         // where the example lies and the run starts
  std::string commands = kExports;
  std::string arg = "run.inp";
  std::string shell;
  int status = 0;
  std::vector<std::string> message;  // texts of the console
  std::vector<std::string> outputs;  // what the run may write (relative to the test folder)
};

TEST(HostileFolders, EveryFileButTheOutputsIsLeftAsItWas) {
  const auto all = joined(kRunFiles, kExportFiles);
  const auto nothing = [](const TempDir&) {};
  const std::vector<Hostile> cases = {
      {"a user's own .part files and links under the old temporary names",
       [](const TempDir& d) {
         d.write("alanine_02.par.part", "my notes on the second version\n");
         d.write("victim.txt", "precious\n");
         fs::create_symlink("victim.txt", d.path() / "alanine_02.FOUR.part");
         fs::create_symlink("nowhere.txt", d.path() / "alanine_02.fcf4.part");
         fs::create_directory(d.path() / "alanine_02.pdb.part");
       },
       "", kExports, "run.inp", "", 0, {"Zerna job finished"}, all},
      {"a temporary left by a killed run",
       [](const TempDir& d) { d.write("alanine_02.CIF.4242-0badcafe.part", "data_cut\n_cell_length_a 5."); }, "",
       kExports, "run.inp", "", 0, {"Zerna job finished"}, all},
      {"the FOUR file's name a link to another file",
       [](const TempDir& d) {
         d.write("victim.txt", "precious\n");
         fs::create_symlink("victim.txt", d.path() / "alanine_02.FOUR");
       },
       "", kExports, "run.inp", "", 1, {"alanine_02.FOUR", "symbolic link"}, kRunFiles},
      {"the next parameter file's name a dangling link",
       [](const TempDir& d) { fs::create_symlink("elsewhere.par", d.path() / "alanine_02.par"); }, "", kExports,
       "run.inp", "", 1, {"CANNOT WRITE MOLECULAR PARAMETERS FILE", "symbolic link"},
       {"zerna.out", "zerna.check", "zerna_001.out", "CONSTRAIN.log", "ref_current.txt", "ref_template.txt"}},
      {"the next parameter file protected against writing (refused for the superuser too)",
       [](const TempDir& d) {
         d.write("alanine_02.par", hostile_source("examples/first-run/alanine_01.par"));
         fs::permissions(d.path() / "alanine_02.par", fs::perms::owner_read | fs::perms::group_read |
                                                          fs::perms::others_read);
       },
       "", kExports, "run.inp", "", 1, {"CANNOT WRITE MOLECULAR PARAMETERS FILE", "protected against writing"},
       {"zerna.out", "zerna.check", "zerna_001.out", "CONSTRAIN.log", "ref_current.txt", "ref_template.txt"}},
      {"an output's name taken by a folder",
       [](const TempDir& d) { fs::create_directory(d.path() / "alanine_02.fcf4"); },
       "", kExports, "run.inp", "", 1, {"alanine_02.fcf4", "a folder has that name"},
       joined(kRunFiles, {"alanine_02.FOUR"})},
      {"an export whose folder is a file", [](const TempDir& d) { d.write("plain.txt", "a file\n"); }, "",
       "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
       "WRIT FOUR plain.txt/map.FOUR\nEXIT\n",
       "run.inp", "", 1, {"plain.txt/map.FOUR", "is not a folder"},
       {"zerna.out", "zerna.check", "zerna_001.out", "CONSTRAIN.log", "ref_current.txt", "ref_template.txt"}},
      {"a file-size limit (a full disk) under the FOUR file", nothing, "", kExports, "run.inp", "ulimit -f 60;", 1,
       {"CANNOT WRITE THE FILE", "alanine_02.FOUR"}, kRunFiles},
      {"folders named nan and inf", nothing, "nan/inf/", kExports, "run.inp", "", 0, {"Zerna job finished"},
       in("nan/inf/", all)},
      {"the listing's name a link to the parameter file",
       [](const TempDir& d) { fs::create_symlink("alanine_01.par", d.path() / "zerna.out"); }, "", kExports,
       "run.inp", "", 1, {"CANNOT WRITE THE LISTING : zerna.out", "symbolic link"}, {}},
      {"the listing protected against writing (refused for the superuser too)",
       [](const TempDir& d) {
         d.write("zerna.out", "the listing of an earlier run\n");
         fs::permissions(d.path() / "zerna.out",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       "", kExports, "run.inp", "", 1, {"CANNOT WRITE THE LISTING : zerna.out", "protected against writing"}, {}},
      {"the check file protected against writing (refused for the superuser too)",
       [](const TempDir& d) {
         d.write("zerna.check", "the check file of an earlier run\n");
         fs::permissions(d.path() / "zerna.check",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       "", kExports, "run.inp", "", 1, {"CANNOT WRITE THE CHECK FILE : zerna.check", "protected against writing"},
       {"zerna.out"}},
      {"the check file's name a link to the reflections",
       [](const TempDir& d) { fs::create_symlink("alanine.hkl", d.path() / "zerna.check"); }, "", kExports,
       "run.inp", "", 1, {"CANNOT WRITE THE CHECK FILE : zerna.check", "symbolic link"}, {"zerna.out"}},
      {"the constraints log's name a link to another file",
       [](const TempDir& d) {
         d.write("victim.txt", "precious\n");
         fs::create_symlink("victim.txt", d.path() / "CONSTRAIN.log");
       },
       "", kExports, "run.inp", "", 1, {"CONSTRAIN.log", "symbolic link"},
       {"zerna.out", "zerna.check", "zerna_001.out"}},
      {"the listing a hard link of the parameter file",
       [](const TempDir& d) { fs::create_hard_link(d.path() / "alanine_01.par", d.path() / "zerna.out"); }, "",
       kExports, "run.inp", "", 0, {"Zerna job finished"}, all},
      {"the check file a hard link of the reflections",
       [](const TempDir& d) { fs::create_hard_link(d.path() / "alanine.hkl", d.path() / "zerna.check"); }, "",
       kExports, "run.inp", "", 0, {"Zerna job finished"}, all},
      {"a command file that is there but cannot be read",
       [](const TempDir& d) { fs::create_symlink("loop.inp", d.path() / "loop.inp"); }, "", kExports, "loop.inp", "", 1,
       {"loop.inp", "exists but cannot be read"}, {"zerna.out", "zerna.check"}},
      {"the listing's name taken by a folder",
       [](const TempDir& d) { fs::create_directory(d.path() / "zerna.out"); }, "", kExports, "run.inp", "", 1,
       {"Fail in opening  output file", "zerna.out is a folder"}, {"zerna.check"}},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("zerna_hostile_");
    example(d, c.folder, c.commands);
    c.plant(d);
    const auto before = zlib::testing::folder_snapshot(d.path());
    const RunResult r = run_zerna_in(d, c.folder, c.shell, c.arg);
    EXPECT_EQ(r.status, c.status) << r.console;
    for (const std::string& m : c.message) EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
    if (c.status != 0) {
      EXPECT_EQ(r.console.find("not found"), std::string::npos) << r.console;
    }
    const auto after = zlib::testing::folder_snapshot(d.path());
    EXPECT_EQ(zlib::testing::changed_entries(before, after, c.outputs), std::vector<std::string>{});
    // A parameter file the run left is whole.
    const auto par = after.find(c.folder + "alanine_02.par");
    if (par != after.end() && par->second.rfind("-> ", 0) != 0) {
      EXPECT_NE(par->second.find("\nSTOP"), std::string::npos) << "cut parameter file";
    }
  }
}

// A working folder no one can write (the kernel's own, for the superuser
// too) is named as such, not called missing nor blamed on FILE DIR alone.
TEST(HostileFolders, WorkingFolderThatCannotBeWrittenIsNamed) {
  const std::string folder = zlib::testing::unwritable_folder();
  if (folder.empty()) GTEST_SKIP() << "no folder here that even the superuser cannot write";
  TempDir d("zerna_hostile_");
  example(d, "", kExports);
  d.write(".config/zerna/zerna.ini", "FILE DIR " + folder + "\n");
  const auto before = zlib::testing::folder_snapshot(d.path(), "");
  const RunResult r = run_zerna_in(d, "", "", "run.inp");
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("working directory cannot be written"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(folder), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("does not exist"), std::string::npos) << r.console;
  EXPECT_EQ(zlib::testing::folder_snapshot(d.path(), ""), before);
}

// An older next version that cannot be replaced (immutable) in a folder
// that can be written: the file's own refusal is named, and it is kept.
TEST(HostileFolders, OutputThatCannotBeReplacedIsNamed) {
  TempDir d("zerna_hostile_");
  example(d, "", kExports);
  d.write("alanine_02.par", "an older model\n");
  if (!zlib::testing::set_immutable(d.str() + "alanine_02.par", true))
    GTEST_SKIP() << "no immutable files here (chattr, root)";
  const RunResult r = run_zerna_in(d, "", "", "run.inp");
  zlib::testing::set_immutable(d.str() + "alanine_02.par", false);
  EXPECT_EQ(r.status, 1) << r.console;
  for (const std::string m : {"CANNOT WRITE MOLECULAR PARAMETERS FILE", "alanine_02.par", "the file cannot be replaced"})
    EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
  EXPECT_EQ(r.console.find("cannot be written"), std::string::npos) << r.console;
  EXPECT_EQ(d.slurp("alanine_02.par"), "an older model\n");
}

// Two runs of the same command file started together in one folder: one
// runs, the other stops at once naming it and changes none of its files.
TEST(TwoRuns, SecondRunInTheFolderStopsNamingTheFirst) {
  TempDir d("zerna_two_");
  // The first run holds the folder while its shell command sleeps.
  example(d, "", std::string("SYST sleep 2\n") + kExports);
  RunResult a, b;
  std::thread ta([&] { a = run_zerna_in(d, "", "", "run.inp"); });
  std::thread tb([&] { b = run_zerna_in(d, "", "", "run.inp"); });
  ta.join();
  tb.join();
  ASSERT_EQ(a.status + b.status, 1) << a.console << "\n-----\n" << b.console;
  const RunResult& second = a.status == 1 ? a : b;
  for (const char* m : {"ANOTHER RUN IS USING THIS FOLDER", "its listing", "zerna.out", "is held by"})
    EXPECT_NE(second.console.find(m), std::string::npos) << m << "\n" << second.console;
  if (fs::exists("/proc/locks")) {
    EXPECT_NE(second.console.find("Zerna run.inp)"), std::string::npos) << second.console;
  }
  // The first run's results are its own and whole.
  const std::string listing = d.slurp("zerna.out");
  EXPECT_EQ(listing.find('\0'), std::string::npos);
  EXPECT_NE(listing.find("End  of Zerna job"), std::string::npos);
  EXPECT_NE(d.slurp("alanine_02.par").find("\nSTOP"), std::string::npos);
  EXPECT_EQ(d.temporaries(), std::vector<std::string>{});
}

// A run killed while it holds the folder leaves no lock behind: the next
// run in the folder goes ahead, and no output of the killed one is cut.
TEST(TwoRuns, RunKilledHoldingTheFolderDoesNotBlockTheNext) {
  TempDir d("zerna_killed_");
  example(d, "", std::string("SYST sleep 30\n") + kExports);
  HoldingRun first(d, "", "zerna.out");
  EXPECT_TRUE(first.held());
  first.kill();
  d.write("run.inp", kExports);
  const RunResult r = run_zerna_in(d, "", "", "run.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("alanine_02.FOUR").size(), 0u);
  EXPECT_EQ(d.temporaries(), std::vector<std::string>{});
}

// A second run that would write a parameter-file version another run is
// writing (the same model from another folder) stops before it is read.
TEST(TwoRuns, VersionWrittenByAnotherRunIsNotTakenOver) {
  TempDir d("zerna_version_");
  example(d, "", "");
  const std::string model = d.str() + "alanine_01.par";
  // The refinement writes the next version beside the model, here outside
  // the run's own folder.
  d.write("one/run.inp", "FILE TABL ../zerna.tab\nFILE WAVE ../WAVEF\nFILE PARA " + model +
                             "\nHKLI I\nFILE DATA ../alanine.hkl\nSELE SCA\nREFI LS 1\nSYST sleep 30\nEXIT\n");
  d.write("two/run.inp", "FILE TABL ../zerna.tab\nFILE WAVE ../WAVEF\nFILE PARA " + model + "\nEXIT\n");
  HoldingRun first(d, "one/", "alanine_02.par");
  EXPECT_TRUE(first.held());
  const std::string written = first.held() ? d.slurp("alanine_02.par") : std::string();
  const RunResult r = run_zerna_in(d, "two", "", "run.inp");
  first.kill();
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("MOLECULAR PARAMETERS FILE WRITTEN BY ANOTHER RUN"), std::string::npos) << r.console;
  EXPECT_EQ(d.slurp("alanine_02.par"), written);
}

// Runs killed at moments spread over a whole run leave under each output's
// name nothing or the whole file, never a cut one; no later run is blocked.
TEST(KilledRuns, LeaveNoCutFileUnderAnOutputName) {
  const std::vector<std::string> outputs = joined({"alanine_02.par"}, kExportFiles);
  TempDir ref("zerna_killref_");
  example(ref, "", kExports);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run_zerna_in(ref, "", "", "run.inp").status, 0);
  const auto whole = std::chrono::steady_clock::now() - t0;
  std::map<std::string, uintmax_t> size;
  for (const std::string& o : outputs) size[o] = fs::file_size(ref.path() / o);
  for (int k = 1; k <= 12; ++k) {
    SCOPED_TRACE("killed after " + std::to_string(k) + "/12 of a run");
    TempDir d("zerna_killed_");
    example(d, "", kExports);
    {
      HoldingRun run(d, "");
      std::this_thread::sleep_for(whole * k / 12);
    }
    for (const std::string& o : outputs)
      if (d.exists(o)) {
        EXPECT_EQ(fs::file_size(d.path() / o), size[o]) << o << " is cut";
      }
  }
}

}  // namespace
}  // namespace zerna::cmdtest
