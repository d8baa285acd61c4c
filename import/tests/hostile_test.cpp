// The built Import2Zerna in hostile and damaged folders: a user's own files
// and links where the output, the log and their temporaries go, an output
// name of 255 characters, a file-size limit (a full disk), an input that is
// there but cannot be read, a folder no one can write, folders named nan and
// inf, a TMPDIR that names no folder. Each run is checked for its exit status, its message, and that every
// file other than its intended outputs is byte-identical before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "Lib/tests/folder_snapshot.h"
#include "import_fixture.h"

namespace zimport::test {
namespace {

namespace fs = std::filesystem;

struct Hostile {
  const char* what;
  std::function<void(const TempDir&)> plant;  // the hostile entries, after the input
  std::string args;                           // input, format, output
  std::string folder;                         // where the input lies and the run starts
  std::string shell;                          // before the program (a limit)
  int status;
  std::vector<std::string> message;  // texts of the console
  std::vector<std::string> outputs;  // what the run may write (relative to the folder)
  std::string keyboard = "\n\n\n\n\n\n";  // standard input
  std::string log_says = "";               // when given, the log is left whole under its name and says it
};

TEST(HostileFolders, EveryFileButTheOutputsIsLeftAsItWas) {
  const std::string cif = slurp(shared("diffraction/l-alanine/l-alanine.cif"));
  const std::string long_name = std::string(251, 'm') + ".par";  // 255 characters
  const auto nothing = [](const TempDir&) {};
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f') + "/" +
                           std::string(60, 'g') + "/" + std::string(60, 'h') + "/";
  // A run that waited on a pipe would never end: the cap ends it with
  // status 124, a failed case.
  const std::string capped = "timeout 60 \"$0\" \"$@\"; exit $?;";
  const std::vector<Hostile> cases = {
      {"a user's own .part files and links under the old temporary names",
       [](const TempDir& d) {
         d.write("out.par.part", "my notes\n");
         d.write("victim.txt", "precious\n");
         fs::create_symlink("victim.txt", d.path() / "Import2Zerna.log.part");
       },
       "alanine.cif C out.par", "", "", 0, {"Finished Import to Zerna"}, {"out.par", "Import2Zerna.log"}},
      {"the output's name a link to another file",
       [](const TempDir& d) {
         d.write("victim.txt", "precious\n");
         fs::create_symlink("victim.txt", d.path() / "out.par");
       },
       "alanine.cif C out.par", "", "", 1, {"ERROR WRITING OUTPUT FILE", "out.par", "symbolic link"},
       {"Import2Zerna.log"}},
      {"the output protected against writing (refused for the superuser too)",
       [](const TempDir& d) {
         d.write("out.par", "! an earlier model\n");
         fs::permissions(d.path() / "out.par", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       "alanine.cif C out.par", "", "", 1, {"ERROR WRITING OUTPUT FILE", "out.par", "protected against writing"},
       {"Import2Zerna.log"}},
      {"the log's name a dangling link",
       [](const TempDir& d) { fs::create_symlink("elsewhere.log", d.path() / "Import2Zerna.log"); },
       "alanine.cif C out.par", "", "", 1, {"Import2Zerna.log", "symbolic link"}, {}},
      {"an output name of 255 characters", nothing, "alanine.cif C " + long_name, "", "", 0,
       {"Finished Import to Zerna"}, {long_name, "Import2Zerna.log"}},
      {"a file-size limit (a full disk) under the model and the log",
       [](const TempDir& d) {
         d.write("out.par", "! an earlier model\n");
         d.write("Import2Zerna.log", "the log of an earlier run\n");
       },
       "alanine.cif C out.par", "", "ulimit -f 4;", 1,
       {"CANNOT WRITE", "out.par", "the disk may be full", "Import2Zerna.log could not be written whole"}, {}},
      {"an input that is there but cannot be read",
       [](const TempDir& d) { fs::create_symlink("loop.cif", d.path() / "loop.cif"); }, "loop.cif C out.par", "", "",
       1, {"loop.cif", "exists but cannot be read"}, {"Import2Zerna.log"}},
      {"an input that is a named pipe",
       [](const TempDir& d) { ASSERT_EQ(::mkfifo((d.path() / "pipe.cif").c_str(), 0600), 0); }, "pipe.cif C out.par",
       "", capped, 1, {"INPUT FILE IS NOT A FILE", "pipe.cif", "named pipe"}, {"Import2Zerna.log"}},
      {"folders named nan and inf", nothing, "alanine.cif C out.par", "nan/inf/", "", 0,
       {"Finished Import to Zerna"}, {"nan/inf/out.par", "nan/inf/Import2Zerna.log"}},
      {"an input named as the log, by its path",
       [&cif](const TempDir& d) { d.write("Import2Zerna.log", cif); }, "\"$PWD/Import2Zerna.log\" C out.par", "", "",
       1, {"THE INPUT FILE IS THE LOG OF THE RUN", "Import2Zerna.log"}, {}},
      {"an input named as the log, asked for",
       [&cif](const TempDir& d) { d.write("Import2Zerna.log", cif); }, "", "", "", 1,
       {"THE INPUT FILE IS THE LOG OF THE RUN", "Import2Zerna.log"}, {}, "Import2Zerna.log\nC\n\n\n\n"},
      {"an output named as the log", nothing, "alanine.cif C Import2Zerna.log", "", "", 1,
       {"THE OUTPUT FILE IS THE LOG OF THE RUN", "Import2Zerna.log"}, {"Import2Zerna.log"}},
      {"an output named as the log in the dialogue: asked again", nothing, "alanine.cif", "", "", 0,
       {"different from the log", "Finished Import to Zerna"}, {"out.par", "Import2Zerna.log"},
       "Import2Zerna.log\nout.par\n\n\n\n\n"},
      {"an input path longer than a file name", nothing, "\"$PWD/alanine.cif\" C out.par", deep, "", 1,
       {"FILE NAME TOO LONG", "at most 300", deep + "alanine.cif"}, {}},
      {"TMPDIR naming a missing folder", nothing, "alanine.cif C out.par", "",
       "export TMPDIR=\"$PWD/no_such_folder\";", 1,
       {"CANNOT CREATE A WORK FOLDER", "TMPDIR=", "no_such_folder", "no folder of that name"}, {"Import2Zerna.log"},
       "\n\n\n\n\n\n", "CANNOT CREATE A WORK FOLDER"},
      {"TMPDIR naming a file",
       [](const TempDir& d) { d.write("afile", "not a folder\n"); }, "alanine.cif C out.par", "",
       "export TMPDIR=\"$PWD/afile\";", 1, {"CANNOT CREATE A WORK FOLDER", "TMPDIR=", "afile", "no folder of that name"},
       {"Import2Zerna.log"}, "\n\n\n\n\n\n", "CANNOT CREATE A WORK FOLDER"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("import_hostile_");
    d.write(c.folder + "alanine.cif", cif);
    c.plant(d);
    const auto before = zlib::testing::folder_snapshot(d.path());
    const ImportRun r = run_import(d, c.args, c.keyboard, c.folder, c.shell);
    EXPECT_EQ(r.status, c.status) << r.console;
    for (const std::string& m : c.message) EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
    for (const char* wrong : {"does not exist", "another process", "already opened"})
      EXPECT_EQ(r.console.find(wrong), std::string::npos) << r.console;
    const auto after = zlib::testing::folder_snapshot(d.path());
    EXPECT_EQ(zlib::testing::changed_entries(before, after, c.outputs), std::vector<std::string>{});
    if (!c.log_says.empty()) {
      const auto log = after.find(c.folder + "Import2Zerna.log");
      ASSERT_NE(log, after.end());
      EXPECT_NE(log->second.find(c.log_says), std::string::npos) << log->second;
    }
    // A model left is whole.
    for (const std::string& o : c.outputs) {
      const auto it = after.find(o);
      if (it != after.end() && o.size() > 4 && o.compare(o.size() - 4, 4, ".par") == 0) {
        EXPECT_NE(it->second.find("\nSTOP"), std::string::npos) << o << " is cut";
      }
    }
  }
}

// An older output that cannot be replaced (immutable) in a folder that can
// be written: the file's own refusal is named, and it is kept.
TEST(HostileFolders, OutputThatCannotBeReplacedIsNamed) {
  TempDir d("import_hostile_");
  d.write("alanine.cif", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  d.write("out.par", "! an earlier model\n");
  if (!zlib::testing::set_immutable(d.str() + "out.par", true)) GTEST_SKIP() << "no immutable files here (chattr, root)";
  const ImportRun r = run_import(d, "alanine.cif C out.par", "\n\n\n\n\n\n");
  zlib::testing::set_immutable(d.str() + "out.par", false);
  EXPECT_EQ(r.status, 1) << r.console;
  for (const std::string m : {"ERROR WRITING OUTPUT FILE", "out.par", "the file cannot be replaced"})
    EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
  EXPECT_EQ(r.console.find("cannot be written"), std::string::npos) << r.console;
  EXPECT_EQ(d.slurp("out.par"), "! an earlier model\n");
}

// A working folder no one can write (the kernel's own, for the superuser
// too): the log cannot be begun, and the message says so of that folder.
TEST(HostileFolders, WorkingFolderThatCannotBeWrittenIsNamed) {
  const std::string folder = zlib::testing::unwritable_folder();
  if (folder.empty()) GTEST_SKIP() << "no folder here that even the superuser cannot write";
  TempDir d("import_hostile_");
  d.write("alanine.cif", slurp(shared("diffraction/l-alanine/l-alanine.cif")));
  d.write(".config/zerna/zerna.ini", "FILE DIR " + folder + "\n");
  const auto before = zlib::testing::folder_snapshot(d.path(), "");
  const ImportRun r = run_import(d, "alanine.cif C out.par");
  EXPECT_EQ(r.status, 1) << r.console;
  const std::string named = "the folder " + folder.substr(0, folder.size() - 1) + " cannot be written";
  for (const std::string& m : {std::string("cannot write the file Import2Zerna.log"), named})
    EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
  EXPECT_EQ(r.console.find("already opened"), std::string::npos) << r.console;
  auto after = zlib::testing::folder_snapshot(d.path(), "");
  after.erase(".console");
  auto expected = before;
  expected.erase(".console");
  expected.erase(".keyboard");
  after.erase(".keyboard");
  EXPECT_EQ(after, expected);
}

}  // namespace
}  // namespace zimport::test
