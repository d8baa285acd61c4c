// Shared frame of the fuzz targets: a private working folder holding the
// example model and the suite's data files, and one whole run of the
// refinement program on a command file, as a user starts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "commands/entry.h"
#include "state/zerna_state.h"

namespace zfuzz {

// The working folder of this process, created on first use, ending in "/".
inline const std::string& work_dir() {
  static const std::string dir = [] {
    // A plain buffer: it outlives the string when the exit handler runs.
    static char tmpl[] = "/tmp/zerna_fuzz_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    // Removed when the fuzzer ends normally; kept after a finding.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(tmpl, ec);
    });
    return std::string(tmpl) + "/";
  }();
  return dir;
}

// Writes `size` bytes as the file `name` of the working folder.
inline void put(const std::string& name, const void* data, size_t size) {
  std::ofstream f(work_dir() + name, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
inline void put(const std::string& name, const std::string& text) { put(name, text.data(), text.size()); }

// Copies a file of the source tree (path relative to its top) into the
// working folder under `name`.
inline void copy_in(const std::string& from, const std::string& name) {
  std::ifstream in(std::string(ZERNA_SOURCE_DIR) + "/" + from, std::ios::binary);
  if (!in) std::abort();
  std::stringstream s;
  s << in.rdbuf();
  put(name, s.str());
}

// Runs the refinement program on `commands` (written as fuzz.inp) with its
// console discarded; returns the exit status. A fatal error is an expected
// outcome; a crash, a sanitizer report or a hang is the finding.
inline int run_zerna(const std::string& commands) {
  put("fuzz.inp", commands);
  const std::string inp = work_dir() + "fuzz.inp";
  const char* argv[] = {"Zerna", inp.c_str(), nullptr};
  std::ostringstream console;
  std::istringstream keyboard;
  auto st = std::make_unique<zerna::ZernaState>();
  st->io.console = &console;
  return zerna::zerna_main(*st, 2, argv, keyboard);
}

}  // namespace zfuzz
