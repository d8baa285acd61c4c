// Shared frame of the properties program's fuzz targets: a working folder in
// memory (tmpfs where the readers take file names), a fresh program state
// that runs as from a command file and writes its listing nowhere, and the
// example model. A fatal error of the program is an expected outcome; a
// crash, a sanitizer report, another exception or a hang is the finding.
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

#include "fuzz_files.h"

#include "properties/core/errors.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/grids/map3d.h"
#include "properties/model/library.h"
#include "properties/model/param_reader.h"
#include "properties/state/vzerna_state.h"

namespace vzfuzz {

using fuzzfiles::input_draw;
using fuzzfiles::work_dir;

inline void put(const std::string& name, const void* data, size_t size) {
  std::ofstream f(work_dir() + name, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}
inline void put(const std::string& name, const std::string& text) { put(name, text.data(), text.size()); }

inline std::string source(const std::string& rel) { return fuzzfiles::source_text(rel); }

// The blocks of the suite's atomic table ("CHEM x") and wave functions
// ("ATOM x s") of the example's elements: small files, read many times a
// run, so that the fuzzed one takes the time.
inline std::string example_blocks(const std::string& text, const std::string& keyword) {
  std::istringstream in(text);
  std::string out, line;
  bool keep = false;
  while (std::getline(in, line)) {
    if (line.rfind(keyword + " ", 0) == 0) {
      std::istringstream w(line);
      std::string k, e;
      w >> k >> e;
      keep = e == "H" || e == "C" || e == "N" || e == "O" || e == "O-";
    }
    if (keep && !line.empty() && line[0] != '!') out += line + "\n";
  }
  return out;
}

// A state as a command-file run has it, working in the folder, the suite's
// tables named; no answers.
inline std::unique_ptr<vzerna::VZernaState> bare_state(const std::string& table = "zerna.tab",
                                                       const std::string& wave = "WAVEF") {
  auto st = std::make_unique<vzerna::VZernaState>();
  st->io.console = nullptr;
  st->run.terminal = nullptr;
  st->run.pause = nullptr;
  st->filemodule.inpexist = true;
  st->filemodule.iprt = vzerna::Stream::listing;
  st->filemodule.dirfile = work_dir();
  st->filemodule.tablfil = work_dir() + table;
  st->filemodule.wavefil = work_dir() + wave;
  st->filemodule.vzernainp = work_dir() + "answers.inp";
  return st;
}

// The same answering from `answers` (written as "answers.inp").
inline std::unique_ptr<vzerna::VZernaState> fresh(const std::string& answers = "",
                                                  const std::string& table = "zerna.tab",
                                                  const std::string& wave = "WAVEF") {
  auto st = bare_state(table, wave);
  put("answers.inp", answers);
  vzerna::open_command_file(*st, st->filemodule.vzernainp);
  return st;
}

// Reads the parameter file `name` of the folder into the state.
inline void load_model(vzerna::VZernaState& st, const std::string& name) {
  st.filemodule.paramfil = "%" + work_dir() + name;
  vzerna::readpar(st, false);
}

// The model of the folder's parameter file `name`, read once and copied
// into the state (a target whose input is not the model spends its time on
// the input); with `table`, its species as the suite's atomic table gives
// them (Slater functions and populations), as set_library leaves them
// before the wave functions are read.
inline void adopt_model(vzerna::VZernaState& st, const std::string& name, bool table = false) {
  static const auto make = [](const std::string& n, bool t) {
    auto b = bare_state();
    load_model(*b, n);
    if (t) {
      auto& chem = b->atomtypemodule.chemicallist;
      vzerna::readatomtype(*b);
      vzerna::set_slater_coef_2(*b, chem);
      vzerna::set_zernatab_parameter_2(*b, chem, vzerna::stream_of(*b, vzerna::Stream::check));
    }
    return b;
  };
  static const std::unique_ptr<vzerna::VZernaState> plain = make(name, false), tabled = make(name, true);
  const vzerna::VZernaState& base = table ? *tabled : *plain;
  st.params = base.params;
  st.cellmodule = base.cellmodule;
  st.atomtypemodule = base.atomtypemodule;
  st.plm_max_lvl = base.plm_max_lvl;
  st.filemodule.paramfil = base.filemodule.paramfil;
  st.filemodule.paramfilsav = base.filemodule.paramfilsav;
  st.filemodule.paramread = true;
}

// Runs f; the program's own fatal errors and stops end it quietly, and
// whatever it left half-written is removed as the program removes it.
template <class F>
void guarded(vzerna::VZernaState& st, F&& f) {
  try {
    f();
  } catch (const zlib::FatalStop&) {
    vzerna::drop_outputs(st);
  }
}

// One 3D map file from memory through the GRID command's reader ("cube" or
// "xplo").
inline void read_map(const uint8_t* data, size_t size, const std::string& kind, const std::string& name) {
  auto st = bare_state();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream report;
  vzerna::Map3d map;
  vzerna::Molecule mol;
  guarded(*st, [&] { vzerna::read_3dmap(*st, in, map, mol, true, report, kind, name); });
}

}  // namespace vzfuzz
