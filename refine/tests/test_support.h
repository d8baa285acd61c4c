// Building blocks shared by the refinement-program test fixtures: a
// temporary working directory, a fresh program state with its listing and
// check file in such a directory, file reading and writing, fatal-stop
// capture, and runs of python and of the built Zerna executable.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "state/zerna_state.h"
#include "test_tools.h"

namespace zerna::testsupport {

namespace fs = std::filesystem;

// A fresh program state working in a temporary directory: listing
// "zerna.out" and check file "zerna.check" open there, console captured.
class StateDir {
 public:
  explicit StateDir(const std::string& prefix) : dir_(prefix) { fresh(); }
  StateDir(const StateDir&) = delete;
  StateDir& operator=(const StateDir&) = delete;

  // A new state in the same directory (listing and check file restarted).
  void fresh() {
    st_ = std::make_unique<ZernaState>();
    st_->io.listing.open(dir_.path() / "zerna.out");
    st_->io.check.open(dir_.path() / "zerna.check");
    st_->io.console = &console_;
    st_->filenames.DIR = dir_.str();
  }

  ZernaState& st() { return *st_; }
  const fs::path& dir() const { return dir_.path(); }
  TempDir& temp() { return dir_; }
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  // Writes a file in the working directory; returns its bare name.
  std::string write(const std::string& name, const std::string& text) {
    dir_.write(name, text);
    return name;
  }
  bool exists(const std::string& name) const { return dir_.exists(name); }
  // A file of the directory, with the listing and check file flushed first.
  std::string slurp(const std::string& name) {
    st_->io.listing.flush();
    st_->io.check.flush();
    return dir_.slurp(name);
  }
  std::string listing() { return slurp("zerna.out"); }
  std::string check() { return slurp("zerna.check"); }
  std::string console() const { return console_.str(); }

 private:
  // Declared in this order so that the state (and its open files) goes
  // before the directory is removed.
  TempDir dir_;
  std::ostringstream console_;
  std::unique_ptr<ZernaState> st_;
};

// Runs the built Zerna in `cwd` with the given arguments, standard input
// from `input` and console output to `console` (names relative to cwd).
// HOME points at cwd so that the initialisation file stays inside it.
// Returns the status std::system gives.
inline int zerna_status(const std::string& cwd, const std::string& args, const std::string& input,
                        const std::string& console) {
  const std::string cmd = "cd '" + cwd + "' && HOME='" + cwd + "' '" + ZERNA_EXE + "' " + args + " < " + input +
                          " > " + console + " 2>&1";
  return std::system(cmd.c_str());
}

struct RunResult {
  int status = -1;
  std::string console;
};

// Runs Zerna in `cwd` with `keyboard` as its standard input; returns the
// exit status (-1 when it did not exit) and the console text.
inline RunResult run_zerna(const TempDir& cwd, const std::string& arg, const std::string& keyboard = "") {
  cwd.write(".keyboard", keyboard);
  const int rc = zerna_status(cwd.str(), arg, ".keyboard", ".console");
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.console = cwd.slurp(".console");
  return r;
}

// Atom records of a small model used by several topics: an anisotropic O1
// at quadrupole level, C1 at dipole level and H1 at monopole level, with
// kappa sets K1 and K2; the ATOMS line is the caller's.
inline const char* kOchAtomRecords = R"(ATOM 1 O1 MOL 1 0.10 0.20 0.30 1.0 1 O
ZX C1 2_H1 QUA K1
UANI 0.010 0.020 0.030 0.001 0.002 0.003
6.1 0.0 0.1 0.2 0.3 0.1 0.2 0.3 0.4 0.5
ATOM 2 C1 MOL 1 0.20 0.30 0.40 1.0 1 C
ZX O1 2_H1 DIP K2
UISO 0.02
4.0 0.0 0.1 0.1 0.1
ATOM 3 H1 MOL 2 0.25 0.35 0.45 1.0 1 H
ZX 1_C1 1_O1 MON K2
UISO 0.03
0.9 0.0
)";

}  // namespace zerna::testsupport
