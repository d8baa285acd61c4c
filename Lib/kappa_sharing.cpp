#include "Lib/kappa_sharing.h"

#include <algorithm>

#include "Lib/elements.h"
#include "Lib/text.h"

namespace zlib {

std::vector<std::string> shared_kappa_set_warnings(const std::vector<KappaSetUser>& users) {
  std::vector<std::string> out;
  std::vector<int> told;
  for (const KappaSetUser& a : users) {
    if (!a.valence || a.set < 1 || std::find(told.begin(), told.end(), a.set) != told.end()) continue;
    const auto first = std::find_if(users.begin(), users.end(), [&](const KappaSetUser& f) { return f.set == a.set; });
    // Deuterium has hydrogen's radial functions: H and D may share a set.
    if (text_equal(first->type, a.type) || (is_hydrogen_isotope(first->type) && is_hydrogen_isotope(a.type))) continue;
    const std::string t1(trim_right(first->type));
    told.push_back(a.set);
    out.push_back(" WARNING: kappa set " + std::to_string(a.set) + " is shared by chemical types " + t1 + " and " +
                  std::string(trim_right(a.type)) + " (atoms " + first->label + " and " + a.label +
                  "): its atoms take the radial functions of " + t1);
  }
  return out;
}

}  // namespace zlib
