// Small helpers shared by the geometry listings: disorder parts, atom
// records, refinement marks and the printing of ORTEP codes.
#pragma once

#include <string>

#include "Lib/elements.h"
#include "Lib/matrix3.h"
#include "Lib/ortep_code.h"

#include "geometry/covariance.h"
#include "model/line_tools.h"
#include "state/zerna_state.h"

namespace zerna {

// True when two atoms may meet in one conformation: either is ordered or
// both carry the same disorder letter.
inline bool same_conformation(const ZernaState& st, int a, int b) {
  const auto& d = st.disorder.DISOR;
  const char ca = a >= 1 && static_cast<size_t>(a) <= d.size() ? d[static_cast<size_t>(a - 1)] : ' ';
  const char cb = b >= 1 && static_cast<size_t>(b) <= d.size() ? d[static_cast<size_t>(b - 1)] : ' ';
  return ca == ' ' || cb == ' ' || ca == cb;
}

inline const AtomRec& atom_rec(const ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)]; }

// "+" / "." per coordinate x, y, z.
inline std::string coord_marks(const ZernaState& st, int atom) {
  Vec3 w{};
  std::string m;
  fill_vp_refi(st, atom, w, m);
  return m;
}

// A code as the listings print it: blank for the stored position.
inline std::string visible_code(std::string code, size_t width) {
  code = ptext::trim(code);
  if (zlib::is_identity_code(code)) code.clear();
  return ptext::pad(code, width);
}

inline bool is_hydrogen(const ZernaState& st, int atom) {
  return atom >= 1 && atom <= st.params.NATOM && zlib::is_hydrogen_isotope(atom_rec(st, atom).CHEM);
}

// Orthogonalisation matrix of the cell, [row][column]: Cartesian = M x
// (x along a, y in the ab plane, z along c*).
inline Mat3 orth_matrix(const ZernaState& st) {
  double cell[3], cosines[3], m[9];
  for (int k = 0; k < 3; ++k) {
    cell[k] = st.cellmodule.ABC[static_cast<size_t>(k)];
    cosines[k] = st.cellmodule.COSABG[static_cast<size_t>(k)];
  }
  zlib::orth_matr(cell, cosines, m);
  Mat3 o{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) o[i][j] = static_cast<float>(m[j * 3 + i]);
  return o;
}

inline Vec3 mat_vec(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

}  // namespace zerna
