// Corrections of single parameter classes after the shifted vector was
// copied into the model: populations of constrained atoms, the derived
// kappa values of the loops, populations that follow an occupancy, and the
// extinction block of the shift listing.
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "cycle/cycle.h"
#include "model/atoms.h"
#include "model/electroneutrality.h"
#include "scattering/extinction.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Population k (1..37) of an atom: Pval, then P00 and the multipoles.
float& pop(AtomRec& a, int k) { return k == 1 ? a.PVAL : a.PLM[static_cast<size_t>(k - 2)]; }

// Maps a 1-based parameter position to whether a variable is attached to it. Position 0 and
// positions past the end of KIREF count as not refined, so callers may pass index entries without
// checking them first.
bool refined(const ZernaState& st, int32_t pos) {
  const auto& k = st.refinement.KIREF;
  return pos >= 1 && static_cast<size_t>(pos) <= k.size() && k[static_cast<size_t>(pos - 1)] != 0;
}

}  // namespace

// Overwrites the populations of linked atoms with those of their reference atom times a riding
// factor. MLINK and VLINK are 1-based atom numbers and act independently, so one atom may take its
// multipoles and its valence part from different references.
void parshpvconstr(ZernaState& st) {
  st.io.to_check("start  PARSHPVCONSTR  ");
  Params& p = st.params;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  // Atoms under population constraints: those that take their populations
  // from a reference atom.
  int ncons_pop = 0;
  for (int i = 0; i < natom; ++i)
    if (p.ATOME[static_cast<size_t>(i)].VLINK > 0 || p.ATOME[static_cast<size_t>(i)].MLINK > 0) ++ncons_pop;
  bool any = false;
  for (int32_t pos : st.indices.ind_plm) any = any || refined(st, pos);
  // One refined position in ind_plm is enough to renew every linked atom; with none, the model
  // stays as it is.
  if (any && ncons_pop != 0) {
    st.io.to_check(fio::free_line({"apply shifts to CON/AVE PVM/VAL/PLM ", " constrained atoms", ncons_pop}));
    for (int i = 1; i <= natom; ++i) {
      AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
      const int m = a.MLINK;
      if (m > 0 && m <= natom) {
        const AtomRec& ref = p.ATOME[static_cast<size_t>(m - 1)];
        // riding_population_factor takes 0-based atom indices, hence the - 1 on both.
        const float f = riding_population_factor(st, i - 1, m - 1);
        // Starts at 3 because populations 1 and 2 (PVAL and PLM[0]) follow VLINK below; k = 3..37
        // covers PLM[1] to PLM[35].
        for (int k = 3; k <= 37; ++k) pop(a, k) = f * ref.PLM[static_cast<size_t>(k - 2)];
      }
      const int v = a.VLINK;
      if (v > 0 && v <= natom) {
        const AtomRec& ref = p.ATOME[static_cast<size_t>(v - 1)];
        const float f = riding_population_factor(st, i - 1, v - 1);
        a.PVAL = f * ref.PVAL;
        a.PLM[0] = f * ref.PLM[0];
      }
    }
  }
  st.io.to_check("DONE PARSHPVCONSTR ");
}

// Stores -1/k^2, the derivative of 1/k, for each kappa: slot 0 from KAPA1, slot l from KAPA2[l-1].
// With k = 1.25 the entry is -(0.8 * 0.8) = -0.64. The floor of 0.01 prevents division by zero and
// limits the entry to about -10000.
void parshkappa(ZernaState& st) {
  const Params& p = st.params;
  auto& inv = st.param_ref.KAP2INV;
  for (int s = 0; s < p.NKAPPA && static_cast<size_t>(s) < inv.size(); ++s) {
    const size_t ss = static_cast<size_t>(s);
    if (ss < p.KAPA1.size()) {
      const float k = std::max(p.KAPA1[ss][0], 0.01f);
      inv[ss][0] = -(1.0f / k) * (1.0f / k);
    }
    for (int l = 1; l <= p.NKP2 && l < static_cast<int>(inv[ss].size()); ++l) {
      if (ss >= p.KAPA2.size() || static_cast<size_t>(l - 1) >= p.KAPA2[ss].size()) break;
      const float k = std::max(p.KAPA2[ss][static_cast<size_t>(l - 1)], 0.01f);
      inv[ss][static_cast<size_t>(l)] = -(1.0f / k) * (1.0f / k);
    }
  }
}

// Rescales populations after occupancies changed. OCCOLD holds the occupancy the populations were
// last scaled to, so it must be updated right after each reoccupy_populations call; otherwise the
// next call would apply the same change again.
void parshiftocc(ZernaState& st) {
  st.io.to_check("STARTING PARSHIFTOCC ");
  Params& p = st.params;
  auto& oo = st.param_ref.OCCOLD;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  // Only added entries start at 1; existing ones keep their recorded occupancy.
  if (oo.size() < static_cast<size_t>(std::max(natom, 0))) oo.resize(static_cast<size_t>(natom), 1.0f);
  const auto& occ = st.indices.occ;
  auto occ_refined = [&](int i) {  // 1-based atom
    return static_cast<size_t>(i) <= occ.size() && refined(st, occ[static_cast<size_t>(i - 1)]);
  };
  for (int i = 1; i <= natom; ++i) {
    if (!occ_refined(i)) continue;
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    // Unlike riding_population_factor, this call takes the 1-based atom number.
    reoccupy_populations(st, i, oo[static_cast<size_t>(i - 1)], a.OCC);
    oo[static_cast<size_t>(i - 1)] = a.OCC;
  }
  for (int i = 1; i <= natom; ++i) {
    AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    const int n = a.QLINK;
    if (n == 0 || std::abs(n) > natom) continue;
    const AtomRec& lead = p.ATOME[static_cast<size_t>(std::abs(n) - 1)];
    // The sign of QLINK selects the rule: with atom 4 at 0.7, QLINK 4 gives 0.7 and QLINK -4 gives
    // the complement 0.3.
    a.OCC = n > 0 ? lead.OCC : 1.0f - lead.OCC;
    // The occupancy is always renewed, but populations and OCCOLD change only when the lead's
    // occupancy is refined.
    if (occ_refined(std::abs(n))) {
      reoccupy_populations(st, i, oo[static_cast<size_t>(i - 1)], a.OCC);
      oo[static_cast<size_t>(i - 1)] = a.OCC;
    }
  }
  st.io.to_check("DONE   PARSHIFTOCC  ");
}

void parsh_extin(ZernaState& st) {
  st.io.to_check("");
  st.io.to_check(" Subroutine PARSH_EXTIN : under development");
  const Params& p = st.params;
  static const char* const kType[4] = {"NONE", "TYP1", "TYP2", "T1+2"};
  static const char* const kDistr[2] = {"DISTR GAUSSIAN   ", "DISTR LORENTZIAN "};
  // The clamp keeps the index inside kType; any EXTDIST other than 2 is listed as Gaussian.
  const int type = std::clamp(p.EXTTYPE, 0, 3);
  const int distr = p.EXTDIST == 2 ? 1 : 0;
  st.io.to_listing(fio::fmt("(4(A,3X))", {"Extinction", fio::fmt_a(p.EXTMODEL, 12), kType[type], kDistr[distr]}));
  // The sign of the code is dropped here, and code 0 ends the listing after the heading.
  const int model = std::abs(extin_code(st));
  if (model >= 1) {
    // The path length is taken in cm whatever it is; the default is 0.02 cm
    // (0.2 mm), not a TBAR 0.2, which is 2 mm.
    const float tbar = st.data.tbar_mean;
    st.io.to_listing(fio::fmt("(A,F8.4,A)", {"Tbar =", tbar,
                                             tbar == 0.02f ? "  (cm)  optical path (default value)"
                                                           : "  (cm)  optical path"}));
    st.io.to_listing(" Extinction Parameter =  G times 1.E-04 ");
    st.io.to_listing(" Type 1 (Mosaic Spread)   Seconds ");
    st.io.to_listing(" Type 2 (Domain Size)     Centimeters ");
    const bool isot = p.EXTMODEL.compare(0, 4, "ISOT") == 0;
    const int nlist = std::clamp(st.extinmodule.NEXT, 0, 7);
    for (int k = 1; k <= nlist; ++k) {
      std::string name;
      // For model 1 with EXTTYPE 3, the first parameter is named R and the next G; with EXTTYPE 1
      // all are G.
      if (model == 1)
        name = (k == 1 && p.EXTTYPE != 1) ? "IsoExt R" : "IsoExt G";
      else
        name = kExtinLabels[k - 1];
      extin_philis(st, 0.0f);
      st.io.to_listing(fio::free_line({"extinction parameter: ", name, fio::fmt_a(st.extinmodule.MOSAIC_TEXT, 20)}));
      if (!isot && p.EXTTYPE != 2)
        st.io.to_listing(p.EXTFORM == 0 ? "Anisotropy of Mosaic Spread according to COPPens & Hamilton"
                                        : "Anisotropy of Mosaic Spread according to NELMes & Thornley");
    }
  }
  st.io.to_check(" finished Subroutine PARSH_EXTIN ");
  st.io.to_check("");
}

}  // namespace zerna
