// The critical-point table of the last search, kept after the search for
// the plane drawings of later map commands: the label and signature of
// every stored point (their positions are the list contrib_crit).
#pragma once

#include <string>
#include <vector>

namespace vzerna {

// `critpoint`.
struct CritPoint {
  std::vector<std::string> labcrit;  // 5: "cp1", "cp2" ... per stored point
  std::vector<int> crit_sign;        // signature: 3, 1, -1 or -3
};

}  // namespace vzerna
