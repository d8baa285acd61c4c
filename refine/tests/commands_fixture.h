// Fixtures of the command-interpreter tests: a temporary working directory,
// a fresh program state with its listing and check file there, runs of the
// built Zerna executable, and a small model touching what the editing
// commands change.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "core/errors.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"
#include "test_support.h"

namespace zerna::cmdtest {

namespace fs = std::filesystem;

// Monoclinic model: an anisotropic O, isotropic C and H, and a half-occupied
// ion O- in another residue; two kappa sets.
inline const std::string kModel = std::string(R"(! command tests
CELL 8.0 9.0 10.0 90.0 105.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, 1/2-Z
SCALE 1 1.0
FMULT 1.0
KAPPA 2
 1.00 1.00
 1.02 0.95
ATOMS 4
)") + testsupport::kOchAtomRecords + R"(ATOM 4 O2 MOL 2 0.50 0.60 0.70 0.5 1 O-
ZX 1_C1 1_O1 MON K1
UISO 0.025
6.8 0.0
STOP
)";

// The model with its CELL line replaced.
inline std::string replaced_cell(const std::string& model, const std::string& cell) {
  std::string m = model;
  size_t p = m.find("CELL ");
  size_t e = m.find('\n', p);
  m.replace(p, e - p, cell);
  return m;
}

inline std::string data_file(const std::string& name) { return std::string(ZERNA_DATA_DIR) + "/" + name; }

// The first-run example (model and reflections) with the tables and the
// databank, as a user copies it.
inline void first_run_example(const testsupport::TempDir& d) {
  for (const char* f : {"alanine_01.par", "alanine.hkl"})
    d.write(f, testsupport::slurp_file(std::filesystem::path(ZERNA_SOURCE_DIR) / "examples/first-run" / f));
  for (const char* f : {"zerna.tab", "WAVEF", "TORVA2.txt"}) d.write(f, testsupport::slurp_file(data_file(f)));
}

using testsupport::TempDir;

// A fresh state working in a temporary directory.
class Session : public testsupport::StateDir {
 public:
  Session() : StateDir("zerna_cmd_") { name_files(); }
  void fresh() {
    StateDir::fresh();
    name_files();
  }
  TempDir& dir() { return temp(); }

  // Runs command lines through the dispatcher; returns the fatal message,
  // "" when every line ran.
  std::string run(const std::vector<std::string>& lines) {
    const std::string m = testsupport::fatal_message<ZernaError>([&] {
      for (const auto& l : lines) command(st(), l);
    });
    return m.empty() ? m : "FATAL: " + m;
  }
  // The model with tables declared and the parameter file read.
  void load(const std::string& model = kModel) {
    dir().write("mol_01.par", model);
    std::string r = run({"FILE TABL " + data_file("zerna.tab"), "FILE WAVE " + data_file("WAVEF"), "FILE PARA mol_01.par"});
    ASSERT_EQ(r, "");
  }

 private:
  void name_files() {
    const std::string d = temp().str();
    st().filenames.OUTFILE = d + "zerna.out";
    st().filenames.CHECKFILE = d + "zerna.check";
    st().filenames.INPFILE = d + "zerna.inp";
  }
};

// A parameter file read into a fresh state (values in their internal form).
inline std::unique_ptr<Session> reread(TempDir& from, const std::string& name) {
  auto s = std::make_unique<Session>();
  s->dir().write(name, from.slurp(name));
  EXPECT_EQ(s->run({"FILE PARA " + name}), "");
  return s;
}

using testsupport::count_of;
using testsupport::run_zerna;
using testsupport::RunResult;

// Zerna started in `cwd` (a folder of d, "" for d itself) as a user starts
// it, after the shell's `prefix` ("ulimit -f 24;", run by the shell that
// then becomes Zerna), standard input empty, HOME = d.
inline RunResult run_zerna_in(const TempDir& d, const std::string& cwd, const std::string& prefix,
                              const std::string& arg) {
  const std::string cmd = "cd '" + d.str() + cwd + "' && HOME='" + d.str() + "' sh -c '" + prefix + " exec \"" +
                          ZERNA_EXE + "\" " + arg + "' < /dev/null 2>&1";
  RunResult r;
  int status = 0;
  testsupport::capture(cmd, r.console, status);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace zerna::cmdtest
