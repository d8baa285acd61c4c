// Derivatives of constrained parameters.
#include "scattering/constrained_derivs.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "model/electroneutrality.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// The folds, written once for the derivatives themselves (float) and for
// the atoms a derivative holds (AtomSet), so that what the storage keeps
// follows what the loops fold.
template <class T>
void fold_occ(const Params& par, T* d) {
  const int n = std::min(par.NATOM, static_cast<int32_t>(par.ATOME.size()));
  for (int i = 0; i < n; ++i) {
    const int L = par.ATOME[i].QLINK;
    if (L == 0) continue;
    const int j = std::abs(L);
    if (j > n) continue;
    const float sg = L > 0 ? 1.0f : -1.0f;
    d[j - 1] += sg * d[i];
    d[i] = T{};
  }
}

template <class T>
void fold_def(const ZernaState& st, int na, T* d) {
  const Params& par = st.params;
  const int n = std::min(par.NATOM, static_cast<int32_t>(par.ATOME.size()));
  for (int i = 0; i < n; ++i) {
    const AtomRec& a = par.ATOME[i];
    T* di = d + static_cast<size_t>(i) * na;
    // A rider's populations are its reference's times the factor the
    // shifts copy them with; the chain rule takes the same factor.
    const int v = a.VLINK;
    if (v > 0 && v <= n) {
      T* dv = d + static_cast<size_t>(v - 1) * na;
      const float f = riding_population_factor(st, i, v - 1);
      dv[0] += f * di[0];
      dv[1] += f * di[1];
    }
    const int w = a.MLINK;
    const int nm = a.MLEVEL * a.MLEVEL - 1;
    if (w > 0 && w <= n && nm > 0) {
      T* dw = d + static_cast<size_t>(w - 1) * na;
      const float f = riding_population_factor(st, i, w - 1);
      for (int k = 1; k <= nm && 2 + k <= na; ++k) dw[1 + k] += f * di[1 + k];
    }
  }
}

template <class T>
void fold_cgval(int natom, int na, int r, const float* c, int npv, int np00, T* d) {
  if (r == 0) return;
  const int ref = std::abs(r) - 1;
  if (ref >= natom) return;
  const T* dref = d + static_cast<size_t>(ref) * na;
  const T gv = dref[0];  // read before any change
  const T g0 = dref[1];
  if (npv > 0) {
    for (int i = 0; i < natom; ++i)
      if (i != ref) d[static_cast<size_t>(i) * na] -= gv * c[i];
  }
  if (np00 > 0) {
    if (npv > 0 && r > 0) {
      // Pval and P00 in one sum with the reference Pval dependent.
      for (int i = 0; i < natom; ++i) d[static_cast<size_t>(i) * na + 1] -= gv * c[i];
    } else {
      for (int i = 0; i < natom; ++i)
        if (i != ref) d[static_cast<size_t>(i) * na + 1] -= g0 * c[i];
    }
  }
}

// A derivative seen as the atoms (1-based, ascending) whose own
// derivatives it holds: adding or subtracting joins them, a zero factor
// leaves none.
struct AtomSet {
  std::vector<int32_t> atoms;
  AtomSet& operator+=(const AtomSet& o) {
    if (o.atoms.empty()) return *this;
    std::vector<int32_t> u;
    u.reserve(atoms.size() + o.atoms.size());
    std::set_union(atoms.begin(), atoms.end(), o.atoms.begin(), o.atoms.end(), std::back_inserter(u));
    atoms.swap(u);
    return *this;
  }
  AtomSet& operator-=(const AtomSet& o) { return *this += o; }
};
AtomSet operator*(float f, const AtomSet& s) { return f != 0.0f ? s : AtomSet{}; }
AtomSet operator*(const AtomSet& s, float f) { return f * s; }

}  // namespace

void fcalc_constr_occ(const Params& par, float* d) { fold_occ(par, d); }

void fcalc_constr_def(const ZernaState& st, int na, float* d) { fold_def(st, na, d); }

void fcalc_constr_cgval(int natom, int na, int r, const float* c, int npv, int np00, float* d) {
  fold_cgval(natom, na, r, c, npv, np00, d);
}

std::vector<std::vector<int32_t>> folded_atoms(const ZernaState& st,
                                               const std::vector<std::pair<int32_t, int32_t>>& matrix_folds) {
  const int nvar = std::max(st.refinement.NVAR, 0);
  std::vector<std::vector<int32_t>> out(static_cast<size_t>(nvar));
  const Params& par = st.params;
  const Indices& x = st.indices;
  const RefineVars& rv = st.refvars;
  const int natom = std::min(par.NATOM, static_cast<int32_t>(par.ATOME.size()));
  const size_t npar = rv.KIATO.size();
  // Where each parameter stands in the fold arrays: population entry
  // (atom x 37 + k) + 1, or -(atom + 1) for an occupancy; 0 elsewhere.
  constexpr int na = 37;
  std::vector<int64_t> where(npar + 1, 0);
  std::vector<AtomSet> pop(static_cast<size_t>(std::max(natom, 0)) * na), occ(static_cast<size_t>(std::max(natom, 0)));
  for (size_t e = 0; e < pop.size() && e < x.ind_plm.size(); ++e) {
    const int32_t q = x.ind_plm[e];
    if (q < 1 || static_cast<size_t>(q) > npar) continue;
    pop[e].atoms = {static_cast<int32_t>(e / na) + 1};
    where[static_cast<size_t>(q)] = static_cast<int64_t>(e) + 1;
  }
  for (size_t a = 0; a < occ.size() && a < x.occ.size(); ++a) {
    const int32_t q = x.occ[a];
    if (q < 1 || static_cast<size_t>(q) > npar) continue;
    occ[a].atoms = {static_cast<int32_t>(a) + 1};
    where[static_cast<size_t>(q)] = -static_cast<int64_t>(a) - 1;
  }
  if (natom > 0) {
    fold_def(st, na, pop.data());
    if (rv.ref_atom != 0) {
      // The coefficients as the loops scale them: only which are 0 counts.
      const std::vector<double> w = monopole_electron_weights(st);
      std::vector<float> c(w.size());
      const size_t r = static_cast<size_t>(std::abs(rv.ref_atom) - 1);
      const double wr = r < w.size() && w[r] > 0.0 ? w[r] : 1.0;
      for (size_t i = 0; i < w.size(); ++i) c[i] = static_cast<float>(w[i] / wr);
      fold_cgval(std::min(natom, static_cast<int>(c.size())), na, rv.ref_atom, c.data(), rv.nref_pval, rv.nref_p00,
                 pop.data());
    }
    fold_occ(par, occ.data());
  }
  const auto& ik = rv.IKREF;
  for (int v = 0; v < nvar && static_cast<size_t>(v) < ik.size(); ++v) {
    const int32_t q = ik[static_cast<size_t>(v)];
    if (q < 1 || static_cast<size_t>(q) > npar) continue;
    const int32_t own = rv.KIATO[static_cast<size_t>(q - 1)];
    if (own < 1) continue;
    const int64_t e = where[static_cast<size_t>(q)];
    AtomSet s;
    if (e > 0) s = pop[static_cast<size_t>(e - 1)];
    else if (e < 0) s = occ[static_cast<size_t>(-e - 1)];
    s += AtomSet{{own}};
    out[static_cast<size_t>(v)] = std::move(s.atoms);
  }
  // A fold may keep a variable that is folded in turn: joined until no set
  // grows.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [kept, folded] : matrix_folds) {
      if (kept < 1 || folded < 1 || kept > nvar || folded > nvar || kept == folded) continue;
      // A variable of no atom is paired with every other already.
      if (out[static_cast<size_t>(kept - 1)].empty()) continue;
      AtomSet s{out[static_cast<size_t>(kept - 1)]};
      const size_t before = s.atoms.size();
      s += AtomSet{out[static_cast<size_t>(folded - 1)]};
      if (s.atoms.size() == before) continue;
      out[static_cast<size_t>(kept - 1)] = std::move(s.atoms);
      grew = true;
    }
  }
  return out;
}

}  // namespace zerna
