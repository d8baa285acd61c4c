// Rigid-bond restraints on bonded pairs: equal mean-square displacements
// along the bond (RIGIDB) and equal mixed components between the bond and
// two perpendicular directions (RIGUIJ). The pair list comes from the
// line's atom list; the second atom may be a symmetry image.
#include <cmath>

#include "Lib/fortran_io.h"
#include "geometry/rigid_bond.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

using V3 = std::array<float, 3>;

V3 mul(const Mat3& m, const V3& v) {
  V3 r{};
  for (size_t i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

// Components of d(a^T U b)/dU_k for the six stored Uij (11 22 33 12 13 23).
std::array<float, 6> h(const V3& a, const V3& b) {
  return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[0] * b[1] + a[1] * b[0], a[0] * b[2] + a[2] * b[0],
          a[1] * b[2] + a[2] * b[1]};
}

// Checks of one pair shared by both kinds; false when the pair is skipped.
bool pair_ok(ZernaState& st, int i, int j, const std::string& line, bool identity, std::array<int, 6>& vi,
             std::array<int, 6>& vj) {
  const int natom = st.params.NATOM;
  if (i < 1 || i > natom || j < 1 || j > natom) {
    rwarn(st, 5, line);
    return false;
  }
  if (i == j && identity) {
    rwarn(st, 10, line);
    return false;
  }
  if (!is_aniso(st, i) || !is_aniso(st, j)) return false;
  vi = atom_vars<6>(st, i, 5);
  vj = atom_vars<6>(st, j, 5);
  bool any = false;
  for (int k = 0; k < 6; ++k) any = any || vi[static_cast<size_t>(k)] > 0 || vj[static_cast<size_t>(k)] > 0;
  if (!any) return false;
  const float bmin = st.restr.bmin_kind[BK_RIGIDB];
  if (bmin > 0.0f && dis_letter(st, i) == ' ' && dis_letter(st, j) == ' ' &&
      bequiv(st, i) + bequiv(st, j) < 2.0f * bmin)
    return false;
  return true;
}

// The pair's terms: half the residual on the right-hand side, couplings
// damped by 0.99 within an atom and 0.99^4 between the atoms.
void accumulate_pair(ZernaState& st, const std::array<int, 6>& a, const std::array<int, 6>& b,
                     const std::array<float, 6>& di, const std::array<float, 6>& dj, float delta, float w) {
  NormalAdd na(st);
  if (a == b) {
    // An atom and its own image: one tensor, whose derivative is the sum of
    // the two (added apart, the image's terms made the matrix indefinite).
    std::array<float, 6> d{};
    for (size_t k = 0; k < 6; ++k) d[k] = di[k] + dj[k];
    for (size_t k = 0; k < 6; ++k)
      if (a[k] > 0) {
        na.rhs(a[k], -w * delta * d[k]);
        na.diag(a[k], w * d[k] * d[k]);
      }
    for (size_t k = 0; k < 6; ++k)
      for (size_t l = k + 1; l < 6; ++l)
        if (a[k] > 0 && a[l] > 0) na.pair(a[l], a[k], w * 0.99f * 0.99f * d[k] * d[l]);
    return;
  }
  for (size_t k = 0; k < 6; ++k) {
    if (a[k] > 0) {
      na.rhs(a[k], -w * delta * di[k]);
      na.diag(a[k], w * di[k] * di[k]);
    }
    if (b[k] > 0) {
      na.rhs(b[k], -w * delta * dj[k]);
      na.diag(b[k], w * dj[k] * dj[k]);
    }
  }
  const float f1 = 0.99f, f2 = 0.99f * 0.99f;
  for (size_t k = 0; k < 6; ++k)
    for (size_t l = k + 1; l < 6; ++l) {
      if (a[k] > 0 && a[l] > 0) na.pair(a[l], a[k], w * f1 * f1 * di[k] * di[l]);
      if (b[k] > 0 && b[l] > 0) na.pair(b[l], b[k], w * f1 * f1 * dj[k] * dj[l]);
    }
  for (size_t k = 0; k < 6; ++k)
    for (size_t l = 0; l < 6; ++l)
      if (a[k] > 0 && b[l] > 0) na.pair_spill(b[l], a[k], w * f2 * f2 * di[k] * dj[l]);
}

// Operator text of a symmetry code for the log.
std::string operator_text(ZernaState& st, const std::string& code) {
  Mat3f R{};
  std::array<float, 3> t{};
  int status = 0;
  decodesym(st, code, R, t, status);
  return printop(t, R, 25);
}

}  // namespace

void res_rb(ZernaState& st, float& target, float& sigma, const std::string& line, const std::string& code) {
  const AtomRead& ar = st.atomread;
  if (ar.ngroup <= 0) return;
  if (target > 0.0f && sigma == 0.0f) {
    sigma = target;
    target = 0.0f;
  }
  if (sigma <= 0.0f) return rwarn(st, 2, line);
  sigma = std::max(sigma, 1.0e-5f);
  const float s = sigma / st.restr.wght, w = 1.0f / (s * s);
  const bool identity = ptext::is_blank(code);
  const auto& c = uij_factors(st);
  bool logged = false;
  for (int g = 1; g <= ar.ngroup; ++g) {
    const int i = ar.at(g, 1), j = ar.at(g, 2);
    std::array<int, 6> vi{}, vj{};
    if (!pair_ok(st, i, j, line, identity, vi, vj)) continue;
    if (!logged) {
      rest_log(st, "");
      rest_log(st, ptext::rtrim(line));
      logged = true;
    }
    float dz2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
    Vec3 v{};
    Mat3 m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    rigidb(st, i, j, dz2, z1, z2, v, m, code);
    const float r = (dz2 - target) / s;
    const AtomRec& ri = atom_rec(st, i);
    const AtomRec& rj = atom_rec(st, j);
    if (identity) {
      rest_log(st, fio::fmt("(A,I4,1X,A5,A,I4,1X,A5,F9.6,A,F9.6,A,F9.6,A,F9.3,1X,A3)",
                            {"RIGID BOND", ri.NRES, ptext::pad(ri.NAME, 5), " &", rj.NRES, ptext::pad(rj.NAME, 5), dz2, "=", target, "+/-", s,
                             "  D/S=", r, marks(r)}));
    } else {
      rest_log(st, fio::fmt("(A,I4,1X,A5,A,I5,1X,A5,F9.6,A,F9.6,A,F8.6,A,F9.4,A3)",
                            {"RIGID BOND", ri.NRES, ptext::pad(ri.NAME, 5), " &", rj.NRES, ptext::pad(rj.NAME, 5), dz2, "=", target, "+/-", s,
                             " D/S=", r, marks(r)}));
      rest_log(st, std::string(9, ' ') + "  SYM " + ptext::pad(code, 9) + std::string(5, ' ') + operator_text(st, code));
    }
    count_restraint(st, RC_RIGID, r);
    const V3 vj_dir = identity ? v : mul(m, v);
    const auto gi = h(v, v), gj = h(vj_dir, vj_dir);
    std::array<float, 6> di{}, dj{};
    for (size_t k = 0; k < 6; ++k) {
      di[k] = gi[k] / c[k];
      dj[k] = -gj[k] / c[k];
    }
    // Half of the residual on the right-hand side, as the pair is shared.
    accumulate_pair(st, vi, vj, di, dj, 0.5f * (dz2 - target), w);
  }
}

void res_rigu(ZernaState& st, float& sigma, const std::string& line, const std::string& code) {
  const AtomRead& ar = st.atomread;
  if (ar.ngroup <= 0 || st.restr.wght <= 1.0e-6f) return;
  if (sigma <= 0.0f) return rwarn(st, 2, line);
  sigma = std::max(sigma, 1.0e-5f);
  const float s = sigma / st.restr.wght, w = 1.0f / (s * s);
  const bool identity = ptext::is_blank(code);
  const auto& c = uij_factors(st);
  bool logged = false;
  for (int g = 1; g <= ar.ngroup; ++g) {
    const int i = ar.at(g, 1), j = ar.at(g, 2);
    std::array<int, 6> vi{}, vj{};
    if (!pair_ok(st, i, j, line, identity, vi, vj)) continue;
    if (!logged) {
      rest_log(st, "");
      rest_log(st, ptext::rtrim(line));
      logged = true;
    }
    float qa = 0, qb = 0, cc = 0, dd = 0, ee = 0, ff = 0;
    Vec3 v{}, p1{}, p2{};
    rigid_uij(st, i, j, qa, qb, cc, dd, ee, ff, v, p1, p2, code);
    Mat3 m{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    if (!identity) {
      float dz2 = 0, z1 = 0, z2 = 0;
      Vec3 vv{};
      rigidb(st, i, j, dz2, z1, z2, vv, m, code);
    }
    const AtomRec& ri = atom_rec(st, i);
    const AtomRec& rj = atom_rec(st, j);
    for (int dir = 1; dir <= 2; ++dir) {
      const float q = dir == 1 ? qa : qb;
      const Vec3& p = dir == 1 ? p1 : p2;
      const float r = q / s;
      if (identity) {
        const std::string label =
            dir == 1 ? fio::fmt("(A,I1,I5,1X,A5,A,I4,1X,A5)", {"RIGID UIJ dir#", dir, ri.NRES, ptext::pad(ri.NAME, 5), " &", rj.NRES, ptext::pad(rj.NAME, 5)})
                     : std::string(10, ' ') + "dir#" + std::to_string(dir);
        rest_log(st, ptext::pad(label, 47) + fio::fmt("(F9.6,A,F9.6,A,F9.3,1X,A3)", {q, "=0. +/-", s, "  D/S=", r, marks(r)}));
      } else {
        rest_log(st, fio::fmt("(A,I4,1X,A5,A,I5,1X,A5,F9.6,A,F8.6,A,F9.4,A3)",
                              {"RIGID BOND", ri.NRES, ptext::pad(ri.NAME, 5), " &", rj.NRES, ptext::pad(rj.NAME, 5), q, "= 0. +/-", s, " D/S=", r,
                               marks(r)}));
        rest_log(st, std::string(9, ' ') + "  SYM " + ptext::pad(code, 9) + std::string(5, ' ') + operator_text(st, code));
      }
      count_restraint(st, RC_RIGID, r);
      const auto hi = h(v, p);
      const auto hj = identity ? hi : h(mul(m, v), mul(m, p));
      std::array<float, 6> di{}, dj{};
      for (size_t k = 0; k < 6; ++k) {
        di[k] = hi[k] / c[k];
        dj[k] = -hj[k] / c[k];
      }
      accumulate_pair(st, vi, vj, di, dj, 0.5f * q, w);
    }
  }
}

}  // namespace zerna
