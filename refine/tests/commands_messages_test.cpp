// Fatal errors of the built Zerna that say where the fault is: the file
// and the line that gave it, or the names the faulty line holds.
#include <sys/stat.h>
#include <sys/wait.h>

#include <utility>

#include "commands_fixture.h"

namespace zerna::cmdtest {
namespace fatal_messages {

using testsupport::slurp_file;

std::string source(const std::string& rel) { return slurp_file(fs::path(ZERNA_SOURCE_DIR) / rel); }

const char* kHead = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA alanine_01.par\nHKLI I\n";

// The example's reflections with one more line, the file's sixth.
std::string reflections_with(const std::string& line) {
  std::istringstream in(source("examples/first-run/alanine.hkl"));
  std::string out, l;
  for (int k = 0; k < 5 && std::getline(in, l); ++k) out += l + "\n";
  return out + line + "\n";
}

std::string model_with_axis(const std::string& from, const std::string& to) {
  std::string m = source("examples/first-run/alanine_01.par");
  const size_t p = m.find(from);
  EXPECT_NE(p, std::string::npos);
  if (p != std::string::npos) m.replace(p, from.size(), to);
  return m;
}

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // written before the run
  std::vector<std::string> fifos;                          // named pipes made before the run
  std::vector<std::string> message;                        // pieces of the listing or the console
};

TEST(FatalMessages, NameTheFileAndLineOrTheAtom) {
  const Case cases[] = {
      {"file that includes itself",
       {{"run.inp", "! a comment line\nINCL run.inp\n"}},
       {},
       {"file: run.inp   line 2 : INCL run.inp", "The number of recursive file inclusions is too large"}},
      {"two files that include each other",
       {{"run.inp", "! first\nINCL other.inp\n"}, {"other.inp", "INCL run.inp\n"}},
       {},
       {"file: run.inp   line 2 : INCL other.inp", "The number of recursive file inclusions is too large"}},
      {"reflection index too large for the cell",
       {{"run.inp", std::string(kHead) + "FILE DATA data.hkl\nWRIT RFAC\nEXIT\n"},
        {"data.hkl", reflections_with("  200  200  200  100.0  1.0")}},
       {},
       {"file: data.hkl   line 6 : 200  200  200  100.0  1.0", "> 1."}},
      {"axis atom that is not in the model",
       {{"run.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA bad_01.par\nEXIT\n"},
        {"bad_01.par", model_with_axis("ZX C3 O2 HEX K1", "ZX NOPE9 O2 HEX K1")}},
       {},
       {"atom does not exist: NOPE9", "local axis #1 of atom    1 ALA O1"}},
      {"named pipe as the reflection file",
       {{"run.inp", std::string(kHead) + "FILE DATA data.hkl\nWRIT RFAC\nEXIT\n"}},
       {"data.hkl"},
       {"the reflection file is not a file: data.hkl", "FILE DATA data.hkl"}},
      {"named pipe as an included file",
       {{"run.inp", std::string(kHead) + "INCL more.inp\nEXIT\n"}},
       {"more.inp"},
       {"the command file is not a file: more.inp", "INCL more.inp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    for (const char* f : {"alanine_01.par", "alanine.hkl"}) d.write(f, source(std::string("examples/first-run/") + f));
    d.write("zerna.tab", slurp_file(data_file("zerna.tab")));
    d.write("WAVEF", slurp_file(data_file("WAVEF")));
    for (const auto& [name, text] : c.files) d.write(name, text);
    for (const std::string& p : c.fifos) ASSERT_EQ(::mkfifo((d.path() / p).c_str(), 0600), 0);
    // A run that waited on a pipe would never end: the cap turns it into a
    // failed case.
    const std::string cmd = "cd '" + d.str() + "' && HOME='" + d.str() + "' timeout 60 '" + ZERNA_EXE +
                            "' run.inp < /dev/null 2>&1";
    std::string console;
    int status = 0;
    testsupport::capture(cmd, console, status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << console;
    const std::string said = (d.exists("zerna.out") ? d.slurp("zerna.out") : std::string()) + console;
    for (const std::string& m : c.message) EXPECT_NE(said.find(m), std::string::npos) << m << "\n" << said;
  }
}

}  // namespace fatal_messages
}  // namespace zerna::cmdtest
