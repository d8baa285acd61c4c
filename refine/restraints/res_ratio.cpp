// Displacement ratios: the Uiso of a riding atom against the Ueq of its
// carrier (URATIO) and the six Uij of a light atom against its carrier's
// (UIJRAT). Only the restrained atom is pulled; the carrier gets no terms.
#include <array>
#include <cmath>

#include "Lib/fortran_io.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

void res_urat(ZernaState& st, float ratio, float sigma, int a1, int a2, const std::string& line) {
  const int natom = st.params.NATOM;
  if (a1 < 1 || a1 > natom || a2 < 1 || a2 > natom) return rwarn(st, 5, line);
  if (sigma <= 0.0f) return rwarn(st, 2, line, fio::free_line({sigma}));
  sigma = std::max(sigma, 1e-6f);
  if (a1 == a2) return rwarn(st, 10, line, fio::free_line({a1}));
  if (is_aniso(st, a1) && is_aniso(st, a2)) return;
  int x = a1, y = a2;
  if (is_aniso(st, x) && !is_aniso(st, y)) std::swap(x, y);
  if (chem_is(st, y, "Q")) std::swap(x, y);
  if (chem_is(st, y, "H") && !chem_is(st, x, "Q")) std::swap(x, y);
  const float bmin = st.restr.bmin_kind[BK_URATIO];
  if (bmin > 0.0f && dis_letter(st, x) == ' ' && dis_letter(st, y) == ' ' && bequiv(st, y) < bmin) return;

  const int px = atom_p0(st, x), py = atom_p0(st, y);
  const float bx = par_of(st, px + 5);
  float br;
  if (is_aniso(st, y)) {
    // The carrier's Ueq, a third of the trace of its tensor in Cartesian
    // axes, as CONURA takes it: the mean of the diagonal terms on the
    // crystal axes misses it in an oblique cell (4.5 % at beta = 103 deg).
    std::array<float, 6> beta{};
    for (int k = 0; k < 6; ++k) beta[static_cast<size_t>(k)] = par_of(st, py + 5 + k);
    br = ratio * bequivbeta(st, beta);
  } else {
    br = ratio * par_of(st, py + 5);
  }
  const float s = std::max(br * sigma / st.restr.wght, 1e-5f);
  const float w = 1.0f / (s * s);
  const int var = var_of(st, px + 5);
  if (var <= 0) return;
  NormalAdd na(st);
  na.diag(var, w);
  na.rhs(var, w * (br - bx));
  const float r = (bx - br) / s;
  count_restraint(st, RC_URATIO, r);
  const AtomRec& ax = atom_rec(st, x);
  const AtomRec& ay = atom_rec(st, y);
  rest_log(st, "");
  rest_log(st, fio::fmt("(A,A5,1X,A3,I4,A,A,F5.2,A,A5,1X,A3,1X,I4,A)",
                        {"RESTRAIN URATIO: Uiso(", ptext::pad(ax.NAME, 5), ptext::pad(ax.RESNAM, 3), ax.NRES, ") ", " = ", ratio, " *Ueq(", ptext::pad(ay.NAME, 5),
                         ptext::pad(ay.RESNAM, 3), ay.NRES, ") "}));
  rest_log(st, fio::fmt("(A,F9.6,A,F9.6,A,A,A,F9.4,6X,A)",
                        {"Biso= ", bx, ", Br= ", br, " +/- ", sigma_field(st, s, 9, 6), " DEL/SIG=", r, marks(r)}));
}

void res_uijrat(ZernaState& st, float ratio, float sigma, int a1, int a2, const std::string& line) {
  const float w_all = st.restr.wght;
  if (w_all == 0.0f) return;
  const int natom = st.params.NATOM;
  if (a1 < 1 || a1 > natom || a2 < 1 || a2 > natom) return rwarn(st, 5, line);
  int light = a2, heavy = a1;
  if (atomic_z(st, a1) < atomic_z(st, a2)) std::swap(light, heavy);
  const int pl = atom_p0(st, light), ph = atom_p0(st, heavy);
  int nref = 0;
  for (int k = 0; k < 6; ++k) nref += flag_of(st, pl + 5 + k) != 0;
  if (nref == 0) return;
  if (sigma <= 0.0f) return rwarn(st, 2, line);
  if (a1 == a2) return rwarn(st, 10, line);
  if (!is_aniso(st, heavy)) {
    rest_log(st, fio::free_line({ptext::rtrim(line)}));
    return rwarn(st, 0, fio::free_line({"UIJRAT  RESTRAIN ATOM ", heavy, " IS NOT ANISOTROPIC ", heavy}));
  }
  if (!is_aniso(st, light)) {
    const AtomRec& a = atom_rec(st, light);
    return rwarn(st, 0, fio::free_line({" UIJRAT RESTRAIN ATOM IS NOT ANISOTROPIC", ptext::pad(a.NAME, 5), a.NRES}));
  }
  const float bmin = st.restr.bmin_kind[BK_UIJRAT];
  if (bmin > 0.0f && dis_letter(st, light) == ' ' && dis_letter(st, heavy) == ' ' &&
      bequiv(st, light) + bequiv(st, heavy) < 2.0f * bmin)
    return;

  const auto& c = uij_factors(st);
  const float s = std::max(sigma, 1e-6f) / w_all * (bequiv(st, heavy) / kEightPi2);
  NormalAdd na(st);
  float sum = 0.0f;
  float t[6], bl[6], bh[6];
  for (int k = 0; k < 6; ++k) {
    bh[k] = par_of(st, ph + 5 + k);
    bl[k] = par_of(st, pl + 5 + k);
    t[k] = ratio * bh[k];
    const int var = var_of(st, pl + 5 + k);
    if (var <= 0) continue;
    const float sk = c[static_cast<size_t>(k)] * s;
    const float w = 1.0f / (sk * sk);
    na.diag(var, w);
    na.rhs(var, w * (t[k] - bl[k]));
    sum += std::pow((t[k] - bl[k]) / sk, 2.0f);
    ++st.restr.nrest_class[RC_UIJRAT];
  }
  st.restr.sumsq_class[RC_UIJRAT] += sum;
  const float gof = std::sqrt(sum / static_cast<float>(nref));
  const AtomRec& al = atom_rec(st, light);
  const AtomRec& ah = atom_rec(st, heavy);
  rest_log(st, "");
  rest_log(st, ptext::rtrim(line));
  rest_log(st, fio::fmt("(A,A5,1X,A3,I4,A,A,F5.2,A,A5,1X,A3,I4,A,F11.8)",
                        {"RESTRAIN UIJRAT: Uij(", ptext::pad(al.NAME, 5), ptext::pad(al.RESNAM, 3), al.NRES, ") ", "=", ratio, "*Uij(", ptext::pad(ah.NAME, 5),
                         ptext::pad(ah.RESNAM, 3), ah.NRES, ") +/-", s}));
  auto row = [&](const std::string& head, auto value) {
    std::string l = head;
    for (int k = 0; k < 6; ++k) l += fio::fmt_f(value(k), 10, 6);
    return l;
  };
  rest_log(st, row("Uij(" + ptext::pad(ah.NAME, 5) + ")", [&](int k) { return bh[k] / c[static_cast<size_t>(k)]; }));
  rest_log(st, row("Uij(" + ptext::pad(al.NAME, 5) + ")", [&](int k) { return bl[k] / c[static_cast<size_t>(k)]; }));
  rest_log(st, row("Uij( H/R )", [&](int k) { return t[k] != 0.0f ? bl[k] / t[k] : 0.0f; }));
  rest_log(st, row("Uij_target", [&](int k) { return t[k] / c[static_cast<size_t>(k)]; }) +
                   fio::fmt("(A,F6.2)", {" gof=", gof}));
}

}  // namespace zerna
