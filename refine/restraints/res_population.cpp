// Restraints of single pseudo-atom parameters towards given values: the
// valence population (VALRES), kappa and kappa' of a kappa set (KAPPA1,
// KAPPA2) and the ratio of valence and monopole populations of an element
// (RP0VAL).
#include <cmath>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/line_tools.h"
#include "model/param_vector.h"
#include "restraints/kind_support.h"
#include "restraints/reader_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

// Atoms left in column 1 of the reduced kappa list.
int reduced_count(const ZernaState& st) {
  const AtomRead& ar = st.atomread;
  int n = 0;
  for (int g = 1; g <= ar.ngroup; ++g) n += ar.at(g, 1) != 0;
  return n;
}

// KAPPA1 (kappa2 false) or KAPPA2 (true) for the kappa set of one atom.
void kappa_value(ZernaState& st, float target, float sigma, int atom, const std::string& line, int k, bool kappa2) {
  if (k == 1) st.io.to_check(ptext::rtrim(line) + "    #" + fio::fmt_i(reduced_count(st), 5));
  const Restr& r = st.restr;
  if (kappa2 && (std::fabs(r.wght) < 1e-9f || atom < 1 || atom > st.params.NATOM)) return;
  if (atom < 1 || atom > st.params.NATOM) return;
  const int m = atom_rec(st, atom).KAPSET;
  if (m == 0) return warning(st, UNIT_RESTRAINTS_LOG, kappa2 ? "RKP2=0" : "RKP1=0", r.rest_line);
  if (std::fabs(r.wght) < 1e-9f) return;
  const int pos = kappa2 ? kappa_block_base(st, m) + 6 + st.params.NKP2 : kappa_block_base(st, m) + 1;
  const int var = var_of(st, pos);
  if (var <= 0) return;
  if (sigma <= 0.0f) return rwarn(st, 2, line);
  const float s = sigma / r.wght;
  const float kap = par_of(st, pos);
  const float res = (kap - target) / s;
  if (k == 1) {
    rest_log(st, "");
    rest_log(st, ptext::rtrim(line));
  }
  const AtomRec& a = atom_rec(st, atom);
  rest_log(st, fio::fmt("(A,I4,A,I6,1X,A5,F10.5,A,F8.5,A,F8.5,A,F9.3,2X,A)",
                        {kappa2 ? "KAPPA2" : "KAPPA1", m, "#", a.NRES, ptext::pad(a.NAME, 5), kap, " =", target, " +/-",
                         kappa2 ? sigma : s, " Del/Sig=", res, marks(res)}));
  const float f2 = std::pow(r.wght / sigma, 2.0f);
  NormalAdd na(st);
  na.rhs(var, f2 * (target - kap));
  na.diag(var, f2);
}

}  // namespace

void res_val(ZernaState& st, int atom, float target, float sigma, const std::string& line) {
  std::string text = fio::free_line({"ATOM :   ", fullatom(st, atom)});
  if (atom < 1 || atom > st.params.NATOM) return rwarn(st, 5, line, text);
  if (st.refvars.ref_atom > 0 && atom == st.refvars.ref_atom) return rwarn(st, 17, line, text);
  const AtomRec& a = atom_rec(st, atom);
  const float q = a.OCC / (a.MULT <= 1.0f ? 1.0f : a.MULT);
  const float qp = std::max(q, 0.001f);
  if (sigma <= 0.0f) return rwarn(st, 2, line, fio::free_line({sigma}));
  const float f = st.restr.wght / sigma;
  const int pos = atom_p0(st, atom) + 11;
  const int var = var_of(st, pos);
  if (var <= 0) return;
  const float p = par_of(st, pos);
  NormalAdd na(st);
  na.diag(var, f * f);
  na.rhs(var, f * f * (q * target - p));
  const float r = f * (q * target - p);
  count_restraint(st, RC_VALRES, r);
  rest_log(st, fio::fmt("(A,A14,A,F6.3,A,F6.3,A,F7.3,A,A,F6.2)", {"RESTRAIN ", fullatom(st, atom), " PVAL=", p / qp,
                                                                 " target=", target, "(", sigma, ")", " D/S=", r}));
}

void res_k1(ZernaState& st, float target, float sigma, int atom, const std::string& line, int k) {
  kappa_value(st, target, sigma, atom, line, k, false);
}

void res_k2(ZernaState& st, float target, float sigma, int atom, const std::string& line, int k) {
  kappa_value(st, target, sigma, atom, line, k, true);
}

void res_rp0val(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"subroutine res_rp0val "}));
  std::vector<std::string> w = ptext::words(line);
  if (w.size() > 20) return rwarn(st, 0, "RP0VAL: more than 20 words on the line", line);
  const size_t n = w.size();
  for (std::string& x : w) x = x.substr(0, std::min<size_t>(8, x.size()));
  float ratio = 0.0f, sigma = 0.0f;
  {
    SeqRead r(w[n - 1]);
    r.real(sigma);
    if (!r) return warning(st, UNIT_RESTRAINTS_LOG, "SIGRES", ptext::rtrim(line));
  }
  {
    SeqRead r(w[n - 2]);
    r.real(ratio);
    if (!r) return rwarn(st, 15, line);
  }
  const std::string element = ptext::pad(w[1], 2).substr(0, 2) + "  ";
  std::vector<int> sel;
  for (int i = 1; i <= st.params.NATOM; ++i)
    if (ptext::pad(atom_rec(st, i).CHEM, 4) == element) sel.push_back(i);
  bool any = false;
  for (int i : sel) {
    const int p0 = atom_p0(st, i);
    any = any || var_of(st, p0 + 11) > 0 || var_of(st, p0 + 12) > 0;
  }
  if (!any) return;
  if (sigma < 0.0f) return rwarn(st, 2, line);
  sigma = std::max(sigma, 1e-6f);
  rest_log(st, "");
  rest_log(st, ptext::rtrim(line));
  rest_log(st, fio::fmt("(A,F8.3)", {" Pval / P00 is restrained to constant value:", ratio}));
  const float s = sigma / st.restr.wght, w8 = 1.0f / (s * s);
  const float rr = std::max(ratio, 0.01f);
  NormalAdd na(st);
  for (int i : sel) {
    const AtomRec& a = atom_rec(st, i);
    const float pv = a.PVAL, p0v = a.PLM[0];
    // Pval / P00, as the heading says; the targets keep the product of the
    // two populations and bring their ratio to the value asked. Without a
    // monopole there is no ratio to hold. A ratio of the other sign than
    // asked is brought from its floor instead of through a square root of
    // a negative number.
    if (std::fabs(p0v) < 1e-4f) {
      rest_log(st, fio::fmt("(A5,A,F9.4,A)", {ptext::pad(a.NAME, 5), "Pval= ", pv, " P00 = 0: no ratio, not restrained"}));
      continue;
    }
    const float rho = pv / p0v;
    const float r = (rho - ratio) / s;
    const float m = std::sqrt(std::max(rho / rr, 1e-4f));
    const float pv_t = pv / std::max(m, 0.01f);
    const float p0_t = p0v * m;
    rest_log(st, fio::fmt("(A5,A,F9.4,A,F9.4,A,F8.4,A,F8.4)",
                          {ptext::pad(a.NAME, 5), "Pval= ", pv, " P00", p0v, " ratio", rho, "Del/Sig", r}));
    rest_log(st, fio::fmt("(A,F9.4,A,F9.4)", {"Pval_targ= ", pv_t, " P00_TARG", p0_t}));
    const char* flag = r > 10.0f ? "!!!" : r > 5.0f ? "  !" : "   ";
    const int p0 = atom_p0(st, i);
    if (const int v = var_of(st, p0 + 11); v > 0) {
      na.diag(v, w8);
      na.rhs(v, w8 * (pv_t - pv));
      rest_log(st, fio::fmt("(A,F8.4,F8.4,A)", {atom_nres(st, i), pv_t - pv, r, flag}));
    }
    if (const int v = var_of(st, p0 + 12); v > 0) {
      na.diag(v, w8);
      na.rhs(v, w8 * (p0_t - p0v));
      rest_log(st, fio::fmt("(A,F8.4,F8.4,A)", {atom_nres(st, i), pv_t - pv, p0_t - p0v, flag}));
    }
  }
}

}  // namespace zerna
