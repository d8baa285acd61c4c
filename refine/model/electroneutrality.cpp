#include "model/electroneutrality.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "core/errors.h"
#include "model/atoms.h"
#include "state/zerna_state.h"

namespace zerna {

int ionic_charge(const std::string& chem) {
  const std::string c = chem.substr(0, std::min<size_t>(chem.size(), 4));
  auto has = [&c](const char* s) { return c.find(s) != std::string::npos; };
  if (has("-")) {
    if (has("2-")) return -2;
    if (has("3-")) return -3;
    if (has("--")) return -2;
    return -1;
  }
  if (has("2+")) return 2;
  if (has("3+")) return 3;
  if (has("++")) return 2;
  if (has("+")) return 1;
  return 0;
}

float riding_population_factor(const ZernaState& st, int i, int ref) {
  const Params& p = st.params;
  auto mult_of = [](const AtomRec& a) { return a.MULT != 0.0f ? a.MULT : 1.0f; };
  const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
  const AtomRec& r = p.ATOME[static_cast<size_t>(ref)];
  const auto& occold = st.param_ref.OCCOLD;
  const float o = static_cast<size_t>(ref) < occold.size() ? occold[static_cast<size_t>(ref)] : 1.0f;
  return (a.OCC / mult_of(a)) / ((occupancy_holds_populations(o) ? o : 0.001f) / mult_of(r));
}

std::vector<double> monopole_electron_weights(const ZernaState& st) {
  const Params& p = st.params;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  std::vector<double> coef(static_cast<size_t>(std::max(natom, 0)), 1.0);
  for (int i = 0; i < natom; ++i) {
    const int v = p.ATOME[static_cast<size_t>(i)].VLINK;
    if (v <= 0 || v > natom || v - 1 == i) continue;
    coef[static_cast<size_t>(i)] = 0.0;
    coef[static_cast<size_t>(v - 1)] += riding_population_factor(st, i, v - 1);
  }
  return coef;
}

void checkvalence(ZernaState& st) {
  const Params& p = st.params;
  st.io.to_check(fio::free_line({"Starting Subroutine CHECKVALENCE"}));
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.io.check.is_open()) st.io.check.flush();

  double spop = 0.0, snval = 0.0, sneg = 0.0, spos = 0.0;
  const auto& parz = st.param_ref.PARZ;
  const int natom = std::min<int>(p.NATOM, static_cast<int>(p.ATOME.size()));
  for (int i = 0; i < natom; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    const double w = a.MULT != 0.0f ? static_cast<double>(a.OCC) / a.MULT : 0.0;
    const int t = a.CHEMNO;
    if (t >= 1 && static_cast<size_t>(t) <= parz.size())
      snval += w * (static_cast<double>(parz[static_cast<size_t>(t - 1)][0]) + parz[static_cast<size_t>(t - 1)][1]);
    spop += static_cast<double>(a.PVAL) + a.PLM[0];
    const int q = ionic_charge(a.CHEM);
    if (q < 0) sneg += q * w;
    if (q > 0) spos += q * w;
  }
  st.io.to_listing(fio::fmt("(A,F9.3)", {"Total number of valence electrons in asym. unit:", spop}));
  st.io.to_listing(fio::fmt("(A,F9.3)", {"Neutral Molecule,  number of valence electrons :", snval + spos + sneg}));

  const float dq = static_cast<float>(spop - snval - spos - sneg);
  const std::string delta = zlib::fit_width("delta(Q)=" + fio::fmt_f(dq, 7, 4), 20);
  const float frac = dq - std::trunc(dq);
  if (std::fabs(frac) > 0.05f) {
    warning(st, UNIT_LISTING, "", delta, "molecule is not neutral electrically");
    st.modelwrite.valence_summary_to_listing = 1;
  }
  const std::string summary =
      fio::fmt("(2(2X,A,F7.3)/2(2X,A,F7.3))", {"sum(Pval)=", spop, "sum(Nval)=", snval,
                                               "Negative_Ion_Charges:", sneg, "Positive_Ion_Charges:", spos});
  if (st.modelwrite.valence_summary_to_listing != 0)
    st.io.to_listing(summary);
  else
    st.io.to_check(summary);
  st.io.to_check(fio::free_line({"Done     Subroutine CHECKVALENCE"}));
  if (st.io.listing.is_open()) st.io.listing.flush();
  if (st.io.check.is_open()) st.io.check.flush();
}

}  // namespace zerna
