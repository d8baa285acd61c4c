// Building blocks of the properties-program tests: temporary directories,
// a temporary HOME (so that "zerna.ini" is never a user's own), a fresh
// program state driven in-process (command file or terminal lines, console
// captured, no pauses), runs of the built VZerna and of python.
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
#include <vector>

#include "Lib/tests/folder_snapshot.h"
#include "properties/core/dispatcher.h"
#include "properties/core/run_io.h"
#include "properties/core/errors.h"
#include "properties/state/vzerna_state.h"

namespace vzerna::vztest {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << text;
}

inline std::string data_file(const std::string& name) { return std::string(ZERNA_DATA_DIR) + "/" + name; }
inline std::string source_file(const std::string& rel) { return std::string(ZERNA_SOURCE_DIR) + "/" + rel; }

inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "vzerna_test_") {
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
  std::string str() const { return dir_.string() + "/"; }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const { write_file(dir_ / name, text); }
  std::string slurp(const std::string& name) const { return vztest::slurp(dir_ / name); }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }
  // Temporaries of the whole-file writer left in the directory (none when
  // every output ended, whole or given up).
  std::vector<std::string> temporaries() const { return zlib::testing::temporaries_in(dir_); }

 private:
  fs::path dir_;
};

// HOME points at a directory of the test while the object lives; the
// initialisation file is then <dir>/.config/zerna/zerna.ini.
class HomeGuard {
 public:
  explicit HomeGuard(const fs::path& home) {
    const char* h = std::getenv("HOME");
    had_ = h != nullptr;
    if (h) old_ = h;
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("OS");
    ini_ = home / ".config" / "zerna" / "zerna.ini";
  }
  ~HomeGuard() {
    if (had_)
      ::setenv("HOME", old_.c_str(), 1);
    else
      ::unsetenv("HOME");
  }
  const fs::path& ini() const { return ini_; }
  void write_ini(const std::string& text) const { write_file(ini_, text); }

 private:
  bool had_ = false;
  std::string old_;
  fs::path ini_;
};

// The values of a cube file, in its order (past the two comment lines, the
// counts and axes, and the atoms: a negative count, as orbital cubes
// write it, counts them too).
inline std::vector<double> cube_file_values(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int natoms = 0;
  in >> natoms;
  std::getline(in, line);
  for (int k = 0; k < 3 + std::abs(natoms); ++k) std::getline(in, line);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// A cube file of n x n x n points (steps 0.2 bohr) around one oxygen atom,
// values 0.01 (i + j + k) + 0.001; `odd_value` in place of the sixth when
// given.
inline std::string oxygen_cube(int n, const std::string& odd_value = "") {
  std::string t = "small cube\nfor the tests\n    1    0.000000    0.000000    0.000000\n";
  for (int k = 0; k < 3; ++k) {
    t += "    " + std::to_string(n);
    for (int c = 0; c < 3; ++c) t += c == k ? "    0.200000" : "    0.000000";
    t += "\n";
  }
  t += "    8    8.000000    0.500000    0.500000    0.500000\n";
  int q = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        t += (q == 5 && !odd_value.empty()) ? " " + odd_value : "  " + std::to_string(0.01 * (i + j + k) + 0.001);
        ++q;
        if (k % 6 == 5) t += "\n";
      }
      t += "\n";
    }
  return t;
}

// The lines of an initialisation file naming the shipped tables.
inline std::string ini_with_tables() {
  return "FILE  TABL  " + data_file("zerna.tab") + "\nFILE  WAVE  " + data_file("WAVEF") + "\n";
}

// A whole run in-process: HOME is `home`, terminal lines from `keyboard`.
struct InProcessRun {
  int status = -1;
  std::string console;
};

inline InProcessRun run_in_process(const std::vector<std::string>& args, const std::string& keyboard,
                                   bool tty = false) {
  VZernaState st;
  std::ostringstream console;
  std::istringstream in(keyboard);
  st.io.console = &console;
  st.run.terminal = &in;
  st.run.terminal_tty = tty;
  st.run.pause = nullptr;
  std::vector<const char*> argv{"VZerna"};
  for (const auto& a : args) argv.push_back(a.c_str());
  InProcessRun r;
  r.status = vzerna_main(st, static_cast<int>(argv.size()), argv.data());
  r.console = console.str();
  return r;
}

// A fresh state working in a directory: listing and check file open there,
// console captured, the dialogue read from `lines` (as a command file when
// batch, as terminal lines otherwise).
class Session {
 public:
  explicit Session(bool batch = true) : batch_(batch) { fresh(); }
  void fresh() {
    st_ = std::make_unique<VZernaState>();
    st_->io.listing.open(dir_.path() / "vzerna.out");
    st_->io.check.open(dir_.path() / "vzerna.check");
    console_.str("");
    st_->io.console = &console_;
    st_->run.terminal = &keyboard_;
    st_->run.pause = nullptr;
    st_->filemodule.dirfile = dir_.str();
    st_->filemodule.inpexist = batch_;
    st_->filemodule.iprt = batch_ ? Stream::listing : Stream::console;
  }
  VZernaState& st() { return *st_; }
  TempDir& dir() { return dir_; }
  // The next dialogue lines.
  void feed(const std::string& text) {
    if (batch_) {
      dir_.write("cmd.inp", text);
      vzerna::open_command_file(*st_, (dir_.path() / "cmd.inp").string());
      st_->run.command_line = 0;
    } else {
      keyboard_.clear();
      keyboard_.str(text);
    }
  }
  std::string listing() {
    st_->io.listing.flush();
    return dir_.slurp("vzerna.out");
  }
  std::string check() {
    st_->io.check.flush();
    return dir_.slurp("vzerna.check");
  }
  std::string console() const { return console_.str(); }
  // Runs f; the message of a fatal error, "" when none.
  template <class F>
  std::string fatal(F&& f) {
    try {
      f();
    } catch (const VZernaError& e) {
      return e.what();
    }
    return std::string();
  }

 private:
  bool batch_;
  TempDir dir_;
  std::ostringstream console_;
  std::istringstream keyboard_;
  std::unique_ptr<VZernaState> st_;
};

// Runs a shell command, capturing standard output.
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

inline std::string run_python(const std::string& script, const fs::path& dir) {
  const fs::path path = dir / "ref.py";
  write_file(path, script);
  std::string out;
  int status = 0;
  capture("PYTHONPATH='" + source_file("properties/tests") + "' " + std::string(ZERNA_PYTHON) + " " + path.string() + " 2>&1", out,
          status);
  return out;
}

// Runs the built VZerna in `cwd` with HOME = cwd/home and standard input
// from `keyboard`; returns the exit status and the console. `shell` is put
// before the program's start: a limit ("ulimit -f 40 && ") or variables
// ("ZERNA_THREADS=1").
struct ExeRun {
  int status = -1;
  std::string console;
};
inline ExeRun run_vzerna(const TempDir& cwd, const std::string& args, const std::string& keyboard = "",
                         bool stdin_closed = false, const std::string& shell = "",
                         const std::string& exe = VZERNA_EXE) {
  cwd.write(".keyboard", keyboard);
  // The console goes to a file made before any limit applies.
  cwd.write(".console", "");
  const std::string cmd = "cd '" + cwd.str() + "' && " + shell + " HOME='" + cwd.str() + "home' '" + exe + "' " +
                          args + (stdin_closed ? " <&- " : " < .keyboard") + " >> .console 2>&1";
  const int rc = std::system(cmd.c_str());
  ExeRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.console = cwd.slurp(".console");
  return r;
}

// A small two-residue peptide (P 1): the backbone of Ala 1 and Gly 2 with
// amide hydrogens, a disordered side-chain atom, a dummy atom and kappa
// sets of both kinds of use.
inline const char* kPeptide = R"(! two residues
CELL 10.0 11.0 12.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
DUMMY 1
DUMY 0.50 0.50 0.50 DX1
KAPPA 3
 1.00 1.00
 0.99 1.01
 1.10 1.20
ATOMS 11
ATOM 1 N ALA 1 0.100 0.100 0.100 1.0 1 N
ZX CA H0 QUA K1
UISO 0.02
5.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 2 H0 ALA 1 0.050 0.150 0.100 1.0 1 H
ZX N CA MON K3
UISO 0.03
1.0 0.0
ATOM 3 CA ALA 1 0.200 0.100 0.100 1.0 1 C
ZX N C QUA K2
UISO 0.02
4.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 4 CB ALA 1 0.250 0.020 0.100 0.5 1 C
ZX CA N MON K2
UISO 0.03
4.0 0.0
ATOM 5 C ALA 1 0.300 0.150 0.100 1.0 1 C
3ZX O CA 2_N QUA K2
UISO 0.02
4.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 6 O ALA 1 0.300 0.250 0.100 1.0 1 O
ZX C DX1 QUA K1
UISO 0.02
6.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 7 N GLY 2 0.400 0.100 0.100 1.0 1 N
ZX 1_C CA QUA K1
UISO 0.02
5.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 8 H0 GLY 2 0.420 0.020 0.100 1.0 1 H
ZX N CA MON K3
UISO 0.03
1.0 0.0
ATOM 9 CA GLY 2 0.500 0.150 0.100 1.0 1 C
ZX N C QUA K2
UISO 0.02
4.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 10 C GLY 2 0.600 0.100 0.100 1.0 1 C
ZX O CA QUA K2
UISO 0.02
4.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 11 O GLY 2 0.650 0.050 0.100 1.0 1 O
ZX C CA QUA K1
UISO 0.02
6.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
STOP
)";

}  // namespace vzerna::vztest
