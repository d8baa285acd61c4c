// Option parser and atom selection of the NEUT command.
#pragma once

#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

struct NeutOptions {
  int sigma = 1;       // sigma scaling of the weights
  int qscale = 0;      // scaling of the weights by the valence-electron count
  float charge = 0.0f; // target formal charge of the group
  std::vector<int> selection;  // atom numbers (1-based) in selection order
  int bank_filter = 0;         // TRDB +1, NOTRDB -1, neither 0
};

// Parses a NEUT line. Returns 0 when atoms are selected, -1 when none are,
// 1 on a parse error (no selection then).
int neutrparser(ZernaState& st, const std::string& line, NeutOptions& opt);

// Signed text of a value: F9.5 left-adjusted in 10 characters, "+" before
// a positive value, a blank before zero.
std::string signed_text(float v);

}  // namespace zerna
