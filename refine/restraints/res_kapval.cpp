// Kappa-charge correlation restraints: kappa - 1 of the atoms of chosen
// elements tied to their population excess (the negative of the charge),
// on the straight line through (0, 1) that the current values define.
// KAPVAL pulls kappa onto the line, VALKAP the valence populations.
#include <cmath>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/kappa.h"
#include "model/line_tools.h"
#include "restraints/kind_support.h"
#include "restraints/reader_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

// Words, sigma and atom selection of a KAPVAL or VALKAP line.
struct Parsed {
  bool ok = false;
  float sigma = 0.0f;
  std::vector<char> selected;  // [i-1]
};

Parsed parse(ZernaState& st, const std::string& line) {
  Parsed p;
  std::vector<std::string> w = ptext::words(line);
  if (w.size() > 20) {
    rwarn(st, 0, "more than 20 words on the line", line);
    return p;
  }
  for (std::string& x : w) x = x.substr(0, std::min<size_t>(8, x.size()));
  const size_t n = w.size();
  SeqRead r(w[n - 1]);
  r.real(p.sigma);
  if (!r) {
    warning(st, UNIT_RESTRAINTS_LOG, "SIGRES", ptext::rtrim(line));
    return p;
  }
  const int natom = st.params.NATOM;
  p.selected.assign(static_cast<size_t>(std::max(natom, 0)), n == 2 ? 1 : 0);
  for (size_t k = 1; k + 1 < n; ++k) {
    const std::string el = ptext::pad(w[k], 2).substr(0, 2) + "  ";
    for (int i = 1; i <= natom; ++i)
      if (ptext::pad(atom_rec(st, i).CHEM, 4) == el) p.selected[static_cast<size_t>(i - 1)] = 1;
  }
  p.ok = true;
  return p;
}

// Occupancy over multiplicity (the weight of an atom's populations).
float weight_q(const AtomRec& a) { return a.MULT > 0.0f ? a.OCC / a.MULT : a.OCC; }

// Valence electrons of the neutral atom of a's chemical species.
float nval_of(const ZernaState& st, const AtomRec& a) {
  const auto& z = st.param_ref.PARZ;
  const int t = a.CHEMNO;
  return t >= 1 && static_cast<size_t>(t) <= z.size() ? z[static_cast<size_t>(t - 1)][0] + z[static_cast<size_t>(t - 1)][1]
                                                       : 0.0f;
}

// An elliptical set has no scalar kappa to correlate: its first position
// holds a component of the inverse tensor.
bool scalar_kappa(const ZernaState& st, int m) {
  const auto& e = st.params.KAPEL;
  return !(m >= 1 && static_cast<size_t>(m) <= e.size() && e[static_cast<size_t>(m - 1)] == 'E');
}

float kappa_now(const ZernaState& st, int m) {
  return m >= 1 && static_cast<size_t>(m) <= st.indices.p_kappa1.size()
             ? par_of(st, st.indices.p_kappa1[static_cast<size_t>(m - 1)])
             : 1.0f;
}

// Sigma checks and the common head of the log; false when refused.
bool sigma_and_head(ZernaState& st, const std::string& line, float& sigma, float& s, const char* h1, const char* h2) {
  if (sigma < 0.0f) {
    rwarn(st, 2, line);
    return false;
  }
  sigma = std::max(sigma, 1e-6f);
  s = sigma / st.restr.wght;
  rest_log(st, "");
  rest_log(st, ptext::rtrim(line));
  rest_log(st, std::string(h1) + h2);
  return true;
}

std::string flag4(float r) {
  const float a = std::fabs(r);
  return a > 10.0f ? " !!!" : a > 5.0f ? "   !" : "";
}

}  // namespace

void res_kapval(ZernaState& st, const std::string& line) {
  Parsed p = parse(st, line);
  if (!p.ok) return;
  const Params& pm = st.params;
  const int nk = pm.NKAPPA;
  std::vector<char> active(static_cast<size_t>(std::max(nk, 0)), 0);
  bool any = false;
  for (int m = 1; m <= nk; ++m) {
    const int first = findkatom(st, m);
    if (first < 1 || !p.selected[static_cast<size_t>(first - 1)] || !scalar_kappa(st, m)) continue;
    if (var_of(st, st.indices.p_kappa1[static_cast<size_t>(m - 1)]) <= 0) continue;
    active[static_cast<size_t>(m - 1)] = 1;
    any = true;
  }
  if (!any) return;
  float s = 0.0f;
  if (!sigma_and_head(st, line, p.sigma, s, " Kappa1's are restrained to be correlated ",
                      "  with atomic charges q=Nval-Pval  "))
    return;
  const float w = 1.0f / (s * s);
  std::vector<float> nn(static_cast<size_t>(nk), 0.0f), x(nn), y(nn);
  for (int i = 1; i <= pm.NATOM; ++i) {
    if (!p.selected[static_cast<size_t>(i - 1)]) continue;
    const AtomRec& a = atom_rec(st, i);
    const int m = a.KAPSET;
    if (m < 1 || m > nk || !scalar_kappa(st, m)) continue;  // no kappa to correlate
    const float q = weight_q(a);
    const size_t k = static_cast<size_t>(m - 1);
    nn[k] += q;
    x[k] += a.PVAL + a.PLM[0] - nval_of(st, a) * q;
    y[k] += (kappa_now(st, m) - 1.0f) * q;
  }
  float sx = 0.0f;
  for (float v : x) sx += v * v;
  if (sx == 0.0f) {
    rest_log(st, fio::free_line({"charges are all zero: restrain KAPVAL not applicable"}));
    return;
  }
  for (size_t k = 0; k < nn.size(); ++k)
    if (nn[k] > 1.0f) {
      x[k] /= nn[k];
      y[k] /= nn[k];
    }
  float xx = 0.0f, yy = 0.0f, xy = 0.0f, ntot = 0.0f;
  for (size_t k = 0; k < nn.size(); ++k) {
    xx += x[k] * x[k];
    yy += y[k] * y[k];
    xy += x[k] * y[k];
    ntot += nn[k];
  }
  const float xn = std::sqrt(xx), yn = std::sqrt(yy);
  const float corr = xy / std::max(xn * yn, 1e-8f);
  rest_log(st, fio::fmt("(A,F9.4,A,F8.5,A,F8.5)", {"mean: <Pval-Nval>=", 0.0f, " <K>=", 0.0f, " rmsK=", yn}));
  rest_log(st, fio::fmt("(A,F9.4,A,F10.5,4X,A,F8.5)",
                        {"rmsd:  Pval-Nval= ", xn / ntot, "  K =", yn / ntot, "sigK_restrain=", s}));
  rest_log(st, fio::fmt("(A,F9.5)", {"correlation between Pval-Nval & KAPA1:", corr}));
  // With every kappa at 1 the targets are 1: the restraint still holds the
  // kappas there.
  if (xx < 1e-10f) return;
  rest_log(st, "");
  rest_log(st, " d(Pval-Nval) = (Pval-Nval) - <Pval-Nval> ");
  rest_log(st, " dev(Kappa1)  = Kappa1 - Kappa1_target    ");
  rest_log(st, "");
  rest_log(st, "Atom Nres Pval-Nval d(Pval-Nval) Kappa1 KP1_target dev_Kappa1 Del/Sig ");
  NormalAdd na(st);
  for (int m = 1; m <= nk; ++m) {
    const size_t k = static_cast<size_t>(m - 1);
    if (!active[k]) continue;
    const float kt = 1.0f - yn * x[k] / xn;
    const float d = y[k] - (kt - 1.0f);
    const float r = d / s;
    count_restraint(st, RC_KAPVAL, r);
    const int var = var_of(st, st.indices.p_kappa1[k]);
    na.diag(var, 2.0f * w * nn[k]);
    na.rhs(var, -w * d);
    rest_log(st, fio::fmt("(A,2F10.4,3F10.5,F10.3,A)",
                          {atom_nres(st, findkatom(st, m)), x[k], x[k], 1.0f + y[k], kt, d, r, flag4(r)}));
  }
}

void res_valkap(ZernaState& st, const std::string& line) {
  const Params& pm = st.params;
  bool any = false;
  for (int i = 1; i <= pm.NATOM && !any; ++i) any = var_of(st, atom_p0(st, i) + 11) > 0;
  if (!any) return;
  Parsed p = parse(st, line);
  if (!p.ok) return;
  float s = 0.0f;
  if (!sigma_and_head(st, line, p.sigma, s, " atomic charges q=Nval-Pval are ",
                      " restrained to be correlated with  Kappa1's "))
    return;
  const float w = 1.0f / (s * s);
  std::vector<int> atoms;
  std::vector<float> x, y, q;
  for (int i = 1; i <= pm.NATOM; ++i) {
    if (!p.selected[static_cast<size_t>(i - 1)]) continue;
    const AtomRec& a = atom_rec(st, i);
    if (!scalar_kappa(st, a.KAPSET)) continue;
    atoms.push_back(i);
    q.push_back(weight_q(a));
    x.push_back(a.PVAL + a.PLM[0] - nval_of(st, a) * q.back());
    y.push_back(a.KAPSET >= 1 ? kappa_now(st, a.KAPSET) - 1.0f : 0.0f);
  }
  float yy = 0.0f;
  for (float v : y) yy += v * v;
  if (yy == 0.0f) {
    rest_log(st, fio::free_line({"KP1 are all unitary: restraint VALKAP not applicable"}));
    return;
  }
  float xx = 0.0f, xy = 0.0f, qs = 0.0f;
  yy = 0.0f;
  for (size_t i = 0; i < atoms.size(); ++i) {
    x[i] *= q[i];
    y[i] *= q[i];
    xx += x[i] * x[i];
    yy += y[i] * y[i];
    xy += x[i] * y[i];
    qs += q[i];
  }
  const float xn = std::sqrt(xx), yn = std::sqrt(yy);
  rest_log(st, fio::fmt("(A,F9.4,A,F10.5,4X,A,F8.5)",
                        {"rmsd:  Pval-Nval= ", xn / qs, " KAPA1=", yn / qs, "sigK_restrain=", s}));
  rest_log(st, fio::fmt("(A,F9.5)", {"correlation between Pval-Nval & KAPA1:", xy / std::max(xn * yn, 1e-8f)}));
  if (xx < 1e-10f || yy < 1e-10f) return;
  rest_log(st, " dev(Pval1)  = Pval1 - Pval_target    ");
  rest_log(st, "");
  rest_log(st, "Atom Nres   KP1      Pval_target  Pval    DelPv/Sig ");
  NormalAdd na(st);
  for (size_t i = 0; i < atoms.size(); ++i) {
    const int var = var_of(st, atom_p0(st, atoms[i]) + 11);
    if (var <= 0) continue;
    const float t = -xn * y[i] / yn;
    const float d = x[i] - t;
    const float r = d / s;
    count_restraint(st, RC_VALKAP, r);
    na.diag(var, 2.0f * w * q[i]);
    na.rhs(var, -w * d);
    const float nv = nval_of(st, atom_rec(st, atoms[i]));
    rest_log(st, fio::fmt("(A,4F10.4,A)", {atom_nres(st, atoms[i]), 1.0f + y[i], nv + t, nv + x[i], r, flag4(r)}));
  }
}

}  // namespace zerna
