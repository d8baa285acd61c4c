// Counts of the parameters that would be refined if every parameter with a
// value other than its default were refined: all kinds (countpar), and
// scale, coordinates, occupancy, displacement, anharmonic and extinction
// only (countpar_sxu). They stand in for the number of refined parameters in
// goodness-of-fit figures that do not depend on the last selection.
#include <cmath>

#include "Lib/fortran_io.h"
#include "exports/export_common.h"
#include "exports/exports.h"
#include "state/zerna_state.h"

namespace zerna {

using exportx::file_populations;

namespace {

int count_model(ZernaState& st, bool all) {
  const Params& p = st.params;
  const int n = p.NSCALE;
  int count = n - 1;
  const float cn = n >= 1 ? p.SCALEF[static_cast<size_t>(n - 1)] : 0.0f;
  if (cn != 0.0f && cn != 1.0f && cn != -1.0f) ++count;
  if (all) {
    if (p.KSOL != 0.0f && p.KSOL != 1.0f) ++count;
    if (p.BSOL != 0.0f) ++count;
  }
  for (float e : p.EXTINC)
    if (e != 0.0f) ++count;
  if (all) {
    for (int k = 0; k < p.NKAPPA && k < static_cast<int>(p.KAPA1.size()); ++k) {
      for (float v : p.KAPA1[static_cast<size_t>(k)])
        if (v != 1.0f) ++count;
      for (int j = 0; j < p.NKP2 && j < 7; ++j)
        if (p.KAPA2[static_cast<size_t>(k)][static_cast<size_t>(j)] != 1.0f) ++count;
    }
  }
  for (int i = 0; i < p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    count += 3;
    if (a.OCC != 1.0f && a.QLINK != 0) ++count;
    for (float u : a.UIJ)
      if (u != 0.0f) ++count;
    if (all) {
      const float pval = file_populations(st, i + 1)[0];  // the file's value, not times occupancy
      if (pval != std::round(pval)) ++count;
      for (float v : a.PLM)
        if (v != 0.0f) ++count;
    }
  }
  const ParamAnh& h = st.param_anh;
  if (h.ANHSWITCH != 0 && h.MAXO >= 3 && h.MAXO <= 6) {
    static const int per_order[7] = {0, 0, 0, 10, 25, 46, 74};
    const int nc = per_order[h.MAXO];
    for (int ia = 0; ia < h.NANH && ia < static_cast<int>(h.ANCOEF.size()); ++ia)
      for (int c = 0; c < nc && c < static_cast<int>(h.ANCOEF[static_cast<size_t>(ia)].size()); ++c)
        if (h.ANCOEF[static_cast<size_t>(ia)][static_cast<size_t>(c)] != 0.0f) ++count;
  }
  return count;
}

}  // namespace

int countpar(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine COUNTPAR "}));
  const int n = count_model(st, true);
  st.io.to_check(fio::free_line({"done Subroutine COUNTPAR   Npar= ", n}));
  return n;
}

int countpar_sxu(ZernaState& st) {
  st.io.to_check(fio::free_line({"Starting Subroutine COUNTPAR_SXU: ", "  SCA XYZ Uij ANH EXT "}));
  const int n = count_model(st, false);
  st.io.to_check(fio::free_line({"done Subroutine COUNTPAR_SXU   Npar= ", n}));
  return n;
}

}  // namespace zerna
