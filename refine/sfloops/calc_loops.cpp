// Passes of the multipolar model without derivatives: the calculated values
// of every measured reflection, the structure-factor components of the
// generated reflections, the molecular structure factors of the bulk-solvent
// grid, and the polynomial scale fit.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "Lib/fortran_io.h"
#include "Lib/matrix3.h"
#include "core/errors.h"
#include "core/run_threads.h"
#include "model/cell.h"
#include "model/model_services.h"
#include "reflections/reflections.h"
#include "scattering/extinction.h"
#include "Lib/thread_team.h"
#include "sfloops/atom_sum.h"
#include "sfloops/deriv_pass.h"
#include "sfloops/loop_frame.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// What a calculated-values pass prepares once.
struct CalcPass {
  // Model, frame and switches are written by calc_prepare and then only read, so the threads of a
  // pass can share one CalcPass by const reference.
  sf::Model m;
  sf::Frame f;
  float K = 1.0f;        // 0 for a centrosymmetric crystal
  float gexp = 1.0f;     // exponent of m k(s) in the total scale, over n
  sf::Switches sw;       // no derivatives
};

// Work space of one thread of a calculated-values pass.
struct CalcWork {
  // These buffers are overwritten block after block, so two threads must not hold the same
  // CalcWork at the same time.
  sf::ReflBlock b;
  sf::RadialBlock rad;
  sf::AtomTerms t;
};

// Builds the model with the default rules, then the frame, and takes gexp from that frame, so
// frame_setup has to run before the last line. Both calc_all callers go through here first.
void calc_prepare(const ZernaState& st, CalcPass& cp) {
  sf::BuildRules rules;
  sf::build_model(st, rules, cp.m);
  float sumext = 0.0f;
  // Squares are summed so that entries of opposite sign cannot cancel: 0.3 and -0.3 give 0.18, not
  // 0, and extinction still counts as present.
  for (float v : st.params.EXTINC) sumext += v * v;
  sf::frame_setup(st, sf::Variant::general, sumext > 0.0f, cp.f);
  cp.K = st.symmmodule.CENTRO != 0 ? 0.0f : 1.0f;
  cp.gexp = cp.f.e;
}

// The calculated fields of the reflection records first .. first+n-1
// (n <= kLanes).
template <bool Avx2>
ZERNA_ALWAYS_INLINE void calc_block_body(const ZernaState& st, const CalcPass& cp, CalcWork& w, std::vector<Reflection>& refl,
                                int first, int n) {
  const sf::Model& m = cp.m;
  sf::ReflBlock& b = w.b;
  (Avx2 ? sf::block_of_avx2 : sf::block_of)(m, st.scafacts, refl.data() + first, n, false, b, &w.rad);
  // Fresh sums for each block: the atoms add to them, so sums kept from the previous block would
  // leak into these reflections.
  sf::BlockSums sums;
  for (int a = 0; a < m.natom; ++a) {
    const sf::Atom& at = m.atom[static_cast<size_t>(a)];
    // An atom with an occupancy this close to zero, of either sign, is left out of the sums
    // altogether.
    if (std::fabs(at.occ) < 1.0e-5f) continue;
    // Each atom is weighted by occupancy over multiplicity, for example 1.0 / 2 = 0.5, because the
    // symmetry operators repeat an atom that sits on a special position.
    sf::atom_terms(m, a, w.rad, at.occ / at.mult, cp.f.eta, w.t);
    // The exact comparison is sound because calc_prepare assigns K only the literals 0 and 1. The
    // centrosymmetric case is a template argument, so it is decided once per atom and not in the
    // inner loops.
    if (cp.K == 0.0f)
      sf::atom_block_by_level<true, false, true>(m, a, b, w.t, cp.sw, sums, nullptr, 0.0f);
    else
      sf::atom_block_by_level<false, false, true>(m, a, b, w.t, cp.sw, sums, nullptr, 1.0f);
  }
  // Only the first n lanes belong to records. In a short last block the remaining lanes must not
  // be stored, as they would run past the range the caller asked for.
  for (int i = 0; i < n; ++i)
    sf::frame_calculated(st, cp.f, refl[static_cast<size_t>(first + i)], sums.A[i], sums.B[i], sums.A0[i], sums.B0[i],
                         cp.gexp);
}

// The same inlined body is compiled twice, here for the base instruction set and below for AVX2.
// The AVX2 build may be called only after the processor check in calc_all.
void calc_block_base(const ZernaState& st, const CalcPass& cp, CalcWork& w, std::vector<Reflection>& refl, int first,
                     int n) {
  calc_block_body<false>(st, cp, w, refl, first, n);
}
ZERNA_TARGET_AVX2 void calc_block_avx2(const ZernaState& st, const CalcPass& cp, CalcWork& w,
                                     std::vector<Reflection>& refl, int first, int n) {
  calc_block_body<true>(st, cp, w, refl, first, n);
}

// The calculated fields of the first nrefl reflection records, the blocks
// shared out to a thread team (each block writes only its own records).
void calc_all(ZernaState& st, const CalcPass& cp, int nrefl) {
  // Rounded up so that a partial block is kept: with eight lanes, 20 reflections give (20 + 7) / 8
  // = 3 blocks, the last holding 4.
  const int nblocks = (nrefl + sf::kLanes - 1) / sf::kLanes;
  if (nblocks == 0) return;
  zlib::ThreadTeam& team = run_team(st);
  // One work space per team member, indexed by member and not by block, so that a thread reuses
  // its own buffers and no locking is needed.
  std::vector<std::unique_ptr<CalcWork>> work(static_cast<size_t>(team.size()));
  for (auto& w : work) {
    w = std::make_unique<CalcWork>();
    w->rad.size_for(cp.m);
  }
  const bool avx2 = zlib::simd_avx2();
  // Blocks cover disjoint ranges of records, so their order of execution does not affect the
  // result. Counters shared by all reflections are kept out of this job and are updated by the
  // callers in a serial loop afterwards.
  team.run(nblocks, [&](int blk, int member) {
    const int first = blk * sf::kLanes;
    const int n = std::min(sf::kLanes, nrefl - first);
    CalcWork& w = *work[static_cast<size_t>(member)];
    if (avx2)
      calc_block_avx2(st, cp, w, st.data.refl, first, n);
    else
      calc_block_base(st, cp, w, st.data.refl, first, n);
  });
}

// Tells whether a reflection's misfit exceeds DELFCUT in units of its sigma. It reads ycalc, so
// calc_all must have filled the record. With yobs 110, ycalc 100 and sigma 2 the ratio is 5,
// beyond a cutoff of 4 but not one of 6.
bool beyond_delf(const ZernaState& st, const Reflection& rf) {
  // Without a positive sigma there is no ratio to form, and any difference at all counts. The
  // negated test also sends a NaN sigma this way.
  if (!(rf.sigma_w > 0.0f)) return rf.yobs != rf.ycalc;
  return std::fabs(rf.yobs - rf.ycalc) / rf.sigma_w > st.options.DELFCUT;
}

}  // namespace

// Fills the calculated fields of all measured reflections on the team, then counts outliers and
// low values serially from the finished records.
void l_loof(ZernaState& st) {
  st.io.to_check("Entering L_LOOF : compute Fcalc's ");
  LoofModule& lm = st.loofmodule;
  // At least one element, so that the tables are never empty when NKP2 is 0.
  const size_t nkp = static_cast<size_t>(std::max(st.params.NKP2, 1));
  // Swapping with a new vector gives the exact length, all zeros, and releases the old memory,
  // which assign would keep.
  for (auto* v : {&lm.kp_value, &lm.kp_pos, &lm.kp_frac, &lm.kp_factor}) std::vector<float>(nkp, 0.0f).swap(*v);
  std::vector<int32_t>(nkp, 0).swap(lm.kp_index);
  CalcPass cp;
  calc_prepare(st, cp);
  st.data.noutlier = 0;
  st.data.nycalc_low = 0;
  // Bounded by the records really present as well as by nobs; a negative nobs gives an empty pass.
  const int nrefl = std::max(0, std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size())));
  calc_all(st, cp, nrefl);
  for (int ir = 0; ir < nrefl; ++ir) {
    const Reflection& rf = st.data.refl[static_cast<size_t>(ir)];
    // The two counts are independent: one reflection can raise both.
    if (beyond_delf(st, rf)) st.data.noutlier += 1;
    if (rf.ycalc < st.options.YCALC_MIN) st.data.nycalc_low += 1;
  }
  st.io.to_check("... Done L_LOOF");
}

// Writes A and B of reflection ir to fmol[2 * ir] and fmol[2 * ir + 1], without the scale,
// extinction or observation steps of the other passes. It runs on the calling thread with a single
// work space.
void l_loof_grid(ZernaState& st, int n, std::vector<float>& fmol) {
  st.io.to_check(fio::free_line({"entering l_loof_grid   NOOBS=", n}));
  LoofModule& lm = st.loofmodule;
  try {
    const size_t nkp = static_cast<size_t>(std::max(st.params.NKP2, 1));
    for (auto* v : {&lm.kp_value, &lm.kp_pos, &lm.kp_frac, &lm.kp_factor, &lm.kp_real})
      std::vector<float>(nkp, 0.0f).swap(*v);
    std::vector<int32_t>(nkp, 0).swap(lm.kp_index);
  } catch (const std::bad_alloc&) {
    errw(st, 0, "FAIL TO ALLOCATE MEMORY IN L_LOOF_GRID");
  }
  sf::Model m;
  sf::BuildRules rules;
  rules.anharmonic = false;    // the grid works with the harmonic displacement only
  rules.aniso_explim = true;
  sf::build_model(st, rules, m);
  const bool centro = st.symmmodule.CENTRO != 0;
  // The last scale entry serves as eta, the same entry that the polynomial fit below leaves out of
  // its coefficients; without scale entries it is 1.
  const float eta = st.params.NSCALE >= 1 ? st.params.SCALEF[static_cast<size_t>(st.params.NSCALE - 1)] : 1.0f;
  const float smax = st.solvant.fsolv_smax;
  const int nr = std::max(0, std::min<int>(n, static_cast<int>(st.data.refl.size())));
  // The array only grows, and only its new elements are set to 0. Values already in it survive
  // wherever the loop below does not write.
  if (static_cast<int>(fmol.size()) < 2 * std::max(n, 0)) fmol.resize(static_cast<size_t>(2 * std::max(n, 0)), 0.0f);
  sf::Switches sw;
  CalcWork w;
  w.rad.size_for(m);
  sf::ReflBlock& b = w.b;
  for (int r0 = 0; r0 < nr; r0 += sf::kLanes) {
    sf::block_of(m, st.scafacts, st.data.refl.data() + r0, std::min(sf::kLanes, nr - r0), false, b, &w.rad);
    sf::BlockSums sums;
    for (int a = 0; a < m.natom; ++a) {
      const sf::Atom& at = m.atom[static_cast<size_t>(a)];
      sf::atom_terms(m, a, w.rad, at.occ / at.mult, eta, w.t);
      if (centro)
        sf::atom_block<true, false, false>(m, a, b, w.t, sw, sums, nullptr, 1.0f);
      else
        sf::atom_block<false, false, false>(m, a, b, w.t, sw, sums, nullptr, 1.0f);
    }
    for (int i = 0; i < b.n; ++i) {
      const int ir = r0 + i;
      // Beyond the solvent resolution limit the entry is skipped, not zeroed, so it keeps what the
      // caller had there.
      if (st.data.refl[static_cast<size_t>(ir)].sint > smax) continue;
      fmol[static_cast<size_t>(2 * ir)] = static_cast<float>(sums.A[i]);
      fmol[static_cast<size_t>(2 * ir + 1)] = static_cast<float>(sums.B[i]);
    }
  }
  st.io.to_check("done     l_loof_grid ");
}

// Splits each generated reflection into three components: a1, b1 the spherical deformation
// (refined valence less free valence, plus the P00 term), a2, b2 the higher multipoles, a3, b3 the
// independent atom. A static_flag of 0 includes the thermal displacement; any other value gives
// static factors.
void l_loof_fdef(ZernaState& st, int static_flag) {
  st.io.to_check("Entering L_LOOF_FDEF:  compute Fcalc's");
  const bool smeared = static_flag == 0;
  sf::Model m;
  sf::BuildRules rules;
  rules.anharmonic = smeared;
  sf::build_model(st, rules, m);
  // For a static result the displacements are zeroed in this local model, since fcalc_structural
  // receives at.b whichever flag is given. The parameters in st are unchanged.
  if (!smeared)
    for (sf::Atom& at : m.atom)
      for (float& v : at.b) v = 0.0f;
  sf::Radial rad;
  rad.size_for(m);
  const ScaFacts& sfac = st.scafacts;
  const float K = st.symmmodule.CENTRO != 0 ? 0.0f : 1.0f;
  const auto& parz = st.param_ref.PARZ;
  const int ngen = std::min<int>(st.data.ngen, static_cast<int>(st.data.gen_refl.size()));
  float mono[55];
  for (int ir = 0; ir < ngen; ++ir) {
    GenRefl& g = st.data.gen_refl[static_cast<size_t>(ir)];
    const float h[3] = {static_cast<float>(g.gen_h), static_cast<float>(g.gen_k), static_cast<float>(g.gen_l)};
    const float s = g.gen_sint, s2 = s * s;
    // Position in the scattering tables: they start at 1 and step by 0.05 in s, so s = 0.5 falls
    // at position 11.
    const float pos = 20.0f * s + 1.0f;
    sf::reflection_radial(m, sfac, s, pos, 1, false, rad);
    // Summed in double over atoms and operators and narrowed to float only when stored, which
    // limits rounding where large terms cancel.
    double asph = 0, bsph = 0, amul = 0, bmul = 0, aiam = 0, biam = 0;
    for (int a = 0; a < m.natom; ++a) {
      const sf::Atom& at = m.atom[static_cast<size_t>(a)];
      if (std::fabs(at.occ) < 1.0e-4f) continue;
      const int t = at.type;
      if (t < 0 || t >= sfac.ntab) continue;
      // Valence table of the atom's kappa set (its own type without one).
      const int q = at.kset;
      int v = t;
      float kap = 1.0f;
      // KAPSET counts from 1, so 0 becomes -1 and means no set. This index is consulted only when
      // the model gave the atom no kset.
      const int kq = st.params.ATOME[static_cast<size_t>(a)].KAPSET - 1;
      if (q >= 0) {
        // A set without a valence table of its own falls back on the atom's type.
        v = m.set_type[static_cast<size_t>(q)] >= 0 ? m.set_type[static_cast<size_t>(q)] : t;
        kap = m.kappa[static_cast<size_t>(q)];
      } else if (kq >= 0 && kq < m.nset) {
        v = m.set_type[static_cast<size_t>(kq)] >= 0 ? m.set_type[static_cast<size_t>(kq)] : t;
        kap = m.kappa[static_cast<size_t>(kq)];
      }
      const float Nval = static_cast<size_t>(t) < parz.size() ? parz[static_cast<size_t>(t)][0] : 0.0f;
      // The independent atom and the free valence shell it subtracts carry
      // the atom's occupancy over multiplicity, as its populations do.
      const float w = at.occ / at.mult;
      const float fval = sf::table_value(sfac.fz_row(v, 0), pos);
      const float freev = w * Nval * fval;
      // The free valence is added here and subtracted from V below, so I + V is the weighted core
      // plus the refined valence. With w = 1, Nval = 4, P[0] = 4.2 and a table value of 0.5 at
      // both positions, freev is 2 and V is 2.1 - 2 = 0.1.
      float I = w * sf::table_value(sfac.core_row(t), pos) + freev;
      const float* P = &m.pop[static_cast<size_t>(a) * 37];
      // Kappa scales the argument, not the value: the valence is read at s / kap, so a kappa above
      // 1 reads the table nearer the origin. The subtracted free valence stays at the unscaled
      // position.
      float V = P[0] * sf::table_value(sfac.fz_row(v, 0), 20.0f * s / kap + 1.0f) - freev;
      // Index 2 holds the radial factor of P00 and index l + 2 that of order l. For an atom with L
      // below 3 all stay 0.
      float fdef[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      if (at.L >= 3)
        for (int lev = 3; lev <= at.L; ++lev) fdef[lev - 1] = rad.R[static_cast<size_t>(q) * 8 + lev - 1];
      float T = 1.0f;
      // An isotropic factor is the same for every symmetry operator, so it is applied once, ahead
      // of the operator loop, to all three parts. T stays 1 otherwise and is used again by the
      // elliptical branch.
      if (smeared && at.utype == 1) {
        T = explim(-s2 * at.b[0]);
        I *= T;
        V *= T;
        for (float& x : fdef) x *= T;
      }
      // An elliptical set: the valence factor of each operator's indices.
      const float* ell = at.ell ? &m.ell_q[static_cast<size_t>(q) * 6] : nullptr;
      const float* ax = &m.axes[static_cast<size_t>(a) * 9];
      const float* cf = &m.coef[static_cast<size_t>(a) * 55];
      for (const SymOp& op : m.ops) {
        float hr[3], qv[6], wv[74], C, S, C0 = 0, S0 = 0;
        fcalc_structural(op, h, at.x, at.b, hr, qv, C, S, at.utype, at.anh >= 0 ? 1 : 0, C0, S0, wv,
                         at.anh >= 0 ? m.anh_coef[static_cast<size_t>(at.anh)] : nullptr, m.nmax);
        // With an elliptical set the scaled s depends on the indices the operator produces, so V
        // is formed anew for each operator. This replaces the value computed above, which is why T
        // has to be applied again here.
        if (ell) {
          const float sk2 = 0.25f * (ell[0] * qv[0] + ell[1] * qv[1] + ell[2] * qv[2] + ell[3] * qv[3] +
                                     ell[4] * qv[4] + ell[5] * qv[5]);
          // Rounding can leave a tiny negative value, whose square root would be NaN; it is taken
          // as 0.
          const float sk = std::sqrt(std::max(sk2, 0.0f));
          V = T * (P[0] * sf::table_value(sfac.fz_row(v, 0), 20.0f * sk + 1.0f) - freev);
        }
        float S00 = 0.0f, Sodd = 0.0f, Seven = 0.0f;
        if (at.L >= 3) S00 = at.p00 * fdef[2];
        if (at.L >= 4) {
          // The operator's indices are projected on the atom's local axes, because the multipole
          // coefficients refer to those axes.
          const float u0 = ax[0] * hr[0] + ax[1] * hr[1] + ax[2] * hr[2];
          const float u1 = ax[3] * hr[0] + ax[4] * hr[1] + ax[5] * hr[2];
          const float u2 = ax[6] * hr[0] + ax[7] * hr[1] + ax[8] * hr[2];
          sf::monomials(u0, u1, u2, at.L - 3, mono);
          for (int l = 1; l <= at.L - 3; ++l) {
            float acc = 0.0f;
            for (int k = 0; k < sf::kMonoCount[l]; ++k) acc += cf[sf::kMonoStart[l] + k] * mono[sf::kMonoStart[l] + k];
            // Odd and even orders are summed apart because they combine differently with the phase
            // further down.
            if (l & 1)
              Sodd += acc * fdef[l + 2];
            else
              Seven += acc * fdef[l + 2];
          }
        }
        asph += (V + S00) * C;
        bsph += K * (V + S00) * S;
        // Odd orders carry a factor i, and i(C + iS) = -S + iC. Their sum therefore enters the
        // real part with -S and the imaginary part with C, while even orders keep C and S.
        amul += Seven * C - Sodd * S;
        bmul += K * (Sodd * C + Seven * S);
        aiam += I * C;
        biam += K * I * S;
      }
    }
    g.gen_a1 = static_cast<float>(asph);
    g.gen_b1 = static_cast<float>(bsph);
    g.gen_a2 = static_cast<float>(amul);
    g.gen_b2 = static_cast<float>(bmul);
    g.gen_a3 = static_cast<float>(aiam);
    g.gen_b3 = static_cast<float>(biam);
  }
  st.io.to_check("... Done L_LOOF_FDEF");
}

// Fits a polynomial in s that brings ycalc closest to yobs by weighted least squares, then
// multiplies the present scale polynomial by it. Returns with the scale factors unchanged if the
// scale model has no polynomial or the matrix is singular.
void l_loof_scale_min(ZernaState& st) {
  st.io.to_check("Entering L_LOOF_SCALE_MIN ");
  // A file name made only of blanks counts as no name.
  if (st.runstatus.NDATAFILE == 0 && st.runfiles.DATAFILE.find_first_not_of(' ') == std::string::npos)
    errkwd(st, "DATA");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  refuse_orthogonal_atoms(st, "scale factors");
  if (st.runstatus.LOOPMODE == 0) prepdata(st);

  Params& p = st.params;
  // The last scale entry is not a polynomial coefficient: NSCALE = 4 gives three coefficients, for
  // s to the powers 0, 1 and 2.
  const int nc = p.NSCALE - 1;
  std::string kind = p.SCALEMODE.substr(0, std::min<size_t>(4, p.SCALEMODE.size()));
  // Padded with blanks to four characters, so a shorter SCALEMODE compares as an ordinary
  // mismatch.
  kind.resize(4, ' ');
  if (nc < 1 || kind.compare(0, 3, "POL") != 0) {
    // Without a polynomial there is nothing this fit can correct.
    warning(st, UNIT_LISTING, "", "GRID SCAL: the scale model has no polynomial scale factors to fit",
            "scale factors left unchanged");
    return;
  }
  CalcPass cp;
  calc_prepare(st, cp);
  const sf::Frame& f = cp.f;
  // The fit works in the exponent the passes apply: Y = (m k(s))^g |F|^n ...
  // with g = e n; a correction x(s) of k(s) multiplies Y by x(s)^g.
  const float g = f.e * static_cast<float>(f.n);
  st.data.noutlier = 0;
  const int nrefl = std::min<int>(st.data.nobs, static_cast<int>(st.data.refl.size()));
  std::vector<double> M(static_cast<size_t>(nc) * nc, 0.0), b(static_cast<size_t>(nc), 0.0);
  std::vector<float> rs(static_cast<size_t>(nrefl)), ry(static_cast<size_t>(nrefl)),
      ro(static_cast<size_t>(nrefl)), rw(static_cast<size_t>(nrefl));
  std::vector<double> P(static_cast<size_t>(nc));
  // Must precede the loop below, which reads ycalc from the records.
  calc_all(st, cp, std::max(nrefl, 0));
  for (int ir = 0; ir < nrefl; ++ir) {
    Reflection& rf = st.data.refl[static_cast<size_t>(ir)];
    // Outliers are counted only; they still enter the sums of the fit.
    if (beyond_delf(st, rf)) st.data.noutlier += 1;
    // A reflection without a positive sigma gets weight 1, which avoids a division by zero; a
    // sigma of 2 gives 0.25.
    const float sw = rf.sigma_w > 0.0f ? rf.sigma_w : 1.0f;
    const double w = 1.0 / (static_cast<double>(sw) * sw);
    double pj = 1.0;
    // P[j] becomes sint to the power j: at 0.5 with three coefficients, 1, 0.5 and 0.25.
    for (int j = 0; j < nc; ++j) {
      P[static_cast<size_t>(j)] = pj;
      pj *= rf.sint;
    }
    const double yc = rf.ycalc, yo = rf.yobs;
    for (int j = 0; j < nc; ++j) {
      b[static_cast<size_t>(j)] += w * yo * P[static_cast<size_t>(j)] * yc;
      for (int k = 0; k < nc; ++k)
        M[static_cast<size_t>(j) * nc + k] += w * yc * yc * P[static_cast<size_t>(j)] * P[static_cast<size_t>(k)];
    }
    // Copies for the iterations further down, which rescale these ycalc values by x(s)^g and so
    // need no further pass over the atoms.
    rs[static_cast<size_t>(ir)] = rf.sint;
    ry[static_cast<size_t>(ir)] = rf.ycalc;
    ro[static_cast<size_t>(ir)] = rf.yobs;
    rw[static_cast<size_t>(ir)] = static_cast<float>(w);
  }

  auto row_line = [](const char* label, int i, const double* v, int n) {
    std::vector<fio::Value> items{label, i};
    for (int k = 0; k < n; ++k) items.emplace_back(static_cast<float>(v[k]));
    return fio::free_line(items);
  };
  st.io.to_listing(fio::free_line({"number of scale factors: ", nc}));
  if (nc > 6) warning(st, UNIT_LISTING, "", "using more than 6 scale factors is not recommanded !!");
  {
    std::vector<fio::Value> items{"initial scale factors :"};
    for (int j = 0; j < nc; ++j) items.emplace_back(p.SCALEF[static_cast<size_t>(j)]);
    st.io.to_listing(fio::free_line(items));
  }
  st.io.to_listing(fio::free_line({"matrix to invert: "}));
  for (int i = 0; i < nc; ++i) st.io.to_listing(row_line("AAS", i + 1, &M[static_cast<size_t>(i) * nc], nc));
  // Inverted by columns (the matrix is symmetric, so the layout is the same).
  std::vector<double> Minv(M);
  double det = 0.0;
  // Works in place on the copy and returns the determinant, so M keeps the matrix.
  zlib::matrix_inv(Minv.data(), nc, det);
  st.io.to_listing(fio::free_line({"Determinant=", det}));
  // An absolute threshold, so it depends on the size of the weights and values as well as on the
  // conditioning. Returning here leaves SCALEF and ISHIFTED untouched.
  if (std::fabs(det) < 1.0e-6) {
    warning(st, UNIT_LISTING, "", "FIND OPTIMAL POLYNOMIAL SCALE FACTOR:", "ZERO DETERMINANT, CANNOT SOLVE LINEAR SYSTEM");
    return;
  }
  st.io.to_listing(fio::free_line({"The inverted matrix is:"}));
  for (int i = 0; i < nc; ++i) st.io.to_listing(row_line("AAS_INV", i + 1, &Minv[static_cast<size_t>(i) * nc], nc));
  {
    std::vector<fio::Value> items{"sum s**i W*Fo*Fc:"};
    for (int j = 0; j < nc; ++j) items.emplace_back(static_cast<float>(b[static_cast<size_t>(j)]));
    st.io.to_listing(fio::free_line(items));
  }
  // z = M^-1 b multiplies Y; the correction of k(s) is the x with
  // x(s)^g Y = z(s) Y, found by Gauss-Newton from x = 1 on the stored
  // values (one step when g = 1, where x = z).
  std::vector<double> x(static_cast<size_t>(nc), 0.0), z(static_cast<size_t>(nc), 0.0);
  for (int i = 0; i < nc; ++i)
    for (int k = 0; k < nc; ++k) z[static_cast<size_t>(i)] += Minv[static_cast<size_t>(i) * nc + k] * b[static_cast<size_t>(k)];
  // First-order start from (1 + d)^g = 1 + g d: with g = 2, z = (1.2, 0.04) gives x = (1.1, 0.02).
  // The 1 is taken off and put back for the constant term only, since the other coefficients start
  // from 0. For g = 1 this is already x = z.
  for (int i = 0; i < nc; ++i) x[static_cast<size_t>(i)] = (z[static_cast<size_t>(i)] - (i == 0 ? 1.0 : 0.0)) / g + (i == 0 ? 1.0 : 0.0);
  if (g != 1.0f) {
    std::vector<double> N(static_cast<size_t>(nc) * nc), r(static_cast<size_t>(nc));
    for (int it = 0; it < 50; ++it) {
      std::fill(N.begin(), N.end(), 0.0);
      std::fill(r.begin(), r.end(), 0.0);
      for (int ir = 0; ir < nrefl; ++ir) {
        double pj = 1.0, xs = 0.0;
        for (int j = 0; j < nc; ++j) {
          P[static_cast<size_t>(j)] = pj;
          xs += x[static_cast<size_t>(j)] * pj;
          pj *= rs[static_cast<size_t>(ir)];
        }
        // A scale that is not positive has no usable power g, and the derivative below divides by
        // xs; the reflection sits out this iteration only.
        if (xs <= 0.0) continue;
        const double yx = ry[static_cast<size_t>(ir)] * std::pow(xs, static_cast<double>(g));
        // Derivative of yx = ry * xs^g with respect to xs; multiplied by P[j] it gives the
        // derivative for coefficient j.
        const double dfac = g * yx / xs;
        const double res = ro[static_cast<size_t>(ir)] - yx;
        for (int j = 0; j < nc; ++j) {
          r[static_cast<size_t>(j)] += rw[static_cast<size_t>(ir)] * dfac * P[static_cast<size_t>(j)] * res;
          for (int k = 0; k < nc; ++k)
            N[static_cast<size_t>(j) * nc + k] +=
                rw[static_cast<size_t>(ir)] * dfac * dfac * P[static_cast<size_t>(j)] * P[static_cast<size_t>(k)];
        }
      }
      double dn = 0.0;
      zlib::matrix_inv(N.data(), nc, dn);
      // A singular matrix ends the iteration before x is changed, so the last good correction is
      // used.
      if (dn == 0.0) break;
      double change = 0.0, size = 0.0;
      for (int i = 0; i < nc; ++i) {
        double dxi = 0.0;
        for (int k = 0; k < nc; ++k) dxi += N[static_cast<size_t>(i) * nc + k] * r[static_cast<size_t>(k)];
        x[static_cast<size_t>(i)] += dxi;
        change += std::fabs(dxi);
        size += std::fabs(x[static_cast<size_t>(i)]);
      }
      // Converged once the summed step is negligible against the summed coefficients; the floor of
      // 1 keeps the test meaningful when these are small.
      if (change <= 1.0e-9 * std::max(size, 1.0)) break;
    }
  }
  {
    std::vector<fio::Value> items{"scale factors modifs to apply:"};
    for (int j = 0; j < nc; ++j) items.emplace_back(static_cast<float>(x[static_cast<size_t>(j)]));
    st.io.to_listing(fio::free_line(items));
  }
  // Product of the old polynomial and the correction, cut off at nc coefficients. Old (2, 0.5)
  // times (1.1, 0.02) gives 2.2 and 2 * 0.02 + 0.5 * 1.1 = 0.59; the s squared term, 0.01, is
  // dropped. It is collected apart because the old coefficients are read throughout.
  std::vector<double> cnew(static_cast<size_t>(nc), 0.0);
  for (int i = 0; i < nc; ++i)
    for (int k = 0; k < nc - i; ++k)
      cnew[static_cast<size_t>(i + k)] += p.SCALEF[static_cast<size_t>(i)] * x[static_cast<size_t>(k)];
  {
    std::vector<fio::Value> items{"new scale factors:"};
    for (int j = 0; j < nc; ++j) items.emplace_back(static_cast<float>(cnew[static_cast<size_t>(j)]));
    st.io.to_listing(fio::free_line(items));
  }
  // Only the polynomial coefficients are replaced; the last entry of SCALEF stays as it was.
  for (int j = 0; j < nc; ++j) p.SCALEF[static_cast<size_t>(j)] = static_cast<float>(cnew[static_cast<size_t>(j)]);
  st.runstatus.ISHIFTED = 1;
  sbtoparm(st);
  // Lowered to 1 and not to 0, because 0 would make the check at the top run prepdata again on the
  // next call.
  if (st.runstatus.LOOPMODE > 1) st.runstatus.LOOPMODE = 1;
  st.io.to_check("... Done L_LOOF_SCALE_MIN");
}

}  // namespace zerna
