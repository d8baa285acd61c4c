// Chiral-volume restraints of four atoms (CHIVOL): the signed volume
// spanned from the first atom to the three others.
#include <cmath>

#include "Lib/fortran_io.h"
#include "model/line_tools.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

double det3(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace

void res_chiv(ZernaState& st, float v0, float sigma, int a1, int a2, int a3, int a4, const std::string& line,
              const std::string& status) {
  const int natom = st.params.NATOM;
  const std::array<int, 4> at{a1, a2, a3, a4};
  for (int a : at)
    if (a < 1 || a > natom) return rwarn(st, 5, line);
  std::array<std::array<int, 3>, 4> v{};
  bool any = false;
  for (size_t j = 0; j < 4; ++j) {
    v[j] = atom_vars<3>(st, at[j], 1);
    for (int x : v[j]) any = any || x > 0;
  }
  if (!any) return;
  if (status == "TARG") return rwarn(st, 15, line, status);
  if (status == "SIGT") return rwarn(st, 2, line, status);
  if (sigma <= 0.0f) return rwarn(st, 2, line, "Sigma=" + fio::free_item(sigma));
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      if (at[i] == at[j]) return rwarn(st, 10, line);
  const Restr& rs = st.restr;
  float s = sigma / rs.wght;
  if (dis_marker(st, a1) + dis_marker(st, a2) + dis_marker(st, a3) + dis_marker(st, a4) > 0) s /= rs.wght_dis;
  const float w = 1.0f / (s * s);
  const std::array<float, 3> x1 = atom_xyz(st, a1);
  // T: columns e2, e3, e4 from atom 1.
  std::array<std::array<double, 3>, 3> T{};
  for (int j = 0; j < 3; ++j) {
    const std::array<float, 3> x = atom_xyz(st, at[static_cast<size_t>(j + 1)]);
    for (int i = 0; i < 3; ++i) T[static_cast<size_t>(i)][static_cast<size_t>(j)] = x[static_cast<size_t>(i)] - x1[static_cast<size_t>(i)];
  }
  const double vcell = st.cellmodule.VOLUME;
  const float vol = static_cast<float>(vcell * det3(T));
  const float r = (vol - v0) / s;
  const AtomRec& r1 = atom_rec(st, a1);
  const AtomRec& r2 = atom_rec(st, a2);
  const AtomRec& r3 = atom_rec(st, a3);
  rest_log(st, "");
  rest_log(st, fio::fmt("(A,A,A,A5,1X,A3,1X,I4,A,A5,1X,A3,1X,I4,A,A5,1X,A3,1X,I4,A)",
                        {"RESTRAIN ", "CHIVOL", " : [ ", ptext::pad(r1.NAME, 5), ptext::pad(r1.RESNAM, 3), r1.NRES, " , ", ptext::pad(r3.NAME, 5), ptext::pad(r3.RESNAM, 3), r3.NRES,
                         " , ", ptext::pad(r2.NAME, 5), ptext::pad(r2.RESNAM, 3), r2.NRES, " ]"}));
  rest_log(st, fio::fmt("(A,F7.3,A,F7.3,A,A,A,F10.4,5X,A3)",
                        {"ChiralVol=", vol, ", target= ", v0, " +/- ", sigma_field(st, s, 8, 4), " DEL/SIG=", r, marks(r)}));
  count_restraint(st, RC_CHIVOL, r);
  std::array<std::array<float, 3>, 4> g{};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      auto c = T;
      for (int k = 0; k < 3; ++k) c[static_cast<size_t>(i)][static_cast<size_t>(k)] = 0.0;
      for (int k = 0; k < 3; ++k) c[static_cast<size_t>(k)][static_cast<size_t>(j)] = 0.0;
      c[static_cast<size_t>(i)][static_cast<size_t>(j)] = 1.0;
      g[static_cast<size_t>(j + 1)][static_cast<size_t>(i)] = static_cast<float>(vcell * det3(c));
    }
  for (size_t i = 0; i < 3; ++i) g[0][i] = -(g[1][i] + g[2][i] + g[3][i]);
  NormalAdd na(st);
  for (size_t j = 0; j < 4; ++j) {
    for (size_t k = 0; k < 3; ++k) {
      na.diag(v[j][k], w * g[j][k] * g[j][k]);
      na.rhs(v[j][k], w * (v0 - vol) * g[j][k]);
    }
    for (size_t k = 0; k < 3; ++k)
      for (size_t l = k + 1; l < 3; ++l) na.pair(v[j][l], v[j][k], 0.98f * w * g[j][k] * g[j][l]);
  }
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      for (size_t k = 0; k < 3; ++k)
        for (size_t l = 0; l < 3; ++l) na.pair_spill(v[i][k], v[j][l], 0.98f * 0.98f * w * g[i][k] * g[j][l]);
}

}  // namespace zerna
