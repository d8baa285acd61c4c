// The tokens of a CIF as the import's structure reader and the refinement
// program's reflection reader see them: words, quoted words and text
// fields, each with its line, comments dropped.
#pragma once

#include <string>
#include <vector>

namespace zlib {

struct CifToken {
  std::string text;
  int line = 0;         // from 1
  bool quoted = false;  // a quoted word or a text field: never a keyword or a tag
};

// The tokens of the lines. A quote closes only before a blank or the end
// of the line; a text field runs from a line starting with ";" to the next
// such line. False, with the line to blame (the last one for an open text
// field) and what is wrong, when a quote or a text field is left open.
bool cif_tokens(const std::vector<std::string>& lines, std::vector<CifToken>& out, int& bad_line, std::string& why);

// A number as a CIF writes it, "5.9279(6)", "-0.0159(2)", "90"; false for
// "." or "?" and for any other text. su is 0 when none is given.
bool cif_number(const std::string& text, double& value, double& su);
// A plain finite number filling the whole text (blanks around allowed).
bool plain_number(const std::string& text, double& value);

}  // namespace zlib
