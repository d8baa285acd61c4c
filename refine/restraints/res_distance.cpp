// Distance restraints between two atoms, the second optionally a symmetry
// image (DISTAN), and target positions of one atom (XYZRES).
#include <cmath>

#include "Lib/fortran_io.h"
#include "geometry/geom_state.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

// Takes part in the terms: its Beq reaches the DISTAN minimum, or it is
// disordered, a hydrogen or a pseudo-atom.
bool distan_part(const ZernaState& st, int a, float bmin) {
  return bmin <= 0.0f || bequiv(st, a) >= bmin || dis_marker(st, a) > 0 || chem_is(st, a, "H") || chem_is(st, a, "Q");
}

}  // namespace

void res_dis(ZernaState& st, float d0, float& sigma, int a1, int a2, const std::string& line,
             const std::string& symcode, const std::string& status) {
  const int natom = st.params.NATOM;
  if (a1 < 1 || a1 > natom) return rwarn(st, 5, line, "ATOM1 of distance");
  if (a2 < 1 || a2 > natom) return rwarn(st, 5, line, "ATOM2 of distance");
  const auto v1 = atom_vars<3>(st, a1, 1), v2 = atom_vars<3>(st, a2, 1);
  const int n1 = (v1[0] > 0) + (v1[1] > 0) + (v1[2] > 0), n2 = (v2[0] > 0) + (v2[1] > 0) + (v2[2] > 0);
  if (n1 + n2 == 0) return;
  const bool light1 = atomic_z(st, a1) < 2, light2 = atomic_z(st, a2) < 2;
  if (light1 != light2 && (light1 ? n1 : n2) == 0) return;
  if (status == "TARG") return rwarn(st, 15, line, status);
  if (status == "SIGT") return rwarn(st, 2, line, status);
  const bool identity = zgeom::identity_code(symcode);
  if (a1 == a2 && identity) return rwarn(st, 10, line);
  if (sigma <= 0.0f) return rwarn(st, 2, line, "sigma=" + fio::fmt_f(sigma, 12, 6));
  Restr& rs = st.restr;
  const float bmin = rs.bmin_kind[BK_DISTAN];
  const bool part1 = distan_part(st, a1, bmin), part2 = distan_part(st, a2, bmin);
  if (!part1 && !part2) return;
  sigma = std::max(sigma, 1e-6f);
  float s = sigma / rs.wght;

  Vec3 delta{};
  float d = 0.0f;
  distsym(st, a1, a2, symcode, delta, d);
  if (d < 1e-6f) {
    // Two positions that coincide have no direction to move along.
    return rwarn(st, 0, "DISTAN between coincident positions: restraint skipped", line);
  }
  const float r0 = (d - d0) / s;
  if (rs.dis_delsig_cut > 0.0f && std::fabs(r0) > rs.dis_delsig_cut) s /= rs.dis_delsig_coef;
  if (dis_marker(st, a1) + dis_marker(st, a2) > 0) s /= rs.wght_dis;
  std::string flag(6, ' ');
  if (rs.dis_beq_cut > 0.0f && 0.5f * (bequiv(st, a1) + bequiv(st, a2)) > rs.dis_beq_cut) {
    s /= rs.dis_beq_coef;
    flag.replace(0, 2, "B>");
  }
  const float r = (d - d0) / s, w = 1.0f / (s * s);
  const float ar = std::fabs(r);
  if (ar > 5.0f) flag.replace(3, 3, "  !");
  if (ar > 7.0f) flag.replace(3, 3, " !!");
  if (ar > 10.0f) flag.replace(3, 3, "!!!");

  const AtomRec& x1 = atom_rec(st, a1);
  const AtomRec& x2 = atom_rec(st, a2);
  rest_log(st, "");
  rest_log(st, fio::fmt("(A,A,A5,1X,A3,1X,I4,A,A5,1X,A3,1X,I4,F10.3,6X,A6)",
                        {"DISTANCE", " RESTRAIN : ", ptext::pad(x1.NAME, 5), ptext::pad(x1.RESNAM, 3), x1.NRES, " - ", ptext::pad(x2.NAME, 5), ptext::pad(x2.RESNAM, 3), x2.NRES, d,
                         flag}));
  rest_log(st, fio::fmt("(A,F7.4,A,F7.4,A,A,A,F9.4)",
                        {" valueDis= ", d, " target= ", d0, "+/-", sigma_field(st, s, 9, 6), " DEL/SIG=", r}));
  const bool soft = chem_is(st, a1, "H") || chem_is(st, a1, "Q") || chem_is(st, a2, "H") || chem_is(st, a2, "Q") ||
                    dis_marker(st, a1) > 0 || dis_marker(st, a2) > 0;
  if (ar > 10.0f && soft) {
    st.io.to_check("");
    st.io.to_check(fio::fmt("(A6,A,A5,I4,4X,A5,I4,F8.3)", {flag, " CONDIS  ", ptext::pad(x1.NAME, 5), x1.NRES, ptext::pad(x2.NAME, 5), x2.NRES, d0}));
  }
  Mat3f rot{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  if (!ptext::is_blank(symcode)) {
    std::array<float, 3> t{};
    int status_sym = 0;
    decodesym(st, symcode, rot, t, status_sym);
    rest_log(st, "ATOM 2  SYM: " + ptext::pad(symcode, 9) + "    " + printop(t, rot, 25));
  }
  count_restraint(st, RC_DISTANCE, r);

  const Mat3f& G = st.cellmodule.GDIRECT;
  float gd[3], g1[3], g2[3];
  for (int i = 0; i < 3; ++i) gd[i] = (G[i][0] * delta[0] + G[i][1] * delta[1] + G[i][2] * delta[2]) / d;
  for (int i = 0; i < 3; ++i) {
    g1[i] = -gd[i];
    g2[i] = rot[0][i] * gd[0] + rot[1][i] * gd[1] + rot[2][i] * gd[2];
  }
  int u1[3], u2[3];
  for (int k = 0; k < 3; ++k) {
    u1[k] = part1 ? v1[static_cast<size_t>(k)] : 0;
    u2[k] = part2 ? v2[static_cast<size_t>(k)] : 0;
  }
  const float f = 0.99f * 0.99f;
  NormalAdd na(st);
  if (a1 == a2) {
    // An atom and its own image: one set of coordinates, whose derivative is
    // the sum of the two (added apart, the diagonal lacked one cross term
    // and a tight restraint made the matrix indefinite).
    float g[3];
    for (int k = 0; k < 3; ++k) g[k] = g1[k] + g2[k];
    for (int k = 0; k < 3; ++k) {
      na.diag(u1[k], w * g[k] * g[k]);
      na.rhs(u1[k], w * (d0 - d) * g[k]);
    }
    for (const auto& [a, b] : {std::pair<int, int>{2, 1}, {1, 0}, {2, 0}}) na.pair(u1[a], u1[b], f * w * g[a] * g[b]);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    na.diag(u1[k], w * g1[k] * g1[k]);
    na.rhs(u1[k], w * (d0 - d) * g1[k]);
    na.diag(u2[k], w * g2[k] * g2[k]);
    na.rhs(u2[k], w * (d0 - d) * g2[k]);
  }
  for (const auto& [a, b] : {std::pair<int, int>{2, 1}, {1, 0}, {2, 0}}) {
    na.pair(u1[a], u1[b], f * w * g1[a] * g1[b]);
    na.pair(u2[a], u2[b], f * w * g2[a] * g2[b]);
  }
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) na.pair_spill(u1[k], u2[l], f * w * g1[k] * g2[l]);
}

void res_xyz(ZernaState& st, int atom, const float target[3], const float sigma[3], const std::string& line) {
  if (atom < 1 || atom > st.params.NATOM) return rwarn(st, 5, line, fio::free_line({atom}));
  for (int k = 0; k < 3; ++k)
    if (sigma[k] <= 0.0f) return rwarn(st, 2, line, fio::free_line({sigma[k]}));
  const int p0 = atom_p0(st, atom);
  const char letter[3] = {'X', 'Y', 'Z'};
  NormalAdd na(st, false);
  for (int k = 0; k < 3; ++k) {
    const int var = var_of(st, p0 + 1 + k);
    if (var <= 0) continue;
    const float w = std::pow(st.restr.wght / sigma[k], 2.0f);
    const float p = par_of(st, p0 + 1 + k), c = target[k];
    const std::string l(1, letter[k]);
    rest_log(st, fio::fmt("(A,A14,A,A,A,F9.6,A,A,A,F9.6,A,F8.5,A)", {"RESTRAIN XYZ: ", fullatom(st, atom), "  value", l,
                                                                     "=", p, " target", l, "=", c, "(", sigma[k], ")"}));
    na.diag(var, w);
    na.rhs(var, w * (c - p));
    ++st.restr.nrest_class[RC_XYZ];
    st.restr.sumsq_class[RC_XYZ] += w * (c - p) * (c - p);
  }
}

}  // namespace zerna
