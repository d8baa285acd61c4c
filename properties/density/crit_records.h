// The critical-point table of the last search, kept after the search for
// the plane drawings of later map commands: the label and signature of
// every stored point (their positions are the list contrib_crit).
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace vzerna {

// `critpoint`.
struct CritPoint {
  std::vector<std::string> labcrit;  // 5: "cp1", "cp2" ... per stored point
  std::vector<int> crit_sign;        // signature: 3, 1, -1 or -3
};

// The files of the critical-point searches: the critical-point file of the
// current search (unit 23), and the energy-density file (unit 21) and the
// helix hydrogen-bond file (unit 83), which stay open for the rest of the
// run once a search opened them.
struct CritFiles {
  std::fstream cp;
  std::string cp_name;
  std::ofstream gcp;
  std::string gcp_name;
  std::ofstream helix;
};

}  // namespace vzerna
