// Planarity of 4 to 30 atoms (PLANAR). The planarity measure is sqrt(det M / (tr M / 3)^3) of the
// weighted moment matrix of the atoms about their centre: 0 for a plane,
// 1 for an isotropic cloud.
#include <algorithm>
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
    if (atoms[i] < 1 || atoms[i] > top) return rwarn(st, 5, line, "ATOM n\u00B0" + fio::fmt_i(i + 1, 6));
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
  Mat3 Mf{};
  Vec3 centref{};
  std::vector<Vec3> df;
  float wsumf = 0.0f;
  if (!planmatr(st, list, "55501", 0.2f, scale, Mf, centref, df, wsumf, line)) return;
  // The moments again in double: the determinant of a near plane is the
  // product of a vanishing eigenvalue with two ordinary ones, below the
  // rounding of single precision.
  std::vector<double> wt(static_cast<size_t>(n));
  std::vector<std::array<double, 3>> d(static_cast<size_t>(n));
  double wsum = 0.0, c[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const size_t is = static_cast<size_t>(i);
    wt[is] = atoms[i] <= st.params.NATOM && chem_is(st, atoms[i], "H") ? 0.2 : 1.0;
    wsum += wt[is];
    for (size_t k = 0; k < 3; ++k) c[k] += wt[is] * static_cast<double>(atom_rec(st, atoms[i]).XYZ[k]);
  }
  zlib::Sym3 md{};
  for (int i = 0; i < n; ++i) {
    const size_t is = static_cast<size_t>(i);
    for (size_t k = 0; k < 3; ++k)
      d[is][k] = (static_cast<double>(atom_rec(st, atoms[i]).XYZ[k]) - c[k] / wsum) * static_cast<double>(scale[k]);
    const double w2 = wt[is] * wt[is];
    for (size_t k = 0; k < 3; ++k)
      for (size_t l2 = 0; l2 < 3; ++l2) md[k][l2] += w2 * d[is][k] * d[is][l2];
  }
  const double t = (md[0][0] + md[1][1] + md[2][2]) / 3.0;
  if (!(t > 1e-12)) {
    // Atoms that all coincide span no plane: the measure has no gradient.
    return rwarn(st, 0, "PLANAR atoms coincide: restraint skipped", line);
  }
  // det M is the product of the eigenvalues; the smallest is the weighted
  // sum of squared distances from the plane, taken from those distances.
  std::array<double, 3> lam{};
  zlib::Sym3 ev{};
  zlib::sym_eigen3(md, lam, ev);
  std::array<std::array<double, 3>, 3> e{};  // e[0] the normal, e[1], e[2] in the plane
  for (size_t q = 0; q < 3; ++q)
    for (size_t k = 0; k < 3; ++k) e[q][k] = ev[k][q];
  std::array<std::array<double, 2>, 3> proj{};  // per eigenvector: sum w^2 (e.r), and with that the sum w^2 (e.r)^2
  std::vector<std::array<double, 3>> er(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t is = static_cast<size_t>(i);
    const double w2 = wt[is] * wt[is];
    for (size_t q = 0; q < 3; ++q) {
      er[is][q] = e[q][0] * d[is][0] + e[q][1] * d[is][1] + e[q][2] * d[is][2];
      proj[q][0] += w2 * er[is][q];
      proj[q][1] += w2 * er[is][q] * er[is][q];
    }
  }
  const double l1 = std::max(lam[2], 0.0), l2v = std::max(lam[1], 0.0), l3 = proj[0][1];
  const double inplane = std::sqrt(l1 * l2v / (t * t * t));  // d chi / d sqrt(l3)
  const double chi_true = inplane * std::sqrt(l3);
  const double P = std::max(chi_true * chi_true, 1e-20);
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

  // Exact gradient of chi = sqrt(l1 l2 l3 / t^3) with respect to the
  // fractional coordinates: d chi / d l = chi (1/l - 1/t) / 2 for each
  // eigenvalue, the normal's written with sqrt(l3) cancelled, and
  // d l / d x_ik = 2 a_k e_k (w_i^2 (e.r_i) - (w_i/W) sum w^2 (e.r)), the
  // weighted centre moving with every atom. On an exact plane the
  // direction out of it is undefined: the smallest gradient, zero, is taken.
  std::array<double, 3> dchi{};
  dchi[0] = (l3 > 0.0 ? 0.5 * inplane / std::sqrt(l3) : 0.0) - 0.5 * chi_true / t;
  for (size_t q = 1; q < 3; ++q) dchi[q] = lam[q] > 0.0 ? 0.5 * chi_true * (1.0 / lam[q] - 1.0 / t) : 0.0;
  std::vector<std::array<float, 3>> g(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t is = static_cast<size_t>(i);
    const double wi = wt[is], w2 = wi * wi, mw = wi / wsum;
    for (size_t k = 0; k < 3; ++k) {
      double sum = 0.0;
      for (size_t q = 0; q < 3; ++q) sum += dchi[q] * 2.0 * e[q][k] * (w2 * er[is][q] - mw * proj[q][0]);
      g[is][k] = static_cast<float>(static_cast<double>(scale[k]) * sum);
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
