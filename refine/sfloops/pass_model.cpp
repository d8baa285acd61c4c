// Pass model and radial factors of one reflection.
#include "sfloops/pass_model.h"

#include <algorithm>
#include <cmath>

#include "Lib/matrix3.h"
#include "model/mat3.h"
#include "scattering/gram_charlier.h"
#include "scattering/scafacts.h"
#include "state/zerna_state.h"

namespace zerna::sf {

namespace {

// First function (0-based, Pval = 0) of multipole order l.
inline int first_function(int l) { return l * l + 1; }

}  // namespace

// Fills nine floats per atom, three unit axes of three components each. An atom with a stored
// frame gets its own axes; an atom beyond the end of the frames list gets the Cartesian frame
// worked out here. The atom count is the smaller of NATOM and the length of ATOME, so a short list
// is not read past its end.
void local_axes(const ZernaState& st, std::vector<float>& axes9) {
  const int natom = std::min<int>(st.params.NATOM, static_cast<int>(st.params.ATOME.size()));
  axes9.assign(static_cast<size_t>(std::max(natom, 0)) * 9, 0.0f);

  // Cartesian frame of the reciprocal cell: H = (O^-1)^T h with O the
  // orthogonalisation matrix, so row i of the frame is column i of O^-1.
  float cart[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const CellModule& c = st.cellmodule;
  // With a cell length that is not positive, or a determinant of 0 below, the fallback frame stays
  // the identity matrix.
  if (c.ABC[0] > 0.0f && c.ABC[1] > 0.0f && c.ABC[2] > 0.0f) {
    const double cell[3] = {c.ABC[0], c.ABC[1], c.ABC[2]};
    const double cosv[3] = {c.COSABG[0], c.COSABG[1], c.COSABG[2]};
    double o[9];
    zlib::orth_matr(cell, cosv, o);  // by columns: o[j*3 + i] = O(i, j)
    double d = 0.0;
    zlib::minv(o, 3, d);             // now O^-1, same layout
    if (d != 0.0)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cart[i * 3 + j] = static_cast<float>(o[i * 3 + j]);  // (O^-1)(j, i)
  }
  const auto& frames = st.local_frames.frames;  // fractional components of the unit axes
  for (int a = 0; a < natom; ++a) {
    const float* src = static_cast<size_t>(a) < frames.size() ? frames[static_cast<size_t>(a)].data() : cart;
    std::copy(src, src + 9, axes9.begin() + static_cast<std::ptrdiff_t>(a) * 9);
  }
}

// Rebuilds the whole model from the state. The order matters: the angular table comes before the
// sparse rows and the atom coefficients that read it, and the kappa sets come before the atoms,
// which look up set_ell and raise set_L.
void build_model(const ZernaState& st, const BuildRules& rules, Model& m) {
  const Params& p = st.params;
  const int natom = std::max(0, std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size())));
  m.natom = natom;
  m.atom.assign(static_cast<size_t>(natom), Atom{});
  m.pop.assign(static_cast<size_t>(natom) * 37, 0.0f);
  m.take.assign(static_cast<size_t>(natom) * 37, 0);
  m.coef.assign(static_cast<size_t>(natom) * 55, 0.0f);
  build_angular_table(m.angular.data());
  sparse_rows(m);
  m.ops = symops_from(st.symmmodule);
  m.aniso_explim = rules.aniso_explim;

  // Kappa sets.
  m.nset = std::max(0, std::min<int>(p.NKAPPA, static_cast<int>(p.KAPA1.size())));
  m.nkp = std::max(1, std::min<int>(p.NKP2, 7));
  m.level_mode = p.KAPPA_MODE.compare(0, 5, "LEVEL") == 0;
  m.kappa.assign(static_cast<size_t>(m.nset), 1.0f);
  m.kprime.assign(static_cast<size_t>(m.nset) * m.nkp, 1.0f);
  m.set_type.assign(static_cast<size_t>(m.nset), -1);
  m.set_L.assign(static_cast<size_t>(m.nset), 0);
  m.set_ell.assign(static_cast<size_t>(m.nset), 0);
  m.ell_q.assign(static_cast<size_t>(m.nset) * 6, 0.0f);
  m.ell_gm.assign(static_cast<size_t>(m.nset) * 9, 0.0f);
  m.set_valence.assign(static_cast<size_t>(m.nset), nullptr);
  m.ntype = st.scafacts.ntab;
  for (int q = 0; q < m.nset; ++q) {
    const size_t qs = static_cast<size_t>(q);
    m.kappa[qs] = p.KAPA1[qs][0];
    // A set without an entry in KAPA2 keeps the kappa' values of 1 assigned above.
    if (qs < p.KAPA2.size())
      for (int k = 0; k < m.nkp; ++k) m.kprime[qs * m.nkp + k] = p.KAPA2[qs][k];
    // IFZ counts types from 1 while set_type counts from 0; an entry out of range leaves -1, for
    // which reflection_radial sets the radial factors to zero.
    if (qs < p.IFZ.size() && p.IFZ[qs] >= 1 && p.IFZ[qs] <= m.ntype) m.set_type[qs] = p.IFZ[qs] - 1;
    if (m.set_type[qs] >= 0 && m.set_type[qs] < st.scafacts.ntab) m.set_valence[qs] = st.scafacts.fz_row(m.set_type[qs], 0);
    if (qs < p.KAPEL.size() && p.KAPEL[qs] == 'E') {
      // The inverse tensor as the elliptical update forms it from the
      // stored K, so that the pass and the parameter vector agree.
      m.set_ell[qs] = 1;
      m.kappa[qs] = 1.0f;  // the spherical valence factor is not used
      Mat3f M{};
      float d = 0.0f;
      mat3inv(sym6(p.KAPA1[qs]), M, d);
      // M is divided by d next, so a zero determinant is replaced by a tiny number to avoid
      // dividing by zero.
      if (d == 0.0f) d = 1.0e-20f;
      for (auto& row : M)
        for (float& v : row) v /= d;
      const Mat3f& G = st.cellmodule.GRECIP;
      const Mat3f KRK = mat3mul(mat3mul(M, G), M);
      const Mat3f GM = mat3mul(G, M);
      float* e = &m.ell_q[qs * 6];
      e[0] = KRK[0][0];
      e[1] = KRK[1][1];
      e[2] = KRK[2][2];
      // The off-diagonal terms are doubled so that six products give the full quadratic form of a
      // symmetric matrix: for h = (1, 1, 0) it is e[0] + e[1] + e[3], which is KRK00 + KRK11 + 2
      // KRK01.
      e[3] = 2.0f * KRK[0][1];
      e[4] = 2.0f * KRK[0][2];
      e[5] = 2.0f * KRK[1][2];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.ell_gm[qs * 9 + static_cast<size_t>(3 * i + j)] = GM[i][j];
    }
  }
  // Reads kprime, nkp and level_mode, so it has to follow the loop over the sets.
  kprime_powers(m);

  // Anharmonic atoms: each keeps its own number (its place in the ANHAR
  // list), whatever order the loops meet the atoms in.
  const ParamAnh& pa = st.param_anh;
  m.nmax = std::min(std::max<int>(pa.MAXO, 3), 6);
  m.nterm = anh_terms(m.nmax);
  const int nanh = std::min<int>(pa.NANH, static_cast<int>(std::min(pa.NATNO.size(), pa.ANCOEF.size())));
  m.anh_coef.assign(static_cast<size_t>(std::max(nanh, 0)), nullptr);
  for (int ia = 0; ia < nanh; ++ia) {
    const auto& col = pa.ANCOEF[static_cast<size_t>(ia)];
    // A column with fewer than nterm coefficients is passed over: its pointer stays null and no
    // atom is linked to it.
    if (static_cast<int>(col.size()) < m.nterm) continue;
    // This points into the state's own storage and is not a copy, so ANCOEF must neither be
    // resized nor destroyed while the model is in use.
    m.anh_coef[static_cast<size_t>(ia)] = col.data();
    const int at = pa.NATNO[static_cast<size_t>(ia)];
    // Atom numbers in the list count from 1. If two entries name the same atom, the later one is
    // kept.
    if (rules.anharmonic && at >= 1 && at <= natom) m.atom[static_cast<size_t>(at - 1)].anh = ia;
  }

  const std::vector<int32_t>* flags = rules.flags;
  const Indices& ix = st.indices;
  for (int a = 0; a < natom; ++a) {
    const AtomRec& r = p.ATOME[static_cast<size_t>(a)];
    Atom& at = m.atom[static_cast<size_t>(a)];
    for (int i = 0; i < 3; ++i) at.x[i] = r.XYZ[static_cast<size_t>(i)];
    for (int i = 0; i < 6; ++i) at.b[i] = r.UIJ[static_cast<size_t>(i)];
    at.utype = r.UTYPE;
    at.occ = r.OCC;
    at.mult = r.MULT;
    at.type = r.CHEMNO >= 1 ? r.CHEMNO - 1 : -1;
    if (static_cast<size_t>(3 * a) < ix.xyz.size()) at.pos = ix.xyz[static_cast<size_t>(3 * a)];
    // L is the atom's level: MLEVEL 1 gives 3 (monopoles only), MLEVEL 2 gives 4 (order l = 1),
    // and so on up to 8 (l = 5). Smaller values fall to 1, the core alone, so L is never 2.
    int L = r.MLEVEL + 2;
    if (L < 3) L = 1;
    if (L > 8) L = 8;
    if (L >= 3 && (r.KAPSET < 1 || r.KAPSET > m.nset)) L = 1;  // no kappa set: core only
    at.L = L;
    at.kset = L >= 3 ? r.KAPSET - 1 : -1;
    at.ell = L >= 3 && m.set_ell[static_cast<size_t>(at.kset)] != 0;
    at.nmono = L >= 4 ? kMonoStart[L - 3] + kMonoCount[L - 3] : 0;
    // The set keeps the highest level among its atoms, which is where reflection_radial stops.
    if (L >= 3) m.set_L[static_cast<size_t>(at.kset)] = std::max(m.set_L[static_cast<size_t>(at.kset)], L);

    float* P = &m.pop[static_cast<size_t>(a) * 37];
    P[0] = r.PVAL;
    for (int j = 0; j < 36; ++j) P[j + 1] = r.PLM[static_cast<size_t>(j)];
    if (L < 3) continue;

    uint8_t* tk = &m.take[static_cast<size_t>(a) * 37];
    // Functions up to order L - 3, Pval and P00 included: 2 for L = 3, 5 for L = 4 and 37 for L =
    // 8, the stride of pop and take.
    const int nfun = L >= 4 ? first_function(L - 3) + 2 * (L - 3) + 1 : 2;
    for (int j = 0; j < nfun; ++j) {
      bool refined = false;
      if (flags && at.pos > 0) {
        const size_t q = static_cast<size_t>(at.pos + 9 + j);  // 0-based index of position pos+10+j
        refined = q < flags->size() && (*flags)[q] >= 1;
      }
      // A refined population is kept even at zero, since it may change; a fixed one below 1e-4 in
      // size is dropped.
      tk[j] = (refined || std::fabs(P[j]) >= 1.0e-4f) ? 1 : 0;
    }
    at.pval = tk[0] ? P[0] : 0.0f;
    at.p00 = tk[1] ? P[1] : 0.0f;
    float* cf = &m.coef[static_cast<size_t>(a) * 55];
    for (int l = 1; l <= L - 3; ++l) {
      const int nm = kMonoCount[l];
      for (int r2 = 0; r2 < 2 * l + 1; ++r2) {
        const int j = first_function(l) + r2;
        if (!tk[j]) continue;
        const float* row = m.angular.data() + kAngularOffset[l] + r2 * nm;
        // The populations are folded into one coefficient per monomial, so the sum over the 2l + 1
        // functions of an order is done once per atom here.
        for (int k = 0; k < nm; ++k) cf[kMonoStart[l] + k] += P[j] * row[k];
      }
    }
  }
  local_axes(st, m.axes);
}

// Lists the nonzero monomials of each angular function for l = 1 to 5. Function r of order l is
// row l*l - 1 + r, so l = 2 begins at row 3.
void sparse_rows(Model& m) {
  m.sparse_start.clear();
  m.sparse_mono.clear();
  std::vector<float> coef;
  for (int l = 1; l <= 5; ++l)
    for (int r = 0; r < 2 * l + 1; ++r) {
      m.sparse_start.push_back(static_cast<int32_t>(coef.size()));
      for (int k = 0; k < kMonoCount[l]; ++k) {
        const float c = m.angular[static_cast<size_t>(kAngularOffset[l] + r * kMonoCount[l] + k)];
        if (c == 0.0f) continue;
        // The stored index counts within order l; kMonoStart[l] is not included.
        m.sparse_mono.push_back(k);
        coef.push_back(c);
      }
    }
  // The closing entry lets the last of the 35 rows find its end in the same way as the others.
  m.sparse_start.push_back(static_cast<int32_t>(coef.size()));
  m.sparse_coef.assign(coef.size());
  for (size_t t = 0; t < coef.size(); ++t) vset(m.sparse_coef[t], coef[t]);
}

// Tabulates kappa' to the power -(lev - 3) at slot lev - 1 of each set: kappa' = 0.5 at level 5
// gives 4. It must run again whenever kprime changes, because reflection_radial takes the factor
// from here and kappa' itself from kprime.
void kprime_powers(Model& m) {
  m.kp_power.assign(static_cast<size_t>(m.nset) * 8, 1.0f);
  for (int q = 0; q < m.nset; ++q)
    for (int lev = 4; lev <= 8; ++lev) {
      int k = m.level_mode ? lev - 3 : 0;
      // Levels beyond the last kappa' share it: with nkp = 2 in level mode, levels 4 to 8 all use
      // index 1.
      if (k >= m.nkp) k = m.nkp - 1;
      const float kp = m.kprime[static_cast<size_t>(q) * m.nkp + k];
      m.kp_power[static_cast<size_t>(q) * 8 + static_cast<size_t>(lev - 1)] = 1.0f / std::pow(kp, static_cast<float>(lev - 3));
    }
}

// Must run before reflection_radial, which writes into these arrays without resizing them.
void Radial::size_for(const Model& m) {
  R.assign(static_cast<size_t>(m.nset) * 8, 0.0f);
  dR.assign(static_cast<size_t>(m.nset) * 8, 0.0f);
  core.assign(static_cast<size_t>(std::max(m.ntype, 0)), 0.0f);
  fp.assign(core.size(), 0.0f);
  fpp.assign(core.size(), 0.0f);
}

float table_value(const float* T, float x) { return radial_interp(T, x); }
float table_slope(const float* T, float x) { return radial_interp_slope(T, x); }

// Fills the radial factors of each kappa set and the core and anomalous terms of each type for one
// reflection. Slot 1 of a set holds the valence factor and slot lev - 1 that of level lev, from 3
// up to the set's highest; slots above that are not written.
void reflection_radial(const Model& m, const ScaFacts& sf, float s, float pos, int wavl, bool deriv,
                       Radial& r) {
  for (int q = 0; q < m.nset; ++q) {
    float* R = &r.R[static_cast<size_t>(q) * 8];
    float* dR = &r.dR[static_cast<size_t>(q) * 8];
    const int t = m.set_type[static_cast<size_t>(q)];
    if (t < 0 || t >= sf.ntab) {
      std::fill(R, R + 8, 0.0f);
      std::fill(dR, dR + 8, 0.0f);
      continue;
    }
    const float kap = m.kappa[static_cast<size_t>(q)];
    // Table position, 1 at s = 0 and 20 steps per unit of s: s = 0.5 with kappa = 1 gives 11.
    const float x = 20.0f * s / kap + 1.0f;
    R[1] = table_value(sf.fz_row(t, 0), x);
    // Chain rule through x, whose derivative with respect to kappa is -20 s / kappa^2.
    dR[1] = deriv ? 20.0f * table_slope(sf.fz_row(t, 0), x) * (s * (-1.0f / (kap * kap))) : 0.0f;
    const int top = static_cast<size_t>(q) < m.set_L.size() ? m.set_L[static_cast<size_t>(q)] : 8;
    for (int lev = 3; lev <= top; ++lev) {
      const int l = lev - 3;
      int k = m.level_mode ? lev - 3 : 0;
      if (k >= m.nkp) k = m.nkp - 1;
      const float kp = m.kprime[static_cast<size_t>(q) * m.nkp + k];
      const float xk = 20.0f * s / kp + 1.0f;
      const float* T = sf.fz_row(t, lev - 2);
      float Rv = table_value(T, xk);
      float dRv = deriv ? 20.0f * table_slope(T, xk) * (s * (-1.0f / (kp * kp))) : 0.0f;
      if (l >= 1) {
        // kappa'^-l f(s/kappa') and its derivative with respect to kappa'.
        const float c = m.kp_power[static_cast<size_t>(q) * 8 + static_cast<size_t>(lev - 1)];
        Rv *= c;
        // Product rule; Rv must already carry the factor c here, as the second term is -l/kappa'
        // times the scaled value.
        dRv = c * dRv - (static_cast<float>(l) / kp) * Rv;
      }
      R[lev - 1] = Rv;
      dR[lev - 1] = dRv;
    }
  }
  const int nt = std::min(static_cast<int>(r.core.size()), sf.ntab);
  // The wavelength number counts from 1 and is held within the table, so 0 reads the first column.
  const int k = std::min(std::max(wavl, 1), std::max(sf.nlam_tab, 1)) - 1;
  const bool have_anom = sf.fdifanom.size() >= static_cast<size_t>(sf.nlam_tab) * sf.ntab * 2 && sf.nlam_tab > 0;
  for (int t = 0; t < nt; ++t) {
    // The core is read at the position passed in and takes no kappa scaling.
    r.core[t] = table_value(sf.core_row(t), pos);
    r.fp[t] = have_anom ? sf.fprime(t, k) : 0.0f;
    r.fpp[t] = have_anom ? sf.fsecond(t, k) : 0.0f;
  }
}

}  // namespace zerna::sf
