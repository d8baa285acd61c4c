// Least forms of other subsystems' services that reading a parameter file
// needs. Each owning subsystem replaces its routine here when it lands
// (same name, same namespace), and moves its record out of NeighbourRecords.
#include "model/neighbour_services.h"

#include <cstddef>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/kappa.h"
#include "model/line_tools.h"
#include "solvers/overall_reset.h"
#include "state/zerna_state.h"

namespace zerna {

// extin_prlim: scattering/extinction_prlim.cpp.

// ---- overall displacement: the refinement side owns it.

void boverallreset(ZernaState& st) { overall_displacement_reset(st); }

// ---- constraints

void conoccup(ZernaState& st, const std::string& mode) {
  st.io.to_check(fio::free_line({"conoccup ", mode}));
}

void conpvplm(ZernaState& st, int flag) { st.io.to_check(fio::free_line({"conpvplm ", flag})); }

void con_kap(ZernaState& st, int, int) { katomsub(st); }

void conkap(ZernaState& st, int i, int j) {
  Params& p = st.params;
  if (i < 1 || j < 1 || i > p.NATOM || j > p.NATOM) {
    warning(st, UNIT_LISTING, "CONKAP   Invalid ATOM Number");
    return;
  }
  const int ki = p.ATOME[static_cast<size_t>(i - 1)].KAPSET;
  const int kj = p.ATOME[static_cast<size_t>(j - 1)].KAPSET;
  if (ki == kj || kj < 1 || kj > p.NKAPPA) return;
  for (int a = 0; a < p.NATOM; ++a) {
    int& k = p.ATOME[static_cast<size_t>(a)].KAPSET;
    if (k == kj) k = ki;
    if (k > kj) --k;
  }
  const auto at = static_cast<std::ptrdiff_t>(kj - 1);
  auto drop = [at](auto& v) {
    if (static_cast<std::ptrdiff_t>(v.size()) > at) v.erase(v.begin() + at);
  };
  drop(p.KAPEL);
  drop(p.IFZ);
  drop(p.KAPA1);
  drop(p.KAPA2);
  drop(p.KATOMS);
  drop(st.param_ref.KPEL);
  drop(st.param_ref.RKPEL);
  drop(st.param_ref.KRK);
  drop(st.param_ref.KAP2INV);
  p.NKAPPA -= 1;
}

}  // namespace zerna
