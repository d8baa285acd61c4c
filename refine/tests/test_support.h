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

namespace zerna::testsupport {

namespace fs = std::filesystem;

// Whole content of a file ("" when it cannot be read).
inline std::string slurp_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes a file whole, creating its folder when needed.
inline void write_file(const fs::path& path, const std::string& text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Content of a file of refine/tests/data.
inline std::string test_data_text(const std::string& name) {
  return slurp_file(fs::path(ZERNA_SOURCE_DIR) / "refine/tests/data" / name);
}

// A new directory under the system temporary folder, removed with all its
// content when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "zerna_test_") {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / (prefix + std::to_string(rd()) + "_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return dir_; }
  // The directory with a closing slash, as the program keeps directories.
  std::string str() const { return dir_.string() + "/"; }
  void write(const std::string& name, const std::string& text) const { write_file(dir_ / name, text); }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
  std::string slurp(const std::string& name) const { return slurp_file(dir_ / name); }

 private:
  fs::path dir_;
};

// Runs f; returns the message of a fatal stop of type E, "" when the run
// went on.
template <class E = zlib::FatalStop, class F>
std::string fatal_message(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return std::string();
}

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

// Runs a shell command; its standard output goes to `out`, its status (as
// pclose gives it) to `status`. False when the command could not start.
inline bool capture(const std::string& cmd, std::string& out, int& status) {
  out.clear();
  status = -1;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = pclose(p);
  return true;
}

// Runs the system python on a script (written to dir/ref.py); returns its
// standard output and error.
inline std::string run_python(const std::string& script, const fs::path& dir) {
  const fs::path path = dir / "ref.py";
  write_file(path, script);
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " " + path.string() + " 2>&1", out, status);
  return out;
}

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

// Number of (possibly overlapping) occurrences of `what` in `text`.
inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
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
