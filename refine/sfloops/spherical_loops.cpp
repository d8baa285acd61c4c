// Reflection loops of spherical independent atoms: six-Gaussian X-ray
// scatterers (with derivatives, and calculated values only) and neutron
// scattering lengths (with derivatives, and the bare structure factors of a
// list of rows).
#include <algorithm>
#include <cmath>
#include <string>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "reflections/refl_records.h"
#include "scattering/constrained_derivs.h"
#include "scattering/extinction.h"
#include "scattering/gram_charlier.h"
#include "scattering/neutron_lengths.h"
#include "scattering/radial_functions.h"
#include "sfloops/atom_sum.h"
#include "sfloops/loop_frame.h"
#include "sfloops/pass_model.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Largest variable number over the positions of one class, 0 when none
// (class_max of the multipolar loops counts an empty class as refined).
int32_t class_max0(const std::vector<int32_t>& kiref, const std::vector<int32_t>& idx) {
  int32_t m = 0;
  for (int32_t p : idx)
    if (p >= 1 && static_cast<size_t>(p) <= kiref.size()) m = std::max(m, kiref[static_cast<size_t>(p - 1)]);
  return m;
}

std::string pad4(const std::string& s) {
  std::string r = s.substr(0, std::min<size_t>(4, s.size()));
  r.resize(4, ' ');
  return r;
}

// Derivatives of one spherical atom.
struct SphDerivs {
  float x[2][3];
  float u[2][6];
  float occ[2];
  float eta[2];
  float anh[2][74];
};

// One spherical atom over the listed operators: per operator
// Aop = a C - c b S and Bop = b C + c a S, (C, S) the phase pair with the
// anisotropic and Gram-Charlier factors; g the f'' term without eta, for
// the eta derivative. A0, B0 receive the terms of a0 (the scattering
// without dispersion) when wanted.
// The operator loop repeats the head of sf::atom_ops (atom_sum.h) on
// purpose: each atom kind keeps its own inlined loop, free of the other's work.
template <bool Deriv>
void sph_atom(const sf::Model& m, int ia, const float* h, float s2, float a, float b, float cf, float g,
              float a0, const sf::Switches& sw, sf::Sums& sums, SphDerivs* d, bool nodisp) {
  const sf::Atom& at = m.atom[static_cast<size_t>(ia)];
  const bool aniso = at.utype > 1;
  const bool anh = at.anh >= 0 && m.anh_coef[static_cast<size_t>(at.anh)] != nullptr;
  const float* Cc = anh ? m.anh_coef[static_cast<size_t>(at.anh)] : nullptr;
  if (Deriv) {
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 3; ++i) d->x[k][i] = 0.0f;
      for (int i = 0; i < 6; ++i) d->u[k][i] = 0.0f;
      d->occ[k] = d->eta[k] = 0.0f;
      if (anh)
        for (int i = 0; i < m.nterm; ++i) d->anh[k][i] = 0.0f;
    }
  }
  float q[6], w[74];
  float Aat = 0.0f, Bat = 0.0f;
  for (const SymOp& op : m.ops) {
    float hr[3];
    hr[0] = op.S[0][0] * h[0] + op.S[0][1] * h[1] + op.S[0][2] * h[2];
    hr[1] = op.S[1][0] * h[0] + op.S[1][1] * h[1] + op.S[1][2] * h[2];
    hr[2] = op.S[2][0] * h[0] + op.S[2][1] * h[1] + op.S[2][2] * h[2];
    const float phi = kTwoPiF * (h[0] * op.t[0] + h[1] * op.t[1] + h[2] * op.t[2] + hr[0] * at.x[0] +
                                 hr[1] * at.x[1] + hr[2] * at.x[2]);
    float C = std::cos(phi), S = std::sin(phi);
    if (aniso || anh) {
      q[0] = hr[0] * hr[0];
      q[1] = hr[1] * hr[1];
      q[2] = hr[2] * hr[2];
      q[3] = hr[0] * hr[1];
      q[4] = hr[0] * hr[2];
      q[5] = hr[1] * hr[2];
    }
    if (aniso) {
      float E = -(at.b[0] * q[0] + at.b[1] * q[1] + at.b[2] * q[2] + at.b[3] * q[3] + at.b[4] * q[4] +
                  at.b[5] * q[5]);
      if (E < -50.0f) E = -50.0f;
      const float T = std::exp(E);
      C *= T;
      S *= T;
    }
    const float C0 = C, S0 = S;
    if (anh) {
      float gr, gi;
      gramcharlier(hr, q, gr, gi, w, Cc, m.nmax);
      C = C0 * gr - S0 * gi;
      S = S0 * gr + C0 * gi;
    }
    const float Aop = a * C - cf * b * S;
    const float Bop = b * C + cf * a * S;
    Aat += Aop;
    Bat += Bop;
    if (nodisp) {
      sums.A0 += static_cast<double>(C * a0);
      sums.B0 += static_cast<double>(cf * S * a0);
    }
    if (!Deriv) continue;
    if (sw.occ) {
      d->occ[0] += Aop;
      d->occ[1] += Bop;
    }
    if (sw.xyz) {
      const float pa = -(a * S + cf * b * C), pb = cf * a * C - b * S;
      for (int i = 0; i < 3; ++i) {
        d->x[0][i] += pa * hr[i];
        d->x[1][i] += pb * hr[i];
      }
    }
    if (sw.uij) {
      if (aniso) {
        for (int k = 0; k < 6; ++k) {
          d->u[0][k] -= q[k] * Aop;
          d->u[1][k] -= q[k] * Bop;
        }
      } else {
        d->u[0][0] += Aop;
        d->u[1][0] += Bop;
      }
    }
    if (sw.anh && anh) {
      // A = alpha C + beta S, B = gamma C + delta S.
      const float al = a, be = -cf * b, ga = b, de = cf * a;
      const float peA = al * C0 + be * S0, poA = be * C0 - al * S0;
      const float peB = ga * C0 + de * S0, poB = de * C0 - ga * S0;
      for (int k = 0; k < m.nterm; ++k) {
        const bool odd = k < 10 || (k >= 25 && k < 46);
        d->anh[0][k] += (odd ? poA : peA) * w[k];
        d->anh[1][k] += (odd ? poB : peB) * w[k];
      }
    }
    if (sw.eta) {
      d->eta[0] -= cf * g * S;
      d->eta[1] += g * C;
    }
  }
  sums.A += static_cast<double>(Aat);
  sums.B += static_cast<double>(Bat);
  if (!Deriv) return;
  if (sw.xyz)
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) d->x[k][i] *= kTwoPiF;
  if (sw.uij && !aniso) {
    d->u[0][0] *= -s2;
    d->u[1][0] *= -s2;
  }
}

enum class SphKind { gauss, neutron };

struct SphClass {
  int32_t msca, mxyz, muij, mu11, mocc, mfmu, mbov, mext, msol, manh;
  int32_t mkp1, mkp2, mplm, mval, mp00;
};

SphClass sph_classes(const ZernaState& st) {
  const auto& k = st.refinement.KIREF;
  const Indices& x = st.indices;
  SphClass c{};
  c.msca = class_max0(k, x.scale);
  c.mxyz = class_max0(k, x.xyz);
  c.muij = class_max0(k, x.uij);
  c.mu11 = class_max0(k, x.u11);
  c.mocc = class_max0(k, x.occ);
  c.mfmu = class_max0(k, x.fmult);
  c.mbov = class_max0(k, x.boverall);
  c.mext = class_max0(k, x.extinct);
  c.msol = class_max0(k, x.solvt);
  c.manh = st.param_anh.NANH > 0 ? class_max0(k, x.anhar) : 0;
  c.mkp1 = class_max0(k, x.p_kappa1);
  c.mkp2 = class_max0(k, x.p_kappa2);
  c.mplm = class_max0(k, x.ind_plm);
  c.mval = class_max0(k, x.ind_pval);
  c.mp00 = class_max0(k, x.p00);
  return c;
}

// Neutron scattering length of every atom (fm), by its chemical type, and
// the sum of occupancy/multiplicity times the length.
std::vector<float> neutron_lengths(ZernaState& st) {
  const Params& p = st.params;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  std::vector<float> b(static_cast<size_t>(std::max(natom, 0)), 0.0f);
  float f000 = 0.0f;
  for (int a = 0; a < natom; ++a) {
    const AtomRec& r = p.ATOME[static_cast<size_t>(a)];
    float bl = 0.0f;
    get_scat_neutron(st, pad4(r.CHEM), bl);
    b[static_cast<size_t>(a)] = bl;
    f000 += r.OCC / r.MULT * bl;
  }
  st.loofmodule.neutron_f000 = f000;
  return b;
}

// The pass with derivatives of both spherical kinds.
void sph_pass(ZernaState& st, SphKind kind) {
  const bool neutron = kind == SphKind::neutron;
  st.io.to_check(neutron ? "Entering LOOF_NEUTRON: compute Fcalc & normal matrix"
                         : "Entering LOOF_GAUSPH: compute Fcalc & normal matrix");
  const SphClass c = sph_classes(st);
  if (!neutron) {
    // Only the isotropic overall displacement has a derivative here.
    bool aniso_over = false;
    const auto& k = st.refinement.KIREF;
    for (size_t i = 0; i < st.indices.boverall.size(); ++i) {
      const int p = st.indices.boverall[i];
      const bool ref = p >= 1 && static_cast<size_t>(p) <= k.size() && k[static_cast<size_t>(p - 1)] > 0;
      if (ref && (i > 0 || st.params.UOVERMODE == 2)) aniso_over = true;
    }
    if (aniso_over) errorw(st, 0, "", "refinement of Uoverall anisotropic", "is not yet implemented with GAUSS option");
  }
  const bool ext_now = sf::extinction_wanted(st);
  int32_t& ext_switch = neutron ? st.loofmodule.ext_on_neutron : st.loofmodule.ext_on_gauss;
  if (ext_now) ext_switch = 1;
  if (c.mkp1 > 0 || c.mkp2 > 0 || c.mplm > 0 || c.mval > 0 || c.mp00 > 0) {
    if (neutron)
      errorw(st, 0, "", "You are refining  Structure versus Neutron radiation data",
             "Multipoles, Valence Populations & KAPPAS  cannot be refined");
    errorw(st, 0, " Unexpected error occurs in loof_sph", " Multipolar parameters shouldn't be refined here");
  }
  st.io.to_check(neutron ? "  parameters are refined or not : " : " info for parameters refined or not  ");
  st.io.to_check("MSCA MXYZ MUIJ MU11 MOCC MFMU MBOV MEXT MSOL MANH");
  st.io.to_check(fio::fmt("(10I5)", {c.msca, c.mxyz, c.muij, c.mu11, c.mocc, c.mfmu, c.mbov, c.mext, c.msol, c.manh}));
  std::vector<float> blen;
  if (neutron) blen = neutron_lengths(st);

  sf::Model m;
  sf::BuildRules rules;
  sf::build_model(st, rules, m);
  sf::Frame f;
  sf::frame_setup(st, neutron ? sf::Variant::neutron : sf::Variant::gauss, ext_switch != 0, f);
  const float cf = st.symmmodule.CENTRO != 0 ? 0.0f : 1.0f;
  sf::Switches sw;
  sw.xyz = c.mxyz > 0;
  sw.uij = c.muij > 0;
  sw.occ = c.mocc > 0;
  sw.eta = !neutron && c.mfmu > 0;
  sw.anh = m.anh_coef.size() > 0;
  st.data.noutlier = 0;
  sf::Targets tg;
  sf::targets_begin(st, tg);

  const Indices& x = st.indices;
  const ScaFacts& sfac = st.scafacts;
  const size_t npar = std::max(st.refinement.KIREF.size(), static_cast<size_t>(std::max(st.param_ref.NPAR, 0)));
  std::vector<float> dA(npar), dB(npar), D(npar);
  std::vector<float> overall(static_cast<size_t>(f.ns) + 15, 0.0f);
  std::vector<float> f0(static_cast<size_t>(std::max(m.ntype, 0)));
  std::vector<float> wocc(static_cast<size_t>(m.natom)), wanh(static_cast<size_t>(m.nterm) * m.anh_coef.size());
  const int no = st.params.NSCALE + 15;
  SphDerivs d;
  const int nrefl = std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size()));
  const int nlam = std::max(sfac.nlam_tab, 1);
  for (int ir = 0; ir < nrefl; ++ir) {
    Reflection& rf = st.data.refl[static_cast<size_t>(ir)];
    sf::Obs o;
    o.s = rf.sint;
    o.s2 = o.s * o.s;
    sf::frame_scale(f, o.s);
    std::fill(dA.begin(), dA.end(), 0.0f);
    std::fill(dB.begin(), dB.end(), 0.0f);
    if (!neutron)
      for (int t = 0; t < m.ntype && t < sfac.ntab; ++t)
        f0[static_cast<size_t>(t)] = fdifus(o.s2, sfac.gauss(t));
    const int wl = std::min(std::max(rf.iwavl, 1), nlam) - 1;
    const float h[3] = {rf.h, rf.k, rf.l};
    sf::Sums sums;
    const bool deriv = rf.free != 1;
    for (int ia = 0; ia < m.natom; ++ia) {
      const sf::Atom& at = m.atom[static_cast<size_t>(ia)];
      // An occupancy of magnitude below 1e-5 is held at 1e-5 for the weight
      // and the divisor of the occupancy derivative.
      const float op = std::fabs(at.occ) < 1.0e-5f ? 1.0e-5f : at.occ;
      const float w = op / at.mult;
      float a = 0.0f, b = 0.0f, g = 0.0f;
      const int t = at.type;
      if (neutron) {
        a = w * blen[static_cast<size_t>(ia)];
      } else if (t >= 0 && t < sfac.ntab) {
        const bool anom = sfac.fdifanom.size() >= static_cast<size_t>(sfac.nlam_tab) * sfac.ntab * 2 && sfac.nlam_tab > 0;
        const float fpr = anom ? sfac.fprime(t, wl) : 0.0f;
        g = w * (anom ? sfac.fsecond(t, wl) : 0.0f);
        a = w * (f0[static_cast<size_t>(t)] + fpr);
        b = f.eta * g;
      }
      if (at.utype <= 1) {
        const float T = explim(-at.b[0] * o.s2);
        a *= T;
        b *= T;
        g *= T;
      }
      if (!deriv) {
        sph_atom<false>(m, ia, h, o.s2, a, b, cf, g, 0.0f, sw, sums, nullptr, false);
        continue;
      }
      sph_atom<true>(m, ia, h, o.s2, a, b, cf, g, 0.0f, sw, sums, &d, false);
      const int P = at.pos;
      if (P <= 0) continue;
      float* a0 = dA.data() + (P - 1);
      float* b0 = dB.data() + (P - 1);
      if (sw.occ) {
        a0[3] += d.occ[0] / op;
        b0[3] += d.occ[1] / op;
      }
      if (sw.xyz)
        for (int i = 0; i < 3; ++i) {
          a0[i] += d.x[0][i];
          b0[i] += d.x[1][i];
        }
      if (sw.uij) {
        const int nk = at.utype > 1 ? 6 : 1;
        for (int k = 0; k < nk; ++k) {
          a0[4 + k] += d.u[0][k];
          b0[4 + k] += d.u[1][k];
        }
      }
      if (sw.eta && f.ns >= 1) {
        dA[static_cast<size_t>(f.ns - 1)] += d.eta[0];
        dB[static_cast<size_t>(f.ns - 1)] += d.eta[1];
      }
      if (sw.anh && at.anh >= 0)
        for (int k = 0; k < m.nterm; ++k) {
          const size_t idx = static_cast<size_t>(at.anh) * m.nterm + static_cast<size_t>(k);
          if (idx >= x.anhar.size()) break;
          dA[static_cast<size_t>(x.anhar[idx] - 1)] += d.anh[0][k];
          dB[static_cast<size_t>(x.anhar[idx] - 1)] += d.anh[1][k];
        }
    }
    o.A = sums.A;
    o.B = sums.B;
    const bool accepted = sf::frame_observe(st, f, rf, o);
    if (neutron) {
      float amp = 0.0f, ang = 0.0f;
      phase(static_cast<float>(o.A), static_cast<float>(o.B), amp, ang);
      rf.phase_calc = ang;
      rf.phase_noanom = ang;
      rf.ycalc_noanom = o.Yc;
    }
    if (!accepted) continue;
    const float dA_eta = f.ns >= 1 ? dA[static_cast<size_t>(f.ns - 1)] : 0.0f;
    const float dB_eta = f.ns >= 1 ? dB[static_cast<size_t>(f.ns - 1)] : 0.0f;
    sf::frame_overall(f, rf, o, dA_eta, dB_eta, overall.data());
    if (neutron && f.ns >= 1) overall[static_cast<size_t>(f.ns - 1)] = 10000.0f;
    std::copy(o.d_uover, o.d_uover + 6, overall.begin() + f.ns);
    std::copy(o.d_solv, o.d_solv + 2, overall.begin() + f.ns + 6);
    std::copy(o.d_ext, o.d_ext + 7, overall.begin() + f.ns + 8);
    std::fill(D.begin(), D.end(), 0.0f);
    for (size_t k = 0; k < x.scale_all.size() && k < overall.size(); ++k) {
      const int p = x.scale_all[k];
      if (p >= 1 && static_cast<size_t>(p) <= npar) D[static_cast<size_t>(p - 1)] = overall[k];
    }
    for (size_t p = static_cast<size_t>(std::max(no, 0)); p < npar; ++p) D[p] = o.YA * dA[p] + o.YB * dB[p];
    if (sw.occ) {
      for (size_t k = 0; k < x.occ.size() && k < wocc.size(); ++k) wocc[k] = D[static_cast<size_t>(x.occ[k] - 1)];
      fcalc_constr_occ(st.params, wocc.data());
      for (size_t k = 0; k < x.occ.size() && k < wocc.size(); ++k) D[static_cast<size_t>(x.occ[k] - 1)] = wocc[k];
    }
    if (st.pointsym_anh.NSYMANH > 0 && !wanh.empty()) {
      const size_t n = std::min(wanh.size(), x.anhar.size());
      for (size_t k = 0; k < n; ++k) wanh[k] = D[static_cast<size_t>(x.anhar[k] - 1)];
      poinsym_anh(st, wanh.data(), m.nterm, static_cast<int>(m.anh_coef.size()));
      for (size_t k = 0; k < n; ++k) D[static_cast<size_t>(x.anhar[k] - 1)] = wanh[k];
    }
    float r = 0.0f;
    sf::accumulate_reflection(st, tg, D.data(), rf.yobs, o.Yc, rf.sigma_w, r);
  }
  sf::targets_end(st);
  st.io.to_check(neutron ? "... Done LOOF_NEUTRON " : "... Done LOOF_GAUSPH ");
}

}  // namespace

void loof_gausph(ZernaState& st) { sph_pass(st, SphKind::gauss); }
void loof_neutron(ZernaState& st) { sph_pass(st, SphKind::neutron); }

void l_loof_gausph(ZernaState& st) {
  st.io.to_check("Entering L_LOOF_GAUSPH:  compute Fcalc's");
  alloc_deriv(st);
  sf::Model m;
  sf::BuildRules rules;
  sf::build_model(st, rules, m);
  float sumext = 0.0f;
  for (float v : st.params.EXTINC) sumext += v * v;
  sf::Frame f;
  sf::frame_setup(st, sf::Variant::gauss, sumext > 0.0f, f);
  const float cf = st.symmmodule.CENTRO != 0 ? 0.0f : 1.0f;
  const int n = f.n;
  st.data.noutlier = 0;
  const ScaFacts& sfac = st.scafacts;
  std::vector<float> f0(static_cast<size_t>(std::max(m.ntype, 0)));
  const int nlam = std::max(sfac.nlam_tab, 1);
  const bool anom = sfac.fdifanom.size() >= static_cast<size_t>(sfac.nlam_tab) * sfac.ntab * 2 && sfac.nlam_tab > 0;
  sf::Switches sw;
  const int nrefl = std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size()));
  for (int ir = 0; ir < nrefl; ++ir) {
    Reflection& rf = st.data.refl[static_cast<size_t>(ir)];
    const float s = rf.sint, s2 = s * s;
    sf::frame_scale(f, s);
    for (int t = 0; t < m.ntype && t < sfac.ntab; ++t) f0[static_cast<size_t>(t)] = fdifus(s2, sfac.gauss(t));
    const int wl = std::min(std::max(rf.iwavl, 1), nlam) - 1;
    const float h[3] = {rf.h, rf.k, rf.l};
    sf::Sums sums;
    for (int ia = 0; ia < m.natom; ++ia) {
      const sf::Atom& at = m.atom[static_cast<size_t>(ia)];
      if (std::fabs(at.occ) < 1.0e-5f) continue;
      const int t = at.type;
      if (t < 0 || t >= sfac.ntab) continue;
      const float w = at.occ / at.mult;
      float fa = w * f0[static_cast<size_t>(t)];
      float fpr = anom ? w * sfac.fprime(t, wl) : 0.0f;
      float fsec = anom ? w * f.eta * sfac.fsecond(t, wl) : 0.0f;
      if (at.utype <= 1) {
        const float T = std::exp(std::max(-s2 * at.b[0], -40.0f));
        fa *= T;
        fpr *= T;
        fsec *= T;
      }
      sph_atom<false>(m, ia, h, s2, fa + fpr, fsec, cf, 0.0f, fa, sw, sums, nullptr, true);
    }
    if (f.mask) {
      const float g = f.ksol * explim(-s2 * f.bsol) / f.m;
      sums.A += static_cast<double>(g * rf.fsolv_a);
      sums.B += static_cast<double>(g * rf.fsolv_b);
    }
    const float Q = std::pow(f.m * f.ks, static_cast<float>(n));
    float F = 0.0f, F0 = 0.0f, ph = 0.0f, ph0 = 0.0f;
    phase(static_cast<float>(sums.A), static_cast<float>(sums.B), F, ph);
    phase(static_cast<float>(sums.A0), static_cast<float>(sums.B0), F0, ph0);
    float yc = n == 2 ? Q * F * F : Q * F;
    float y0 = n == 2 ? Q * F0 * F0 : Q * F0;
    if (f.expsolv) {
      const float fac = 1.0f - f.ksol * std::exp(-s2 * f.bsol);
      yc *= fac;
      y0 *= fac;
    }
    float y = 1.0f;
    if (f.ext) {
      float tbar = rf.tbar, d1 = 0.0f, dext[7] = {0, 0, 0, 0, 0, 0, 0};
      ext_philip(st, s, f.ks, n, tbar, rf.beam_dir.data(), y, d1, dext, yc, y0);
    }
    rf.ycalc = yc;
    rf.phase_calc = ph;
    rf.ycalc_noanom = y0;
    rf.phase_noanom = ph0;
    rf.scale_k = Q;
    rf.extinction_y = y;
    if (rf.sigma_w > 0.0f ? std::fabs(rf.yobs - yc) / rf.sigma_w > f.delf : rf.yobs != yc) st.data.noutlier += 1;
  }
  st.io.to_check("... Done L_LOOF_GAUSPH");
}

void loof_fcal_neutron(ZernaState& st, int static_flag, std::vector<GenRefl>& rows, int nrows) {
  st.io.to_check("Entering LOOF_FCAL_NEUTRON: compute Fcalc ");
  const bool dynamic = static_flag == 0;
  const float cf = st.symmmodule.CENTRO != 0 ? 0.0f : 1.0f;
  std::vector<float> blen = neutron_lengths(st);
  sf::Model m;
  sf::BuildRules rules;
  rules.anharmonic = dynamic;
  sf::build_model(st, rules, m);
  if (!dynamic)
    for (sf::Atom& at : m.atom)
      for (float& v : at.b) v = 0.0f;
  const ChemTypes& ct = st.chemtypes;
  const int nrow = std::min<int>(nrows, static_cast<int>(rows.size()));
  sf::Switches sw;
  for (int r = 0; r < nrow; ++r) {
    GenRefl& g = rows[static_cast<size_t>(r)];
    const float h[3] = {static_cast<float>(g.gen_h), static_cast<float>(g.gen_k), static_cast<float>(g.gen_l)};
    const float s2 = g.gen_sint * g.gen_sint;
    sf::Sums sums;
    for (int t = 0; t < ct.NCHEMTYP; ++t) {
      float bt = 0.0f;
      get_scat_neutron(st, pad4(ct.CHEMTYP[static_cast<size_t>(t)]), bt);
      if (r == 0)
        st.io.to_check(fio::fmt("(A,F9.4,A,A)", {"neutron scattering factor", bt, "  for ",
                                                 pad4(ct.CHEMTYP[static_cast<size_t>(t)])}));
      for (int ia = 0; ia < m.natom; ++ia) {
        const sf::Atom& at = m.atom[static_cast<size_t>(ia)];
        if (at.type != t) continue;
        float a = at.occ / at.mult * bt;
        if (dynamic && at.utype <= 1) a *= explim(-at.b[0] * s2);
        sph_atom<false>(m, ia, h, s2, a, 0.0f, cf, 0.0f, 0.0f, sw, sums, nullptr, false);
      }
    }
    g.gen_a3 = static_cast<float>(sums.A);
    g.gen_b3 = static_cast<float>(sums.B);
  }
  st.io.to_check(" ... Done LOOF_FCAL_NEUTRON ");
}

}  // namespace zerna
