// Similarity of parameters between atoms: displacement parameters
// (SIMUIJ), valence and multipole populations (SIMVAL, SIMPLM, SIMPVM) and
// kappa values of kappa sets (SIMKAP, SIMKP1, SIMKP2, SIMK12). Every pair
// is compared directly, with no mean.
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "core/errors.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "model/line_tools.h"
#include "model/param_vector.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

using ptext::rtrim;

// Parameter of kappa (kappa2 false) or of the last kappa' of set k.
int kappa_pos(const ZernaState& st, int k, bool kappa2) {
  // The kappa' position moves with NKP2: with NKP2 = 2 it is base + 8, while kappa stays at base +
  // 1. k is not range-checked here; simkappa tests it before each use.
  return kappa2 ? kappa_block_base(st, k) + 6 + st.params.NKP2 : kappa_block_base(st, k) + 1;
}

// Pairwise restraints between the kappa sets of the listed atoms.
void simkappa(ZernaState& st, float sigma, const std::string& line, bool kappa2) {
  AtomRead& ar = st.atomread;
  const Restr& rs = st.restr;
  // Both weights divide sigma further down, so a zero in either one switches the restraint off
  // here instead of reaching a division by zero.
  if (ar.ngroup <= 0 || rs.wght == 0.0f || rs.wght_simkap == 0.0f) return;
  const int natom = st.params.NATOM;
  std::vector<int> kept;
  for (int g = 1; g <= ar.ngroup; ++g) {
    const int a = ar.at(g, 1);
    if (a >= 1 && a <= natom) kept.push_back(a);
  }
  // The kappa' pass of a SIMKAP line sees as many entries as the kappa pass kept.
  for (size_t g = 0; g < kept.size(); ++g) ar.at(static_cast<int>(g + 1), 1) = kept[g];
  ar.ngroup = static_cast<int32_t>(kept.size());
  std::vector<int> sets, first;
  // The atoms are reduced to their distinct kappa sets in order of first appearance, and first
  // keeps one atom of each set for the log. Atoms 3, 5 and 8 with KAPSET 2, 2 and 4 give sets {2,
  // 4} and first {3, 8}. Without this, two atoms of one set would form a pair that compares a
  // parameter with itself.
  for (int a : kept) {
    const int k = atom_rec(st, a).KAPSET;
    if (std::find(sets.begin(), sets.end(), k) != sets.end()) continue;
    sets.push_back(k);
    first.push_back(a);
  }
  const int n = static_cast<int>(sets.size());
  if (n > 30) return rwarn(st, 0, "more than 30 kappa sets on one similarity line", line);
  if (kappa2 && n == 1) rwarn(st, 22, line);
  std::vector<int> var(static_cast<size_t>(n), 0);
  bool any = false;
  for (int m = 0; m < n; ++m) {
    const int k = sets[static_cast<size_t>(m)];
    if (k >= 1 && k <= st.params.NKAPPA) var[static_cast<size_t>(m)] = var_of(st, kappa_pos(st, k, kappa2));
    any = any || var[static_cast<size_t>(m)] > 0;
  }
  // An empty list also ends here, because any stays false, so n is at least 1 at the divisions
  // that follow.
  if (!any) return;
  if (!kappa2 && n == 1) rwarn(st, 22, line);
  for (int k : sets)
    if (k < 1 || k > st.params.NKAPPA) return rwarn(st, 3, line, fio::free_line({k}));
  const float s = sigma / rs.wght / rs.wght_simkap;
  // The factor 1/n spreads the weight over the n(n-1)/2 pairs, because the sum of squared pair
  // differences equals n times the sum of squared deviations from the mean. For 1.00, 1.02 and
  // 1.04 the pairs give 0.0004 + 0.0004 + 0.0016 = 0.0024, and a third of that, 0.0008, is the sum
  // of squared deviations from 1.02. A long line therefore gains no extra weight just by having
  // more pairs.
  const float w = 1.0f / (static_cast<float>(n) * s * s);
  std::vector<float> kap(static_cast<size_t>(n));
  float mean = 0.0f;
  // The mean and the rms go only into the last log line; the equations below use the pair
  // differences.
  for (int m = 0; m < n; ++m) mean += kap[static_cast<size_t>(m)] = par_of(st, kappa_pos(st, sets[static_cast<size_t>(m)], kappa2));
  mean /= static_cast<float>(n);
  float rms = 0.0f;
  for (float k : kap) rms += (k - mean) * (k - mean);
  rms = std::max(std::sqrt(rms / static_cast<float>(n)), 1e-10f);

  rest_log(st, "");
  rest_log(st, rtrim(line));
  std::string l = kappa2 ? "Kappa2  #" : "Kappa1   #";
  for (int m = 0; m < n; ++m) {
    if (m > 0 && m % 16 == 0) {
      rest_log(st, l);
      l = kappa2 ? "Kappa2  #" : "Kappa1   #";
    }
    l += fio::fmt_i(sets[static_cast<size_t>(m)], 4);
  }
  rest_log(st, l);
  l = kappa2 ? "Atoms  : " : "atoms  : ";
  for (int m = 0; m < n; ++m) {
    if (m > 0 && m % 10 == 0) {
      rest_log(st, l);
      l = kappa2 ? "Atoms  : " : "atoms  : ";
    }
    const AtomRec& a = atom_rec(st, first[static_cast<size_t>(m)]);
    l += rtrim(a.NAME) + " " + ptext::trim(fio::fmt_i(a.NRES, 5)) + "  ";
  }
  rest_log(st, l);
  NormalAdd na(st);
  for (int m = 0; m < n; ++m)
    for (int k = m + 1; k < n; ++k) {
      // With kap 1.00 for m and 1.04 for k, delta is 0.04: the right-hand side is positive for m
      // and negative for k, so the two are drawn together. A member that is not refined gets no
      // equation but still acts through delta as a fixed value.
      const float delta = kap[static_cast<size_t>(k)] - kap[static_cast<size_t>(m)];
      const int vm = var[static_cast<size_t>(m)], vk = var[static_cast<size_t>(k)];
      if (vm > 0) {
        na.diag(vm, w);
        na.rhs(vm, w * delta);
      }
      if (vk > 0) {
        na.diag(vk, w);
        na.rhs(vk, -w * delta);
      }
      // The factor stays just under 1 because an exact -w would make the two-by-two block of the
      // pair singular: a difference alone says nothing about a common shift of both. With -0.999w
      // the determinant is w*w*(1 - 0.998001), small but positive.
      if (vm > 0 && vk > 0) na.pair_spill(vm, vk, -0.999f * w);
      // Each pair is one term of weight w.
      if (vm > 0 || vk > 0) count_restraint(st, RC_SIMKAP, delta * std::sqrt(w));
    }
  rest_log(st, fio::fmt("(A,I4,5X,A,A,F6.4,A,F9.6,3X,A,F10.4)", {"Nkappa=", n, kappa2 ? "SIM_KAP2" : "SIM_KAP1", "  av=",
                                                                 mean, "  sig=", s, "gof=", rms / s}));
}

}  // namespace

// Each pair is handled by what its atoms are: two anisotropic atoms compare six terms, two
// isotropic ones a single B, and a mixed pair draws the isotropic atom towards the other. A pair
// that cannot be used is skipped with continue, so the rest of the line still acts. sigma is given
// in units of U, and the branches with an isotropic atom turn it into B.
void res_simuij(ZernaState& st, float sigma, const std::string& line) {
  AtomRead& ar = st.atomread;
  const int natom = st.params.NATOM;
  const auto& nk = uij_factors(st);
  const float w_all = st.restr.wght;
  int logged = 0;
  NormalAdd na(st);
  for (int g = 1; g <= ar.ngroup; ++g) {
    int a = ar.at(g, 1), b = ar.at(g, 2);
    if (a < 1 || a > natom || b < 1 || b > natom) {
      rwarn(st, 5, line, "");
      continue;
    }
    if (a == b) {
      rwarn(st, 10, line);
      continue;
    }
    if (sigma <= 0.0f) {
      rwarn(st, 2, line);
      continue;
    }
    // After this swap a mixed pair has its anisotropic atom in a, which the last branch relies on
    // when it reads three diagonal terms from a and one B from b.
    if (!is_aniso(st, a) && is_aniso(st, b)) std::swap(a, b);
    const int pa = atom_p0(st, a), pb = atom_p0(st, b);
    int fa[6], fb[6], va[6], vb[6];
    bool any = false;
    // The six displacement parameters stand at offsets 5 to 10 of an atom; an isotropic atom keeps
    // its B in the first of them.
    for (int k = 0; k < 6; ++k) {
      va[k] = var_of(st, pa + 5 + k);
      vb[k] = var_of(st, pb + 5 + k);
      fa[k] = va[k] > 0;
      fb[k] = vb[k] > 0;
      any = any || fa[k] || fb[k];
    }
    if (!any) continue;
    // Pairs with a mean B below the threshold are left alone, unless dis_letter gives a non-blank
    // for either atom. With bmin 4, atoms at 3.0 and 4.5 add up to 7.5, below 8, and are skipped.
    const float bmin = st.restr.bmin_kind[BK_SIMUIJ];
    if (bmin > 0.0f && dis_letter(st, a) == ' ' && dis_letter(st, b) == ' ' &&
        bequiv(st, a) + bequiv(st, b) < 2.0f * bmin)
      continue;
    if (logged++ == 0) {
      rest_log(st, "");
      rest_log(st, rtrim(line));
    }
    const AtomRec& ra = atom_rec(st, a);
    const AtomRec& rb = atom_rec(st, b);
    rest_log(st, "");
    rest_log(st, fio::fmt("(A,A5,1X,A3,I5,A,A5,1X,A3,I5,A,F9.6)", {"SIM UIJ RESTRAIN: ", ptext::pad(ra.NAME, 5), ptext::pad(ra.RESNAM, 3), ra.NRES,
                                                                  "   &   ", ptext::pad(rb.NAME, 5), ptext::pad(rb.RESNAM, 3), rb.NRES, "   sig=",
                                                                  sigma}));
    float d[6];
    for (int k = 0; k < 6; ++k) d[k] = par_of(st, pa + 5 + k) - par_of(st, pb + 5 + k);
    // One pair of compared parameters: derivatives +1 and -1.
    auto add = [&](int k, float w, float delta) {
      if (fa[k]) {
        na.rhs(va[k], -w * delta);
        na.diag(va[k], w);
      }
      if (fb[k]) {
        na.rhs(vb[k], w * delta);
        na.diag(vb[k], w);
      }
      if (fa[k] && fb[k]) na.pair_spill(va[k], vb[k], -0.98f * w);
    };
    const bool an_a = is_aniso(st, a), an_b = is_aniso(st, b);
    if (an_a && an_b) {
      const float s = sigma / w_all;
      float r[6], du[6];
      for (int k = 0; k < 6; ++k) {
        // Dividing by nk turns a stored parameter into U, so ck scales a stored difference
        // straight to units of sigma, and its square is the weight on the stored parameter.
        const float ck = 1.0f / (s * nk[static_cast<size_t>(k)]);
        r[k] = ck * d[k];
        du[k] = d[k] / nk[static_cast<size_t>(k)];
        if (fa[k] || fb[k]) {
          add(k, ck * ck, d[k]);
          count_restraint(st, RC_SIMUIJ, r[k]);
        }
      }
      std::string l1 = "DEL_UIJ =  ", l2 = "DUIJ/SIG= ";
      for (int k = 0; k < 6; ++k) {
        l1 += fio::fmt_f(du[k], 10, 6);
        l2 += fio::fmt_f(r[k], 10, 3);
      }
      rest_log(st, l1);
      rest_log(st, l2);
    } else if (!an_a && !an_b) {
      if (!fa[0] && !fb[0]) continue;
      // B = 8 pi^2 U, so a sigma of 0.01 in U becomes about 0.79 in B when wght is 1.
      const float s = kEightPi2 * sigma / w_all;
      add(0, 1.0f / (s * s), d[0]);
      count_restraint(st, RC_SIMUIJ, d[0] / s);
      rest_log(st, fio::fmt("(A,F11.6,A,F11.6,A,F11.6)", {"U1=", par_of(st, pa + 5) / kEightPi2, "  U2=",
                                                          par_of(st, pb + 5) / kEightPi2, "  DEL/SIG=", d[0] / s}));
    } else if (fb[0]) {
      // Only the isotropic atom receives equations: the anisotropic one acts as a fixed target and
      // is not pulled towards the isotropic value. If that B is not refined, the pair adds
      // nothing.
      const float s = kEightPi2 * sigma / w_all, w = 1.0f / (s * s);
      // One third of the diagonal terms on the crystal axes.
      float tr = 0.0f;
      for (int k = 0; k < 3; ++k) tr += par_of(st, pa + 5 + k) / nk[static_cast<size_t>(k)];
      const float biso_b = par_of(st, pb + 5);
      const float delta = kEightPi2 * tr / 3.0f - biso_b;
      na.rhs(vb[0], w * delta);
      na.diag(vb[0], w);
      count_restraint(st, RC_SIMUIJ, delta / s);
      rest_log(st, fio::fmt("(A,F11.6,A,F11.6,A,F11.6)", {"U2iso=", biso_b / kEightPi2, "  DEL_Uiso=",
                                                          delta / kEightPi2, "  DEL/SIG=", delta / s}));
    }
  }
}

// mode chooses the populations: 1 takes k = 1..2, 2 takes k = 3..37 and 3 takes all 37. Population
// k stands at offset 10 + k of an atom. Unlike in res_simuij, one atom number out of range refuses
// the whole line, not just the pairs it belongs to.
void res_simplm(ZernaState& st, float sigma, int mode, const std::string& line) {
  AtomRead& ar = st.atomread;
  const Restr& rs = st.restr;
  const int n = ar.ngroup;
  if (n < 2) return;
  const int natom = st.params.NATOM;
  if (n > natom) return rwarn(st, 0, "more atoms listed than the model holds", line);
  const float bmin = rs.bmin_kind[mode == 1 ? BK_SIMVAL : BK_SIMPLM];
  if (bmin > 0.0f) {
    // One listed atom above the threshold, or with a non-blank dis_letter, is enough for the whole
    // line to act; the threshold is not applied atom by atom.
    bool ok = false;
    for (int g = 1; g <= n && !ok; ++g) {
      const int a = ar.at(g, 1);
      ok = a >= 1 && a <= natom && (dis_letter(st, a) != ' ' || bequiv(st, a) > bmin);
    }
    if (!ok) return;
  }
  if (sigma <= 0.0f) return rwarn(st, 2, line, "sigma=" + fio::fmt_f(sigma, 12, 6));
  if (rs.wght == 0.0f || rs.wght_simval + rs.wght_simplm == 0.0f) return;
  const int k0 = mode == 2 ? 3 : 1, k1 = mode == 1 ? 2 : 37;
  float s[38], w[38];
  for (int k = 1; k <= 37; ++k) {
    // The floor keeps a zero class weight from dividing by zero: sigma 0.05 with wght 1 then gives
    // s = 50000, so the term stays in the loop with almost no weight. Slot 0 of both arrays is
    // unused.
    s[k] = sigma / rs.wght / std::max(1e-6f, k <= 2 ? rs.wght_simval : rs.wght_simplm);
    w[k] = 1.0f / (s[k] * s[k]);
  }
  std::vector<int> atoms(static_cast<size_t>(n));
  for (int g = 1; g <= n; ++g) {
    atoms[static_cast<size_t>(g - 1)] = ar.at(g, 1);
    if (ar.at(g, 1) < 1 || ar.at(g, 1) > natom) return rwarn(st, 5, line, "");
  }
  for (int a : atoms) {
    const AtomRec& r = atom_rec(st, a);
    const std::string t1 = rtrim(line) + "  => atom:" + fullatom(st, a);
    if (mode == 1 && r.VLINK > 0) rwarn(st, 19, t1);
    if (mode == 2 && r.MLINK > 0) rwarn(st, 20, t1);
    if (mode == 3 && (r.MLINK > 0 || r.VLINK > 0)) rwarn(st, 21, t1);
  }
  // Which populations take part: refined for at least two listed atoms.
  std::vector<std::array<char, 38>> active(static_cast<size_t>(n));
  for (int k = k0; k <= k1; ++k) {
    int refined = 0;
    for (size_t m = 0; m < atoms.size(); ++m) {
      active[m][static_cast<size_t>(k)] = static_cast<char>(flag_of(st, atom_p0(st, atoms[m]) + 10 + k) != 0);
      refined += active[m][static_cast<size_t>(k)];
    }
    if (refined == 1)
      for (auto& row : active) row[static_cast<size_t>(k)] = 0;
  }
  int nactive = 0;
  for (const auto& row : active) {
    bool any = false;
    for (int k = k0; k <= k1; ++k) any = any || row[static_cast<size_t>(k)];
    nactive += any;
  }
  if (nactive < 2) return;
  rest_log(st, "");
  rest_log(st, rtrim(line));
  // Populations are compared per fully occupied site; the derivative of
  // f(t) x P with respect to P is f(t).
  auto site = [&](int a) {
    const AtomRec& r = atom_rec(st, a);
    // With OCC 0.25 and MULT 0.5 the site is half occupied and the factor is 2, so a stored
    // population of 3 is compared as 6. The 0.01 floor limits the factor to 100 for nearly empty
    // sites.
    return 1.0f / std::max(0.01f, r.MULT > 0.0f ? r.OCC / r.MULT : r.OCC);
  };
  NormalAdd na(st);
  int total = 0;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const int ti = atoms[static_cast<size_t>(i)], tj = atoms[static_cast<size_t>(j)];
      const float fi = site(ti), fj = site(tj);
      const int pi = atom_p0(st, ti), pj = atom_p0(st, tj);
      int count = 0;
      float psum = 0.0f, r1 = 0.0f, pv_i = 0.0f, pv_j = 0.0f;
      for (int k = k0; k <= k1; ++k) {
        const float a = fi * par_of(st, pi + 10 + k), b = fj * par_of(st, pj + 10 + k);
        // The first population and its ratio are kept ahead of the test for refined variables, so
        // the mode 1 log line has them even when only k = 2 is refined.
        if (k == 1) {
          pv_i = a;
          pv_j = b;
        }
        const float delta = b - a, r = delta / s[k];
        if (k == 1) r1 = r;
        const int vi = var_of(st, pi + 10 + k), vj = var_of(st, pj + 10 + k);
        if (vi + vj == 0) continue;
        if (vi > 0) {
          // delta is b - a, so its derivative is -fi for the population of atom i and +fj for that
          // of atom j, which gives the opposite signs of the two right-hand sides.
          na.rhs(vi, w[k] * delta * fi);
          na.diag(vi, w[k] * fi * fi);
        }
        if (vj > 0) {
          na.rhs(vj, -w[k] * delta * fj);
          na.diag(vj, w[k] * fj * fj);
        }
        if (vi > 0 && vj > 0) na.pair_spill(vi, vj, -0.99f * w[k] * fi * fj);
        ++count;
        psum += r * r;
      }
      total += count;
      sum += psum;
      if (count == 0) continue;
      if (mode == 1)
        rest_log(st, fio::fmt("(2A14,A,F9.5,A,F9.5,A,F7.2)", {fullatom(st, ti), fullatom(st, tj), "PV1=", pv_i, " PV2=",
                                                            pv_j, " DEL/SIG=", r1}));
      else
        rest_log(st, fio::fmt("(2A14,A,I2,A,F7.3)", {fullatom(st, ti), fullatom(st, tj), " Nrestr=", count, "  gof=",
                                                     std::sqrt(psum / static_cast<float>(count))}));
    }
  if (total > 1) {
    auto sig = [](float x) { return x > 99.0f ? fio::fmt_f(x, 9, 0) : fio::fmt_f(x, 9, 5); };
    rest_log(st, ptext::pad(line, 6).substr(0, 6) + fio::fmt("(A,I3,A,I3)", {"  Nat=", nactive, "  Nrestr=", total}) +
                     " sigPV=" + sig(s[1]) + " sigPlm" + sig(s[3]) +
                     fio::fmt("(A,F7.3)", {"   gof=", std::sqrt(sum / static_cast<float>(total))}));
  }
  st.restr.nrest_class[RC_SIMPLM] += total;
  st.restr.sumsq_class[RC_SIMPLM] += sum;
}

void res_simkp1(ZernaState& st, float sigma, const std::string& line) { simkappa(st, sigma, line, false); }

void res_simkp2(ZernaState& st, float sigma, const std::string& line) { simkappa(st, sigma, line, true); }

// kappa and kappa' of one set are drawn together. When both are refined this adds a coupled pair;
// when only one is, the work goes to res_k1 or res_k2 with the midpoint as target, so 1.00 and
// 0.90 give 0.95. e is the place in the atom list of the line, and a value of 1 prints the
// heading.
void res_simk12(ZernaState& st, float sigma, int atom, const std::string& line, int e) {
  if (atom < 1 || atom > st.params.NATOM) return;
  const int k = atom_rec(st, atom).KAPSET;
  if (k == 0) return warning(st, UNIT_RESTRAINTS_LOG, "RKP1=0", rtrim(line));
  const int pk = kappa_pos(st, k, false), pk2 = kappa_pos(st, k, true);
  const int vk = var_of(st, pk), vk2 = var_of(st, pk2);
  if (vk + vk2 == 0) return;
  // A zero sigma does not get this far from a restraint line, as dispatch_sim refuses it before
  // the call.
  if (sigma < 0.0f) return rwarn(st, 2, line);
  const float s = sigma / st.restr.wght, w = 1.0f / (s * s);
  const float kap = par_of(st, pk), kap2 = par_of(st, pk2);
  const float target = (kap + kap2) * 0.5f;
  if (e == 1) {
    rest_log(st, "");
    rest_log(st, rtrim(line) + "      KP1 - KP2 = 0. +/- sigma");
  }
  std::string s7;
  zlib::prt_num7(s7, sigma);
  const int katoms = static_cast<size_t>(k - 1) < st.params.KATOMS.size() ? st.params.KATOMS[static_cast<size_t>(k - 1)] : 0;
  rest_log(st, "");
  rest_log(st, fio::fmt("(A14,A,F8.5,3X,A,F8.5,3X,A,A,A,I4)",
                        {fullatom(st, atom), "KP1=", kap, "KP2=", kap2, " sigK=", s7, "  #atoms=", katoms}));
  if (vk > 0 && vk2 == 0) return res_k1(st, target, sigma, atom, line, e + 1);
  if (vk2 > 0 && vk == 0) return res_k2(st, target, sigma, atom, line, e + 1);
  const float delta = kap - kap2;
  NormalAdd na(st);
  na.rhs(vk, -w * delta);
  na.diag(vk, w);
  na.rhs(vk2, w * delta);
  na.diag(vk2, w);
  na.pair_spill(vk, vk2, -0.98f * w);
  rest_log(st, fio::fmt("(A14,4X,A,F11.6)", {fullatom(st, atom), "SIMK12   DEL/SIG=", delta / s}));
}

}  // namespace zerna
