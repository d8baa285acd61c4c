// Test tools that need no program state: files, temporary directories,
// fatal-stop capture, shell commands and the system python. The tests of
// the local-axes library, which link no more than it and Lib/, use them too.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Lib/run_frame.h"
#include "Lib/tests/folder_snapshot.h"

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
  // Temporaries of the whole-file writer left in the directory (none when
  // every output ended, whole or given up).
  std::vector<std::string> temporaries() const { return zlib::testing::temporaries_in(dir_); }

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

#ifdef ZERNA_EXE
// The build folder, above Zerna's own (programs of the other folders beside).
inline std::string build_dir() { return fs::path(ZERNA_EXE).parent_path().parent_path().string(); }
#endif

// Runs program `exe` with `args` in dir, with HOME there and no input; its
// output and errors go to `console`. False when it failed.
inline bool run_in(const TempDir& dir, const std::string& exe, const std::string& args, std::string& console) {
  int status = 0;
  capture("cd '" + dir.str() + "' && HOME='" + dir.str() + "' '" + exe + "' " + args + " < /dev/null 2>&1", console, status);
  return status == 0;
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

// Number of (possibly overlapping) occurrences of `what` in `text`.
inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace zerna::testsupport
