// The parameter-file writer: the one canonical layout of the model as a
// parameter file, read back by the parameter-file reader.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace zerna {

struct ZernaState;

// Writes the model as a parameter file on `out` (opened by the caller; `unit`
// only names it in the trace lines). The atom count, the atom table (natom +
// NDUM records), the cell and its uncertainties are the caller's, so that a
// writer with transformed coordinates can substitute its own. Nothing of the
// model is changed except the per-atom constraint words, which are rebuilt
// from the links. Returns false when the stream failed.
bool writepar(ZernaState& st, std::ostream& out, int unit, int natom,
              const std::vector<AtomRec>& atoms, const std::array<float, 6>& cellpar,
              const std::array<float, 6>& cellsig);

// The parameter file `path` of the model as text (arguments as writepar). A
// model value that is not finite, or too wide for its field, is a fatal
// error naming `path`.
std::string parameter_file_text(ZernaState& st, const std::string& path, int unit, int natom,
                                const std::vector<AtomRec>& atoms, const std::array<float, 6>& cellpar,
                                const std::array<float, 6>& cellsig);

// Writes the model as the parameter file `path` (parameter_file_text), never
// over a file the run reads.
// The text goes to a temporary file in the same folder, renamed to `path`
// only when complete, so that a full disk never leaves a cut parameter file;
// a failed write is a fatal error.
void save_parameter_file(ZernaState& st, const std::string& path, int unit, int natom,
                         const std::vector<AtomRec>& atoms, const std::array<float, 6>& cellpar,
                         const std::array<float, 6>& cellsig);

// Zero shortening of displacement and population lines: " 0.000000" and
// " 0.000 " become " 0." and blanks; with flag 1 also "-0." becomes " -.".
// Works on the first 79 characters; the result is 100 characters wide.
std::string clearzero(std::string_view line, int flag);
// The same into `w` (its buffer reused).
void clearzero_into(std::string_view line, int flag, std::string& w);

// One cell field of the CELL line: the value rounded to four decimals in 9
// columns, without the 0 before the point for values below 1.
std::string cell_field(float v);
// One uncertainty field of the ZERR line: four decimals in 9 columns.
std::string sigma_field(float v);

}  // namespace zerna
