// Order of a neighbour list with the hydrogen atoms last.
#include "constraints/order_hyd.h"

#include <utility>

#include "Lib/elements.h"
#include "model/line_tools.h"
#include "restraints/bond_access.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

bool hydrogen_entry(ZernaState& st, int e) {
  const int a = unique_atom(st, e);
  return a >= 1 && a <= st.params.NATOM && zlib::is_hydrogen_isotope(st.params.ATOME[static_cast<size_t>(a - 1)].CHEM);
}

}  // namespace

void order_hyd(ZernaState& st, std::vector<int32_t>& l) {
  const size_t n = l.size();
  for (size_t a = 0; a + 1 < n; ++a) {
    if (!hydrogen_entry(st, l[a])) continue;
    for (size_t b = a + 1; b < n; ++b)
      if (!hydrogen_entry(st, l[b])) std::swap(l[a], l[b]);
  }
}

}  // namespace zerna
