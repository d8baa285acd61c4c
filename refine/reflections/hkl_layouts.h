// Layouts of reflection files other than lines of "h k l Y sigma" that a
// user is likely to hand over, recognised from the file's lines before it
// is read, so that none is read as another: XD files (a header line, then
// h k l, a batch number, Y, sigma ...), SHELX HKLF 4 and HKLF 5 files in
// their fixed columns, and CIF reflection loops (also the HKLF 4 lines a
// CIF holds in _shelx_hkl_file).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zlib {
class ThreadTeam;
}

namespace zerna {

struct HklLayout {
  enum class Kind { plain, xd, shelx, shelx5, cif };
  Kind kind = Kind::plain;
  // XD: the header line (its index and text), the quantity it names ('I'
  // for F^2, 'F') and the format that reads the data lines in their
  // columns without the batch number ("" when the columns are not aligned).
  int header = -1;
  std::string header_text;
  char letter = ' ';
  std::string format;
  // SHELX (also the HKLF 4 lines of a CIF): the index of the line "0 0 0"
  // that ends the data (-1 without one); HKLF 5: the first line with a
  // negative batch number (a twin component), 1-based.
  int end = -1;
  int twin_line = 0;
  // SHELX: the data lines before the end that are out of the columns (a
  // few are borne: a line cut short, a value written wider), by index.
  std::vector<int> out_of_columns;
  bool batches = false;  // SHELX: the lines carry batch numbers
  // CIF: the reflections as free-format lines "h k l Y sigma [F]", what
  // was read (for the listing), the rows left out (a missing value or the
  // status x), why the file cannot be read ("" when it can) and what to
  // give instead ("" for the general advice). The quantity is in `letter`.
  std::vector<std::string> lines;
  std::string columns;
  int left_out = 0;
  std::string problem;
  std::string advice;
};

// The layout of a reflection file from its lines; `wanted` ('I' or 'F')
// chooses between the F^2 and the F columns of a CIF loop that holds both.
// The lines are looked at on the team when one is given.
HklLayout hkl_layout(const std::vector<std::string_view>& lines, char wanted, zlib::ThreadTeam* team = nullptr);

// True when the line fits the SHELX HKLF columns (3I4,2F8.2) with an
// optional batch number I4 and direction cosines 6F8.5; `batch` gets the
// batch number (0 when absent), hkl_zero whether h = k = l = 0.
bool shelx_columns(std::string_view line, int& batch, bool& hkl_zero);

// How a data line of an HKLF 4 file stands to the columns (3I4,2F8.2): in
// them (with a batch number and direction cosines or not), cut after the
// intensity (no sigma), out of them with its h k l Y sigma separated by
// blanks (a value written wider), or none of these.
enum class ShelxFit { columns, no_sigma, spaced, other };
ShelxFit shelx_fit(std::string_view line);

}  // namespace zerna
