// Kappa sets of the imported atoms.
#include "model/kappa_sets.h"

#include "core/text_tools.h"
#include "state/import_state.h"

namespace zimport {

KappaSets setkappa(ImportState& st) {
  const std::vector<ImpAtom>& at = st.model.atoms;
  const size_t n = at.size();
  char& policy = st.options.kappa_policy;
  if (n > 400 && policy == 'I') {
    for (const char* l : {"", " The molecule has more than 400 atoms", "Individual Kappas are not recommended !",
                          " ===> creating 1 kappa set per Chemical type", ""})
      st.io.to_console(l);
    for (const char* l : {"", "The molecule has more than 400 atoms", "Individual Kappas are not recommended ", "",
                          "C  : 1 kappa set per Chemical type "})
      st.io.to_log(l);
    policy = 'C';
  }
  KappaSets k;
  k.set.assign(n, 0);
  if (st.options.databank_answer == 'Y') {
    // The pairs the transfer gave: atoms of equal pairs share a set, within
    // one chemical type (a set has the radial functions of one type).
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < i && k.set[i] == 0; ++j)
        if (at[j].kappa == at[i].kappa && pad(at[j].chem, 4) == pad(at[i].chem, 4)) k.set[i] = k.set[j];
      if (k.set[i] == 0) {
        k.values.push_back(at[i].kappa);
        k.set[i] = static_cast<int>(k.values.size());
      }
    }
    return k;
  }
  if (policy == 'C') {
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < i && k.set[i] == 0; ++j)
        if (pad(at[j].chem, 4) == pad(at[i].chem, 4)) k.set[i] = k.set[j];
      if (k.set[i] == 0) {
        k.values.emplace_back(1.0, 1.0);
        k.set[i] = static_cast<int>(k.values.size());
      }
    }
    return k;
  }
  for (size_t i = 0; i < n; ++i) {
    k.values.emplace_back(1.0, 1.0);
    k.set[i] = static_cast<int>(i + 1);
  }
  return k;
}

}  // namespace zimport
