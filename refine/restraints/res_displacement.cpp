// Restraints on the displacement parameters of single atoms: isotropy
// (ISOTRO), targets (UIJRES, UIJALL), a hydrogen's tensor built on its
// carrier's (UIJPLU) and lower bounds of the diagonal terms (BIJMIN).
#include <cmath>

#include "Lib/fortran_io.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

// The isotropic pattern of a tensor in the file convention:
// (1, 1, 1, cos gamma*, cos beta*, cos alpha*).
std::array<float, 6> iso_pattern(const ZernaState& st) {
  const auto& c = st.cellmodule.RCPCOSABG;
  return {1.0f, 1.0f, 1.0f, c[2], c[1], c[0]};
}

std::string six(const char* head, const float v[6], int n = 6) {
  std::string s = head;
  for (int k = 0; k < n; ++k) s += fio::fmt_f(v[k], 10, 6);
  return s;
}

}  // namespace

void res_iso(ZernaState& st, float sigma, int atom, const std::string& line) {
  if (atom < 1 || atom > st.params.NATOM) return rwarn(st, 5, line);
  if (!is_aniso(st, atom)) return;
  if (sigma <= 0.0f) return rwarn(st, 2, line);
  const auto v = atom_vars<6>(st, atom, 5);
  bool any = false;
  for (int x : v) any = any || x > 0;
  if (!any) return;
  const float bmin = st.restr.bmin_kind[BK_ISOTRO];
  if (bmin > 0.0f && dis_letter(st, atom) == ' ' && bequiv(st, atom) < bmin) return;

  const Restr& rs = st.restr;
  const auto& c = uij_factors(st);
  const auto o = iso_pattern(st);
  const int p0 = atom_p0(st, atom);
  float u[6];
  for (int k = 0; k < 6; ++k) u[k] = par_of(st, p0 + 5 + k) / c[static_cast<size_t>(k)];
  float ueq = bequiv(st, atom) / kEightPi2;
  if (std::fabs(ueq) < 1e-5f) ueq = 1e-5f;
  float u0[6];
  for (int k = 0; k < 6; ++k) u0[k] = ueq * o[static_cast<size_t>(k)];
  const float d =
      std::sqrt((std::pow(u[0] - u[1], 2.0f) + std::pow(u[1] - u[2], 2.0f) + std::pow(u[2] - u[0], 2.0f)) / 3.0f +
                std::pow(u[3] - u0[3], 2.0f) + std::pow(u[4] - u0[4], 2.0f) + std::pow(u[5] - u0[5], 2.0f)) /
      ueq;
  const float f = rs.wght / sigma;
  const float r = f * d;
  count_restraint(st, RC_ISOTRO, r);
  const AtomRec& a = atom_rec(st, atom);
  rest_log(st, "");
  rest_log(st, fio::fmt("(A,A5,1X,A3,I5,A,F6.4,A,F6.4,A,F9.4)", {"RESTRAIN ISOTRO: ", ptext::pad(a.NAME, 5), ptext::pad(a.RESNAM, 3), a.NRES, " ANIS=", d,
                                                                " SIGR=", sigma / rs.wght, " DEL/SIGR=", r}));

  // Ueq is held constant in the derivatives.
  const float r23 = std::sqrt(2.0f / 3.0f);
  float g[6];
  for (int k = 0; k < 6; ++k) g[k] = f / (c[static_cast<size_t>(k)] * ueq);
  for (int k = 0; k < 3; ++k) g[k] *= r23;
  // Each diagonal term enters two of the three differences: g_k^2 and the
  // right-hand side below are their Gauss-Newton sums; the couplings of
  // two diagonal terms carry the damping 0.98 (0.49 = 0.98 / 2).
  NormalAdd na(st);
  for (int k = 0; k < 3; ++k) {
    const int m = (k + 1) % 3, n = (k + 2) % 3;
    if (v[static_cast<size_t>(k)] <= 0) continue;
    na.diag(v[static_cast<size_t>(k)], g[k] * g[k]);
    na.rhs(v[static_cast<size_t>(k)], 0.5f * g[k] * f * r23 * (u[m] + u[n] - 2.0f * u[k]) / ueq);
  }
  for (int k = 0; k < 3; ++k)
    for (int l = k + 1; l < 3; ++l)
      if (v[static_cast<size_t>(k)] > 0 && v[static_cast<size_t>(l)] > 0)
        na.pair(v[static_cast<size_t>(k)], v[static_cast<size_t>(l)], -0.49f * g[k] * g[l]);
  for (int k = 3; k < 6; ++k) {
    if (v[static_cast<size_t>(k)] <= 0) continue;
    na.diag(v[static_cast<size_t>(k)], g[k] * g[k]);
    na.rhs(v[static_cast<size_t>(k)], f * g[k] * (u0[k] - u[k]) / ueq);
  }
}

void res_uij(ZernaState& st, const float target[6], const float sigma[6], int atom, const std::string& line) {
  if (atom < 1 || atom > st.params.NATOM) return rwarn(st, 5, line);
  const bool aniso = is_aniso(st, atom);
  const int n = aniso ? 6 : 1;
  for (int k = 0; k < n; ++k)
    if (sigma[k] <= 0.0f) return rwarn(st, 2, line);
  const float w_all = st.restr.wght;
  if (w_all == 0.0f) return;
  const auto v = atom_vars<6>(st, atom, 5);
  if (!aniso) {
    if (v[0] <= 0) return;
    rwarn(st, 18, fullatom(st, atom), line);
  }
  bool any = false;
  for (int x : v) any = any || x > 0;
  if (!any) return;
  const auto& c = uij_factors(st);
  const int p0 = atom_p0(st, atom);
  NormalAdd na(st);
  int count = 0;
  float sum = 0.0f;
  float now[6];
  for (int k = 0; k < 6; ++k) now[k] = par_of(st, p0 + 5 + k) / c[static_cast<size_t>(k)];
  if (!aniso) now[0] = par_of(st, p0 + 5) / kEightPi2;
  for (int k = 0; k < n; ++k) {
    const float scale = aniso ? c[static_cast<size_t>(k)] : kEightPi2;
    const float t = scale * target[k], s = scale * sigma[k];
    const float w = w_all * w_all / (s * s);
    const int var = v[static_cast<size_t>(k)];
    if (var <= 0) continue;
    const float value = par_of(st, p0 + 5 + k);
    ++count;
    sum += std::pow(w_all * (t - value) / s, 2.0f);
    na.rhs(var, w * (t - value));
    na.diag(var, w);
  }
  const float gof = count > 0 ? std::sqrt(sum / static_cast<float>(count)) : 0.0f;
  st.restr.nrest_class[RC_UIJ] += count;
  st.restr.sumsq_class[RC_UIJ] += sum;
  rest_log(st, "RESTRAIN UIJRES: " + fullatom(st, atom));
  rest_log(st, six("Uij       =", now));
  rest_log(st, six("Uij_target=", target));
  float shown[6];
  for (int k = 0; k < n; ++k) shown[k] = sigma[k] / std::max(w_all, 0.001f);
  rest_log(st, six("sigma_Uij =", shown, n));
  rest_log(st, fio::fmt("(A,F8.3)", {" g.o.f. =", gof}));
}

void res_uijplus(ZernaState& st, float urb, float uiso, float sigma, int a1, int a2, const std::string& line) {
  const int natom = st.params.NATOM;
  if (a1 < 1 || a1 > natom || a2 < 1 || a2 > natom) return rwarn(st, 5, line);
  if (sigma <= 0.0f) return rwarn(st, 2, line);
  const float w_all = st.restr.wght;
  if (w_all == 0.0f) return;
  if (!is_aniso(st, a2)) {
    if (atom_vars<1>(st, a2, 5)[0] <= 0) return;
    return rwarn(st, 9, fullatom(st, a2), line);
  }
  if (!is_aniso(st, a1)) return rwarn(st, 9, fullatom(st, a1), line);
  if (!chem_is(st, a2, "H") && chem_is(st, a1, "H")) std::swap(a1, a2);
  const bool h1 = chem_is(st, a1, "H"), h2 = chem_is(st, a2, "H");
  const bool q1 = chem_is(st, a1, "Q"), q2 = chem_is(st, a2, "Q");
  if ((h1 && h2) || (q1 && q2)) return rwarn(st, 8, line);
  if (!h1 && !h2 && !q1 && !q2) return rwarn(st, 7, line);
  const int rat = a2, car = a1;
  const auto v = atom_vars<6>(st, rat, 5);
  bool any = false;
  for (int x : v) any = any || x > 0;
  if (!any) return;

  const auto& c = uij_factors(st);
  const CellModule& cell = st.cellmodule;
  const int p0 = atom_p0(st, rat);
  float ur[6], uc[6];
  for (int k = 0; k < 6; ++k) {
    ur[k] = par_of(st, p0 + 5 + k) / c[static_cast<size_t>(k)];
    uc[k] = atom_rec(st, car).UIJ[static_cast<size_t>(k)] / c[static_cast<size_t>(k)];
  }
  // The increment along the bond: (Urb - Uiso) n n' for the Cartesian unit
  // vector n of the bond, in the file's convention U = N^-1 A^-1 Uc A^-T N^-1
  // (A the orthogonalisation, N = diag(a*, b*, c*)). A^-1 n is the bond's
  // fractional vector over its length, so the term of ij is e_i e_j / (a*_i a*_j).
  const auto xc = atom_xyz(st, car), xr = atom_xyz(st, rat);
  std::array<float, 3> e{xc[0] - xr[0], xc[1] - xr[1], xc[2] - xr[2]};
  float len2 = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      len2 += e[static_cast<size_t>(i)] * cell.GDIRECT[static_cast<size_t>(i)][static_cast<size_t>(j)] * e[static_cast<size_t>(j)];
  const float len = std::sqrt(std::max(len2, 1e-9f));
  std::array<float, 3> vv{};
  for (int i = 0; i < 3; ++i) vv[static_cast<size_t>(i)] = e[static_cast<size_t>(i)] / len / cell.RCPABC[static_cast<size_t>(i)];
  const auto o = iso_pattern(st);
  const float nn[6] = {vv[0] * vv[0], vv[1] * vv[1], vv[2] * vv[2], vv[0] * vv[1], vv[0] * vv[2], vv[1] * vv[2]};
  float target[6];
  for (int k = 0; k < 6; ++k) target[k] = uc[k] + uiso * o[static_cast<size_t>(k)] + (urb - uiso) * nn[k];

  NormalAdd na(st);
  int count = 0;
  float sum = 0.0f;
  for (int k = 0; k < 6; ++k) {
    const int var = v[static_cast<size_t>(k)];
    if (var <= 0) continue;
    const float t = c[static_cast<size_t>(k)] * target[k], s = c[static_cast<size_t>(k)] * sigma;
    const float w = w_all * w_all / (s * s);
    const float value = par_of(st, p0 + 5 + k);
    ++count;
    sum += std::pow(w_all * (t - value) / s, 2.0f);
    na.rhs(var, w * (t - value));
    na.diag(var, w);
  }
  const float rms = std::sqrt(sum / static_cast<float>(count));
  st.restr.nrest_class[RC_UIJPLU] += count;
  st.restr.sumsq_class[RC_UIJPLU] += sum;
  rest_log(st, "");
  rest_log(st, ptext::rtrim(line));
  rest_log(st, "RESTRAIN UIJPLU:   " + fullatom(st, rat) + "  " + fullatom(st, car) + "  ");
  rest_log(st, six(("Uij(" + ptext::pad(atom_rec(st, car).NAME, 5) + ") =").c_str(), uc));
  rest_log(st, six(("Uij(" + ptext::pad(atom_rec(st, rat).NAME, 5) + ") =").c_str(), ur));
  rest_log(st, six("Uij_target =", target));
  rest_log(st, fio::fmt("(A,F9.5,A,F9.5,A,F10.6,A,F8.3,1X,A)", {"Urb_plus=", urb, " Uij_plus=", uiso, " sigma_Uij=",
                                                               sigma / std::max(w_all, 0.001f), "   g.o.f.=", rms,
                                                               marks(rms)}));
}

void res_bijmin(ZernaState& st, float bmin, float sigma, int atom, const std::string& line) {
  if (atom < 1 || atom > st.params.NATOM) return rwarn(st, 5, line);
  const bool aniso = is_aniso(st, atom);
  const int n = aniso ? 3 : 1;
  const auto v = atom_vars<3>(st, atom, 5);
  bool any = false;
  for (int k = 0; k < n; ++k) any = any || v[static_cast<size_t>(k)] > 0;
  if (!any) return;
  if (sigma <= 0.0f) return rwarn(st, 2, line);
  if (bmin <= 0.0f) return rwarn(st, 15, line);
  const float s = sigma / st.restr.wght, w = 1.0f / (s * s);
  const int p0 = atom_p0(st, atom);
  NormalAdd na(st);
  bool added = false;
  float shown = 0.0f;
  if (!aniso) {
    const float b = par_of(st, p0 + 5);
    if (b < bmin) {
      na.rhs(v[0], w * (bmin - b));
      na.diag(v[0], w);
      shown = (bmin - b) / s;
      count_restraint(st, RC_BIJMIN, shown);
      added = true;
    }
  } else {
    const auto& c = uij_factors(st);
    const float umin = bmin / kEightPi2;
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float ck = c[static_cast<size_t>(k)];
      const float u = par_of(st, p0 + 5 + k) / ck;
      if (v[static_cast<size_t>(k)] <= 0 || u >= umin) continue;
      sum += std::pow((umin - u) / s, 2.0f);
      count_restraint(st, RC_BIJMIN, (umin - u) / s);
      na.diag(v[static_cast<size_t>(k)], w / (ck * ck));
      na.rhs(v[static_cast<size_t>(k)], w * (umin - u) / ck);
      added = true;
    }
    shown = std::sqrt(sum / 3.0f);
  }
  if (!added) return;
  const AtomRec& a = atom_rec(st, atom);
  rest_log(st, "");
  rest_log(st, fio::fmt("(A,A5,1X,A3,1X,I4,A,F9.5,A,F9.5,A,F7.2)", {"RESTRAIN BIJMIN: ", ptext::pad(a.NAME, 5), ptext::pad(a.RESNAM, 3), a.NRES,
                                                                    "  Bmin=", bmin, "  sigma=", sigma, "  gof=", shown}));
}

}  // namespace zerna
