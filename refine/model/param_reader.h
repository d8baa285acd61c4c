// Reading a parameter file into the model: FILE PARA, the line grammar and
// keyword dispatch, the atom counting pass, the required-section check and
// the preparation of the refinement bookkeeping for a freshly read model.
#pragma once

#include <string>

#include "core/input_checks.h"

namespace zerna {

struct ZernaState;

// FILE PARA with a file name: stores the read name (relative names are taken
// in the working directory) and the next-version name, then runs preppar.
void file_para(ZernaState& st, const std::string& name);
// A name that names its file whatever the working directory.
bool is_absolute(const std::string& name);

// FILE PARA action once the names are stored in filenames: reads, checks and
// prepares the model, builds the parameter vector and writes the all-zero
// refinement-flag file.
void preppar(ZernaState& st);

// Re-preparation after a change of kappa sets, multipole levels or scale
// factors: counts, MPOL, parameter vector, flags and flag file.
void repreppar(ZernaState& st);

// Sizes the per-atom arrays from NATOM and NDUM, every entry at its default.
void allocparam(ZernaState& st);

// The steps of the read (normally run by preppar).
void readparinit(ZernaState& st);
void readpar(ZernaState& st);
void readparatomcount(ZernaState& st, std::string& line, int& nline);
void checkparkeywd(ZernaState& st);

// Reads up to `count` numbers from the words of `line` (at most 10
// characters each) into values[0..count-1]; missing values are 0. A word that
// is not a number is fatal, naming file_name, the line and the atom.
void readnumbers(ZernaState& st, const std::string& line, int atom, int count,
                 const std::string& file_name, float* values);

// The open parameter file: next raw line cut to `width` characters; false at
// the end of the file.
bool par_getline(ZernaState& st, std::string& line, size_t width);
// Back to the first line.
void par_rewind(ZernaState& st);
// Full name of the parameter file being read (for messages).
std::string par_name(const ZernaState& st);
// The parameter file and the number of the line last read, for the checks
// of the numbers read from it.
NumberSource par_source(const ZernaState& st, const std::string& line);
// Largest population magnitude a parameter file may hold (electrons).
using zlib::kLargestPopulation;

}  // namespace zerna
