// The atomic table file: per chemical type its core, valence and multipole
// radial functions (tabulated, Slater, or generated from wave functions)
// and its anomalous terms. readtab fills the scattering record from it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "scattering/anomalous.h"

namespace zerna {

struct ZernaState;

// Working record of one chemical type while its block is read (`scattab`).
// Rows are row-contiguous: fz[r*90 + q], r = 0 Pval .. 6 32-poles.
struct ScatTab {
  std::string name;                 // 4
  std::vector<AnomPair> anom;       // one pair per wavelength
  std::array<float, 90> core{};     // electrons
  std::array<float, 7 * 90> fz{};
  std::array<float, 7> zeta{};      // 1/bohr
  std::array<int, 7> nl{};          // n >= 0 Slater; -1 table; -3 wave functions; -9 from MONO
  float Nval = 0.0f;
  float N00 = 0.0f;

  // Everything a type's block may set, cleared before each type so that
  // nothing of the previous type survives.
  void clear_type();
};

// The table file held in memory with a read position; line numbers are
// 1-based and name the last line read.
struct TableFile {
  std::string name;
  std::vector<std::string> lines;
  size_t pos = 0;
  bool next(std::string& line, size_t width = 200);
  int lineno() const { return static_cast<int>(pos); }
};

// A file and line, for messages about a line that overflows a fixed table.
struct SourceLine {
  std::string file;
  int line = 0;
};

// Reads the whole atomic table for every chemical type of the model (or
// lists the neutron lengths), fills st.scafacts and the reference
// populations PARZ, writes the summary to the check file.
void readtab(ZernaState& st);

// Reads the block of chemical type `name` (t its 0-based position).
void get_scat_tab(ZernaState& st, TableFile& tf, int t, const std::string& name, ScatTab& rec,
                  std::vector<int>& alias_of);

// Fatal error of the table reader: writes the error block naming the table
// file to the listing and ends the run; does nothing when status is 0.
void error_readtab(ZernaState& st, int status, const std::string& text1, const std::string& text2,
                   const std::string& table_file);

// Built-in default tables do not exist: always ends the run.
[[noreturn]] void get_scat_mul(ZernaState& st, const std::string& name);

// The scattering summary of all types on the check file.
void write_scattering_summary(ZernaState& st);

}  // namespace zerna
