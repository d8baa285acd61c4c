// Folding the overall displacement parameter into the atoms.
#include "solvers/overall_reset.h"

#include <algorithm>
#include <vector>

#include "Lib/fortran_io.h"
#include "model/atoms.h"
#include "state/zerna_state.h"

namespace zerna {

std::array<float, 6> fold_overall_displacement(int kind, float b, const std::array<float, 6>& beta,
                                               float biso, const std::array<float, 6>& F, int natom,
                                               const int32_t* atom_kind, std::array<float, 6>* displacement) {
  std::array<float, 6> t = beta;
  float p = biso;
  if (kind == 1) {
    p = b;
    t = {b * F[0], b * F[1], b * F[2], 2.0f * b * F[3], 2.0f * b * F[4], 2.0f * b * F[5]};
  }
  for (int i = 0; i < natom; ++i) {
    if (atom_kind[i] == 1) {
      displacement[i][0] += p;
    } else if (atom_kind[i] == 2) {
      for (size_t k = 0; k < 6; ++k) displacement[i][k] += t[k];
    }
  }
  return t;
}

void overall_displacement_reset(ZernaState& st) {
  Params& pm = st.params;
  bool any = false;
  for (float v : pm.OVERU) any = any || v != 0.0f;
  if (!any) return;
  st.io.to_check(fio::fmt("(2A,6F9.5)", {"Apply Boverall and reset to zero,", " Uoverall=", pm.OVERU[0], pm.OVERU[1],
                                         pm.OVERU[2], pm.OVERU[3], pm.OVERU[4], pm.OVERU[5]}));
  // The model keeps an anisotropic overall value as 8 pi^2 times its beta
  // coefficients (the unit it reads and writes); the atoms take beta.
  constexpr float kInv8pi2 = 0.012665148f;
  std::array<float, 6> beta{};
  for (size_t k = 0; k < 6; ++k) beta[k] = pm.OVERU[k] * kInv8pi2;
  const float biso = pm.UOVERMODE == 1 ? pm.OVERU[0] : bequivbeta(st, beta);
  const int natom = std::min<int>(pm.NATOM, static_cast<int>(pm.ATOME.size()));
  std::vector<int32_t> kinds(static_cast<size_t>(std::max(natom, 0)));
  std::vector<std::array<float, 6>> disp(static_cast<size_t>(std::max(natom, 0)));
  for (int i = 0; i < natom; ++i) {
    kinds[static_cast<size_t>(i)] = pm.ATOME[static_cast<size_t>(i)].UTYPE;
    disp[static_cast<size_t>(i)] = pm.ATOME[static_cast<size_t>(i)].UIJ;
  }
  const std::array<float, 6> t = fold_overall_displacement(pm.UOVERMODE, pm.OVERU[0], beta, biso, st.cellmodule.PRCP,
                                                           natom, kinds.data(), disp.data());
  for (int i = 0; i < natom; ++i) pm.ATOME[static_cast<size_t>(i)].UIJ = disp[static_cast<size_t>(i)];
  std::vector<fio::Value> line{"BOV:  B_OVERALL put into Uij factors"};
  if (pm.UOVERMODE == 1)
    line.emplace_back(t[0]);
  else
    for (float v : t) line.emplace_back(v);
  line.emplace_back(" -->  0. ");
  st.io.to_check(fio::free_line(line));
  pm.OVERU.fill(0.0f);
}

}  // namespace zerna
