// Shared frame of the fuzz targets of the refinement program: a fresh
// program state for every input, whose input files are texts in memory (the
// fuzzed file, the example model and the suite's data files, read once from
// the source tree), driven by the commands a user would write. Nothing is
// written per input but what a writer of the run puts in the private working
// folder. A fatal error is an expected end; a crash, a sanitizer report or a
// hang is the finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "commands/dispatcher.h"
#include "core/errors.h"
#include "state/zerna_state.h"

namespace zfuzz {

// The private working folder of this process, created on first use, ending
// in "/"; removed when the fuzzer ends normally, kept after a finding.
inline const std::string& work_dir() {
  static const std::string dir = [] {
    // A plain buffer: it outlives the string when the exit handler runs.
    static char tmpl[] = "/tmp/zerna_fuzz_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(tmpl, ec);
    });
    return std::string(tmpl) + "/";
  }();
  return dir;
}

// A file of the source tree (path relative to its top) as text.
inline std::string source_text(const std::string& rel) {
  std::ifstream in(std::string(ZERNA_SOURCE_DIR) + "/" + rel, std::ios::binary);
  if (!in) std::abort();
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string text_of(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A fresh state working in the private folder, its console silent, the
// listing and check file not opened, the two logs going nowhere.
inline std::unique_ptr<zerna::ZernaState> fresh_state() {
  auto st = std::make_unique<zerna::ZernaState>();
  st->io.console = nullptr;
  st->filenames.DIR = work_dir();
  st->logs.constraints.open("/dev/null");
  st->logs.restraints.open("/dev/null");
  return st;
}

// Hands `text` to the state as the file `name` of the working folder.
inline void give(zerna::ZernaState& st, const std::string& name, std::string text) {
  st.inputs.texts[work_dir() + name] = std::move(text);
}

// The commands, one after the other, as a command file would give them; a
// fatal error ends them, as it ends a run.
inline void run(zerna::ZernaState& st, std::initializer_list<std::string> commands) {
  try {
    for (const std::string& c : commands) zerna::command(st, c);
  } catch (const zlib::FatalStop&) {
    // The expected end of a bad input.
  }
}

// The shipped example model, the atomic table and the wave functions of
// the suite, read once.
inline const std::string& example_model() {
  static const std::string t = source_text("examples/first-run/alanine_01.par");
  return t;
}
inline const std::string& atomic_table() {
  static const std::string t = source_text("data/zerna.tab");
  return t;
}
inline const std::string& wave_functions() {
  static const std::string t = source_text("data/WAVEF");
  return t;
}

}  // namespace zfuzz
