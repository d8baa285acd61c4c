// Geometry listings with uncertainties: every bond distance, bond angle
// and torsion angle of the connectivity table (WRIT DIST, ANGL, DIHE), the
// distances of named atom pairs (WRIT DIST with atoms, SHOW DIST), and the
// torsion rows of the CIF.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// What the CIF writer lends the loops that this subsystem writes into the
// open CIF (torsions, hydrogen bonds): the stream, the CIF atom labels
// (10 characters, one per atom), the parenthesis-notation formatter
// (value, su, integer width nn1, decimals without su nn2 -> 20-character
// text, nn2 returned as its width), the site-symmetry text of a code and
// the constrained distances.
struct CifRowContext {
  std::ostream* os = nullptr;
  std::vector<std::string> labels;
  std::function<std::string(float value, float su, int nn1, int& nn2)> sig_cif_nn12;
  std::function<std::string(const std::string& code)> sym_for_cif;
  // Whether the distance of two atoms (1-based) is constrained (no s.u.).
  std::function<bool(int a, int b)> constrained;
};

// All bond distances.
void write_dist(ZernaState& st);
// All bond angles.
void write_angl(ZernaState& st);
// All torsion angles (or those from atoms named after ATOM/ATO): unit 7
// the listing, 88 the CIF rows through `cif`.
void write_dihe(ZernaState& st, const std::string& line, int unit, const CifRowContext* cif = nullptr);
// WRIT DIST / SHOW DIST: all distances for a line of two words, else the
// pairs named on the line (optionally the second atom under SYM code).
void showdist(ZernaState& st, const std::string& line);

}  // namespace zerna
