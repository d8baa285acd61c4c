// Shared frame of the fuzz targets of the import program: a fresh state for
// every input, the fuzzed file handed to the readers as lines in memory,
// console and keyboard silent. A fatal error is an expected end; a crash,
// a sanitizer report or a hang is the finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "core/import_errors.h"
#include "core/text_tools.h"
#include "fuzz_support.h"
#include "run/main_flow.h"
#include "state/import_state.h"

namespace zfuzz {

inline void hand_over(zimport::InputFile& f, const std::string& name, const std::string& text) {
  f = zimport::InputFile{};
  f.name = name;
  f.path = work_dir() + name;
  f.lines = zimport::text_lines(text);
  f.open = true;
}

// A fresh import state for format letter `format`, its input file `name`
// holding `text`; output in the private working folder.
inline std::unique_ptr<zimport::ImportState> fresh_import(char format, const std::string& name,
                                                          const std::string& text) {
  // The work folders of the writer go into the private folder as well.
  static const bool tmpdir = ::setenv("TMPDIR", work_dir().c_str(), 1) == 0;
  (void)tmpdir;
  auto st = std::make_unique<zimport::ImportState>();
  static std::istringstream no_keyboard;
  st->io.console = nullptr;
  st->io.keyboard = &no_keyboard;
  st->files.dir = work_dir();
  st->files.input = name;
  st->files.output = "fuzz_00.par";
  st->files.outpath = work_dir() + "fuzz_00.par";
  st->options.format = format;
  st->options.kappa_policy = 'I';
  st->options.isosph = 'N';
  hand_over(st->input, name, text);
  return st;
}

// The readers and the model stages after them; a fatal error ends them.
inline void prepare(zimport::ImportState& st) {
  try {
    zimport::prepare_model(st);
  } catch (const zlib::FatalStop&) {
  }
}

}  // namespace zfuzz
