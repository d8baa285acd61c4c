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

#include "fuzz_files.h"

#include "commands/dispatcher.h"
#include "core/errors.h"
#include "core/run_threads.h"
#include "cycle/cycle.h"
#include "geometry/connectivity.h"
#include "solvers/matrix_storage.h"
#include "solvers/sele_command.h"
#include "solvers/variables.h"
#include "state/zerna_state.h"

namespace zfuzz {

using fuzzfiles::source_text;
using fuzzfiles::input_draw;
using fuzzfiles::work_dir;

inline std::string text_of(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A fresh state working in the private folder, its console silent, the
// listing and check file not opened, the two logs going nowhere, one thread
// (a team of every core would start and stop for each input).
inline std::unique_ptr<zerna::ZernaState> fresh_state() {
  auto st = std::make_unique<zerna::ZernaState>();
  st->io.console = nullptr;
  zerna::set_run_threads(*st, 1);
  st->filenames.DIR = work_dir();
  st->logs.constraints.open("/dev/null");
  st->logs.restraints.open("/dev/null");
  return st;
}

// A prepared state (the example read, variables selected ...) and the
// state of each input made from it: the prepared one assigned over the
// working state once an input ends, whose storage it reuses, so that an
// input pays only for what it reads itself (a fresh copy and its
// destruction were a fifth of each input's time). The same value as a fresh
// copy: nothing of an input stays for the next. Set back within the input,
// so that an input frees what it allocated (libFuzzer reruns an input that
// frees less for a leak check), and one working state for each prepared
// one, whose sizes it keeps from input to input.
class Prepared {
 public:
  explicit Prepared(std::unique_ptr<zerna::ZernaState> prepared)
      : prepared_(std::move(prepared)), work_(*prepared_) {}

  // The state of one input, its logs going nowhere.
  class Input {
   public:
    explicit Input(Prepared& p) : p_(p) {
      zerna::LogStreams& logs = p_.work_.logs;  // kept from input to input
      if (!logs.constraints.is_open()) logs.constraints.open("/dev/null");
      if (!logs.restraints.is_open()) logs.restraints.open("/dev/null");
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input() { p_.work_ = *p_.prepared_; }
    zerna::ZernaState& state() { return p_.work_; }

   private:
    Prepared& p_;
  };

 private:
  std::unique_ptr<zerna::ZernaState> prepared_;
  zerna::ZernaState work_;
};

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

// Atoms of the example, renumbered, their local axes among them,
// multipoles up to quadrupoles: a model the readers need, read and written
// again, and its normal equations made, in a fraction of the whole one's
// time. The fragment is the carboxylate, the amino group with one hydrogen
// and the alpha carbon with its hydrogen (seven atoms, four types); the
// carboxylate alone (three atoms, two types) where each type costs its
// scattering tables.
inline std::string fragment_of(std::initializer_list<const char*> keep) {
  std::istringstream in(example_model());
  std::string out, line, block;
  bool kept = false;
  int n = 0;
  auto flush = [&] {
    // A hexadecapole atom keeps its first population line (up to the
    // quadrupoles) only.
    const size_t hex = block.find(" HEX ");
    if (kept && hex != std::string::npos) {
      block.replace(hex, 5, " QUA ");
      size_t end = block.find('\n');                       // ATOM
      for (int k = 0; k < 3; ++k) end = block.find('\n', end + 1);  // axes, U, populations
      block.resize(end + 1);
    }
    if (kept) out += block;
    block.clear();
    kept = false;
  };
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "ATOMS ") == 0) {
      out += "ATOMS " + std::to_string(keep.size()) + "\n";
      continue;
    }
    if (line.compare(0, 5, "ATOM ") == 0 || line.compare(0, 4, "STOP") == 0) {
      flush();
      if (line.compare(0, 4, "STOP") == 0) {
        out += line + "\n";
        continue;
      }
      std::istringstream w(line);
      std::string word, number, name;
      w >> word >> number >> name;
      for (const char* k : keep) kept = kept || name == k;
      if (kept) line = "ATOM " + std::to_string(++n) + line.substr(5 + number.size());
      block = line + "\n";
      continue;
    }
    if (block.empty())
      out += line + "\n";
    else
      block += line + "\n";
  }
  return out;
}

inline const std::string& example_fragment() {
  static const std::string t = fragment_of({"O1", "O2", "N1", "H1", "C1", "H4", "C3"});
  return t;
}
inline const std::string& example_carboxylate() {
  static const std::string t = fragment_of({"O1", "O2", "C3"});
  return t;
}
// The blocks of a table (each from a line "<keyword> <type>" to the next
// such line) of the example's types H, C, N and O, comment lines kept.
inline std::string blocks_of_hcno(const std::string& text, const std::string& keyword) {
  std::istringstream in(text);
  std::string out, line;
  bool keep = true;
  while (std::getline(in, line)) {
    if (line.compare(0, keyword.size() + 1, keyword + " ") == 0) {
      std::istringstream w(line.substr(keyword.size()));
      std::string type;
      w >> type;
      keep = type == "H" || type == "C" || type == "N" || type == "O";
    }
    if (keep || (!line.empty() && line[0] == '!')) out += line + "\n";
  }
  return out;
}

// The suite's atomic table and wave functions, cut to the example's types
// (whole, the wave functions alone are a hundred times the fuzzed file).
inline const std::string& atomic_table() {
  static const std::string t = blocks_of_hcno(source_text("data/zerna.tab"), "CHEM");
  return t;
}
inline const std::string& wave_functions() {
  static const std::string t = blocks_of_hcno(source_text("data/WAVEF"), "ATOM");
  return t;
}

// A state with a model read (the example fragment by default), prepared
// once.
inline std::unique_ptr<zerna::ZernaState> fragment_state(const std::string& model = example_fragment()) {
  auto st = fresh_state();
  give(*st, "model.par", model);
  zerna::command(*st, "FILE PARA model.par");
  return st;
}

// The same with the bond table made and every class of parameters
// selected, as a run has them when it reads a constraints file.
inline std::unique_ptr<zerna::ZernaState> selected_state() {
  auto st = fragment_state();
  zerna::molec(*st);
  zerna::selevar_command(*st, "SELE SCA XYZ UIJ VAL PLM KP1 KP2");
  return st;
}

// The same with the variables and the normal equations made, as a
// refinement cycle has them when it reads its constraints and restraints.
inline std::unique_ptr<zerna::ZernaState> refining_state() {
  auto st = selected_state();
  zerna::kidefinit(*st);
  zerna::sparse_all(*st);
  zerna::alloc_normal_matrix(*st);
  return st;
}

}  // namespace zfuzz
