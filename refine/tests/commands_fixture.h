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
#include "commands/errors.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace zerna::cmdtest {

namespace fs = std::filesystem;

// Monoclinic model: an anisotropic O, isotropic C and H, and a half-occupied
// ion O- in another residue; two kappa sets.
inline const char* kModel = R"(! command tests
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
ATOM 1 O1 MOL 1 0.10 0.20 0.30 1.0 1 O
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
ATOM 4 O2 MOL 2 0.50 0.60 0.70 0.5 1 O-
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

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zerna_cmd_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return dir_; }
  std::string str() const { return dir_.string() + "/"; }
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream f(dir_ / name, std::ios::binary);
    f << text;
  }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
  std::string slurp(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  fs::path dir_;
};

// A fresh state working in a temporary directory.
class Session {
 public:
  Session() { fresh(); }
  void fresh() {
    st_ = std::make_unique<ZernaState>();
    st_->io.listing.open(dir_.path() / "zerna.out");
    st_->io.check.open(dir_.path() / "zerna.check");
    st_->io.console = &console_;
    st_->filenames.DIR = dir_.str();
    st_->filenames.OUTFILE = dir_.str() + "zerna.out";
    st_->filenames.CHECKFILE = dir_.str() + "zerna.check";
    st_->filenames.INPFILE = dir_.str() + "zerna.inp";
  }
  ZernaState& st() { return *st_; }
  TempDir& dir() { return dir_; }

  // Runs command lines through the dispatcher; returns the fatal message,
  // "" when every line ran.
  std::string run(const std::vector<std::string>& lines) {
    try {
      for (const auto& l : lines) command(*st_, l);
    } catch (const ZernaError& e) {
      return std::string("FATAL: ") + e.what();
    }
    return std::string();
  }
  // The model with tables declared and the parameter file read.
  void load(const std::string& model = kModel) {
    dir_.write("mol_01.par", model);
    std::string r = run({"FILE TABL " + data_file("zerna.tab"), "FILE WAVE " + data_file("WAVEF"), "FILE PARA mol_01.par"});
    ASSERT_EQ(r, "");
  }
  std::string listing() {
    st_->io.listing.flush();
    return dir_.slurp("zerna.out");
  }
  std::string check() {
    st_->io.check.flush();
    return dir_.slurp("zerna.check");
  }
  std::string console() const { return console_.str(); }

 private:
  TempDir dir_;
  std::ostringstream console_;
  std::unique_ptr<ZernaState> st_;
};

// A parameter file read into a fresh state (values in their internal form).
inline std::unique_ptr<Session> reread(TempDir& from, const std::string& name) {
  auto s = std::make_unique<Session>();
  s->dir().write(name, from.slurp(name));
  EXPECT_EQ(s->run({"FILE PARA " + name}), "");
  return s;
}

struct RunResult {
  int status = -1;
  std::string console;
};

// Runs the Zerna executable in `cwd` with the given argument; HOME points at
// the directory so that the initialisation file stays inside it.
inline RunResult run_zerna(const TempDir& cwd, const std::string& arg, const std::string& keyboard = "") {
  cwd.write(".keyboard", keyboard);
  std::string cmd = "cd '" + cwd.str() + "' && HOME='" + cwd.str() + "' '" + ZERNA_EXE + "' " + arg +
                    " < .keyboard > .console 2>&1";
  int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.console = cwd.slurp(".console");
  return r;
}

inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace zerna::cmdtest
