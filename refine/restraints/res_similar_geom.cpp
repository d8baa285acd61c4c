// Similarity of distances (SIMDIS) and of angles (SIMANG): every member of
// the line is compared with every later one, the difference of the two
// values being one restraint with target 0. Atoms shared by the two members
// of a comparison contribute once.
#include <cmath>

#include "Lib/fortran_io.h"
#include "geometry/geom_state.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

using V3 = std::array<float, 3>;

// Atoms of one comparison (slots) and their derivative columns.
struct Slots {
  std::vector<int> atom;
  std::vector<V3> d;
};

bool refined_atom(const ZernaState& st, int a) {
  if (a > st.params.NATOM) return false;
  const auto v = atom_vars<3>(st, a, 1);
  return v[0] > 0 || v[1] > 0 || v[2] > 0;
}

// A member mixing hydrogens and other atoms whose hydrogens are all fixed.
bool unusable(const ZernaState& st, const int* atoms, int n) {
  int nh = 0, nheavy = 0;
  bool h_refined = false;
  for (int k = 0; k < n; ++k) {
    const int a = atoms[k];
    const bool h = atomic_z(st, a) < 2;
    (h ? nh : nheavy) += 1;
    if (h) h_refined = h_refined || refined_atom(st, a);
  }
  return nh > 0 && nheavy > 0 && !h_refined;
}

// Merge of shared atoms, then the terms with the damping of the kind.
void accumulate(ZernaState& st, Slots& sl, float w, float delta, float damp) {
  const size_t n = sl.atom.size();
  for (size_t k = 0; k < n; ++k)
    for (size_t l = k + 1; l < n; ++l)
      if (sl.atom[l] == sl.atom[k] && sl.atom[l] != 0) {
        for (size_t c = 0; c < 3; ++c) {
          sl.d[k][c] += sl.d[l][c];
          sl.d[l][c] = 0.0f;
        }
      }
  std::vector<std::array<int, 3>> v(n);
  for (size_t k = 0; k < n; ++k) v[k] = atom_vars<3>(st, sl.atom[k], 1);
  NormalAdd na(st);
  const float w1 = damp * w, w2 = damp * w1;
  for (size_t k = 0; k < n; ++k) {
    for (size_t c = 0; c < 3; ++c) {
      na.diag(v[k][c], w * sl.d[k][c] * sl.d[k][c]);
      na.rhs(v[k][c], -w * sl.d[k][c] * delta);
    }
    for (size_t c1 = 0; c1 < 3; ++c1)
      for (size_t c2 = c1 + 1; c2 < 3; ++c2) na.pair(v[k][c2], v[k][c1], w1 * sl.d[k][c1] * sl.d[k][c2]);
  }
  for (size_t k = 0; k < n; ++k)
    for (size_t l = k + 1; l < n; ++l)
      for (size_t c1 = 0; c1 < 3; ++c1)
        for (size_t c2 = 0; c2 < 3; ++c2) {
          if (v[k][c1] == 0 || v[l][c2] == 0) continue;
          na.pair_spill(v[k][c1], v[l][c2], w2 * sl.d[k][c1] * sl.d[l][c2]);
        }
}

// A dummy atom has no parameters of its own to compare.
bool has_dummy(const ZernaState& st, int width) {
  const AtomRead& ar = st.atomread;
  for (int m = 1; m <= ar.ngroup; ++m)
    for (int k = 1; k <= width; ++k)
      if (ar.at(m, k) > st.params.NATOM) return true;
  return false;
}

V3 gmul(const Mat3f& G, const V3& e, float scale) {
  V3 r{};
  for (size_t i = 0; i < 3; ++i) r[i] = (G[i][0] * e[0] + G[i][1] * e[1] + G[i][2] * e[2]) * scale;
  return r;
}

}  // namespace

void res_simdis(ZernaState& st, float sigma, const std::string& line, const std::string& status) {
  const AtomRead& ar = st.atomread;
  const int n = ar.ngroup;
  if (sigma <= 0.0f) return rwarn(st, 2, line, "");
  if (n < 2) return;
  if (status == "TARG") return rwarn(st, 2, line, status);
  const int natom = st.params.NATOM, top = natom + st.params.NDUM;
  for (int m = 1; m <= n; ++m)
    for (int k = 1; k <= 2; ++k)
      if (ar.at(m, k) < 1 || ar.at(m, k) > top)
        return rwarn(st, 5, line, fio::fmt("(A,I6)", {"atom no.", 2 * (m - 1) + k}));
  for (int m = 1; m <= n; ++m)
    if (ar.at(m, 1) == ar.at(m, 2)) return rwarn(st, 10, line, fio::fmt("(2I5)", {ar.at(m, 1), ar.at(m, 2)}));
  if (has_dummy(st, 2)) return rwarn(st, 0, "SIMDIS with a dummy atom: line refused", line);
  std::vector<std::array<int, 2>> mem(static_cast<size_t>(n));
  std::vector<float> len(static_cast<size_t>(n));
  for (int m = 1; m <= n; ++m) {
    mem[static_cast<size_t>(m - 1)] = {ar.at(m, 1), ar.at(m, 2)};
    len[static_cast<size_t>(m - 1)] = dist(st, ar.at(m, 1), ar.at(m, 2));
    if (len[static_cast<size_t>(m - 1)] < 1e-6f)
      // Coincident atoms give no direction to compare the distance along.
      return rwarn(st, 0, "SIMDIS member of zero length: restraint skipped", line);
  }
  const Restr& rs = st.restr;
  const Mat3f& G = st.cellmodule.GDIRECT;
  std::string message(30, ' ');
  int logged = 0;
  auto member_refined = [&](size_t m) { return refined_atom(st, mem[m][0]) || refined_atom(st, mem[m][1]); };
  for (size_t i = 0; i + 1 < mem.size(); ++i) {
    if (unusable(st, mem[i].data(), 2)) {
      message = "  (Hydrogen not refined)      ";
      break;
    }
    for (size_t j = i + 1; j < mem.size(); ++j) {
      if (!member_refined(i) && !member_refined(j)) continue;
      if (++logged == 1) {
        rest_log(st, "");
        rest_log(st, ptext::rtrim(line) + message);
      }
      if (unusable(st, mem[j].data(), 2)) break;
      float s = sigma / rs.wght;
      if (dis_marker(st, mem[i][0]) + dis_marker(st, mem[i][1]) + dis_marker(st, mem[j][0]) + dis_marker(st, mem[j][1]) > 0)
        s /= rs.wght_dis;
      const float w = 1.0f / (s * s);
      const float d1 = len[i], d2 = len[j], delta = d1 - d2, r = delta / s;
      const std::string res = mem[i][0] <= natom ? atom_rec(st, mem[i][0]).RESNAM : std::string();
      rest_log(st, "");
      rest_log(st, "RESTRAIN SIMDIS  : [ " + ptext::pad(res, 3) + " " + nres_atom(st, mem[i][0]) + " , " +
                       nres_atom(st, mem[i][1]) + " , " + nres_atom(st, mem[j][0]) + " , " + nres_atom(st, mem[j][1]) +
                       " ]");
      rest_log(st, fio::fmt("(A,F8.5,A,F8.5,A,F8.5,A,F8.5,A,F10.3,5X,A)",
                            {"d1=", d1, " d2=", d2, " delta=", delta, " Sigma=", s, " Del/Sig=", r, marks(r)}));
      count_restraint(st, RC_DISTANCE, r);
      const V3 xa = atom_xyz(st, mem[i][0]), xb = atom_xyz(st, mem[i][1]);
      const V3 ya = atom_xyz(st, mem[j][0]), yb = atom_xyz(st, mem[j][1]);
      const V3 g1 = gmul(G, {xb[0] - xa[0], xb[1] - xa[1], xb[2] - xa[2]}, 1.0f / d1);
      const V3 g2 = gmul(G, {yb[0] - ya[0], yb[1] - ya[1], yb[2] - ya[2]}, 1.0f / d2);
      Slots sl;
      sl.atom = {mem[i][0], mem[i][1], mem[j][0], mem[j][1]};
      sl.d = {V3{-g1[0], -g1[1], -g1[2]}, g1, g2, V3{-g2[0], -g2[1], -g2[2]}};
      accumulate(st, sl, w, delta, 0.99f);
    }
  }
  if (!ptext::is_blank(message)) {
    rest_log(st, "");
    rest_log(st, ptext::rtrim(line) + message);
  }
}

void res_simang(ZernaState& st, float sigma, const std::string& line, const std::string& status) {
  const AtomRead& ar = st.atomread;
  const int n = ar.ngroup;
  if (n < 2) return;
  if (sigma <= 0.0f) return rwarn(st, 2, line, "");
  sigma = std::max(sigma, 1e-6f);
  const int natom = st.params.NATOM, top = natom + st.params.NDUM;
  for (int m = 1; m <= n; ++m)
    for (int k = 1; k <= 3; ++k)
      if (ar.at(m, k) < 1 || ar.at(m, k) > top)
        return rwarn(st, 5, line, fio::fmt("(A,I6)", {"atom no.", 3 * (m - 1) + k}));
  if (status == "TARG") return rwarn(st, 2, line, status);
  for (int m = 1; m <= n; ++m) {
    const int a = ar.at(m, 1), b = ar.at(m, 2), c = ar.at(m, 3);
    if (a == b || a == c || b == c) return rwarn(st, 10, line, fio::fmt("(A,3I5)", {"ATOMS ", a, b, c}));
  }
  if (has_dummy(st, 3)) return rwarn(st, 0, "SIMANG with a dummy atom: line refused", line);
  std::vector<std::array<int, 3>> mem(static_cast<size_t>(n));
  for (int m = 1; m <= n; ++m) mem[static_cast<size_t>(m - 1)] = {ar.at(m, 1), ar.at(m, 2), ar.at(m, 3)};
  const Restr& rs = st.restr;
  const float bmin = rs.bmin_kind[BK_ANGLER];
  auto beq = [&](int a) { return a <= natom ? bequiv(st, a) : 0.0f; };
  auto refined = [&](size_t m) {
    return refined_atom(st, mem[m][0]) || refined_atom(st, mem[m][1]) || refined_atom(st, mem[m][2]);
  };
  int taken = 0;
  for (size_t i = 0; i + 1 < mem.size(); ++i) {
    const int dis_i = dis_marker(st, mem[i][0]) + dis_marker(st, mem[i][1]) + dis_marker(st, mem[i][2]);
    if (bmin > 0.0f && dis_i == 0 && (beq(mem[i][0]) + beq(mem[i][1]) + beq(mem[i][2])) / 3.0f < bmin) return;
    ++taken;
    if (unusable(st, mem[i].data(), 3)) {
      rest_log(st, "");
      rest_log(st, ptext::rtrim(line) + "  (Hydrogen not refined)");
      return;
    }
    if (taken == 1) {
      rest_log(st, "");
      rest_log(st, ptext::rtrim(line));
    }
    const float ti = angle(st, mem[i][0], mem[i][1], mem[i][2]);
    for (size_t j = i + 1; j < mem.size(); ++j) {
      if (!refined(i) && !refined(j)) continue;
      if (unusable(st, mem[j].data(), 3)) return;
      const float tj = angle(st, mem[j][0], mem[j][1], mem[j][2]);
      float s = sigma / rs.wght;
      if (dis_i > 0) s /= rs.wght_dis;
      const float w = 1.0f / (s * s);
      const float delta = tj - ti, r = delta / s;
      auto label = [&](size_t m) {
        return "SIMILAR ANGLE RESTRAIN : [ " + fullatom(st, mem[m][0]) + " , " + fullatom(st, mem[m][1]) + " , " +
               fullatom(st, mem[m][2]) + " ]";
      };
      rest_log(st, "");
      rest_log(st, label(i));
      rest_log(st, fio::fmt("(A,F7.3,A,F8.3,A,F8.4,A,F10.4,5X,A)",
                            {"valueAng= ", ti, ", delta= ", -delta, " +/- ", s, " DEL/SIG=", -r, marks(r)}));
      rest_log(st, label(j));
      rest_log(st, fio::fmt("(A,F7.3,A,F8.3)", {"valueAng= ", tj, ", delta= ", delta}));
      count_restraint(st, RC_ANGLE, r);
      Slots sl;
      sl.atom = {mem[i][0], mem[i][1], mem[i][2], mem[j][0], mem[j][1], mem[j][2]};
      sl.d.resize(6);
      for (size_t m : {i, j}) {
        V3 ga, gb, gc;
        angle_gradient(st, mem[m][0], mem[m][1], mem[m][2], dist(st, mem[m][0], mem[m][1]),
                       dist(st, mem[m][2], mem[m][1]), ga, gb, gc);
        const float sign = m == i ? -1.0f : 1.0f;
        const size_t base = m == i ? 0 : 3;
        for (size_t c = 0; c < 3; ++c) {
          sl.d[base][c] = sign * ga[c];
          sl.d[base + 1][c] = sign * gb[c];
          sl.d[base + 2][c] = sign * gc[c];
        }
      }
      accumulate(st, sl, w, delta, 0.98f);
    }
  }
}

}  // namespace zerna
