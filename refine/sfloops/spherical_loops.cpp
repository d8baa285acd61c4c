// Reflection loops of spherical independent atoms: six-Gaussian X-ray
// scatterers (with derivatives, and calculated values only) and neutron
// scattering lengths (with derivatives, and the bare structure factors of a
// list of rows). A spherical atom is summed by the multipolar kernel at
// level 1 (atom_sum.h).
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
#include "sfloops/deriv_pass.h"
#include "sfloops/loop_frame.h"
#include "sfloops/pass_model.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Largest variable number over the positions of one class, 0 when none
// (class_max of the multipolar loops counts an empty class as refined).
int32_t class_max0(const std::vector<int32_t>& kiref, const std::vector<int32_t>& idx) {
  // Positions are 1-based, and those outside kiref are ignored. With eight entries, positions 4, 0
  // and 9 yield kiref[3], or 0 when that is not positive.
  int32_t m = 0;
  for (int32_t p : idx)
    if (p >= 1 && static_cast<size_t>(p) <= kiref.size()) m = std::max(m, kiref[static_cast<size_t>(p - 1)]);
  return m;
}

// Makes a label exactly four characters, cut or filled with blanks: "Fe" becomes "Fe" and two
// blanks.
std::string pad4(const std::string& s) {
  std::string r = s.substr(0, std::min<size_t>(4, s.size()));
  r.resize(4, ' ');
  return r;
}

enum class SphKind { gauss, neutron };

// Largest variable number of each parameter class, 0 when nothing in the class is refined. The
// last five are the multipolar classes, gathered only so that sph_pass can refuse them.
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
  // The anharmonic positions count only while the model has anharmonic atoms.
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
    // MULT divides the occupancy: a fully occupied atom with MULT 2 and length 6 adds 3. The total
    // goes into the state, so calling this has an effect beyond the returned list.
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
      // Any refined element after the first means an anisotropic overall displacement; the first
      // one alone does so only in mode 2.
      if (ref && (i > 0 || st.params.UOVERMODE == 2)) aniso_over = true;
    }
    if (aniso_over) errorw(st, 0, "", "refinement of Uoverall anisotropic", "is not yet implemented with GAUSS option");
  }
  const bool ext_now = sf::extinction_wanted(st);
  int32_t& ext_switch = neutron ? st.loofmodule.ext_on_neutron : st.loofmodule.ext_on_gauss;
  // The switch lives in the state, one for each kind, and is set but not cleared here. Once
  // extinction was wanted, later passes of that kind keep it on, which is why frame_setup gets
  // ext_switch and not ext_now.
  if (ext_now) ext_switch = 1;
  if (c.mkp1 > 0 || c.mkp2 > 0 || c.mplm > 0 || c.mval > 0 || c.mp00 > 0) {
    if (neutron)
      errorw(st, 0, "", "You are refining  Structure versus Neutron radiation data",
             "Multipoles, Valence Populations & KAPPAS  cannot be refined");
    errorw(st, 0, " Unexpected error occurs in loof_sph", " Multipolar parameters shouldn't be refined here");
  }
  st.io.to_check(neutron ? "  parameters are refined or not : " : " info for parameters refined or not  ");
  st.io.to_check("MSCA MXYZ MUIJ MU11 MOCC MFMU MBOV MEXT MSOL MANH");
  // The values follow the order of the names printed just above; keep both lists in step.
  st.io.to_check(fio::fmt("(10I5)", {c.msca, c.mxyz, c.muij, c.mu11, c.mocc, c.mfmu, c.mbov, c.mext, c.msol, c.manh}));
  std::vector<float> blen;
  if (neutron) blen = neutron_lengths(st);

  sf::DerivPass ps;
  ps.kind = neutron ? sf::AtomKind::neutron : sf::AtomKind::gaussian;
  ps.centro = st.symmmodule.CENTRO != 0;
  ps.held_weight = true;
  ps.blen = std::move(blen);
  // Default rules: Gram-Charlier factors are applied, and populations are judged by size alone
  // because no refinement flags are passed.
  sf::BuildRules rules;
  sf::build_model(st, rules, ps.model);
  sf::frame_setup(st, neutron ? sf::Variant::neutron : sf::Variant::gauss, ext_switch != 0, ps.frame);
  ps.sw.xyz = c.mxyz > 0;
  ps.sw.uij = c.muij > 0;
  ps.sw.occ = c.mocc > 0;
  // Only the Gaussian kind takes this derivative; the neutron kind leaves it off even when mfmu is
  // positive.
  ps.sw.eta = !neutron && c.mfmu > 0;
  // Follows the presence of anharmonic atoms in the model, not whether their coefficients are
  // refined; c.manh is only printed.
  ps.sw.anh = !ps.model.anh_coef.empty();
  ps.occ_fold = ps.sw.occ;
  ps.gramc = st.pointsym_anh.NSYMANH > 0;
  st.data.noutlier = 0;
  sf::Targets tg;
  // targets_begin must come before derivative_pass and targets_end after it, as all three work on
  // the same pass.
  sf::targets_begin(st, tg);
  sf::derivative_pass(st, ps, tg);
  sf::targets_end(st);
  st.io.to_check(neutron ? "... Done LOOF_NEUTRON " : "... Done LOOF_GAUSPH ");
}

}  // namespace

void loof_gausph(ZernaState& st) { sph_pass(st, SphKind::gauss); }
void loof_neutron(ZernaState& st) { sph_pass(st, SphKind::neutron); }

// Forms each atom's scattering amplitude itself, per block of kLanes reflections, and leaves the
// sum over operators to atom_block. The missing-coefficient check comes first, before any
// calculation.
void l_loof_gausph(ZernaState& st) {
  st.io.to_check("Entering L_LOOF_GAUSPH:  compute Fcalc's");
  refuse_missing_gauss(st);
  alloc_deriv(st);
  sf::Model m;
  sf::BuildRules rules;
  sf::build_model(st, rules, m);
  float sumext = 0.0f;
  // Squares keep coefficients of opposite sign from cancelling: 0.3 and -0.3 give 0.18, so
  // extinction stays on. Here the stored values decide, not the switch that sph_pass keeps.
  for (float v : st.params.EXTINC) sumext += v * v;
  sf::Frame f;
  sf::frame_setup(st, sf::Variant::gauss, sumext > 0.0f, f);
  const bool centro = st.symmmodule.CENTRO != 0;
  st.data.noutlier = 0;
  const ScaFacts& sfac = st.scafacts;
  const int nt = std::min(std::max(m.ntype, 0), sfac.ntab);
  sf::LaneArray f0(static_cast<size_t>(std::max(nt, 0)));
  const int nlam = std::max(sfac.nlam_tab, 1);
  // The same completeness test as in radial_body; without a full table fpr and fsec stay zero.
  const bool anom = sfac.fdifanom.size() >= static_cast<size_t>(sfac.nlam_tab) * sfac.ntab * 2 && sfac.nlam_tab > 0;
  sf::Switches sw;
  sf::ReflBlock b;
  sf::AtomTerms at_t;
  int wl[sf::kLanes] = {};
  const int nrefl = std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size()));
  for (int r0 = 0; r0 < nrefl; r0 += sf::kLanes) {
    const Reflection* rows = st.data.refl.data() + r0;
    // Passing no RadialBlock skips the tabulated factors, which Gaussian scatterers do not use.
    // The call also sets b.n, which the next line relies on.
    sf::block_of(m, sfac, rows, std::min(sf::kLanes, nrefl - r0), false, b, nullptr);
    // Spare lanes reread the last row of the block, so a short final block does not read past the
    // reflection list.
    for (int i = 0; i < sf::kLanes; ++i) wl[i] = std::min(std::max(rows[std::min(i, b.n - 1)].iwavl, 1), nlam) - 1;
    // Scattering factors depend only on type and s, so they are formed once per block and shared
    // by all atoms of a type.
    for (int t = 0; t < nt; ++t)
      for (int i = 0; i < sf::kLanes; ++i) f0[static_cast<size_t>(t)][i] = fdifus(b.s2[i], sfac.gauss(t));
    sf::BlockSums sums;
    for (int ia = 0; ia < m.natom; ++ia) {
      const sf::Atom& at = m.atom[static_cast<size_t>(ia)];
      // Atoms with practically no occupancy are skipped; the test uses the magnitude, so negative
      // occupancies still count.
      if (std::fabs(at.occ) < 1.0e-5f) continue;
      const int t = at.type;
      if (t < 0 || t >= nt) continue;
      const float w = at.occ / at.mult;
      sf::vf fpr{}, fsec{};
      if (anom)
        for (int i = 0; i < sf::kLanes; ++i) {
          fpr[i] = w * sfac.fprime(t, wl[i]);
          // Only f'' carries the frame's eta factor; f' has the occupancy weight alone.
          fsec[i] = w * f.eta * sfac.fsecond(t, wl[i]);
        }
      sf::vf fa = w * f0[static_cast<size_t>(t)];
      if (at.utype <= 1) {
        sf::vf T;
        // B = 2 at s2 = 0.25 gives exp(-0.5), about 0.61. The upper bound of 88 keeps the
        // exponential finite in single precision for strongly negative B; the neutron loop stops
        // at 40.
        sf::vexp_clamped(-b.s2 * at.b[0], -40.0f, 88.0f, T);
        fa *= T;
        fpr *= T;
        fsec *= T;
      }
      // Amplitude, f' and f'' must already hold weight and isotropic damping here. Anisotropic
      // atoms arrive undamped.
      at_t.R[0] = fa;
      at_t.fp = fpr;
      at_t.etaf = fsec;
      if (centro)
        sf::atom_block<true, false, true>(m, ia, b, at_t, sw, sums, nullptr, 0.0f);
      else
        sf::atom_block<false, false, true>(m, ia, b, at_t, sw, sums, nullptr, 1.0f);
    }
    // Only the first b.n lanes are real reflections; going further would store and count the
    // repeated last one again.
    for (int i = 0; i < b.n; ++i) {
      Reflection& rf = st.data.refl[static_cast<size_t>(r0 + i)];
      sf::frame_calculated(st, f, rf, sums.A[i], sums.B[i], sums.A0[i], sums.B0[i], 1.0f);
      // With a positive sigma the deviation is measured in sigmas: yobs 100, ycalc 88 and sigma 2
      // give 6, an outlier when delf is below 6. Without one, any difference counts.
      if (rf.sigma_w > 0.0f ? std::fabs(rf.yobs - rf.ycalc) / rf.sigma_w > f.delf : rf.yobs != rf.ycalc)
        st.data.noutlier += 1;
    }
  }
  st.io.to_check("... Done L_LOOF_GAUSPH");
}

void loof_fcal_neutron(ZernaState& st, int static_flag, std::vector<GenRefl>& rows, int nrows) {
  st.io.to_check("Entering LOOF_FCAL_NEUTRON: compute Fcalc ");
  const bool dynamic = static_flag == 0;
  const bool centro = st.symmmodule.CENTRO != 0;
  std::vector<float> blen = neutron_lengths(st);
  sf::Model m;
  sf::BuildRules rules;
  rules.anharmonic = dynamic;
  sf::build_model(st, rules, m);
  // Atoms at rest: zero displacement values remove the damping of anisotropic atoms too, whose
  // utype is unchanged. The Gram-Charlier factors were already switched off through the rules.
  if (!dynamic)
    for (sf::Atom& at : m.atom)
      for (float& v : at.b) v = 0.0f;
  const ChemTypes& ct = st.chemtypes;
  const int nrow = std::min<int>(nrows, static_cast<int>(rows.size()));
  sf::Switches sw;
  sf::ReflBlock b;
  sf::AtomTerms at_t;
  for (int r0 = 0; r0 < nrow; r0 += sf::kLanes) {
    // The rows are GenRefl records, so the lanes are filled by hand instead of by block_of; b.n
    // must be set before block_finish pads the rest.
    b.n = std::min(sf::kLanes, nrow - r0);
    for (int i = 0; i < b.n; ++i) {
      const GenRefl& g = rows[static_cast<size_t>(r0 + i)];
      sf::block_lane(b, i, static_cast<float>(g.gen_h), static_cast<float>(g.gen_k), static_cast<float>(g.gen_l),
                     g.gen_sint);
    }
    sf::block_finish(m, b);
    sf::BlockSums sums;
    // Going by type looks each length up once per block rather than once per atom. Atoms whose
    // type matches no entry add nothing.
    for (int t = 0; t < ct.NCHEMTYP; ++t) {
      float bt = 0.0f;
      get_scat_neutron(st, pad4(ct.CHEMTYP[static_cast<size_t>(t)]), bt);
      // Each length is reported once, during the first block.
      if (r0 == 0)
        st.io.to_check(fio::fmt("(A,F9.4,A,A)", {"neutron scattering factor", bt, "  for ",
                                                 pad4(ct.CHEMTYP[static_cast<size_t>(t)])}));
      for (int ia = 0; ia < m.natom; ++ia) {
        const sf::Atom& at = m.atom[static_cast<size_t>(ia)];
        if (at.type != t) continue;
        // Sets the amplitude afresh for every atom, since the damping below multiplies it in
        // place. A scattering length does not vary with s, so all lanes get the same value.
        sf::vset(at_t.R[0], at.occ / at.mult * bt);
        if (dynamic && at.utype <= 1) {
          sf::vf T;
          sf::vexp_clamped(-at.b[0] * b.s2, -40.0f, 40.0f, T);
          at_t.R[0] *= T;
        }
        if (centro)
          sf::atom_block<true, false, false>(m, ia, b, at_t, sw, sums, nullptr, 0.0f);
        else
          sf::atom_block<false, false, false>(m, ia, b, at_t, sw, sums, nullptr, 1.0f);
      }
    }
    for (int i = 0; i < b.n; ++i) {
      // Only gen_a3 and gen_b3 are written; the other fields of the row stay as the caller left
      // them.
      GenRefl& g = rows[static_cast<size_t>(r0 + i)];
      g.gen_a3 = static_cast<float>(sums.A[i]);
      g.gen_b3 = static_cast<float>(sums.B[i]);
    }
  }
  st.io.to_check(" ... Done LOOF_FCAL_NEUTRON ");
}

}  // namespace zerna
