// Planarity of 4 to 30 atoms (PLANAR). The planarity measure is sqrt(det M / (tr M / 3)^3) of the
// weighted moment matrix of the atoms about their centre: 0 for a plane,
// 1 for an isotropic cloud.
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/matrix3.h"
#include "geometry/planes.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

using V3 = std::array<float, 3>;
using M3 = std::array<std::array<float, 3>, 3>;

double det3(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Label of a plane atom in the log: residue and name for the first, the
// name alone while the residue does not change, else the full label.
std::string plane_label(const ZernaState& st, int a, int previous) {
  if (a > st.params.NATOM) return ptext::trim(fullatom(st, a));
  const AtomRec& r = atom_rec(st, a);
  if (previous == 0) return ptext::trim(fio::fmt("(A3,I5,2X,A5)", {ptext::pad(r.RESNAM, 3), r.NRES, ptext::pad(r.NAME, 5)}));
  const int prev_res = previous <= st.params.NATOM ? atom_rec(st, previous).NRES : -1;
  return r.NRES == prev_res ? ptext::trim(r.NAME) : ptext::trim(fullatom(st, a));
}

}  // namespace

void res_pla(ZernaState& st, int n, float& sigma, const int* atoms, const std::string& line) {
  if (sigma < 0.0f) {
    rest_log(st, fio::free_line({ptext::rtrim(line)}));
    return rwarn(st, 2, line);
  }
  sigma = std::max(sigma, 1e-6f);
  const int top = st.params.NATOM + st.params.NDUM;
  for (int i = 0; i < n; ++i)
    if (atoms[i] < 1 || atoms[i] > top) return rwarn(st, 5, line, "ATOM n\xB0" + fio::fmt_i(i + 1, 6));
  std::vector<std::array<int, 3>> v(static_cast<size_t>(n));
  bool any = false;
  for (int i = 0; i < n; ++i) {
    v[static_cast<size_t>(i)] = atom_vars<3>(st, atoms[i], 1);
    for (int x : v[static_cast<size_t>(i)]) any = any || x > 0;
  }
  if (!any) return;
  if (n < 4) rwarn(st, 11, line);
  const Restr& rs = st.restr;
  const float bmin = rs.bmin_kind[BK_PLANAR];
  float bsum = 0.0f;
  bool dis_letter_any = false, dis_any = false;
  for (int i = 0; i < n; ++i) {
    bsum += atoms[i] <= st.params.NATOM ? bequiv(st, atoms[i]) : 0.0f;
    dis_letter_any = dis_letter_any || dis_letter(st, atoms[i]) != ' ';
    dis_any = dis_any || dis_marker(st, atoms[i]) > 0;
  }
  if (bsum < static_cast<float>(n) * bmin && !dis_letter_any) return;
  float s = sigma / rs.wght;
  if (dis_any) s /= rs.wght_dis;
  const float w = 1.0f / (s * s);

  const std::vector<int> list(atoms, atoms + n);
  const Vec3 scale{st.cellmodule.ABC[0], st.cellmodule.ABC[1], st.cellmodule.ABC[2]};
  Mat3 M{};
  Vec3 centre{};
  std::vector<Vec3> d;
  float wsum = 0.0f;
  if (!planmatr(st, list, "55501", 0.2f, scale, M, centre, d, wsum, line)) return;
  const float t = (M[0][0] + M[1][1] + M[2][2]) / 3.0f;
  if (!(t > 1e-12f)) {
    // Atoms that all coincide span no plane: the measure has no gradient.
    return rwarn(st, 0, "PLANAR atoms coincide: restraint skipped", line);
  }
  std::array<std::array<double, 3>, 3> md{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) md[static_cast<size_t>(i)][static_cast<size_t>(j)] = M[static_cast<size_t>(i)][static_cast<size_t>(j)];
  const double D = det3(md);
  const double P = std::max(D / (static_cast<double>(t) * t * t), 1e-20);
  const float chi = static_cast<float>(std::sqrt(P));
  const float r = chi / s;
  count_restraint(st, RC_PLANE, r);
  rest_log(st, "");
  rest_log(st, ptext::rtrim(line));
  rest_log(st, fio::fmt("(A,I2,A,F6.4,A,F8.5,A,F9.3,2X,A4)",
                        {"RESTRAIN PLAN: NAtoms=", n, " Pcal=", chi, " SIG", s, " DEL/SIG=", r, std::string(" ") + marks(r)}));
  std::string l;
  for (int i = 0; i < n; ++i) {
    if (i == 15) {
      rest_log(st, ptext::rtrim(l));
      l.clear();
    }
    l += plane_label(st, atoms[i], i == 0 ? 0 : atoms[i - 1]) + " & ";
  }
  const size_t amp = l.rfind('&');
  if (amp != std::string::npos) l[amp] = ' ';
  rest_log(st, ptext::rtrim(l));

  // Exact gradient of the measure with respect to the fractional
  // coordinates, with the weights the moment matrix was built with: the
  // weighted centre moves with every atom (m = sum w^2 r).
  std::array<std::array<double, 3>, 3> adj{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      adj[static_cast<size_t>(i)][static_cast<size_t>(j)] = md[static_cast<size_t>(i1)][static_cast<size_t>(j1)] * md[static_cast<size_t>(i2)][static_cast<size_t>(j2)] -
                                                          md[static_cast<size_t>(i1)][static_cast<size_t>(j2)] * md[static_cast<size_t>(i2)][static_cast<size_t>(j1)];
    }
  std::vector<double> wt(static_cast<size_t>(n));
  double m[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const bool h = atoms[i] <= st.params.NATOM && chem_is(st, atoms[i], "H");
    wt[static_cast<size_t>(i)] = h ? 0.2 : 1.0;
    for (int k = 0; k < 3; ++k) m[k] += wt[static_cast<size_t>(i)] * wt[static_cast<size_t>(i)] * d[static_cast<size_t>(i)][static_cast<size_t>(k)];
  }
  double adj_m[3];
  for (int k = 0; k < 3; ++k) adj_m[k] = adj[static_cast<size_t>(k)][0] * m[0] + adj[static_cast<size_t>(k)][1] * m[1] + adj[static_cast<size_t>(k)][2] * m[2];
  const double t4chi = std::pow(static_cast<double>(t), 4) * chi;
  std::vector<std::array<float, 3>> g(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double wi = wt[static_cast<size_t>(i)], w2 = wi * wi, mw = wi / wsum;
    const Vec3& ri = d[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      const double adj_r = adj[static_cast<size_t>(k)][0] * ri[0] + adj[static_cast<size_t>(k)][1] * ri[1] + adj[static_cast<size_t>(k)][2] * ri[2];
      const double num = t * (w2 * adj_r - mw * adj_m[k]) - D * (w2 * ri[static_cast<size_t>(k)] - mw * m[k]);
      g[static_cast<size_t>(i)][static_cast<size_t>(k)] = static_cast<float>(scale[static_cast<size_t>(k)] * num / t4chi);
    }
  }
  NormalAdd na(st);
  for (int i = 0; i < n; ++i) {
    const auto& vi = v[static_cast<size_t>(i)];
    const auto& gi = g[static_cast<size_t>(i)];
    for (size_t k = 0; k < 3; ++k) {
      na.diag(vi[k], w * gi[k] * gi[k]);
      na.rhs(vi[k], -w * chi * gi[k]);
    }
    for (size_t k = 0; k < 3; ++k)
      for (size_t l2 = k + 1; l2 < 3; ++l2) na.pair(vi[l2], vi[k], 0.99f * w * gi[k] * gi[l2]);
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (size_t k = 0; k < 3; ++k)
        for (size_t l2 = 0; l2 < 3; ++l2)
          na.pair_spill(v[static_cast<size_t>(j)][k], v[static_cast<size_t>(i)][l2],
                        0.98f * w * g[static_cast<size_t>(j)][k] * g[static_cast<size_t>(i)][l2]);
}

}  // namespace zerna
